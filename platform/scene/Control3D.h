#pragma once
// 3D scene objects: the placed object (TControl3D) and its kinds (dummy, image
// plane, camera, light) and the viewport that roots a scene.
//
// Axes: X right, Y down, Z away from the viewer. An object is drawn scaled, then
// turned, then moved to its Position, then carried by its parent.
#include "platform/base/Types.h"
#include "platform/raster/Bitmap.h"
#include "platform/scene/Object.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>

namespace orb {

class TControl3D;

// RotationAngle of an object. A change of X, Y or Z by d turns the object by d
// about its own axis on top of its orientation; the stored angle is brought into
// 0..360, and when all three are 0 the orientation is reset to none.
// Sense (right-handed in X-right, Y-down, Z-away): about X, (0,1,0) goes to
// (0,cos a,sin a); about Y, (1,0,0) to (cos a,0,-sin a); about Z, (1,0,0) to
// (cos a,sin a,0), i.e. clockwise on screen.
class TRotation {
public:
    float X() const { return m_angles.X; }
    float Y() const { return m_angles.Y; }
    float Z() const { return m_angles.Z; }
    void setX(float v) { change(0, v); }
    void setY(float v) { change(1, v); }
    void setZ(float v) { change(2, v); }
    // Three changes, X then Y then Z, each by the rule above.
    void set(float x, float y, float z)
    {
        setX(x);
        setY(y);
        setZ(z);
    }
    TPoint3D angles() const { return m_angles; }
    const QQuaternion &quaternion() const { return m_q; }

    // Brings an angle into [0, 360]; 360 stays 360.
    static float normalize(float degrees);

private:
    void change(int axis, float value);
    TPoint3D m_angles;
    QQuaternion m_q;
};

class TControl3D : public TFmxObject {
public:
    explicit TControl3D(TComponent *owner = nullptr);

    TPoint3D Position;
    TRotation RotationAngle;
    TPoint3D Scale{1, 1, 1};
    float Width = 1;
    float Height = 1;
    float Depth = 1;
    float Opacity = 1;
    bool Visible = true;

    // Scale, turn, move: the object's own matrix, without its parent.
    QMatrix4x4 LocalMatrix() const;
    // The object's matrix in world space (carried by every 3D ancestor).
    QMatrix4x4 AbsoluteMatrix() const;
    QVector3D AbsolutePosition() const;
    // Opacity multiplied down the parent chain.
    float AbsoluteOpacity() const;
    // Visible, and every 3D ancestor visible too.
    bool IsShownInTree() const;

    bool IsVisibleForAnimation() const override { return Visible; }
    const char *KindName() const override { return "Control3D"; }

protected:
    TFmxObject *CloneSelf(TComponent *owner) const override;
    void CopyControlTo(TControl3D *other) const;
};

class TDummy : public TControl3D {
public:
    explicit TDummy(TComponent *owner = nullptr);
    const char *KindName() const override { return "Dummy"; }

protected:
    TFmxObject *CloneSelf(TComponent *owner) const override;
};

enum class TImageWrapMode { Fit, Stretch };

// A flat plane Width x Height in its own XY plane, centred on its position,
// showing its bitmap upright to a camera that looks towards +Z.
class TImage3D : public TControl3D {
public:
    explicit TImage3D(TComponent *owner = nullptr);
    TBitmap Bitmap;
    TImageWrapMode WrapMode = TImageWrapMode::Fit;
    const char *KindName() const override { return "Image3D"; }

protected:
    TFmxObject *CloneSelf(TComponent *owner) const override;
};

class TCamera : public TControl3D {
public:
    explicit TCamera(TComponent *owner = nullptr);
    float AngleOfView = 45; // vertical, degrees
    // With a target, the camera always looks at the target's world position.
    ObjectRef<TControl3D> Target;
    const char *KindName() const override { return "Camera"; }

    // World-to-camera matrix (OpenGL convention: camera looks along -Z, Y up).
    QMatrix4x4 ViewMatrix() const;

protected:
    TFmxObject *CloneSelf(TComponent *owner) const override;
};

enum class TLightType { Directional, Point, Spot };

class TLight : public TControl3D {
public:
    explicit TLight(TComponent *owner = nullptr);
    TLightType LightType = TLightType::Directional;
    TAlphaColor Color = TAlphaColors::White;
    const char *KindName() const override { return "Light"; }

protected:
    TFmxObject *CloneSelf(TComponent *owner) const override;
};

// The root of a scene: background colour, the camera it renders through, and a
// built-in camera rig used when it has no camera of its own (or when asked to):
// a pan pivot at the origin (turned about Y), a tilt pivot inside it (turned
// about X) and the design camera inside that.
class TViewport3D : public TFmxObject {
public:
    explicit TViewport3D(TComponent *owner = nullptr);
    ~TViewport3D() override;

    TAlphaColor Color = 0xFF5F88C0;
    ObjectRef<TCamera> Camera;
    bool UsingDesignCamera = true;
    float Width = 640; // pixels of the view showing it; the renderer keeps these current
    float Height = 480;

    TDummy *DesignPanPivot() const { return m_pan; }
    TDummy *DesignTiltPivot() const { return m_tilt; }
    TCamera *DesignCamera() const { return m_designCamera; }

    // The camera the scene is seen through: Camera unless the design camera is
    // asked for or no camera is set.
    TCamera *CurrentCamera() const;

    const char *KindName() const override { return "Viewport3D"; }

private:
    TDummy *m_pan = nullptr;
    TDummy *m_tilt = nullptr;
    TCamera *m_designCamera = nullptr;
};

} // namespace orb
