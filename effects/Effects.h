#pragma once
// The effects: one registration line each in Effects.cpp (form number, short
// name, window). Everything else about an effect lives in its folder.
#include "effects/framework/EffectWindow.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orb {

struct EffectInfo {
    int form;         // N of its window TFormN
    const char *name; // short name, also its folder: "spiral", "wheel", ...
    // Makes the window.
    std::unique_ptr<EffectWindow> (*make)(ShowOptions *options);
    // The window's row of the scene template (TFormN::TemplateRow).
    SceneTemplate (*templateRow)();
};

// One registration line: the window class, its form number and short name.
template <class Form>
EffectInfo Effect(int form, const char *name)
{
    return {form, name,
            [](ShowOptions *options) -> std::unique_ptr<EffectWindow> { return std::make_unique<Form>(options); },
            &Form::TemplateRow};
}

// Every effect, in form order.
const std::vector<EffectInfo> &Effects();
// The entry with this short name or form number, or nullptr.
const EffectInfo *FindEffect(const QString &name);
const EffectInfo *FindEffect(int form);
QStringList EffectNames();

// Makes the window of this form number; nullptr when no effect has it.
std::unique_ptr<EffectWindow> CreateEffectWindow(int form, ShowOptions *options);

} // namespace orb
