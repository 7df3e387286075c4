// The new-note dialog TForm3.
#include "notes/Unit3.h"

#include "notes/NoteBook.h"
#include "platform/Modal.h"
#include "platform/UserError.h"
#include "core/new_note.h"
#include "notes/Registry.h"
#include "ui_Unit3.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

QStringList filterList(const std::vector<qv::FileFilter>& filters) {
    QStringList out;
    for (const qv::FileFilter& f : filters)
        out << QString::fromStdString(f.description) + '|' + QString::fromStdString(f.patterns);
    return out;
}

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

TForm3::TForm3(NewNoteHost* form1, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      form1_(form1) {
    Q_ASSERT(form1_);
    Ui::TForm3 ui;
    ui.setupUi(this);
    setAccessibleName(QStringLiteral("新增筆記"));  // the title stays the layout's
    Edit1Label = ui.Edit1Label;
    Edit1 = ui.Edit1;
    Button1 = ui.Button1;
    Button2 = ui.Button2;
    RGroup1 = ui.RGroup1;
    RGroup2 = ui.RGroup2;
    RGroup1Item0 = ui.RGroup1Item0;
    RGroup1Item1 = ui.RGroup1Item1;
    RGroup2Item0 = ui.RGroup2Item0;
    RGroup2Item1 = ui.RGroup2Item1;
    setObjectName(QStringLiteral("Form3"));

    rgroup1Items_ = new QButtonGroup(this);
    rgroup1Items_->addButton(RGroup1Item0, 0);
    rgroup1Items_->addButton(RGroup1Item1, 1);
    rgroup2Items_ = new QButtonGroup(this);
    rgroup2Items_->addButton(RGroup2Item0, 0);
    rgroup2Items_->addButton(RGroup2Item1, 1);

    // Clicks by mouse or keyboard; the items that FormShow selects itself run nothing.
    connect(rgroup1Items_, &QButtonGroup::idClicked, this, [this](int) { RGroup1Click(); });
    connect(rgroup2Items_, &QButtonGroup::idClicked, this, [this](int) { RGroup2Click(); });
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

TForm3::~TForm3() = default;

int TForm3::itemIndex(const QButtonGroup* group) { return group->checkedId(); }

void TForm3::setItemIndex(QButtonGroup* group, int index) {
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item: an exclusive group cannot be emptied while it is exclusive.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}

int TForm3::RGroup1ItemIndex() const { return itemIndex(rgroup1Items_); }
int TForm3::RGroup2ItemIndex() const { return itemIndex(rgroup2Items_); }
void TForm3::setRGroup1ItemIndex(int index) { setItemIndex(rgroup1Items_, index); }
void TForm3::setRGroup2ItemIndex(int index) { setItemIndex(rgroup2Items_, index); }

QStringList TForm3::saveFilterList() { return filterList(qv::saveFilters()); }
QStringList TForm3::openFilterList() { return filterList(qv::openFilters()); }

bool TForm3::nameInUse(const QString& name) const {
    const NoteRecords& notes = form1_->noteBook().NoteList;
    for (int i = 0; i < notes.size(); ++i)
        if (notes.nameAt(i).compare(name, Qt::CaseInsensitive) == 0) return true;
    // The registry matches ASCII letters only; the notes on screen are told apart
    // with every letter's case aside, so the sections are too.
    const registry::Loaded reg = registry::load(form1_->noteBook().registryPath());
    if (!reg.ok) return false;
    if (reg.doc.hasSection(name.toStdString())) return true;
    for (const std::string& section : reg.doc.sectionNames())
        if (QString::fromStdString(section).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TForm3::FormShow() {
    Edit1->clear();
    RGroup2->setEnabled(false);
    setRGroup1ItemIndex(0);
    form1_->PendingName.clear();
    form1_->PendingPath.clear();
}

void TForm3::RGroup1Click() { RGroup2->setEnabled(RGroup1ItemIndex() == 1); }

void TForm3::RGroup2Click() { Button1->setFocus(); }

void TForm3::Button2Click() {
    form1_->PendingName.clear();
    closeRequest();
}

void TForm3::Button1Click() {
    NewNoteHost& f = *form1_;
    Prompts& p = f.prompts();
    // The registry trims section names when it is read: a name is kept without the
    // blanks around it, and one of blanks only is no name.
    const QString name = QString::fromStdString(qv::trimNoteName(utf8(Edit1->text())));
    if (name.isEmpty()) {
        p.showMessage(this, QStringLiteral("請輸入Note名稱"));
        Edit1->setFocus();
    } else if (nameInUse(name)) {
        // A second note of that name would share the first one's section.
        p.showMessage(this, QStringLiteral("已有一則名為「%1」的筆記（不分大小寫），請換一個名稱。").arg(name));
        Edit1->setFocus();
        Edit1->selectAll();
        return;  // stays open for the correction
    } else {
        f.PendingName = name;
        switch (RGroup1ItemIndex()) {
        case 0: {  // "新增檔案"
            f.PendingIsText = true;
            const FileChoice c = p.saveFile(this, saveFilterList(), SaveDialog);
            if (c.chosen) {
                // Appended whatever the chosen name already ends with.
                f.PendingPath = c.path + QString::fromStdString(qv::SaveExtensionFor(c.filterIndex));
            } else {
                f.PendingPath.clear();
                p.showMessage(this, QStringLiteral("請選擇存檔路徑"));
            }
            break;
        }
        case 1:  // "開啟舊檔"
            f.PendingIsText = false;
            if (RGroup2ItemIndex() == 1) {  // "輸入網址"
                f.PendingPath = p.inputBox(this, QStringLiteral("請輸入網址"),
                                           QStringLiteral("若您的檔案已存在於電腦中，請按取消"), QString());
                OpenedAsText = false;
            } else {
                const FileChoice c = p.openFile(this, openFilterList(), OpenDialog);
                if (c.chosen) {
                    f.PendingPath = c.path;
                    OpenedAsText = !qv::OpenedFileIsWeb(utf8(f.PendingPath), c.filterIndex);
                } else {
                    f.PendingPath.clear();
                    p.showMessage(this, QStringLiteral("請選擇一個檔案"));
                }
            }
            break;
        default:
            break;
        }
    }
    closeRequest();
}

bool TForm3::FormCloseQuery() {
    NewNoteHost& f = *form1_;
    if (f.PendingPath.isEmpty()) {
        if (!f.prompts().askOkCancel(this, QStringLiteral("您尚未選擇路徑(網址)，您確定要關閉?"),
                                     QStringLiteral("關閉新增視窗")))
            return false;
        f.PendingName.clear();
        return true;
    }
    try {
        // A file under the notes list's folder relative to it: the same note on a machine
        // whose folder lies elsewhere.
        // Written like a note: a list another program put there meanwhile is kept, and
        // a name it took meanwhile makes this note "name 2".
        f.PendingName = registry::writeNote(f.noteBook().registryPath(), f.PendingName,
                                            qv::ComponentValue(f.PendingIsText, OpenedAsText),
                                            f.noteBook().recordedPath(f.PendingPath))
                            .name;
    } catch (const UserError& e) {
        f.prompts().showError(this, e.message() + QStringLiteral("\n這則筆記尚未新增。"));
        // Nothing was recorded: the path goes with it, so that the next close request
        // asks again instead of retrying the write, and "確定" starts over.
        f.PendingPath.clear();
        return false;
    }
    return true;
}

void TForm3::closeRequest() {
    if (!isVisible()) return;
    if (!FormCloseQuery()) return;
    closeAllowed_ = true;
    done(QDialog::Accepted);  // the caller reads the hand-over fields, not the result
    closeAllowed_ = false;
}

void TForm3::reject() { closeRequest(); }

void TForm3::closeEvent(QCloseEvent* event) {
    // The close box and the window menu's close arrive here.
    if (closeAllowed_ || !isVisible()) {
        event->accept();
        return;
    }
    event->ignore();
    closeRequest();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // Neither button is the dialog's default: Enter presses only the button that has
    // the focus, and does nothing in the name box.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget())) b->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);  // Escape: reject(), a close request
}

void TForm3::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        modal::centre(*this, form1_->hostWindow()->screen());
        Edit1->setFocus();
    }
    QDialog::showEvent(event);
}
