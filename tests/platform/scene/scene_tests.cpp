// Scene objects: the rotation rule, transforms in world space, ownership and cloning.
#include "platform/animation/Animation.h"
#include "platform/scene/Control3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace orb;

namespace {

constexpr float kTol = 1e-4f;

void expectNear(const QVector3D &a, const QVector3D &b, float tol = kTol)
{
    EXPECT_NEAR(a.x(), b.x(), tol) << "x";
    EXPECT_NEAR(a.y(), b.y(), tol) << "y";
    EXPECT_NEAR(a.z(), b.z(), tol) << "z";
}

QVector3D turn(const TControl3D &o, QVector3D v)
{
    return o.RotationAngle.quaternion().rotatedVector(v);
}

// The side of a plane that faces a camera looking towards +Z, in world space.
QVector3D faceNormal(const TControl3D &o)
{
    return o.AbsoluteMatrix().mapVector(QVector3D(0, 0, -1)).normalized();
}

} // namespace

// ---- the rotation rule --------------------------------------------------------

TEST(Rotation, SenseOfEachAxis)
{
    const float a = 30, c = std::cos(a * float(M_PI) / 180), s = std::sin(a * float(M_PI) / 180);
    struct Case {
        int axis;
        QVector3D in, out;
    } cases[] = {
        {0, {0, 1, 0}, {0, c, s}},  // about X
        {1, {1, 0, 0}, {c, 0, -s}}, // about Y
        {2, {1, 0, 0}, {c, s, 0}},  // about Z: clockwise on screen (Y down)
    };
    for (const Case &k : cases) {
        TDummy d;
        if (k.axis == 0)
            d.RotationAngle.setX(a);
        if (k.axis == 1)
            d.RotationAngle.setY(a);
        if (k.axis == 2)
            d.RotationAngle.setZ(a);
        SCOPED_TRACE(k.axis);
        expectNear(turn(d, k.in), k.out);
    }
}

TEST(Rotation, StoredAngleIsNormalised)
{
    struct Case {
        float set, stored;
    } cases[] = {{360, 360}, {720, 360}, {360.5f, 0.5f},   {-45, 315}, {725, 5},
                 {-360, 0},  {-720, 0},  {359.5f, 359.5f}, {-0.0f, 0}};
    for (const Case &k : cases) {
        TDummy d;
        d.RotationAngle.setY(k.set);
        EXPECT_NEAR(d.RotationAngle.Y(), k.stored, kTol) << k.set;
    }
}

TEST(Rotation, ChangesComposeAboutTheOwnAxis)
{
    // X 90 first: the own Y axis now lies along world +Z, so a Y change turns
    // about world Z, not world Y.
    TDummy d;
    d.RotationAngle.setX(90);
    d.RotationAngle.setY(90);
    expectNear(turn(d, {1, 0, 0}), {0, 1, 0});

    // The same two angles in the other order give another orientation.
    TDummy e;
    e.RotationAngle.setY(90);
    e.RotationAngle.setX(90);
    expectNear(turn(e, {1, 0, 0}), {0, 0, -1});
}

TEST(Rotation, ChangeIsRelativeToTheStoredAngle)
{
    // Setting 10 then 30 turns by 20 more: the same as setting 30 at once.
    TDummy a, b;
    a.RotationAngle.setZ(10);
    a.RotationAngle.setZ(30);
    b.RotationAngle.setZ(30);
    expectNear(turn(a, {1, 0, 0}), turn(b, {1, 0, 0}));
    // Setting the value it has already does nothing.
    a.RotationAngle.setZ(30);
    expectNear(turn(a, {1, 0, 0}), turn(b, {1, 0, 0}));
}

TEST(Rotation, AllZeroResetsTheOrientation)
{
    TDummy d;
    d.RotationAngle.setX(40);
    d.RotationAngle.setY(70);
    // Undo X first, then Y: on its own axis the path does not retrace, yet all
    // three at 0 means no orientation at all.
    d.RotationAngle.setX(0);
    EXPECT_GT((turn(d, {1, 0, 0}) - QVector3D(1, 0, 0)).length(), 0.1f);
    d.RotationAngle.setY(0);
    expectNear(turn(d, {1, 0, 0}), {1, 0, 0});
    expectNear(turn(d, {0, 1, 0}), {0, 1, 0});
    // A whole turn keeps 360 as its angle and is back where it started.
    TDummy w;
    w.RotationAngle.setZ(200);
    w.RotationAngle.setZ(360);
    EXPECT_EQ(w.RotationAngle.Z(), 360.0f);
    expectNear(turn(w, {1, 0, 0}), {1, 0, 0});
}

// ---- transforms ---------------------------------------------------------------

