#pragma once
// The twelve effect windows by form number and by short name.
#include "effects/framework/EffectWindow.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orb {

struct EffectInfo {
    int form;
    const char *name;  // short name used by tools: "spiral", "wheel", ...
    bool choreographed; // false while the window runs the shared pipeline only
};

const std::vector<EffectInfo> &Effects();
// The entry with this short name, or nullptr.
const EffectInfo *FindEffect(const QString &name);
QStringList EffectNames();

// Makes the window of form 2..13.
std::unique_ptr<EffectWindow> CreateEffectWindow(int form, ShowOptions *options);

} // namespace orb
