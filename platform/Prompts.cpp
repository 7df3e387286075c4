// The real questions, notices, input box and file dialogs.
#include "platform/Prompts.h"

#include "platform/Modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Notices carry the application's title, the main window's caption.
QString titleFor(QWidget* parent) {
    Q_UNUSED(parent);
    const QString title = qApp->property(kApplicationTitleProperty).toString();
    return title.isEmpty() ? QStringLiteral("Quorvane") : title;
}

// "純文字檔(*.txt)|*.txt;*.Txt" -> "純文字檔(*.txt) (*.txt *.Txt)": Qt reads the patterns
// from the parentheses at the end; the dialog shows only the description before them.
// "*.*" stands for every file; Qt's "*.*" would want a dot in the name.
QStringList qtFilters(const QStringList& filters) {
    QStringList out;
    for (const QString& f : filters) {
        const int bar = f.indexOf('|');
        const QString description = f.left(bar);
        QStringList patterns = f.mid(bar + 1).split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        out << description + " (" + patterns.join(' ') + ")";
    }
    return out;
}

FileChoice runFileDialog(QWidget* parent, const QStringList& filters, FileDialogState& state,
                         QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setWindowTitle(mode == QFileDialog::AcceptSave ? QStringLiteral("儲存檔案") : QStringLiteral("開啟檔案"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Our own dialog: the native one would not keep the entries' descriptions as written.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // An existing file is never written over (the note shows it): nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList names = qtFilters(filters);
    dialog.setNameFilters(names);
    if (state.filterIndex >= 1 && state.filterIndex <= names.size())
        dialog.selectNameFilter(names.at(state.filterIndex - 1));
    if (!state.folder.isEmpty()) dialog.setDirectory(state.folder);
    FileChoice choice;
    const bool accepted = modal::exec(dialog, parent) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    int picked = names.indexOf(dialog.selectedNameFilter());
    if (picked < 0)  // given as shown, without the patterns
        if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) picked = combo->currentIndex();
    if (picked >= 0) state.filterIndex = picked + 1;
    state.folder = dialog.directory().absolutePath();
    choice.filterIndex = state.filterIndex;
    if (accepted) {
        choice.chosen = true;
        choice.path = dialog.selectedFiles().constFirst();
        state.folder = QFileInfo(choice.path).absolutePath();
    }
    return choice;
}

// The text can be selected and copied (a file's name, to look for it elsewhere); Return
// still presses the default button.
void selectableText(QMessageBox& box) {
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace

bool QtPrompts::askOkCancel(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    selectableText(box);
    return modal::exec(box, parent) == QMessageBox::Ok;
}

void QtPrompts::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, titleFor(parent), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    selectableText(box);
    modal::exec(box, parent);
}

void QtPrompts::showError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, titleFor(parent), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    selectableText(box);
    modal::exec(box, parent);
}

QString QtPrompts::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& defaultText) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("確定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (modal::exec(dialog, parent) == QDialog::Accepted) return dialog.textValue();
    return defaultText;
}

FileChoice QtPrompts::saveFile(QWidget* parent, const QStringList& filters, FileDialogState& state) {
    return runFileDialog(parent, filters, state, QFileDialog::AcceptSave);
}

FileChoice QtPrompts::openFile(QWidget* parent, const QStringList& filters, FileDialogState& state) {
    return runFileDialog(parent, filters, state, QFileDialog::AcceptOpen);
}
