// Smoothed edges in every effect: each effect, launched as its button does
// and run a few seconds, draws the same pixels with and without smoothing
// except beside an edge (a pixel with a different colour within two pixels,
// in either frame: a plane seen edge-on may show only in the smoothed one).
#include "effects/Effects.h"
#include "effects/framework/PhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "platform/render/OffscreenRender.h"
#include "tools/common/HeadlessShow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace orb;

namespace {

const QSize kFrame(480, 270);

int Difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest difference between `image`'s pixel and another within two
// pixels of it: large beside an edge, small inside a picture.
int Contrast(const QImage &image, int x, int y)
{
    int most = 0;
    const QRgb c = image.pixel(x, y);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height())
                most = std::max(most, Difference(c, image.pixel(nx, ny)));
        }
    return most;
}

class EveryEffect : public ::testing::TestWithParam<EffectInfo> {};

} // namespace

namespace orb {
void PrintTo(const EffectInfo &effect, std::ostream *os)
{
    *os << effect.name;
}
} // namespace orb

TEST_P(EveryEffect, SmoothingChangesPixelsOnlyBesideEdges)
{
    const EffectInfo &effect = GetParam();
    programClock().reset();
    RandomSeed(7);
    QTemporaryDir tmp;
    PlainShowOptions options;
    for (int k = 0; k < 8; ++k) {
        QImage photo(160, 120, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(k * 45, 200, 230));
        const QString path = QDir(tmp.path()).filePath(QStringLiteral("p%1.jpg").arg(k));
        ASSERT_TRUE(photo.save(path, "JPEG", 95));
        options.photos << path;
    }
    SyncPhotoSource source;
    std::unique_ptr<EffectWindow> window = LaunchEffect(effect, &options, &source, kFrame);
    programClock().advance(3000);

    OffscreenRenderer plainRenderer(0), smoothRenderer(0);
    ASSERT_TRUE(plainRenderer.isValid()) << plainRenderer.errorString().toStdString();
    plainRenderer.setQuality({0, 1, 1, false, true});
    smoothRenderer.setQuality({0, 1, 1, true, true});
    const QImage plain = plainRenderer.render(*window->Viewport3D1, kFrame);
    const QImage smooth = smoothRenderer.render(*window->Viewport3D1, kFrame);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(smooth.isNull());
    if (qEnvironmentVariableIsSet("ORB_RENDER_TEST_FRAMES")) { // to look at
        const QDir dir(qEnvironmentVariable("ORB_RENDER_TEST_FRAMES"));
        plain.save(dir.filePath(QStringLiteral("%1-plain.png").arg(effect.name)));
        smooth.save(dir.filePath(QStringLiteral("%1-smooth.png").arg(effect.name)));
    }

    int changed = 0, away = 0;
    for (int y = 0; y < kFrame.height(); ++y)
        for (int x = 0; x < kFrame.width(); ++x) {
            const int d = Difference(plain.pixel(x, y), smooth.pixel(x, y));
            if (d <= 2)
                continue;
            ++changed;
            // Beside an edge the change stays within the colours around it.
            if (Contrast(plain, x, y) <= 8 && Contrast(smooth, x, y) <= 8 && ++away <= 5)
                ADD_FAILURE() << effect.name << " at " << x << "," << y << ": #" << std::hex << plain.pixel(x, y)
                              << " became #" << smooth.pixel(x, y) << std::dec << " with no edge near";
        }
    EXPECT_EQ(away, 0) << effect.name << ": " << changed << " pixels changed";
}

INSTANTIATE_TEST_SUITE_P(Effects, EveryEffect, ::testing::ValuesIn(Effects()),
                         [](const ::testing::TestParamInfo<EffectInfo> &info) { return std::string(info.param.name); });

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
