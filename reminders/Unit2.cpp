// The custom-time dialog TForm2.
#include "reminders/Unit2.h"

#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "core/interval.h"
#include "ui_Unit2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

namespace {

// The window's outer size, frame and title bar included; the layout's size is the
// inside of it under a common frame, corrected once the real frame is known.
constexpr QSize kOuterSize(263, 156);

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A label as wide and as high as its caption needs, trailing blanks included, grown
// about its own vertical middle: the layout's sizes suit a smaller face than ours.
void fitCaption(QLabel* label) {
    const QSize need = label->sizeHint();
    QRect g = label->geometry();
    if (need.width() > g.width()) g.setWidth(need.width());
    if (need.height() > g.height()) {
        const int grow = need.height() - g.height();
        g.setTop(g.top() - grow / 2);
        g.setHeight(need.height());
    }
    label->setGeometry(g);
}

}  // namespace

TForm2::TForm2(ReminderDialogHost* form1, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      form1_(form1) {
    setObjectName(QStringLiteral("Form2"));
    Ui::TForm2 ui;
    ui.setupUi(this);
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    Label4 = ui.Label4;
    Edit1 = ui.Edit1;
    Edit2 = ui.Edit2;
    Edit3 = ui.Edit3;
    Button1 = ui.Button1;
    Button2 = ui.Button2;
    for (QLabel* l : {Label1, Label2, Label3, Label4}) fitCaption(l);
    // Each field is named by the label beside it; Tab goes 時, 分, 秒, then the buttons.
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    setAccessibleName(QStringLiteral("自訂時間"));

    // Enter belongs to the fields and to the focused button alone: no default button.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (QObject* o : std::initializer_list<QObject*>{Edit1, Edit2, Edit3, Button1, Button2})
        o->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

TForm2::~TForm2() = default;

bool TForm2::runModal() {
    confirmed_ = false;
    enterDownIn_ = nullptr;
    // Kept above the strip: a reminder that fires while the dialog is up opens the
    // strip over the middle of the screen. The dialog centres itself.
    modal::exec(*this, form1_->hostWindow(), /*keepPlace=*/true);
    return confirmed_;
}

bool TForm2::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    const QEvent::Type t = event->type();
    // The window manager tells the frame only after the window is up: by its first
    // paint or activation, often after the last move.
    if (!outerSized_ && isVisible() &&
        (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Paint || t == QEvent::WindowActivate)) {
        const QSize frame = frameGeometry().size() - size();
        if (frame.width() > 0 || frame.height() > 0) {
            outerSized_ = true;
            resize(kOuterSize - frame);
            modal::centre(*this);
        }
    }
    return handled;
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // In the middle of the primary screen at every showing.
    modal::centre(*this);
    // The texts of the last use stay; hours come first, selected, ready to be typed over.
    Edit1->setFocus(Qt::TabFocusReason);
    Edit1->selectAll();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isEnter(key->key())) return QDialog::eventFilter(watched, event);

    if (watched == Edit1 || watched == Edit2 || watched == Edit3) {
        // The press does nothing at all (no default button, no editing signal); the
        // move happens on the release, once per key stroke however long it is held.
        if (type == QEvent::KeyPress) {
            if (!key->isAutoRepeat()) enterDownIn_ = watched;
            return true;
        }
        if (key->isAutoRepeat()) return true;
        const bool pressedHere = enterDownIn_ == watched;
        enterDownIn_ = nullptr;
        if (!pressedHere) return true;
        if (watched == Edit1)
            Edit1KeyUp(key->key(), key->modifiers());
        else if (watched == Edit2)
            Edit2KeyUp(key->key(), key->modifiers());
        else
            Edit3KeyUp(key->key(), key->modifiers());
        return true;
    }
    if (watched == Button1 || watched == Button2) {
        // A focused button is pressed by Enter, as buttons are.
        enterDownIn_ = nullptr;
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::Edit1KeyUp(int key, Qt::KeyboardModifiers) {
    if (isEnter(key)) Edit2->setFocus(Qt::TabFocusReason);
}

void TForm2::Edit2KeyUp(int key, Qt::KeyboardModifiers) {
    if (isEnter(key)) Edit3->setFocus(Qt::TabFocusReason);
}

void TForm2::Edit3KeyUp(int key, Qt::KeyboardModifiers) {
    if (isEnter(key)) Button1->setFocus(Qt::TabFocusReason);
}

void TForm2::Button1Click() {
    const qv::IntervalResult r = qv::computeInterval(Edit1->text().toStdString(), Edit2->text().toStdString(),
                                                     Edit3->text().toStdString());
    if (!r.ok()) {
        form1_->prompts().showMessage(this, QString::fromStdString(qv::describeIntervalProblem(r)));
        QLineEdit* at = r.field == qv::Field::Minutes ? Edit2 : r.field == qv::Field::Seconds ? Edit3 : Edit1;
        at->setFocus(Qt::OtherFocusReason);
        at->selectAll();
        return;
    }
    // The timer takes the 32-bit pattern as an unsigned count.
    form1_->ReminderInterval = static_cast<qint32>(r.ms);
    confirmed_ = true;
    accept();
}

void TForm2::Button2Click() {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}