TEST(Transform, ScaleTurnMoveThenParent)
{
    TDummy parent;
    parent.Position = {10, 0, 0};
    parent.RotationAngle.setZ(90);
    auto *child = new TImage3D(&parent);
    child->SetParent(&parent);
    child->Position = {1, 0, 0};
    child->Scale = {2, 1, 1};
    // Local point (1,0,0): scaled to (2,0,0), unturned, moved to (3,0,0); then
    // the parent turns it by 90 about Z to (0,3,0) and moves it to (10,3,0).
    expectNear(child->AbsoluteMatrix().map(QVector3D(1, 0, 0)), {10, 3, 0});
    expectNear(child->AbsolutePosition(), {10, 1, 0});
}

TEST(Transform, OpacityAndVisibilityFollowTheParents)
{
    TDummy root;
    root.Opacity = 0.5f;
    auto *mid = new TDummy(&root);
    mid->SetParent(&root);
    mid->Opacity = 0.5f;
    auto *leaf = new TImage3D(&root);
    leaf->SetParent(mid);
    EXPECT_FLOAT_EQ(leaf->AbsoluteOpacity(), 0.25f);
    EXPECT_TRUE(leaf->IsShownInTree());
    mid->Visible = false;
    EXPECT_FALSE(leaf->IsShownInTree());
}

TEST(Geometry, SpiralPhotosLeanInTowardsTheAxis)
{
    // The eight places around the camera's path: offset factors and the turn
    // factors for Y and X, 3 units out and up to 60 degrees.
    const float steps[8][4] = {{-1, 0, -1, 0}, {-0.5f, -0.5f, -0.5f, 0.5f}, {0, -1, 0, 1}, {0.5f, -0.5f, 0.5f, 0.5f},
                               {1, 0, 1, 0},   {0.5f, 0.5f, 0.5f, -0.5f},   {0, 1, 0, -1}, {-0.5f, 0.5f, -0.5f, -0.5f}};
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        TImage3D photo;
        photo.Position = {3 * steps[r][0], 3 * steps[r][1], 100};
        photo.RotationAngle.setY(60 * steps[r][2]);
        photo.RotationAngle.setX(60 * steps[r][3]);
        const QVector3D n = faceNormal(photo);
        const QVector3D towardAxis = QVector3D(-photo.Position.X, -photo.Position.Y, 0).normalized();
        // The face turns towards the axis (and still towards the camera); the
        // diagonal places turn 30 degrees about each axis, the others 60 about one.
        EXPECT_GT(QVector3D::dotProduct(n, towardAxis), r % 2 ? 0.6f : 0.85f);
        EXPECT_LT(n.z(), -0.45f);
        // No sideways twist: the turn stays in the plane of the axis and the photo.
        const QVector3D side = QVector3D::crossProduct(towardAxis, QVector3D(0, 0, 1));
        EXPECT_NEAR(QVector3D::dotProduct(n, side), 0, 0.2f);
    }
}

TEST(Geometry, WheelPhotosStandPerpendicularToTheirRadii)
{
    TDummy wheel;
    wheel.RotationAngle.setX(300);
    wheel.Position = {0, 0, -87};
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        auto *photo = new TImage3D(&wheel);
        photo->SetParent(&wheel);
        photo->RotationAngle.setX(90);
        const double theta = (k - 1) * M_PI / 6;
        photo->Position = {float(5 * std::sin(theta)), float(5 * std::cos(theta)), 0};
        photo->RotationAngle.setY(360 - 30 * (k - 1));

        const QMatrix4x4 w = photo->AbsoluteMatrix();
        const QVector3D centre = wheel.AbsolutePosition();
        const QVector3D axle = wheel.AbsoluteMatrix().mapVector({0, 0, 1}).normalized();
        const QVector3D radius = (photo->AbsolutePosition() - centre).normalized();
        const QVector3D normal = w.mapVector({0, 0, 1}).normalized();
        const QVector3D widthDir = w.mapVector({1, 0, 0}).normalized();
        const QVector3D heightDir = w.mapVector({0, 1, 0}).normalized();
        EXPECT_NEAR(std::abs(QVector3D::dotProduct(normal, radius)), 1, 1e-4);
        EXPECT_NEAR(QVector3D::dotProduct(widthDir, radius), 0, 1e-4);
        EXPECT_NEAR(QVector3D::dotProduct(widthDir, axle), 0, 1e-4);
        EXPECT_NEAR(std::abs(QVector3D::dotProduct(heightDir, axle)), 1, 1e-4);
    }
}

// ---- cameras --------------------------------------------------------------------

