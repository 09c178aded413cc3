/*
 * Places a photo clone to the right of its grid cell and gives its slide animation the path to it.
 */
#include "effects/framework/GridSlide.h"

#include "effects/framework/EffectWindow.h"
#include "platform/clock/ProgramClock.h"

namespace orb {

void SetUpGridSlide(TImage3D *clone, int index, float cameraZ, int slideTag)
{
    clone->Scale = {0.5f, 0.5f, 1};
    TFloatAnimation *slide = EffectWindow::FirstFloatAnimation(clone, slideTag);
    if (!slide)
        return;
    slide->Interpolation = TInterpolationType(Random(10));
    slide->Duration = float(Random(40)) / 10;
    clone->Position.X = 22;
    clone->Position.Z = cameraZ + 10;
    slide->StartValue = clone->Position.X;
    // Index 7 stops at X -2 (column 2) and waits on row 1, at Y -2.5.
    slide->StopValue = GridColumnX(index);
    clone->Position.Y = GridRowY(index);
}

} // namespace orb
