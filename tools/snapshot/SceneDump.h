#pragma once
// The state of an effect window and its whole scene as JSON, so that anyone can
// check an effect against its description without reading its code.
#include <QJsonObject>

namespace orb {

class EffectWindow;

QJsonObject DumpEffectWindow(const EffectWindow &window);

} // namespace orb
