#pragma once
// The effects: one registration line each in Effects.cpp (window class, short
// name, a line on what it shows, and whether it is interactive). The form number comes from the unit's
// own TemplateRow; everything else about an effect lives in its folder.
#include "effects/framework/EffectWindow.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace orb {

struct EffectInfo {
    int form;         // N of its window TFormN (its TemplateRow's formNumber)
    const char *name; // short name, also its folder: "spiral", "wheel", ...
    // One plain line on what it shows (orbelin --list-effects); may be empty.
    const char *summary;
    // It plays with the user's mouse (the side view): the screensaver, whose
    // daemon keeps the mouse for itself, leaves it out of its cycle.
    bool interactive;
    // Makes the window.
    std::unique_ptr<EffectWindow> (*make)(ShowOptions *options);
    // The window's row of the scene template (TFormN::TemplateRow).
    SceneTemplate (*templateRow)();
};

enum class EffectInput { Watched, Interactive };

// One registration line: the window class, its short name, a line on what it
// shows and, for an effect the user steers with the mouse,
// EffectInput::Interactive.
template <class Form>
EffectInfo Effect(const char *name, const char *summary, EffectInput input = EffectInput::Watched)
{
    return {Form::TemplateRow().formNumber,
            name,
            summary,
            input == EffectInput::Interactive,
            [](ShowOptions *options) -> std::unique_ptr<EffectWindow> { return std::make_unique<Form>(options); },
            &Form::TemplateRow};
}
// Without a line on what it shows (a test's own window).
template <class Form>
EffectInfo Effect(const char *name, EffectInput input = EffectInput::Watched)
{
    return Effect<Form>(name, "", input);
}

// Every effect: the registration lines in form order, then those added by
// RegisterEffect. Entries never move, so pointers to them stay valid.
const std::deque<EffectInfo> &Effects();
// Adds an effect after the others (a test's own window). Refused (nullptr)
// when its number is below 2 (Form1 is the control window) or its number or
// name is taken. Registration happens at start-up, before anything walks the
// list on another thread.
const EffectInfo *RegisterEffect(const EffectInfo &effect);
// The entry with this short name (in any case: "Wall", "WALL") or form
// number, or nullptr.
const EffectInfo *FindEffect(const QString &name);
const EffectInfo *FindEffect(int form);
QStringList EffectNames();
// Each effect's name and its line on what it shows, one line each, names
// aligned.
QString EffectList();

// Makes the window of this form number; nullptr when no effect has it.
std::unique_ptr<EffectWindow> CreateEffectWindow(int form, ShowOptions *options);

} // namespace orb
