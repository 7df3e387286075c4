// The note strip of the main window: drawn as Qt's own tab widget draws its tabs, every
// tab reachable by mouse, keyboard and wheel, pages made only when shown.
#include "app/Unit1.h"
#include "notes/PageControl.h"
#include "notes/TextNoteFile.h"
#include "support/Fixture.h"

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

class TabStrip : public NotesFixture {
protected:
    // n text notes of a few lines; names of varied widths, CJK and Latin, one with '&'.
    QStringList writeNotes(int n) {
        QStringList names;
        QByteArray reg;
        for (int i = 0; i < n; ++i) {
            QString name;
            switch (i % 4) {
            case 0: name = QStringLiteral("購物清單%1").arg(i); break;
            case 1: name = QStringLiteral("Notes & ideas %1").arg(i); break;
            case 2: name = QStringLiteral("待辦%1").arg(i); break;
            default: name = QStringLiteral("x%1").arg(i); break;
            }
            const QString file = path(QStringLiteral("n%1.txt").arg(i));
            writeAll(file, QStringLiteral("第 %1 筆\nline two\n").arg(i).toUtf8());
            reg += QStringLiteral("[%1]\r\nComponent=1\r\nFileName=%2\r\n").arg(name, file).toUtf8();
            names << name;
        }
        writeAll(registry(), reg);
        return names;
    }

    void startShown(int n) {
        writeNotes(n);
        start();
        form->show();
        form->Expand();
        QCoreApplication::processEvents();
    }

    NoteTabStrip* strip() const { return form->Pages->tabBar(); }
    QToolButton* button(const char* name) const { return strip()->findChild<QToolButton*>(QLatin1String(name)); }
    int pagesMade() const { return form->Pages->findChildren<QWidget*>(QStringLiteral("Sheet")).size(); }

    // The strip's tabs and frame as drawn, with the page area left out (the reference
    // has empty pages, ours a memo).
    QImage drawn(QWidget* w, const QRect& pageArea, qreal scale) const {
        QImage img(w->size() * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::magenta);
        w->render(&img, QPoint(), QRegion(QRect(QPoint(), w->size())) - QRegion(pageArea));
        QPainter p(&img);
        p.fillRect(pageArea, Qt::magenta);
        return img;
    }

    // Qt's tab widget on the same window, same place, same captions and tab in front.
    std::unique_ptr<QTabWidget> reference() const {
        auto ref = std::make_unique<QTabWidget>(form.get());
        ref->setGeometry(form->Pages->geometry());
        for (int i = 0; i < form->Pages->count(); ++i) ref->addTab(new QWidget, form->Pages->tabText(i));
        ref->setCurrentIndex(form->Pages->currentIndex());
        ref->show();
        QCoreApplication::processEvents();
        return ref;
    }
};

