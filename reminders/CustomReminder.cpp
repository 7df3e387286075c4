// The custom reminder command (placeholder until the dialog is built).
#include "app/Unit1.h"

void TForm1::N2Click() {}
