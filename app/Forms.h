#pragma once
// The program-wide references to the effect windows, set once at start-up
// (Form1, the control window, is declared with TForm1).
#include "effects/books/Unit12.h"
#include "effects/close/Unit10.h"
#include "effects/folding/Unit11.h"
#include "effects/logo/Unit2.h"
#include "effects/pages/Unit3.h"
#include "effects/sheet/Unit4.h"
#include "effects/side/Unit7.h"
#include "effects/space/Unit8.h"
#include "effects/spiral/Unit5.h"
#include "effects/top/Unit6.h"
#include "effects/wall/Unit9.h"
#include "effects/wheel/Unit13.h"

namespace orb {

extern TForm2 *Form2;
extern TForm3 *Form3;
extern TForm4 *Form4;
extern TForm5 *Form5;
extern TForm6 *Form6;
extern TForm7 *Form7;
extern TForm8 *Form8;
extern TForm9 *Form9;
extern TForm10 *Form10;
extern TForm11 *Form11;
extern TForm12 *Form12;
extern TForm13 *Form13;

// Makes Form2 .. Form13, each once, in that order (hidden), owned by `owner`.
void CreateEffectForms(TComponent &owner, ShowOptions *options);
// Form2 .. Form13 in order.
std::array<EffectWindow *, 12> EffectForms();

} // namespace orb
