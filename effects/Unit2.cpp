#include "effects/Unit2.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm2::TForm2(ShowOptions *options) : EffectWindow(TemplateFor(2), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
}

void TForm2::AddImage()
{
    TImage3D *clone = MakeClone();
    clone->Visible = false;
    ++FImage3dIndex;
    bool queued = false;
    try {
        if (LoadImageAtCursor(clone)) {
            NextImage();
            clone->Scale = {0.5f, 0.5f, 1};
            clone->Position = {0, 0, -90};
            HandOverTemplateHandlers(clone);
            FQueueImageArray.push_back(clone);
            FDisplayImageArray.push_back(clone);
            queued = true;
        }
    } catch (const std::exception &) {
        // A failure while setting up a clone is swallowed; the window goes on.
    }
    if (!queued) {
        Retire(clone);
        return;
    }
    if (m_retireOldestPast > 0)
        RetireOldestPast(std::size_t(m_retireOldestPast));
}

void TForm2::RevealClone(TImage3D *clone)
{
    clone->Visible = true;
    EffectWindow::RevealClone(clone);
}

} // namespace orb
