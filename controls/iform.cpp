// The base form of every window of the program.
#include "controls/iform.h"

TIForm::TIForm(TComponent* owner) : TForm(owner) {}

void TIForm::DoLang(TObject*) {}
