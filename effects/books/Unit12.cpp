#include "effects/books/Unit12.h"

namespace orb {

SceneTemplate TForm12::TemplateRow()
{
    SceneTemplate t;
    t.formNumber = 12;
    t.templateInDummy = true;
    // A leaf turns half over about its own (tilted) Y axis, the spine, 0.05
    // beyond the card's right edge.
    t.animations = {
        TurnRow("RotationAngle.Y", 360, 180),
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    t.position = {-1.3f, 0, 0};
    t.scale = {0.5f, 0.5f, 1};
    t.width = t.height = 5;
    t.timerInterval = 200;
    t.fit = PhotoFit::width(600);
    t.card = PhotoCardStyle::full(34, PhotoCardStyle::Square);
    t.lookahead = LeavesPerFolder;
    t.interval = SceneTemplate::Interval::Long;
    t.launch = {LaunchStep::Show, LaunchStep::TimerOn};
    return t;
}

TForm12::TForm12(ShowOptions *options) : FolderWindow(TemplateRow(), options)
{
    // The book lies tilted by 45 degrees.
    Dummy1->RotationAngle.setX(315);
}

TDummy *TForm12::AddLeaf(TPoint3D p, int folder, int k)
{
    return AddImagePos(p, folder, k);
}

TDummy *TForm12::AddImagePos(TPoint3D p, int inx, int inxPaper)
{
    return MakeLeaf(p, inx, float(inxPaper));
}

void TForm12::FloatAnimation6Process(TComponent *sender)
{
    auto *leaf = AnimatedObject<TDummy>(sender);
    if (!leaf)
        return;
    // The angle as read back: past 360 it reads as a small angle, and the
    // leaf falls back up to twice its final distance for those frames.
    leaf->Position.Z = (5 - leaf->TagFloat) * 0.1f * (360 - leaf->RotationAngle.Y()) / 180 - 93;
}

} // namespace orb
