#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace orb {

float DrawList::shownAngleOfView(float angleOfView, float aspect)
{
    const float angle = std::clamp(angleOfView, 0.01f, 179.0f);
    if (!(aspect > 0))
        aspect = 1.0f;
    if (aspect >= DesignAspect)
        return angle;
    // Half the frame's width at unit depth stays what a DesignAspect frame has.
    const double halfHeight = std::tan(double(angle) * M_PI / 360.0) * double(DesignAspect) / double(aspect);
    return std::min(float(std::atan(halfHeight) * 360.0 / M_PI), 179.0f);
}

QMatrix4x4 DrawList::projectionMatrix(float angleOfView, float aspect)
{
    if (!(aspect > 0))
        aspect = 1.0f;
    QMatrix4x4 p;
    p.perspective(shownAngleOfView(angleOfView, aspect), aspect, NearPlane, FarPlane);
    return p;
}

QSizeF DrawList::pictureSize(TImageWrapMode mode, float planeWidth, float planeHeight, int imageWidth, int imageHeight)
{
    if (mode == TImageWrapMode::Stretch || imageWidth <= 0 || imageHeight <= 0 || planeWidth <= 0 || planeHeight <= 0)
        return {planeWidth, planeHeight};
    const double imageAspect = double(imageWidth) / imageHeight;
    if (imageAspect > double(planeWidth) / planeHeight)
        return {planeWidth, planeWidth / imageAspect}; // bands above and below
    return {planeHeight * imageAspect, planeHeight};   // bands left and right
}

void DrawList::build(const TViewport3D &viewport, QSize pixelSize, const TextureFor &textureFor)
{
    m_opaque.clear();
    m_translucent.clear();
    m_firstLayered = 0;
    m_order = 0;
    if (pixelSize.isEmpty())
        return;
    const TCamera *camera = viewport.CurrentCamera();
    m_view = camera ? camera->ViewMatrix() : QMatrix4x4();
    const float angle = camera ? camera->AngleOfView : 45.0f;
    m_viewProjection = projectionMatrix(angle, float(pixelSize.width()) / float(pixelSize.height())) * m_view;
    collect(viewport, QMatrix4x4(), 1.0f, textureFor);
    findLayers(m_opaque);
    findLayers(m_translucent);
    sort();
}

void DrawList::collect(const TFmxObject &node, const QMatrix4x4 &world, float opacity, const TextureFor &textureFor)
{
    for (const TFmxObject *child : node.Children()) {
        const auto *control = dynamic_cast<const TControl3D *>(child);
        if (!control) {
            // Not placed in 3D (an animation, say): its children hang on this
            // node's frame, as AbsoluteMatrix() has it.
            collect(*child, world, opacity, textureFor);
            continue;
        }
        if (!control->Visible)
            continue;
        const float absoluteOpacity = opacity * control->Opacity;
        if (absoluteOpacity <= 0)
            continue;
        const QMatrix4x4 absolute = world * control->LocalMatrix();
        if (const auto *image = dynamic_cast<const TImage3D *>(control))
            addPlane(*image, absolute, absoluteOpacity, textureFor);
        collect(*control, absolute, absoluteOpacity, textureFor);
    }
}

void DrawList::addPlane(const TImage3D &image, const QMatrix4x4 &world, float opacity, const TextureFor &textureFor)
{
    const QImage &bits = image.Bitmap.image();
    if (bits.isNull() || image.Width <= 0 || image.Height <= 0)
        return;
    const QSizeF size = pictureSize(image.WrapMode, image.Width, image.Height, bits.width(), bits.height());
    if (size.isEmpty())
        return;
    const std::optional<PlaneTexture> texture = textureFor(image.Bitmap);
    if (!texture)
        return;

    DrawItem item;
    QMatrix4x4 model = world;
    model.scale(float(size.width()), float(size.height()), 1.0f);
    item.mvp = m_viewProjection * model;
    item.opacity = std::min(opacity, 1.0f);
    const QMatrix4x4 modelView = m_view * world;
    const QVector3D centre = modelView.map(QVector3D(0, 0, 0));
    // The camera looks along -Z in view space.
    item.depth = -centre.z();
    item.order = m_order++;
    item.texture = *texture;
    item.normal = QVector3D::crossProduct(modelView.mapVector({1, 0, 0}), modelView.mapVector({0, 1, 0})).normalized();
    item.offset = QVector3D::dotProduct(item.normal, centre);
    if (item.offset > 0) {
        item.normal = -item.normal;
        item.offset = -item.offset;
    }
    item.layerDepth = item.depth;
    if (item.opacity < 1.0f || !texture->opaque)
        m_translucent.push_back(item);
    else
        m_opaque.push_back(item);
}

void DrawList::findLayers(std::vector<DrawItem> &items)
{
    // Items arrive in tree order. Two planes share a layer when they face the
    // same way (or exactly opposite: both faces show) and lie within a
    // tolerance of each other: a thousandth of a percent of their distance,
    // or two steps of the depth buffer there, whichever is larger; planes
    // closer than that would fight over their pixels.
    constexpr float kParallel = 1 - 1e-5f;
    constexpr float kDepthSteps = 2.0f / (NearPlane * 16777216.0f); // 24-bit depth, far >> near
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        DrawItem &a = items[i];
        if (a.layer >= 0 || a.normal.isNull())
            continue;
        const float tolerance = std::max(1e-5f * std::max(1.0f, std::fabs(a.offset)), kDepthSteps * a.depth * a.depth);
        for (std::size_t j = i + 1; j < n; ++j) {
            DrawItem &b = items[j];
            if (b.layer >= 0 || QVector3D::dotProduct(a.normal, b.normal) < kParallel ||
                std::fabs(a.offset - b.offset) > tolerance)
                continue;
            a.layer = a.order;
            b.layer = a.order;
        }
    }
    // A translucent layer is blended as one run: its members sort at its mean depth.
    std::unordered_map<int, std::pair<float, int>> sums;
    for (const DrawItem &item : items)
        if (item.layer >= 0) {
            auto &[sum, count] = sums[item.layer];
            sum += item.depth;
            ++count;
        }
    for (DrawItem &item : items)
        if (item.layer >= 0) {
            const auto &[sum, count] = sums[item.layer];
            item.layerDepth = sum / float(count);
        }
}

void DrawList::sort()
{
    std::sort(m_opaque.begin(), m_opaque.end(), [](const DrawItem &l, const DrawItem &r) {
        if ((l.layer >= 0) != (r.layer >= 0))
            return r.layer >= 0;
        if (l.layer >= 0)
            return l.layer != r.layer ? l.layer < r.layer : l.order < r.order;
        return l.depth != r.depth ? l.depth < r.depth : l.order < r.order;
    });
    m_firstLayered =
        std::size_t(std::find_if(m_opaque.begin(), m_opaque.end(), [](const DrawItem &i) { return i.layer >= 0; }) -
                    m_opaque.begin());
    std::sort(m_translucent.begin(), m_translucent.end(), [](const DrawItem &l, const DrawItem &r) {
        if (l.layerDepth != r.layerDepth)
            return l.layerDepth > r.layerDepth;
        const int lk = l.layer >= 0 ? l.layer : l.order;
        const int rk = r.layer >= 0 ? r.layer : r.order;
        return lk != rk ? lk < rk : l.order < r.order;
    });
}

} // namespace orb
