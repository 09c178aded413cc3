#include "effects/folding/Unit11.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm11::TForm11(ShowOptions *options) : FolderWindow(TemplateFor(11), options)
{
    // A full turn backwards about the leaf's X axis, on which the card's upper
    // edge lies.
    FloatAnimation6->SetPropertyName("RotationAngle.X");
    FloatAnimation6->StartValue = 360;
    FloatAnimation6->StopValue = 0;
}

TDummy *TForm11::AddLeaf(TPoint3D p, int folder, int k)
{
    (void)k;
    return AddImagePos(p, folder);
}

TDummy *TForm11::AddImagePos(TPoint3D p, int inx)
{
    return MakeLeaf(p, inx, p.Z);
}

void TForm11::FloatAnimation6Process(TComponent *sender)
{
    auto *turn = dynamic_cast<TFloatAnimation *>(sender);
    auto *leaf = turn ? dynamic_cast<TDummy *>(turn->Parent()) : nullptr;
    if (!leaf)
        return;
    // The angle as read back: a curve that overshoots past 360 reads as a
    // small angle for those frames, and the leaf jumps back meanwhile.
    leaf->Position.Z = leaf->TagFloat + 0.4f * (360 - leaf->RotationAngle.X()) / 360;
}

} // namespace orb
