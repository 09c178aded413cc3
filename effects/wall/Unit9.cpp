#include "effects/wall/Unit9.h"

#include "platform/clock/ProgramClock.h"

namespace orb {

SceneTemplate TForm9::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 9;
    t.position = {0, 0, -90};
    t.animations = {
        {.name = "FloatAnimation1", .tag = FadeTag, .property = "Opacity", .start = 0, .stop = 1, .duration = 10s},
        {.name = "FloatHolder", .tag = HolderTag},
        // The drop; every photo draws its own curve and delay (StartDrops).
        {.name = "FloatAnimation3",
         .tag = DropTag,
         .property = "Position.Y",
         .start = 0,
         .stop = 20,
         .startFromCurrent = true,
         .duration = 2s,
         .interpolation = TInterpolationType::Bounce},
        {.name = "FloatAnimation4",
         .tag = ForwardTag,
         .property = "Position.Z",
         .start = -90,
         .stop = -99,
         .type = TAnimationType::InOut},
        // The camera never moves here; its animation is only carried.
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2", .property = "Position.X", .duration = 5s},
    };
    t.cameraZ = -900;
    t.fit = PhotoFit::width(300);
    t.card = PhotoCardStyle::thin();
    // A whole wall: 42 photos of 4:3, 49 of 3:2, 56 of 16:9, 63 of 2:1.
    t.lookahead = 63;
    t.launch = {LaunchStep::Show, LaunchStep::CreateRandom};
    return t;
}

TForm9::TForm9(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    FloatAnimation3 = Animation(DropTag);
    FloatAnimation3->OnFinish = [this](TComponent *sender) { FloatAnimation3Finish(sender); };
}

void TForm9::CreateRandom()
{
    // The old wall goes first, dropped or not; a drop still running ends with
    // its photo, without its end handler.
    while (!FDisplayImageArray.empty()) {
        TImage3D *old = FDisplayImageArray.front();
        old->SetParent(nullptr);
        Retire(old);
    }

    std::array<float, Slots> level;
    level.fill(Top);
    FTotalPlaced = 0;
    float z = WallZ;
    // Pass after pass, one photo a column from left to right, until a pass
    // places none. When no photo of the list can be loaded the build ends at
    // once: the wall keeps what it has and the next tick tries again.
    bool loading = true;
    bool placedInPass = true;
    while (loading && placedInPass) {
        placedInPass = false;
        for (int j = 0; j < Slots && loading; ++j) {
            const float x = float(j * ColumnStep + FirstColumnX);
            if (x < LastColumnX && level[std::size_t(j)] < Floor) {
                if (TImage3D *photo = AddImage(x, level[std::size_t(j)], z)) {
                    level[std::size_t(j)] = float(double(level[std::size_t(j)]) + photo->Height + Gap);
                    ++FTotalPlaced;
                    placedInPass = true;
                } else {
                    loading = false;
                }
            }
            z += DepthStep;
        }
    }

    StartDrops();
    ImageBase->Visible = false;
    ImageText->Visible = false;
    Timer1->SetEnabled(true);
}

TImage3D *TForm9::AddImage(float X, float Y, float Z)
{
    TImage3D *clone = ClonePhoto(CloneShows::Card, [&](TImage3D *c) {
        // 5 wide, as high as the card's proportions make it.
        const TBitmap &card = c->Bitmap;
        c->Scale = {1, 1, 1};
        c->Width = 5;
        c->Height = float(double(card.Height()) / card.Width() * 5);
        c->Position.Z = Z;
        c->Position.X = X;
        c->Position.Y = Y + c->Height / 2;
        c->Opacity = 1;
    });
    if (!clone)
        return nullptr; // no empty plane is left on the wall: the slot stays empty
    FDisplayImageArray.push_back(clone);
    clone->Visible = true;
    return clone;
}

void TForm9::StartDrops()
{
    for (TImage3D *photo : FDisplayImageArray) {
        TFloatAnimation *drop = FirstFloatAnimation(photo, DropTag);
        if (!drop) {
            --FTotalPlaced; // a photo that cannot drop must not hold the next wall
            continue;
        }
        // Drawn in this order: the curve (never Bounce), then the delay.
        drop->Interpolation = TInterpolationType(Random(10));
        drop->OnFinish = FloatAnimation3->OnFinish;
        drop->Delay = float(Random(20) / 4.0);
        drop->Start();
        if (!drop->Running())
            --FTotalPlaced;
    }
}

void TForm9::FloatAnimation3Finish(TComponent *sender)
{
    --FTotalPlaced;
    if (auto *drop = dynamic_cast<TFloatAnimation *>(sender)) {
        drop->Stop();
        drop->SetEnabled(false);
    }
}

void TForm9::Timer1Timer()
{
    if (FTotalPlaced != 0)
        return;
    Timer1->SetEnabled(false);
    CreateRandom();
}

} // namespace orb
