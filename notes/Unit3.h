#pragma once
// The new-note dialog (placeholder until the dialog is built).
#include <QDialog>

class TForm1;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(TForm1* form1, QWidget* parent = nullptr);

private:
    TForm1* form1_;
};
