// Pictures packed while nobody looks at them: what comes back, what it costs
// to keep, and how a bitmap packs, unpacks and packs again.
#include "platform/raster/Bitmap.h"
#include "platform/raster/PackedPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace orb {
namespace {

// Something like a photo card: smooth colour, a little noise, a caption-like
// dark stripe, and (for formats with alpha) rounded, see-through corners.
QImage CardLike(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 200, 120));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width, height), 24, 24);
    p.fillPath(rounded, sky);
    p.fillRect(QRect(20, height - 40, width - 40, 12), QColor(20, 20, 20));
    p.end();
    std::srand(3);
    for (int i = 0; i < width * height / 50; ++i) {
        const int x = std::rand() % width, y = std::rand() % height;
        const QRgb c = image.pixel(x, y);
        if (qAlpha(c) == 255)
            image.setPixel(x, y, qRgb(qRed(c) ^ 16, qGreen(c), qBlue(c)));
    }
    return image.convertToFormat(format);
}

struct Difference {
    int maxColour = 0;
    double meanColour = 0;
    int maxAlpha = 0;
};

// Compared as drawn: premultiplied, so that a see-through pixel's colour
// counts as little as it shows.
Difference Compare(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb *>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb *>(b.constScanLine(y))[x];
            for (int c :
                 {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                d.maxColour = std::max(d.maxColour, c);
                sum += c;
            }
            d.maxAlpha = std::max(d.maxAlpha, std::abs(qAlpha(p) - qAlpha(q)));
        }
    d.meanColour = sum / (3.0 * a.width() * a.height());
    return d;
}

TEST(PackedPicture, ComesBackInItsSizeAndFormatWithExactAlphaAndCloseColours)
{
    const struct {
        QImage::Format format;
        QImage::Format comesBackAs;
    } cases[] = {
        {QImage::Format_RGB32, QImage::Format_RGB32},
        {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32_Premultiplied},
        {QImage::Format_ARGB32, QImage::Format_ARGB32},
        // Formats the scenes rarely hold are kept in the nearest 32-bit one.
        {QImage::Format_RGB888, QImage::Format_RGB32},
        {QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const QImage picture = CardLike(301, 203, c.format); // odd sides: no block fits exactly
        const auto packed = PackedPicture::Pack(picture);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->size(), picture.size());
        const QImage back = packed->Unpack();
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.format(), c.comesBackAs);
        EXPECT_EQ(back.size(), picture.size());
        const Difference d = Compare(picture, back);
        EXPECT_EQ(d.maxAlpha, 0);
        EXPECT_LE(d.meanColour, 1.5);
        EXPECT_LE(d.maxColour, 40); // at the sharpest edges only
        // Premultiplied pixels stay valid: no colour above its alpha.
        if (back.format() == QImage::Format_ARGB32_Premultiplied)
            for (int y = 0; y < back.height(); ++y)
                for (int x = 0; x < back.width(); ++x) {
                    const QRgb p = reinterpret_cast<const QRgb *>(back.constScanLine(y))[x];
                    ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p)) << x << "," << y;
                }
    }
}

TEST(PackedPicture, KeepsAFractionOfThePixelsAndNothingOfANullPicture)
{
    const QImage card = CardLike(900, 600, QImage::Format_ARGB32_Premultiplied);
    const auto packed = PackedPicture::Pack(card);
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->bytes(), card.sizeInBytes() / 5);
    EXPECT_FALSE(PackedPicture::Pack(QImage()));
}

TEST(BitmapPacking, APackedBitmapKnowsItsSizeAndUnpacksWhenItsPictureIsWanted)
{
    const QImage card = CardLike(320, 200, QImage::Format_ARGB32_Premultiplied);
    TBitmap bitmap(card);
    EXPECT_FALSE(bitmap.PackedForm());
    auto packed = PackedPicture::Pack(card);
    ASSERT_TRUE(bitmap.Pack(packed, card.cacheKey()));
    EXPECT_TRUE(bitmap.IsPacked());
    EXPECT_EQ(bitmap.Width(), 320);
    EXPECT_EQ(bitmap.Height(), 200);
    EXPECT_FALSE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.PackedForm(), packed);

    // A copy (a clone's bitmap) is packed too, and unpacks on its own.
    TBitmap copy = bitmap;
    EXPECT_TRUE(copy.IsPacked());

    // Reading a pixel unpacks.
    EXPECT_EQ(bitmap.Pixel(0, 0), 0u); // a see-through corner
    EXPECT_FALSE(bitmap.IsPacked());
    EXPECT_EQ(bitmap.image().size(), card.size());
    EXPECT_LE(Compare(card, bitmap.image()).meanColour, 1.5);
    EXPECT_TRUE(copy.IsPacked());
    EXPECT_EQ(copy.image().size(), card.size());
}

TEST(BitmapPacking, PacksAgainForNothingUntilThePictureChanges)
{
    const QImage card = CardLike(320, 200, QImage::Format_ARGB32_Premultiplied);
    TBitmap bitmap(card);
    const auto packed = PackedPicture::Pack(card);
    ASSERT_TRUE(bitmap.Pack(packed, card.cacheKey()));
    const QImage first = bitmap.image();

    // Unchanged since it was unpacked: the same packed form, no second loss.
    EXPECT_EQ(bitmap.PackedForm(), packed);
    ASSERT_TRUE(bitmap.Pack(bitmap.PackedForm(), bitmap.image().cacheKey()));
    EXPECT_EQ(bitmap.image(), first);

    // Drawn on since: the packed form is stale, and a pack made of the old
    // picture is refused.
    const qint64 before = bitmap.image().cacheKey();
    bitmap.Clear(0xFF00FF00);
    EXPECT_FALSE(bitmap.PackedForm());
    EXPECT_FALSE(bitmap.Pack(packed, before));
    EXPECT_FALSE(bitmap.IsPacked());
    EXPECT_EQ(bitmap.Pixel(5, 5), 0xFF00FF00u);

    // A new picture set while packed replaces the packed one.
    ASSERT_TRUE(bitmap.Pack(PackedPicture::Pack(bitmap.image()), bitmap.image().cacheKey()));
    bitmap.setImage(QImage(8, 8, QImage::Format_RGB32));
    EXPECT_FALSE(bitmap.IsPacked());
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_FALSE(bitmap.PackedForm());

    // Resizing a packed bitmap to its own size keeps it packed.
    TBitmap other(card);
    ASSERT_TRUE(other.Pack(packed, card.cacheKey()));
    const TBitmap same = other.Resized(320, 200);
    EXPECT_TRUE(same.IsPacked());
    EXPECT_EQ(other.Resized(32, 20).Width(), 32);
}

} // namespace
} // namespace orb
