#pragma once
// Small scenes and pixel checks shared by the render tests.
#include "platform/render/OffscreenRender.h"
#include "platform/scene/Control3D.h"

#include <QDir>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointF>
#include <QVector3D>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orb::test {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

// 64 x 64, no alpha channel: red top-left quadrant, green top-right, blue
// bottom half. Upside down shows blue on top, mirrored shows green on the left.
inline QImage MarkedImage()
{
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 32, 32, QColor(kRed));
    p.fillRect(32, 0, 32, 32, QColor(kGreen));
    p.fillRect(0, 32, 64, 32, QColor(kBlue));
    return image;
}

inline QImage SolidImage(int width, int height, QRgb argb, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(QColor::fromRgba(argb));
    return image;
}

inline ::testing::AssertionResult ColourNear(QRgb actual, QRgb expected, int tolerance)
{
    const int d[4] = {std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
                      std::abs(qBlue(actual) - qBlue(expected)), std::abs(qAlpha(actual) - qAlpha(expected))};
    for (int v : d)
        if (v > tolerance)
            return ::testing::AssertionFailure() << "got #" << std::hex << actual << ", expected #" << expected
                                                 << " (tolerance " << std::dec << tolerance << ")";
    return ::testing::AssertionSuccess();
}

// Where a world point lands in a frame of `size` pixels for a camera at `eye`
// whose screen-right, screen-down and forward directions in the world are
// given: a plain pinhole, worked out apart from the renderer's matrices. A
// frame 16:9 or wider spans angleOfView from top to bottom; a narrower one
// spans across what a 16:9 frame does.
inline QPointF ProjectPoint(QVector3D p, QVector3D eye, QVector3D right, QVector3D down, QVector3D forward,
                            float angleOfView, QSize size)
{
    const QVector3D d = p - eye;
    const float depth = QVector3D::dotProduct(d, forward);
    const float aspect = float(size.width()) / float(size.height());
    const float tallest = depth * std::tan(angleOfView * float(M_PI) / 360.0f);
    const float halfWidth = tallest * std::max(aspect, 16.0f / 9.0f);
    const float halfHeight = aspect >= 16.0f / 9.0f ? tallest : halfWidth / aspect;
    const float nx = QVector3D::dotProduct(d, right) / halfWidth;
    const float ny = QVector3D::dotProduct(d, down) / halfHeight;
    return {(nx + 1) * 0.5 * size.width(), (ny + 1) * 0.5 * size.height()};
}

inline QRgb PixelAt(const QImage &image, QPointF p)
{
    return image.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
}

// A viewport seen through its own camera, which starts at (0, 0, -10) looking
// towards +Z with a 60 degree angle of view.
struct TestScene {
    TViewport3D viewport;
    TCamera *camera = nullptr;

    explicit TestScene(TAlphaColor background = 0xFF000000)
    {
        viewport.Color = background;
        camera = new TCamera(&viewport);
        camera->SetParent(&viewport);
        camera->Position = {0, 0, -10};
        camera->AngleOfView = 60;
        viewport.Camera = camera;
        viewport.UsingDesignCamera = false;
    }

    TImage3D *AddPlane(TFmxObject *parent, TPoint3D position, float width, float height, const QImage &image)
    {
        auto *plane = new TImage3D(&viewport);
        plane->SetParent(parent ? parent : &viewport);
        plane->Position = position;
        plane->Width = width;
        plane->Height = height;
        plane->Bitmap = TBitmap(image);
        return plane;
    }

    // Pixel of the world point for the camera at its start placement.
    QPointF Project(QVector3D p, QSize size) const
    {
        return ProjectPoint(p, {camera->Position.X, camera->Position.Y, camera->Position.Z}, {1, 0, 0}, {0, 1, 0},
                            {0, 0, 1}, camera->AngleOfView, size);
    }
};

// One frame of the viewport from the program's shared offscreen renderer. With
// ORB_RENDER_TEST_FRAMES=DIR set, the frame is also saved there under the
// test's name (to look at).
inline QImage Render(TViewport3D &viewport, QSize size = QSize(320, 240))
{
    QImage image = RenderViewportToImage(viewport, size);
    EXPECT_FALSE(image.isNull()) << "no OpenGL: run under an X server (xvfb-run)";
    if (!image.isNull() && qEnvironmentVariableIsSet("ORB_RENDER_TEST_FRAMES")) {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = QString::fromLatin1(test->name()).replace('/', '_');
        image.save(QDir(qEnvironmentVariable("ORB_RENDER_TEST_FRAMES")).filePath(name + ".png"));
    }
    return image;
}

// Where a world point lands in a frame, by the renderer's own camera matrices.
inline QPointF ProjectByRenderer(const TCamera &camera, QVector3D p, QSize size)
{
    const QMatrix4x4 m =
        SceneRenderer::projectionMatrix(camera.AngleOfView, float(size.width()) / float(size.height())) *
        camera.ViewMatrix();
    const QVector3D ndc = m.map(p);
    return {(ndc.x() + 1) * 0.5 * size.width(), (1 - ndc.y()) * 0.5 * size.height()};
}

// An OpenGL context of the scenes' format, current on an offscreen surface while
// this lives: for the GL pieces below the renderer. Check ok.
struct CurrentGlContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    bool ok = false;

    CurrentGlContext()
    {
        context.setFormat(SceneSurfaceFormat(0));
        surface.setFormat(context.format());
        surface.create();
        ok = context.create() && context.makeCurrent(&surface);
    }
    ~CurrentGlContext()
    {
        if (ok)
            context.doneCurrent();
    }
};

// A renderer of its own for each test that counts uploads or cache entries.
inline std::unique_ptr<OffscreenRenderer> MakeRenderer()
{
    auto r = std::make_unique<OffscreenRenderer>();
    EXPECT_TRUE(r->isValid()) << r->errorString().toStdString();
    return r;
}

} // namespace orb::test
