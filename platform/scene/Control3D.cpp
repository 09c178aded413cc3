/*
 * Places scene objects and derives the matrices, opacity and visibility they inherit from their
 * parents. World values are worked out on each call by walking up the parent chain, so moving a
 * parent needs no update of its children. The camera turns its world matrix, or the direction to
 * its target, into a view matrix. Cloning copies field by field, so a new property has to be added
 * to the copying too.
 */
#include "platform/scene/Control3D.h"

#include <cmath>

namespace orb {

// ---- rotation ---------------------------------------------------------------

float TRotation::normalize(float degrees)
{
    // The closed range: above 360 loses whole turns, below 0 gains them, and
    // 360 itself stays 360 (a leaf turning from 360 down reads 360 at its start).
    if (degrees >= 0 && degrees <= 360.0f)
        return degrees + 0.0f; // -0 becomes 0
    // fmod keeps the sign: -90 stays -90 and becomes 270 below, 725 gives 5, and 720 gives 0,
    // which is returned as 360 because it came from above.
    float a = std::fmod(degrees, 360.0f);
    if (degrees > 360.0f)
        return a == 0 ? 360.0f : a;
    if (a < 0)
        a += 360.0f;
    return a + 0.0f;
}

void TRotation::change(int axis, float value)
{
    float &stored = axis == 0 ? m_angles.X : axis == 1 ? m_angles.Y : m_angles.Z;
    // Taken from the raw value, before it is normalised: going from 350 to 370 turns by 20 and
    // stores 10.
    const float delta = value - stored;
    if (delta != 0) {
        static const QVector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Post-multiplying turns about the object's own (already turned) axis.
        m_q = (m_q * QQuaternion::fromAxisAndAngle(axes[axis], delta)).normalized();
    }
    stored = normalize(value);
    // Turns about different axes do not simply cancel: X 90, Y 90, X 0, Y 0 leaves a leftover
    // turn, which is dropped here. A stored 360 does not count as 0.
    if (m_angles.X == 0 && m_angles.Y == 0 && m_angles.Z == 0)
        m_q = QQuaternion();
}

// ---- placed objects ---------------------------------------------------------

TControl3D::TControl3D(TComponent *owner) : TFmxObject(owner) {}

QMatrix4x4 TControl3D::LocalMatrix() const
{
    QMatrix4x4 m;
    // Each call multiplies on the right, so the last one reaches a point first: with no turn,
    // Scale.X 2 and Position.X 10, x = 1 lands at 12.
    m.translate(Position.X, Position.Y, Position.Z);
    m.rotate(RotationAngle.quaternion());
    m.scale(Scale.X, Scale.Y, Scale.Z);
    return m;
}

QMatrix4x4 TControl3D::AbsoluteMatrix() const
{
    QMatrix4x4 m = LocalMatrix();
    // Ancestors that are not 3D are skipped without ending the walk, so a 3D grandparent still
    // carries the object.
    for (TFmxObject *p = Parent(); p; p = p->Parent()) {
        if (auto *c = dynamic_cast<TControl3D *>(p))
            m = c->LocalMatrix() * m;
    }
    return m;
}

QVector3D TControl3D::AbsolutePosition() const
{
    return AbsoluteMatrix().map(QVector3D(0, 0, 0));
}

float TControl3D::AbsoluteOpacity() const
{
    float o = Opacity;
    for (TFmxObject *p = Parent(); p; p = p->Parent()) {
        if (auto *c = dynamic_cast<TControl3D *>(p))
            o *= c->Opacity;
    }
    return o;
}

bool TControl3D::IsShownInTree() const
{
    if (!Visible)
        return false;
    for (TFmxObject *p = Parent(); p; p = p->Parent()) {
        if (auto *c = dynamic_cast<TControl3D *>(p); c && !c->Visible)
            return false;
    }
    return true;
}

void TControl3D::CopyControlTo(TControl3D *other) const
{
    CopyTagsTo(other);
    other->Position = Position;
    // Brings the quaternion along with the angles; setting the angles afresh could give another
    // orientation, as it depends on the order of the changes.
    other->RotationAngle = RotationAngle;
    other->Scale = Scale;
    other->Width = Width;
    other->Height = Height;
    other->Depth = Depth;
    other->Opacity = Opacity;
    other->Visible = Visible;
}

TFmxObject *TControl3D::CloneSelf(TComponent *owner) const
{
    auto *c = new TControl3D(owner);
    CopyControlTo(c);
    return c;
}

TDummy::TDummy(TComponent *owner) : TControl3D(owner) {}

TFmxObject *TDummy::CloneSelf(TComponent *owner) const
{
    auto *c = new TDummy(owner);
    CopyControlTo(c);
    return c;
}

TImage3D::TImage3D(TComponent *owner) : TControl3D(owner) {}

TFmxObject *TImage3D::CloneSelf(TComponent *owner) const
{
    auto *c = new TImage3D(owner);
    CopyControlTo(c);
    c->Bitmap = Bitmap;
    c->WrapMode = WrapMode;
    return c;
}

// ---- camera -----------------------------------------------------------------

TCamera::TCamera(TComponent *owner) : TControl3D(owner) {}

TFmxObject *TCamera::CloneSelf(TComponent *owner) const
{
    auto *c = new TCamera(owner);
    CopyControlTo(c);
    c->AngleOfView = AngleOfView;
    // The clone looks at the same object as the original, even when that object is cloned along
    // with it.
    c->Target = Target;
    return c;
}

QMatrix4x4 TCamera::ViewMatrix() const
{
    const QMatrix4x4 world = AbsoluteMatrix();
    const QVector3D eye = world.map(QVector3D(0, 0, 0));
    // The camera's own axes in world space: forward is +Z, screen-up is -Y.
    QVector3D forward = world.mapVector(QVector3D(0, 0, 1)).normalized();
    QVector3D up = world.mapVector(QVector3D(0, -1, 0)).normalized();
    if (TControl3D *t = Target.get()) {
        const QVector3D to = t->AbsolutePosition() - eye;
        if (to.lengthSquared() > 1e-12f)
            forward = to.normalized();
    }
    // When up runs along the line of sight, borrow the camera's own forward or
    // right axis so the view stays defined.
    if (QVector3D::crossProduct(forward, up).lengthSquared() < 1e-8f) {
        // For an unturned camera above its target, forward (0,1,0) is parallel to up (0,-1,0), so
        // up becomes (0,0,-1).
        up = world.mapVector(QVector3D(0, 0, -1)).normalized();
        if (QVector3D::crossProduct(forward, up).lengthSquared() < 1e-8f)
            up = world.mapVector(QVector3D(1, 0, 0)).normalized();
    }
    QMatrix4x4 view;
    view.lookAt(eye, eye + forward, up);
    return view;
}

TLight::TLight(TComponent *owner) : TControl3D(owner) {}

TFmxObject *TLight::CloneSelf(TComponent *owner) const
{
    auto *c = new TLight(owner);
    CopyControlTo(c);
    c->LightType = LightType;
    c->Color = Color;
    return c;
}

// ---- viewport ---------------------------------------------------------------

TViewport3D::TViewport3D(TComponent *owner) : TFmxObject(owner)
{
    // The rig is the viewport's own: owned by it, outside its children.
    m_pan = new TDummy(this);
    m_tilt = new TDummy(this);
    m_tilt->SetParent(m_pan);
    m_designCamera = new TCamera(this);
    m_designCamera->SetParent(m_tilt);
    m_designCamera->Position = {0, 0, -20};
    m_designCamera->AngleOfView = 45;
    // Hides the pivots only: AbsoluteMatrix() does not look at Visible, so the design camera still
    // follows their turns.
    m_pan->Visible = m_tilt->Visible = false;
}

TViewport3D::~TViewport3D() = default;

TCamera *TViewport3D::CurrentCamera() const
{
    if (!UsingDesignCamera)
        if (TCamera *c = Camera.get())
            return c;
    return m_designCamera;
}

} // namespace orb
