#pragma once
// 「版本記錄」: a text note's earlier versions, newest first, each shown read-only with
// the lines that differ from the note's text now marked, and brought back on request.
#include "core/versions.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class VersionDialog : public QDialog {
    Q_OBJECT
public:
    // versions: the note's, newest first; current: the memo's text now ('\n' line breaks).
    VersionDialog(const QString& noteName, std::shared_ptr<qv::VersionStore> store, const std::string& notePath,
                  std::vector<qv::VersionEntry> versions, QString current, QWidget* parent = nullptr);

    // After exec() accepted: the text chosen to be brought back.
    const QString& chosenText() const { return chosen_; }

    // The first line of candidate that is not the same line of current (text of both as
    // the memo holds it); empty when none differs.
    static QString firstDifferentLine(const QString& candidate, const QString& current);

private:
    void showVersion(int row);
    void restore();

    std::shared_ptr<qv::VersionStore> store_;
    std::string notePath_;
    std::vector<qv::VersionEntry> versions_;
    QString current_;
    QString shownText_;
    bool shownClean_ = false;
    QString chosen_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* view_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* restore_ = nullptr;
};
