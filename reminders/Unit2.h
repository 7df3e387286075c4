#pragma once
// The custom-time dialog (placeholder until the dialog is built).
#include <QDialog>

class TForm1;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1* form1, QWidget* parent = nullptr);

private:
    TForm1* form1_;
};
