#include "effects/Unit7.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm7::TForm7(ShowOptions *options) : EffectWindow(TemplateFor(7), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
    Dummy1 = new TDummy(this);
    Dummy1->Name = "Dummy1";
    Dummy1->SetParent(Viewport3D1);
    Labels.push_back({QStringLiteral("Right click and mouse move to rotate view"), QRectF(8, 8, 250, 17)});
}

} // namespace orb
