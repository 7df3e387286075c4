#include "reminders/Unit2.h"

TForm2::TForm2(TForm1* form1, QWidget* parent) : QDialog(parent), form1_(form1) { setWindowTitle(QStringLiteral("Form2")); }
