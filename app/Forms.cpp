/*
 * Defines the program-wide form pointers, fills them in one call and hands them out as an array,
 * whose entries are null until that call has run.
 */
#include "app/Forms.h"

namespace orb {

TForm2 *Form2 = nullptr;
TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;
TForm5 *Form5 = nullptr;
TForm6 *Form6 = nullptr;
TForm7 *Form7 = nullptr;
TForm8 *Form8 = nullptr;
TForm9 *Form9 = nullptr;
TForm10 *Form10 = nullptr;
TForm11 *Form11 = nullptr;
TForm12 *Form12 = nullptr;
TForm13 *Form13 = nullptr;

void CreateEffectForms(TComponent &owner, ShowOptions *options)
{
    // Owned by `owner`: they go with it, at program end.
    auto make = [&](auto *&form) {
        // For Form2, *form has type TForm2&; new cannot make a reference type, so the reference is
        // stripped first.
        form = new std::remove_reference_t<decltype(*form)>(options);
        form->SetOwner(&owner);
    };
    make(Form2);
    make(Form3);
    make(Form4);
    make(Form5);
    make(Form6);
    make(Form7);
    make(Form8);
    make(Form9);
    make(Form10);
    make(Form11);
    make(Form12);
    make(Form13);
}

std::array<EffectWindow *, 12> EffectForms()
{
    return {Form2, Form3, Form4, Form5, Form6, Form7, Form8, Form9, Form10, Form11, Form12, Form13};
}

} // namespace orb
