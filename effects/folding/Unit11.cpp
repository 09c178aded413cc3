#include "effects/folding/Unit11.h"

namespace orb {

SceneTemplate TForm11::TemplateRow()
{
    SceneTemplate t;
    t.formNumber = 11;
    t.templateInDummy = true;
    // A full turn backwards about the leaf's X axis, on which the card's upper
    // edge lies.
    t.animations = {
        TurnRow("RotationAngle.X", 360, 0), {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    t.position = {0, 1, 0};
    t.scale = {0.5f, 0.5f, 1};
    t.timerInterval = 200;
    t.fit = PhotoFit::width(600);
    t.card = PhotoCardStyle::full(34);
    t.lookahead = LeavesPerFolder;
    t.interval = SceneTemplate::Interval::Long;
    t.launch = {LaunchStep::Show, LaunchStep::TimerOn};
    return t;
}

TForm11::TForm11(ShowOptions *options) : FolderWindow(TemplateRow(), options) {}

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
    auto *leaf = AnimatedObject<TDummy>(sender);
    if (!leaf)
        return;
    // The angle as read back: a curve that overshoots past 360 reads as a
    // small angle for those frames, and the leaf jumps back meanwhile.
    leaf->Position.Z = leaf->TagFloat + 0.4f * (360 - leaf->RotationAngle.X()) / 360;
}

} // namespace orb
