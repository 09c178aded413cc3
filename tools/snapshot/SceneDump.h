#pragma once
// The state of an effect window and its whole scene as JSON, so that anyone can
// check an effect against its description without reading its code.
#include <QJsonObject>
#include <QSize>

namespace orb {

class EffectWindow;

// frame: the size the scene is drawn at. A camera whose frame shows it with a
// wider vertical angle than its AngleOfView (a frame narrower than the shape
// the scenes are laid out for) also has that angle as ShownAngleOfView.
QJsonObject DumpEffectWindow(const EffectWindow &window, QSize frame);

} // namespace orb
