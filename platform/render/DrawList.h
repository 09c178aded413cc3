#pragma once
// What a frame draws, worked out without OpenGL: the image planes of a
// TViewport3D, their matrices for a camera and a frame size, their order, and
// which of them lie in one plane (coplanar layers). A pure function of the
// scene, the camera and the frame size; SceneRenderer draws the result.
//
// Collected: every TImage3D with a bitmap that is shown in the tree (it and
// all its 3D ancestors Visible) and whose absolute opacity is above 0. Other
// objects draw nothing themselves but carry their children.
//
// Split: opaque planes (absolute opacity 1 and a texture without a pixel that
// is not fully opaque) and translucent ones.
//
// Order: opaque planes front to back (cheaper fill; the depth test sorts out
// the rest), the layered ones after all others, layer by layer in tree order;
// translucent planes from the farthest to the nearest, a layer as one run at
// its mean depth in tree order; equal depths keep tree order.
//
// Layers: planes that lie in one plane of the world (coplanar within the depth
// buffer's reach: a pile of cards on a table) would tie in depth or differ only
// by rounding. They share a layer, keyed by the tree order of its first member,
// and are drawn in tree order, the later one on top (see SceneRenderer).
#include "platform/scene/Control3D.h"

#include <QImage>
#include <QMatrix4x4>
#include <QSize>
#include <QSizeF>
#include <QVector3D>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace orb {

// The texture a plane's bitmap is drawn with, as the draw list needs it.
struct PlaneTexture {
    unsigned id = 0;    // the GL texture name (any value without OpenGL)
    bool opaque = true; // no pixel below full alpha
};

struct DrawItem {
    QMatrix4x4 mvp;    // the unit quad (-0.5 .. 0.5) to clip space
    float opacity = 1; // absolute, at most 1
    float depth = 0;   // distance in front of the camera of the plane's centre
    int order = 0;     // tree order, to keep equal depths stable
    PlaneTexture texture;
    // The plane in view space: unit normal pointing to the camera's side and
    // n . p for its points (never above 0).
    QVector3D normal;
    float offset = 0;
    int layer = -1;       // the first item (by order) of its coplanar layer; -1: none
    float layerDepth = 0; // translucent: the sort depth of the whole layer
};

class DrawList {
public:
    // Depth range of every scene: cards one unit in front of the camera up to
    // photos some 20000 units away. With a 24-bit depth buffer the step at 900
    // units is about 0.2 units, enough for the planes that cross each other.
    static constexpr float NearPlane = 0.25f;
    static constexpr float FarPlane = 30000.0f;

    // The texture for a bitmap, or nothing when it cannot be had (the plane is
    // left out). Called once per collected plane, in tree order.
    using TextureFor = std::function<std::optional<PlaneTexture>(const TBitmap &)>;

    // Collects, splits, finds the layers and sorts for the viewport's current
    // camera and a frame of pixelSize (its aspect is the projection's).
    void build(const TViewport3D &viewport, QSize pixelSize, const TextureFor &textureFor);

    const std::vector<DrawItem> &opaque() const { return m_opaque; }
    const std::vector<DrawItem> &translucent() const { return m_translucent; }
    // Where the layered opaque items start in opaque().
    std::size_t firstLayeredOpaque() const { return m_firstLayered; }
    std::size_t size() const { return m_opaque.size() + m_translucent.size(); }

    // The frame shape (width / height) every scene is laid out for. A frame
    // this shape or wider shows a camera's AngleOfView from top to bottom; a
    // narrower one keeps what this shape shows across and sees more above and
    // below instead of cutting the sides.
    static constexpr float DesignAspect = 16.0f / 9.0f;

    // The vertical angle of view (degrees) a frame of aspect (width / height)
    // is drawn with for a camera's angleOfView: the camera's own (within
    // 0.01 .. 179) at DesignAspect and wider; on a narrower frame the angle for
    // which tan(angle / 2) = tan(angleOfView / 2) * DesignAspect / aspect, at
    // most 179. An aspect that is not above 0 counts as 1.
    static float shownAngleOfView(float angleOfView, float aspect);
    // The projection used for a camera's angle of view (degrees) and an aspect
    // (width / height), with shownAngleOfView() as its vertical angle: OpenGL
    // convention, NearPlane .. FarPlane.
    static QMatrix4x4 projectionMatrix(float angleOfView, float aspect);
    // The size of the drawn picture inside a plane of planeWidth x planeHeight:
    // Stretch fills the plane, Fit keeps the image's proportions and touches two
    // opposite edges.
    static QSizeF pictureSize(TImageWrapMode mode, float planeWidth, float planeHeight, int imageWidth,
                              int imageHeight);
    // Marks the items (in tree order) that share a plane with another: layer
    // and, for a whole layer, layerDepth its members' mean depth.
    static void findLayers(std::vector<DrawItem> &items);

private:
    void collect(const TFmxObject &node, const QMatrix4x4 &world, float opacity, const TextureFor &textureFor);
    void addPlane(const TImage3D &image, const QMatrix4x4 &world, float opacity, const TextureFor &textureFor);
    void sort();

    std::vector<DrawItem> m_opaque;      // reused every frame
    std::vector<DrawItem> m_translucent; // reused every frame
    std::size_t m_firstLayered = 0;
    QMatrix4x4 m_view;
    QMatrix4x4 m_viewProjection;
    int m_order = 0;
};

} // namespace orb