TEST(Camera, LooksAtItsTargetWithScreenUpAlongMinusY)
{
    TViewport3D vp;
    auto *target = new TDummy(&vp);
    target->SetParent(&vp);
    target->Position = {0, 0, 10};
    auto *cam = new TCamera(&vp);
    cam->SetParent(&vp);
    cam->Position = {0, 0, -100};
    cam->Target = target;
    const QMatrix4x4 v = cam->ViewMatrix();
    // OpenGL camera space: ahead is -Z, right is +X, up is +Y.
    expectNear(v.map(QVector3D(0, 0, 10)), {0, 0, -110});
    EXPECT_GT(v.map(QVector3D(1, 0, -100)).x(), 0.99f);  // world +X is screen right
    EXPECT_GT(v.map(QVector3D(0, -1, -100)).y(), 0.99f); // world -Y is screen up

    // Off-axis target: the camera turns to face it.
    target->Position = {50, 0, -50};
    expectNear(cam->ViewMatrix().map(QVector3D(50, 0, -50)), {0, 0, -float(std::hypot(50, 50))}, 1e-3f);
}

TEST(Camera, DesignRigOrbitsItsTarget)
{
    TViewport3D vp;
    auto *aim = new TDummy(&vp);
    aim->SetParent(&vp);
    aim->Position = {0, 0, 10};
    TCamera *cam = vp.DesignCamera();
    cam->Position = {0, 0, -28};
    cam->Target = aim;
    vp.DesignTiltPivot()->RotationAngle.setX(270);
    vp.DesignPanPivot()->RotationAngle.setY(0);
    EXPECT_EQ(vp.CurrentCamera(), cam);
    // Tilt 270 about X lifts the camera above the origin (Y is down).
    expectNear(cam->AbsolutePosition(), {0, -28, 0});
    const QVector3D inView = cam->ViewMatrix().map(QVector3D(0, 0, 10));
    EXPECT_NEAR(inView.x(), 0, 1e-3);
    EXPECT_NEAR(inView.y(), 0, 1e-3);
    EXPECT_LT(inView.z(), 0);
    // Panning turns the camera about the vertical axis; it keeps aiming.
    vp.DesignPanPivot()->RotationAngle.setY(90);
    const QVector3D p = cam->AbsolutePosition();
    EXPECT_NEAR(p.y(), -28, 1e-3);
    const QVector3D aimed = cam->ViewMatrix().map(QVector3D(0, 0, 10));
    EXPECT_NEAR(aimed.x(), 0, 1e-3);
    EXPECT_NEAR(aimed.y(), 0, 1e-3);
    // A camera set on the viewport wins once the design camera is not asked for.
    auto *own = new TCamera(&vp);
    vp.Camera = own;
    vp.UsingDesignCamera = false;
    EXPECT_EQ(vp.CurrentCamera(), own);
}

// ---- ownership and cloning --------------------------------------------------------

