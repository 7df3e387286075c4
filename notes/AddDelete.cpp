// Adding and deleting notes (placeholder until the commands are built).
#include "app/Unit1.h"

void TForm1::Button3Click() {}
void TForm1::Button4Click() {}
