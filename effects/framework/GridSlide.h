#pragma once
// The grid that photos slide into, one at a time, in the slide pages and the
// slide sheet: five columns 2.5 units apart from X -7, rows 2.5 units apart
// from Y -5 downwards, in a plane 10 units in front of the camera. A photo
// waits at X 22 on its row, outside the view to the right, until its slide
// starts.
#include "platform/scene/Control3D.h"

namespace orb {

// Where place number i of the grid lies (row by row, five to a row).
inline float GridColumnX(int i)
{
    return float(i % 5) * 2.5f - 7;
}
inline float GridRowY(int i)
{
    return float(i / 5) * 2.5f - 5;
}

// Sets up `clone` at half scale to slide into place `index`: waiting at X 22
// on its row, 10 units in front of cameraZ; its slide (the first float
// animation with `slideTag`, on Position.X) runs from there to its column
// along a random curve in a random time, drawn in that order (Random(10),
// then Random(40) tenths of a second). A clone without its slide only gets
// its scale.
void SetUpGridSlide(TImage3D *clone, int index, float cameraZ, int slideTag);

} // namespace orb
