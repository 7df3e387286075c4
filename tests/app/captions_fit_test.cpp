// The program's own face in its fixed layout: every caption is drawn whole. A larger
// desktop font scales this layout as a whole, so it is the one to hold.
#include "app/Unit1.h"
#include "notes/PageControl.h"
#include "notes/Unit3.h"
#include "reminders/Unit2.h"
#include "support/Fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

class CaptionsFit : public NotesFixture {};

// The room a control's text has: a button's label area, a radio button's beside its mark.
int roomFor(QWidget* w) {
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(r);
        o.text = r->text();
        return r->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, r).width();
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b).width();
    }
    return w->contentsRect().width();
}

QString textOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

TEST_F(CaptionsFit, EveryCaptionOfTheStripAndItsDialogsIsWhole) {
    writeAll(path("a.txt"), "a\n");
    writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n").arg(path("a.txt")).toUtf8());
    start();
    form->showStrip();
    form3->show();
    form2->show();
    const QList<QWidget*> captions = {form->Button1, form->Button2, form->Button3, form->Button4,
                                      form3->Edit1Label, form3->RGroup1Item0, form3->RGroup1Item1,
                                      form3->RGroup2Item0, form3->RGroup2Item1, form2->Label1};
    for (QWidget* w : captions) {
        const QString text = textOf(w).trimmed();
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), roomFor(w))
            << w->objectName().toStdString() << " " << text.toStdString();
    }
    // The tabs' row: the caption's width and the face's height inside its tab.
    NoteTabStrip* tabs = form->Pages->tabBar();
    ASSERT_EQ(tabs->count(), 1);
    const QFontMetrics fm = tabs->fontMetrics();
    EXPECT_LE(fm.horizontalAdvance(tabs->tabText(0)), tabs->tabRect(0).width());
    EXPECT_LE(fm.height(), tabs->tabRect(0).height());
}

}  // namespace