TEST_F(TabStrip, DrawnAsQtsTabWidgetAtScaleOneAndTwo) {
    struct Case {
        int notes;
        int current;  // -1: the last
    } cases[] = {{1, 0}, {3, 0}, {3, 2}, {8, 5}, {20, 0}, {20, 11}, {20, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        startShown(c.notes);
        const int current = c.current < 0 ? c.notes - 1 : c.current;
        form->Pages->setCurrentIndex(current);
        QCoreApplication::processEvents();
        auto ref = reference();
        // The same tab bar place, the same page area, the same scroll buttons.
        EXPECT_EQ(strip()->geometry(), ref->tabBar()->geometry());
        const QRect ours = form->Pages->findChild<QStackedWidget*>()->geometry();
        const QRect theirs = ref->findChild<QStackedWidget*>()->geometry();
        EXPECT_EQ(ours, theirs);
        for (int i = 0; i < c.notes; ++i) EXPECT_EQ(strip()->tabRect(i), ref->tabBar()->tabRect(i)) << i;
        for (qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            ref->hide();
            const QImage a = drawn(form->Pages, ours, scale);
            ref->show();
            form->Pages->hide();
            const QImage b = drawn(ref.get(), theirs, scale);
            form->Pages->show();
            EXPECT_EQ(a.size(), b.size());
            // something was drawn: frame, tabs, captions
            QSet<QRgb> colours;
            for (int y = 0; y < a.height(); y += 2)
                for (int x = 0; x < a.width(); x += 2) colours.insert(a.pixel(x, y));
            EXPECT_GT(colours.size(), 8);
            if (a != b) {
                a.save(QStringLiteral("/tmp/strip-ours-%1-%2-%3.png").arg(c.notes).arg(current).arg(scale));
                b.save(QStringLiteral("/tmp/strip-qt-%1-%2-%3.png").arg(c.notes).arg(current).arg(scale));
                ADD_FAILURE() << "drawn differently from Qt's tab widget";
            }
        }
        ref.reset();
        TearDown();
    }
}

TEST_F(TabStrip, AThousandNotesFillWithOnePageAndEveryTabIsReachableByMouse) {
    startShown(1000);
    ASSERT_EQ(form->Pages->count(), 1000);
    EXPECT_EQ(pagesMade(), 1);  // only the tab in front
    EXPECT_TRUE(button("ScrollRightButton")->isVisible());
    // Click the tab after the one in front, scrolling to it with the right button
    // when it is not (wholly) in view.
    for (int next = 1; next < 1000; ++next) {
        int clicks = 0;
        while (strip()->tabRect(next).right() >= button("ScrollLeftButton")->x() && clicks < 50) {
            QTest::mouseClick(button("ScrollRightButton"), Qt::LeftButton);
            ++clicks;
        }
        ASSERT_LT(clicks, 50) << next;
        QTest::mouseClick(strip(), Qt::LeftButton, {}, strip()->tabRect(next).center());
        ASSERT_EQ(form->Pages->currentIndex(), next);
    }
    EXPECT_EQ(form->NoteList[999]->Memo->toPlainText(), "第 999 筆\nline two\n");
    EXPECT_FALSE(button("ScrollRightButton")->isEnabled());
    // And back to the first by the left button.
    int clicks = 0;
    while (strip()->tabRect(0).left() < 0 && clicks < 2000) {
        QTest::mouseClick(button("ScrollLeftButton"), Qt::LeftButton);
        ++clicks;
    }
    QTest::mouseClick(strip(), Qt::LeftButton, {}, strip()->tabRect(0).center());
    EXPECT_EQ(form->Pages->currentIndex(), 0);
    EXPECT_FALSE(button("ScrollLeftButton")->isEnabled());
}

TEST_F(TabStrip, KeyboardAndWheelReachEveryTab) {
    startShown(1000);
    // Arrows on the focused strip, no wrapping, as Qt's tab bar.
    strip()->setFocus();
    for (int i = 1; i < 1000; ++i) {
        QTest::keyClick(strip(), Qt::Key_Right);
        ASSERT_EQ(form->Pages->currentIndex(), i);
        ASSERT_TRUE(strip()->rect().contains(strip()->tabRect(i)) || strip()->tabRect(i).width() > strip()->width()) << i;
    }
    QTest::keyClick(strip(), Qt::Key_Right);
    EXPECT_EQ(form->Pages->currentIndex(), 999);
    QTest::keyClick(strip(), Qt::Key_Left);
    EXPECT_EQ(form->Pages->currentIndex(), 998);

    // Ctrl+Tab and Ctrl+PgDn from the memo go forward and wrap; the shifted ones back.
    QPlainTextEdit* memo = form->NoteList[998]->Memo;
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->Pages->currentIndex(), 999);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form->Pages->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Pages->currentIndex(), 999);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(form->Pages->currentIndex(), 998);

    // A mouse wheel over the strip: one notch, one tab.
    auto wheel = [&](int dy) {
        const QPoint at = strip()->tabRect(form->Pages->currentIndex()).center();
        QWheelEvent e(at, strip()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(strip(), &e);
    };
    wheel(-120);
    EXPECT_EQ(form->Pages->currentIndex(), 999);
    for (int i = 0; i < 999; ++i) wheel(120);
    EXPECT_EQ(form->Pages->currentIndex(), 0);
}

TEST_F(TabStrip, CaptionsShowAmpersandsAsTyped) {
    startShown(2);
    EXPECT_EQ(form->Pages->tabText(1), "Notes && ideas 1");
    QStyleOptionTab opt;
    strip()->initStyleOption(&opt, 1);
    // Drawn with mnemonics shown: "&&" is one '&', and no letter is underlined.
    EXPECT_EQ(opt.text, "Notes && ideas 1");
}

TEST_F(TabStrip, TheFirstNoteOfAnEmptyStripGetsItsMemoAndTheFocusCanGoThere) {
    writeAll(registry(), "");
    writeAll(path("first.txt"), "hello");
    start();
    form->show();
    form->Expand();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->Pages->count(), 0);
    QTimer::singleShot(0, form3.get(), [&] {
        form3->Edit1->setText(QStringLiteral("第一筆"));
        form3->RGroup1Item1->click();
        form3->RGroup2Item0->click();
        prompts.answerOpen(true, path("first.txt"), 0);
        form3->Button1->click();
        if (form3->isVisible()) {
            for (const auto& a : prompts.log) ADD_FAILURE() << a.kind.toStdString() << ": " << a.text.toStdString();
            form3->done(0);
        }
    });
    form->Button3Click();
    ASSERT_EQ(form->NoteList.size(), 1);
    PageInfo* e = form->NoteList[0];
    // Made by the strip itself, not by the test: the sheet, the memo with the file's text.
    ASSERT_NE(e->Sheet, nullptr);
    ASSERT_NE(e->Memo, nullptr);
    EXPECT_EQ(e->Memo->toPlainText(), "hello");
    EXPECT_EQ(form->Pages->currentWidget(), e->Sheet);
    QCoreApplication::processEvents();
    EXPECT_TRUE(e->Memo->isVisible());
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QTest::mouseClick(e->Memo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(QApplication::focusWidget(), e->Memo)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::keyClicks(e->Memo, "!");
    EXPECT_TRUE(textnote::isEdited(*e));
}

TEST_F(TabStrip, ScreenReadersHearEachTabByItsName) {
    startShown(3);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* second = list->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::PageTab);
    EXPECT_EQ(second->text(QAccessible::Name), "Notes & ideas 1");
    EXPECT_FALSE(second->state().selected);
    EXPECT_TRUE(list->child(0)->state().selected);
}

}  // namespace
