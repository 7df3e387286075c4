// A web note's address as the registry gives it, shown in the real browser view: "~/"
// is the home folder, and an address that cannot be shown says why, once.
#include "app/Unit1.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QTest>
#include <QUrl>

namespace {

class WebAddress : public NotesFixture {
protected:
    QTemporaryDir home;
    QByteArray homeBefore = qgetenv("HOME");

    void SetUp() override { qputenv("HOME", home.path().toUtf8()); }
    void TearDown() override {
        NotesFixture::TearDown();
        qputenv("HOME", homeBefore);
    }

    // The strip shown, active and open, its tab row holding the keyboard.
    void openWithTheKeysOnTheTabs() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Expand();
        form->Pages->tabBar()->setFocus(Qt::TabFocusReason);
    }
    void key(Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        QTest::qWait(20);  // a notice is said after the key
    }
};

TEST_F(WebAddress, AHomeFolderPathShowsThatPageAndAMissingPageSaysWhyOnce) {
    QFile page(home.path() + "/page.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>home page</body></html>");
    page.close();
    writeAll(home.path() + "/todo.txt", "from home");
    writeAll(registry(), "[Home]\nComponent=0\nFileName=~/page.html\n"
                         "[Todo]\nComponent=1\nFileName=~/todo.txt\n"
                         "[Gone]\nComponent=0\nFileName=~/gone.html\n");
    start();
    openWithTheKeysOnTheTabs();
    ASSERT_EQ(form->NoteList.size(), 3);

    PageInfo* web = form->NoteList[0];
    ASSERT_NE(web->Browser, nullptr);
    EXPECT_EQ(web->Browser->property("url").toUrl(), QUrl::fromLocalFile(home.path() + "/page.html"));
    key(Qt::Key_Right);
    ASSERT_NE(form->NoteList[1]->Memo, nullptr);
    EXPECT_EQ(form->NoteList[1]->Memo->toPlainText(), "from home");
    EXPECT_EQ(prompts.count("error"), 0) << prompts.texts("error").join('\n').toStdString();

    key(Qt::Key_Right);  // the page that is not there: its view once the keys rest
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->NoteList[2]->Browser && prompts.count("error") > 0; }, 3000));
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.texts("error")[0],
              QStringLiteral("網頁筆記「Gone」無法顯示：找不到檔案「%1」").arg(home.path() + "/gone.html"));
    key(Qt::Key_Left);
    key(Qt::Key_Right);  // shown again: not said again
    EXPECT_EQ(prompts.count("error"), 1);
    form->close();
    EXPECT_EQ(readAll(registry()), "[Home]\nComponent=0\nFileName=~/page.html\n"
                                   "[Todo]\nComponent=1\nFileName=~/todo.txt\n"
                                   "[Gone]\nComponent=0\nFileName=~/gone.html\n");
}

}  // namespace
