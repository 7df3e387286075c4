#pragma once
// Every modal question, notice, file choice and input box goes through this
// interface, so that the handlers can be driven by a script in tests.
#include <QString>
#include <QStringList>

class QWidget;

// The application's title, kept as a property of the application object. Qt's display
// name would be appended to every window's title on X11.
constexpr char kApplicationTitleProperty[] = "quorvaneTitle";

struct FileDialogState {
    int filterIndex = 1;  // 1-based position of the entry picked last
    QString folder;       // folder of the file picked last
};

struct FileChoice {
    bool chosen = false;
    QString path;
    int filterIndex = 1;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // A question with OK and Cancel; true only for OK.
    virtual bool askOkCancel(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A plain notice with one button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // A failure of a command: which file and why; the program goes on.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // OK gives the field's text, Cancel gives the default.
    virtual QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                             const QString& defaultText) = 0;
    // filters: "description|patterns" entries; the state keeps the last filter and folder.
    virtual FileChoice saveFile(QWidget* parent, const QStringList& filters, FileDialogState& state) = 0;
    virtual FileChoice openFile(QWidget* parent, const QStringList& filters, FileDialogState& state) = 0;
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    bool askOkCancel(QWidget* parent, const QString& text, const QString& caption) override;
    void showMessage(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    FileChoice saveFile(QWidget* parent, const QStringList& filters, FileDialogState& state) override;
    FileChoice openFile(QWidget* parent, const QStringList& filters, FileDialogState& state) override;
};