TEST(Ownership, DestroyingAParentOrOwnerDestroysOnceAndDetaches)
{
    auto owner = std::make_unique<TComponent>();
    TViewport3D vp;
    auto *a = new TImage3D(owner.get());
    a->SetParent(&vp);
    auto *child = new TFloatAnimation(owner.get());
    child->SetParent(a);
    ObjectGuard ga(a), gc(child);
    // The parent goes: the child goes with it and leaves the owner's list.
    delete a;
    EXPECT_FALSE(ga.alive());
    EXPECT_FALSE(gc.alive());
    EXPECT_TRUE(owner->Owned().empty());
    EXPECT_EQ(vp.ChildrenCount(), 0);

    // The owner goes: owned objects leave their parents.
    auto *b = new TImage3D(owner.get());
    b->SetParent(&vp);
    owner.reset();
    EXPECT_EQ(vp.ChildrenCount(), 0);

    ObjectRef<TImage3D> ref;
    {
        TImage3D tmp;
        ref = &tmp;
        EXPECT_EQ(ref.get(), &tmp);
    }
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(Clone, CopiesPropertiesAndChildrenInOrderButNoNamesOrHandlers)
{
    TViewport3D vp;
    TComponent window;
    auto *tmpl = new TImage3D(&vp);
    tmpl->SetParent(&vp);
    tmpl->Name = "ImageBase";
    tmpl->Position = {1, 2, -90};
    tmpl->Scale = {0.5f, 0.5f, 1};
    tmpl->RotationAngle.setX(90);
    tmpl->Width = 5;
    tmpl->Height = 4;
    tmpl->Opacity = 0;
    tmpl->Tag = 7;
    tmpl->TagFloat = 1.5f;
    tmpl->TagString = "t";
    tmpl->WrapMode = TImageWrapMode::Stretch;
    tmpl->Bitmap = TBitmap(20, 10);
    tmpl->Visible = false;
    int processCalls = 0;
    const int tags[] = {10, 1, 99, 0};
    const char *props[] = {"Opacity", "", "", "Position.Z"};
    for (int i = 0; i < 4; ++i) {
        auto *a = new TFloatAnimation(&vp);
        a->SetParent(tmpl);
        a->Name = QString("FloatAnimation%1").arg(i);
        a->Tag = tags[i];
        a->SetPropertyName(props[i]);
        a->StartValue = float(i);
        a->StopValue = float(10 + i);
        a->Duration = 0.2f + i;
        a->Delay = float(i) / 2;
        a->Interpolation = TInterpolationType::Back;
        a->AnimationType = TAnimationType::InOut;
        a->Loop = i % 2 == 0;
        a->AutoReverse = i == 1 || i == 2;
        a->StartFromCurrent = i >= 2;
        a->OnProcess = [&](TComponent *) { ++processCalls; };
        a->OnFinish = [&](TComponent *) { ++processCalls; };
    }

    auto *clone = static_cast<TImage3D *>(tmpl->Clone(&window));
    clone->SetParent(tmpl->Parent());
    EXPECT_TRUE(clone->Name.isEmpty());
    EXPECT_EQ(clone->Owner(), &window);
    EXPECT_EQ(clone->Parent(), &vp);
    EXPECT_EQ(clone->Position, tmpl->Position);
    EXPECT_EQ(clone->Scale, tmpl->Scale);
    EXPECT_EQ(clone->RotationAngle.angles(), tmpl->RotationAngle.angles());
    EXPECT_TRUE(qFuzzyCompare(clone->RotationAngle.quaternion(), tmpl->RotationAngle.quaternion()));
    EXPECT_EQ(clone->Width, 5);
    EXPECT_EQ(clone->Opacity, 0);
    EXPECT_EQ(clone->Tag, 7);
    EXPECT_EQ(clone->TagFloat, 1.5f);
    EXPECT_EQ(clone->TagString, "t");
    EXPECT_EQ(clone->WrapMode, TImageWrapMode::Stretch);
    EXPECT_EQ(clone->Bitmap.Width(), 20);
    EXPECT_FALSE(clone->Visible);

    ASSERT_EQ(clone->ChildrenCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto *a = dynamic_cast<TFloatAnimation *>(clone->Child(i));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->Name.isEmpty());
        EXPECT_EQ(a->Tag, tags[i]);
        EXPECT_EQ(a->PropertyName(), QString(props[i]));
        EXPECT_EQ(a->StartValue, float(i));
        EXPECT_EQ(a->StopValue, float(10 + i));
        EXPECT_FLOAT_EQ(a->Duration, 0.2f + i);
        EXPECT_FLOAT_EQ(a->Delay, float(i) / 2);
        EXPECT_EQ(a->Interpolation, TInterpolationType::Back);
        EXPECT_EQ(a->AnimationType, TAnimationType::InOut);
        EXPECT_EQ(a->Loop, i % 2 == 0);
        EXPECT_EQ(a->AutoReverse, i == 1 || i == 2);
        EXPECT_EQ(a->StartFromCurrent, i >= 2);
        EXPECT_FALSE(a->Enabled());
        EXPECT_FALSE(a->OnProcess);
        EXPECT_FALSE(a->OnFinish);
    }
    // The clone's animation drives the clone, never the template, and fires
    // no handler of the template's.
    clone->Visible = true;
    auto *fade = static_cast<TFloatAnimation *>(clone->Child(3));
    fade->Duration = 0;
    fade->SetEnabled(true);
    EXPECT_EQ(clone->Position.Z, 13);
    EXPECT_EQ(tmpl->Position.Z, -90);
    EXPECT_EQ(processCalls, 0);

    // The clone goes with its owner, children and all.
    ObjectGuard gone(fade);
    delete clone;
    EXPECT_FALSE(gone.alive());
    EXPECT_EQ(vp.ChildrenCount(), 1);
}

TEST(Clone, DeepTreesKeepTheirShape)
{
    TDummy wheel;
    wheel.RotationAngle.setX(300);
    auto *img = new TImage3D(&wheel);
    img->SetParent(&wheel);
    img->RotationAngle.setX(90);
    auto *anim = new TFloatAnimation(&wheel);
    anim->SetParent(img);
    auto *turn = new TFloatAnimation(&wheel);
    turn->SetParent(&wheel);
    turn->Tag = 12;
    TComponent owner;
    auto *copy = wheel.Clone(&owner);
    ASSERT_EQ(copy->ChildrenCount(), 2);
    EXPECT_NE(dynamic_cast<TImage3D *>(copy->Child(0)), nullptr);
    EXPECT_EQ(copy->Child(1)->Tag, 12);
    ASSERT_EQ(copy->Child(0)->ChildrenCount(), 1);
    EXPECT_NE(dynamic_cast<TFloatAnimation *>(copy->Child(0)->Child(0)), nullptr);
    EXPECT_EQ(dynamic_cast<TDummy *>(copy)->RotationAngle.X(), 300);
}
