#include "notes/Unit3.h"

TForm3::TForm3(TForm1* form1, QWidget* parent) : QDialog(parent), form1_(form1) { setWindowTitle(QStringLiteral("Form3")); }
