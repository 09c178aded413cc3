// The photo card: geometry, pixel-exact photo placement, corners, captions and
// the date, and how the shared pipeline makes one per photo.
#include "Fixtures.h"
#include "effects/framework/PhotoCard.h"
#include "effects/framework/PhotoLoader.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "effects/top/Unit6.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/NativePath.h"
#include "platform/raster/TextDraw.h"
#include "tests/support/ExifBlock.h"
#include "tests/support/PhotoFiles.h"

#include <QFile>
#include <QRegion>

#include <gtest/gtest.h>

using namespace orb;
using namespace orb::test;

namespace {

// A JPEG whose every pixel differs from its neighbours, so a photo moved by one
// pixel or resampled shows at once.
QString writePattern(const QDir &dir, const QString &name, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // The three channels mix x / 4 and y / 4 with different factors, so a shift to the side
        // and a shift down change the colours differently. Pixel (8, 4) gets red 2 * 37 + 11 = 85,
        // green 2 * 5 + 53 = 63 and blue 12 / 4 * 29 = 87; the masks wrap larger values into a
        // byte.
        for (int x = 0; x < w; ++x)
            line[x] =
                qRgb((x / 4 * 37 + y / 4 * 11) & 0xFF, (x / 4 * 5 + y / 4 * 53) & 0xFF, ((x ^ y) / 4 * 29) & 0xFF);
    }
    const QString path = dir.filePath(name);
    // JPEG alters the pixels a little, so the tests compare cards with the decoded file from
    // fitted(), not with the formula above.
    img.save(path, "JPEG", 92);
    return path;
}

QRgb px(const TBitmap &b, int x, int y)
{
    // The alpha byte is forced to opaque, so colours can be compared with constants such as
    // 0xFFFFFFFF whatever the image format keeps there.
    return b.image().pixel(x, y) | 0xFF000000;
}

// Every pixel of `photo` appears unchanged at `at` in `card`.
::testing::AssertionResult PhotoAt(const TBitmap &card, const QImage &photo, QPoint at)
{
    // The photo must lie wholly inside the card, as QImage::pixel has no valid colour to give
    // beyond its edges. The first difference ends the search and is reported in the photo's own
    // coordinates.
    const QImage p = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if ((card.image().pixel(at.x() + x, at.y() + y) | 0xFF000000) != (p.pixel(x, y) | 0xFF000000))
                return ::testing::AssertionFailure() << "photo pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

// Whether every pixel of `card` outside `keep` is pure white.
::testing::AssertionResult WhiteOutside(const TBitmap &card, const QRegion &keep)
{
    // The region may be made of several rectangles. Pixels inside it are not looked at, so what is
    // drawn there needs its own check.
    for (int y = 0; y < card.Height(); ++y)
        for (int x = 0; x < card.Width(); ++x)
            if (!keep.contains(QPoint(x, y)) && px(card, x, y) != 0xFFFFFFFF)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is not white";
    return ::testing::AssertionSuccess();
}

// Dark (caption) pixels of a rectangle.
int DarkPixels(const TBitmap &card, const QRect &r)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    // The rectangle must lie within the card.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(card.image().pixel(x, y)) < 128;
    return n;
}

class PhotoCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock and the random numbers are shared by the whole test program; setting both here
        // makes a test independent of those run before it.
        programClock().reset();
        RandomSeed(3);
        dir = QDir(tmp.path());
    }
    // The fitted photo exactly as the pipeline loads it.
    static QImage fitted(const QString &path, PhotoFit fit) { return LoadPhoto(path, fit).image; }
    // A card of the fitted photo with these options.
    static TBitmap card(const QImage &photo, PhotoCardStyle style, PhotoCardOptions o,
                        const QString &path = "/photos/Summer.jpg",
                        std::optional<QDateTime> modified = QDateTime(QDate(2021, 3, 14), QTime(13, 45, 7), Qt::UTC),
                        TBitmap *canvasOut = nullptr)
    {
        // ComposePhotoCard turns the bitmap into the card in place and draws on the canvas. The
        // canvas starts at 200 x 150, so a test can tell from its size whether the style used it.
        TBitmap bitmap(photo);
        TBitmap canvas(200, 150);
        // A fixed locale and a zone with no offset make the date caption the same on every
        // machine.
        EXPECT_TRUE(ComposePhotoCard(bitmap, path, modified, canvas, style, o,
                                     QLocale(QLocale::German, QLocale::Germany), QTimeZone(0)));
        if (canvasOut)
            *canvasOut = canvas;
        return bitmap;
    }

    // Removes the folder and the photos written into it when the fixture is destroyed.
    QTemporaryDir tmp;
    QDir dir;
    PlainShowOptions opts;
};

// The flags are file name, file date and time, and round corners, in this order. The fourth, which
// chooses the date taken, is left at its default.
const PhotoCardOptions AllOff{false, false, false};
const PhotoCardOptions AllOn{true, true, true};

} // namespace

TEST_F(PhotoCardTest, TopViewCardOfALandscapePhotoHasThePhotoPixelExactAndTheBandBelow)
{
    opts.photos = {writePattern(dir, "Summer.jpg", 4000, 3000)};
    opts.roundCorners = false;
    TForm6 w(&opts);
    w.AddImage();
    ASSERT_EQ(w.FDisplayImageArray.size(), 1u);
    // The width is 800 + 2 * 30 = 860. The height is 30 margin + 600 photo + 30 gap + 60 band + 30
    // margin = 750, which puts the top of the band at 660.
    const TBitmap &c = w.FDisplayImageArray[0]->Bitmap;
    ASSERT_EQ(c.Width(), 860);
    ASSERT_EQ(c.Height(), 750);
    // Fitting 4000 x 3000 to a height of 600 gives 800 x 600. The window loads its photo with the
    // same fit, so the two can be compared pixel by pixel.
    const QImage photo = fitted(opts.photos[0], PhotoFit::height(600));
    ASSERT_EQ(photo.size(), QSize(800, 600));
    EXPECT_TRUE(PhotoAt(c, photo, {30, 30}));
    // Captions only inside the band (30, 660)-(830, 720): file name at its right,
    // date at its left.
    EXPECT_TRUE(
        WhiteOutside(c, QRegion(QRect(QPoint(30, 30), QPoint(829, 629))) + QRect(QPoint(30, 660), QPoint(829, 719))));
    // Captions are looked for in the outer 200 pixels at either end of the band; which text stands
    // there is not checked here.
    EXPECT_GT(DarkPixels(c, QRect(QPoint(630, 660), QPoint(829, 719))), 50);
    EXPECT_GT(DarkPixels(c, QRect(QPoint(30, 660), QPoint(229, 719))), 50);
    EXPECT_EQ(DarkPixels(c, QRect(QPoint(380, 660), QPoint(479, 719))), 0); // they do not meet on a wide card
    // The card canvas keeps the same card: one image, shared.
    EXPECT_EQ(w.ImageText->Bitmap.image().cacheKey(), c.image().cacheKey());
    EXPECT_EQ(w.FCurrentIndex, 0); // one photo: the cursor went round
}

TEST_F(PhotoCardTest, SizesOfEachStyleWhateverTheOptions)
{
    const QImage portrait = fitted(writePattern(dir, "p.jpg", 3000, 4000), PhotoFit::width(600));
    ASSERT_EQ(portrait.size(), QSize(600, 800));
    const QImage landscape = fitted(writePattern(dir, "l.jpg", 4000, 3000), PhotoFit::height(600));
    struct Row {
        const char *what;
        const QImage *photo;
        PhotoCardStyle style;
        // The two sizes differ where the finished picture is not simply the canvas. The square
        // card leaves 660 x 950 on the canvas but gives the photo an 800 x 800 picture, and a
        // style without a card leaves the canvas at its first 200 x 150.
        QSize card, canvas;
        QPoint photoAt; // where the photo lies, 1:1 (none for the square card)
    } rows[] = {
        {"full, portrait", &portrait, PhotoCardStyle::full(34), {660, 950}, {660, 950}, {30, 30}},
        {"full, landscape", &landscape, PhotoCardStyle::full(29), {860, 750}, {860, 750}, {30, 30}},
        {"thin frame", &landscape, PhotoCardStyle::thin(), {810, 610}, {810, 610}, {5, 5}},
        {"square", &portrait, PhotoCardStyle::full(34, PhotoCardStyle::Square), {800, 800}, {660, 950}, {-1, -1}},
        {"none", &landscape, PhotoCardStyle::none(), {800, 600}, {200, 150}, {0, 0}},
    };
    for (const Row &r : rows) {
        for (const PhotoCardOptions &o : {AllOff, AllOn, PhotoCardOptions{true, false, false}}) {
            SCOPED_TRACE(testing::Message() << r.what << " names " << o.fileName << " dates " << o.fileDateTime
                                            << " corners " << o.roundCorners);
            // Made anew for each combination, so a size left over from the row before cannot pass
            // for this one's.
            TBitmap canvas;
            const TBitmap c = card(*r.photo, r.style, o, "/photos/Summer.jpg",
                                   QDateTime(QDate(2021, 3, 14), QTime(13, 45, 7), Qt::UTC), &canvas);
            EXPECT_EQ(QSize(c.Width(), c.Height()), r.card);
            EXPECT_EQ(QSize(canvas.Width(), canvas.Height()), r.canvas);
            // The photo can be compared whole unless the card is scaled, marked by -1, or a full
            // card has its corners cut. The other styles ignore the corner option, so they stay
            // exact even with it on.
            const bool exact = r.photoAt.x() >= 0 && (!o.roundCorners || r.style.kind != PhotoCardStyle::Full);
            if (exact) {
                EXPECT_TRUE(PhotoAt(c, *r.photo, r.photoAt));
            }
        }
    }
}

TEST_F(PhotoCardTest, AllOptionsOffGiveAPlainWhiteCardAndTheThinFrameIgnoresThem)
{
    const QImage photo = fitted(writePattern(dir, "l.jpg", 4000, 3000), PhotoFit::height(600));
    const TBitmap plain = card(photo, PhotoCardStyle::full(29), AllOff);
    EXPECT_TRUE(PhotoAt(plain, photo, {30, 30}));
    EXPECT_TRUE(WhiteOutside(plain, QRect(30, 30, 800, 600))); // blank band, white margins

    // Every option is on here, yet the corner pixels must still be the photo's and the 5-pixel
    // margin must stay blank.
    const TBitmap thin = card(photo, PhotoCardStyle::thin(), AllOn);
    EXPECT_TRUE(PhotoAt(thin, photo, {5, 5}));
    EXPECT_TRUE(WhiteOutside(thin, QRect(5, 5, 800, 600)));
}

TEST_F(PhotoCardTest, RoundCornersWhitenEachPhotoCornerWithRadius90)
{
    const QImage photo = fitted(writePattern(dir, "l.jpg", 4000, 3000), PhotoFit::height(600));
    // The two cards differ in the corner option alone, so the uncut one shows that the white
    // pixels below come from the rounding.
    const TBitmap on = card(photo, PhotoCardStyle::full(29), {false, false, true});
    const TBitmap off = card(photo, PhotoCardStyle::full(29), AllOff);
    // Photo pixels (x, y) at the corner, 10 px in along the diagonal (outside
    // the quarter circle) and 30 px in (inside it).
    struct Corner {
        // x and y are the photo's corner pixel; dx and dy point from there into the photo, so one
        // set of checks serves the four corners.
        const char *name;
        int x, y, dx, dy;
    } corners[] = {{"top-left", 0, 0, 1, 1},
                   {"top-right", 799, 0, -1, 1},
                   {"bottom-right", 799, 599, -1, -1},
                   {"bottom-left", 0, 599, 1, -1}};
    for (const Corner &c : corners) {
        SCOPED_TRACE(c.name);
        // With radius 90 the circle's centre is (90, 90) from the corner. Pixel (10, 10) is about
        // 113 from it, outside and white; pixel (30, 30), checked next, is about 85 from it,
        // inside and untouched.
        for (int in : {0, 10}) {
            const int x = c.x + in * c.dx, y = c.y + in * c.dy;
            EXPECT_EQ(px(on, 30 + x, 30 + y), 0xFFFFFFFFu);
            EXPECT_EQ(px(off, 30 + x, 30 + y), photo.pixel(x, y) | 0xFF000000);
        }
        const int x = c.x + 30 * c.dx, y = c.y + 30 * c.dy;
        EXPECT_EQ(px(on, 30 + x, 30 + y), photo.pixel(x, y) | 0xFF000000);
        // Along the edges the wedge reaches 90 px in, not further.
        EXPECT_EQ(px(on, 30 + c.x + 60 * c.dx, 30 + c.y), 0xFFFFFFFFu);
        // At 60 px along an edge the arc is still 90 - sqrt(90 * 90 - 30 * 30), about 5 px, away
        // from it, so the outermost line is white. At 95 px the arc has ended and the photo is
        // back.
        EXPECT_EQ(px(on, 30 + c.x, 30 + c.y + 60 * c.dy), 0xFFFFFFFFu);
        EXPECT_EQ(px(on, 30 + c.x + 95 * c.dx, 30 + c.y), photo.pixel(c.x + 95 * c.dx, c.y) | 0xFF000000);
    }
    // The middle of the photo is untouched.
    EXPECT_EQ(px(on, 430, 330), photo.pixel(400, 300) | 0xFF000000);
}

TEST_F(PhotoCardTest, CornersOfANarrowPhotoNeverMeetOverIt)
{
    // 100 x 600: corners of radius 50, so the top edge keeps its middle.
    const QImage photo = fitted(writePattern(dir, "n.jpg", 100, 600), PhotoFit::height(600));
    ASSERT_EQ(photo.size(), QSize(100, 600));
    // The photo's 100 columns lie at 30 to 129 on the card, so the two checks that follow look at
    // its outermost top pixels.
    const TBitmap c = card(photo, PhotoCardStyle::full(29), {false, false, true});
    EXPECT_EQ(px(c, 30, 30), 0xFFFFFFFFu);
    EXPECT_EQ(px(c, 129, 30), 0xFFFFFFFFu);
    // This pixel tells the radii apart. With 90 the cut would be about 9 px deep at x = 50 and
    // whiten it; with 50 the two arcs only just touch the edge there. Row 1 keeps clear of that
    // touching point.
    EXPECT_EQ(px(c, 30 + 50, 30 + 1), photo.pixel(50, 1) | 0xFF000000);
    EXPECT_EQ(px(c, 30 + 50, 30 + 300), photo.pixel(50, 300) | 0xFF000000);
}

TEST(PhotoCardCaption, FileNameIsTheNameWithoutItsExtension)
{
    // Just the last dot ends the name, so Holiday.2015.jpg keeps its year, and a name with nothing
    // before that dot gives an empty caption.
    struct Row {
        QString path, caption;
    } rows[] = {
        {"/photos/Summer.JPG", "Summer"},
        {"/photos/Holiday.2015.jpg", "Holiday.2015"},
        {"/photos/.jpg", ""},
        {"/photos/2015/_DSC1234.jpg", "_DSC1234"},
        {"/photos/IMG_1 (2).jpg", "IMG_1 (2)"},
        {"Summer.jpg", "Summer"},
        {PathFromNative("/photos/Caf\xe9.jpg"), QString::fromUtf8("Caf\u00e9")}, // a Latin-1 byte, shown
    };
    for (const Row &r : rows)
        EXPECT_EQ(CardFileName(r.path), r.caption) << r.path.toStdString();
}

TEST_F(PhotoCardTest, FileNameIsRightAlignedInItsOwnDirection)
{
    // The band as the card draws it equals the name drawn left-to-right and
    // right-aligned; forced right-to-left would move the "_" to the other end.
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const TBitmap c = card(photo, PhotoCardStyle::full(29), {true, false, false}, "/p/_DSC1234.jpg");
    const QRect band(30, 660, 800, 60);
    // Draws the name alone on a blank bitmap of the card's size. In right-to-left text the leading
    // side is the right one, so both variants are right-aligned and differ in direction only.
    auto drawn = [&](bool rtl) {
        TBitmap b(c.Width(), c.Height());
        b.Clear(TAlphaColors::White);
        TTextStyle s;
        s.pixelSize = 29;
        s.bold = true;
        s.wordWrap = true;
        s.rightToLeft = rtl;
        s.align = rtl ? TTextAlign::Leading : TTextAlign::Trailing;
        DrawText(b, band, "_DSC1234", s);
        return b.image().copy(band);
    };
    const QImage mine = c.image().copy(band);
    EXPECT_EQ(mine, drawn(false));
    // Shows that the comparison above can fail: if both directions looked alike, the equality
    // would prove nothing.
    EXPECT_NE(mine, drawn(true));
    EXPECT_EQ(DarkPixels(c, QRect(30, 660, 400, 60)), 0); // right half only
}

TEST_F(PhotoCardTest, AWrappedCaptionIsDrawnWholeBelowTheBand)
{
    // On a narrow photo the name wraps; its second line runs past the band's
    // lower edge into the bottom margin and is drawn there whole, exactly as
    // with room down to the card's edge.
    QImage photo(338, 600, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString name = QStringLiteral("037_Honeywave_1080x1920");
    // The card is 338 + 2 * 30 = 398 wide, but the caption has just the photo's 338 pixels, too
    // few for this name on one line.
    const TBitmap c = card(photo, PhotoCardStyle::full(34), {true, false, false}, "/p/" + name + ".jpg");
    ASSERT_EQ(c.Height(), 750);
    TBitmap roomy(c.Width(), c.Height());
    roomy.Clear(TAlphaColors::White);
    TTextStyle s;
    s.pixelSize = 34;
    s.bold = true;
    s.wordWrap = true;
    s.align = TTextAlign::Trailing;
    // The reference gets 90 px of height, from 660 down to the card's edge at 750, where the band
    // itself has 60. A caption clipped at the band would differ from row 720 on.
    DrawText(roomy, QRectF(30, 660, 338, 90), name, s);
    // Starts on the row after the photo, 30 + 600, and takes in the gap, the band and the bottom
    // margin.
    const QRect belowPhoto(0, 630, c.Width(), 120);
    EXPECT_EQ(c.image().copy(belowPhoto), roomy.image().copy(belowPhoto));
    EXPECT_GT(DarkPixels(c, QRect(30, 720, 338, 30)), 50); // below the band
    EXPECT_GT(DarkPixels(c, QRect(30, 700, 338, 20)), 50); // the second line's top
}

TEST(PhotoCardDate, LocaleShortDateAndLongTimeEvenSecondsNoZoneNoMidnight)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    // Zones given as seconds from UTC need no time zone database and have no summer time.
    const QTimeZone utc(0), plusOne(3600);
    const QDate day(2021, 3, 14);
    // The order of the steps matters: first the zone, then rounding down to an even second, then
    // the test for midnight. 23:00:01 UTC is 00:00:01 on the 15th at one hour ahead, rounds to
    // 00:00:00 and is shown as the date alone. Milliseconds are dropped as well, so 13:45:07.900
    // becomes 13:45:06.
    struct Row {
        QDateTime modified;
        QTimeZone zone;
        QString text;
    } rows[] = {
        {QDateTime(day, QTime(0, 0, 0), Qt::UTC), utc, "14.03.21"},
        {QDateTime(day, QTime(0, 0, 1), Qt::UTC), utc, "14.03.21"}, // rounded down to midnight
        {QDateTime(day, QTime(0, 0, 2), Qt::UTC), utc, "14.03.21 00:00:02"},
        {QDateTime(day, QTime(13, 45, 7, 900), Qt::UTC), utc, "14.03.21 13:45:06"},
        {QDateTime(day, QTime(13, 45, 8), Qt::UTC), utc, "14.03.21 13:45:08"},
        {QDateTime(day, QTime(12, 45, 7), Qt::UTC), plusOne, "14.03.21 13:45:06"}, // in the zone given
        {QDateTime(day, QTime(23, 0, 1), Qt::UTC), plusOne, "15.03.21"},           // midnight there
    };
    for (const Row &r : rows)
        EXPECT_EQ(CardDateText(r.modified, de, r.zone), r.text) << r.modified.toString(Qt::ISODateWithMs).toStdString();
    // A missing time and a null QDateTime both give an empty text, not a made-up date.
    EXPECT_EQ(CardDateText(std::nullopt, de, utc), "");
    EXPECT_EQ(CardDateText(QDateTime(), de, utc), "");
    // The locale's own long time carries a zone name; the caption does not.
    EXPECT_TRUE(de.timeFormat(QLocale::LongFormat).contains('t'));
    // A named zone would bring its name into the locale's long time. In the middle of March Berlin
    // is still one hour ahead of UTC, so 13:45:07 reads 14:45:06.
    EXPECT_EQ(CardDateText(QDateTime(day, QTime(13, 45, 7), Qt::UTC), de, QTimeZone("Europe/Berlin")),
              "14.03.21 14:45:06");
}

TEST(PhotoCardDate, TimeFormatLosesOnlyItsZoneName)
{
    // The space or brackets around the zone go with it: "HH:mm:ss (t)" must not leave "()" behind,
    // nor "t HH:mm:ss" a space at the front. A run such as "tttt" counts as one zone name.
    struct Row {
        QString format, without;
    } rows[] = {
        {"HH:mm:ss t", "HH:mm:ss"},    {"h:mm:ss AP t", "h:mm:ss AP"},
        {"t HH:mm:ss", "HH:mm:ss"},    {"HH:mm:ss (t)", "HH:mm:ss"},
        {"HH:mm:ss tttt", "HH:mm:ss"}, {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"}, // quoted letters stay
        {"HH:mm:ss", "HH:mm:ss"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(TimeFormatWithoutZone(r.format), r.without) << r.format.toStdString();
}

TEST_F(PhotoCardTest, NoDateCaptionWhenTheTimeIsUnknown)
{
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    // The empty time is passed explicitly, because leaving it out would take the helper's default
    // date.
    const TBitmap c = card(photo, PhotoCardStyle::full(29), {false, true, false}, "/p/a.jpg", std::nullopt);
    EXPECT_EQ(DarkPixels(c, QRect(30, 660, 800, 60)), 0);
    // The same card with a known time proves that the blank band above is due to the missing time
    // and not to the option. The date stands at the left, so the right end stays blank.
    const TBitmap dated = card(photo, PhotoCardStyle::full(29), {false, true, false}, "/p/a.jpg");
    EXPECT_GT(DarkPixels(dated, QRect(30, 660, 400, 60)), 50);
    EXPECT_EQ(DarkPixels(dated, QRect(530, 660, 300, 60)), 0);
}

TEST_F(PhotoCardTest, TheLoaderReadsTheModificationTimeOfTheFileItDecoded)
{
    const QString path = writePattern(dir, "a.jpg", 40, 30);
    // An odd second and a half: the loader has to keep the time exact, as rounding to even seconds
    // belongs to the caption.
    const QDateTime when(QDate(2021, 3, 14), QTime(12, 45, 7, 500), Qt::UTC);
    {
        // The inner block closes the file before LoadPhoto opens it, with the time set after the
        // picture was written.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const PhotoLoadResult r = LoadPhoto(path, PhotoFit::height(600));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.modified.has_value());
    EXPECT_EQ(r.modified->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    // A file that cannot be loaded has no time either; the field stays empty instead of holding a
    // default date.
    EXPECT_FALSE(LoadPhoto(dir.filePath("gone.jpg"), PhotoFit::height(600)).modified.has_value());

    // The window's load step hands it on with the path.
    opts.photos = {path};
    EffectWindow w(TemplateRowOf(6), &opts);
    TImage3D image(nullptr);
    EffectWindow::LoadedPhoto loaded;
    // Fills the image and also reports the path and time of the file it came from, which the card
    // needs for its captions.
    ASSERT_TRUE(w.LoadImageAtCursor(&image, &loaded));
    EXPECT_EQ(loaded.path, path);
    ASSERT_TRUE(loaded.modified.has_value());
    EXPECT_EQ(loaded.modified->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
}

TEST(PhotoCardDate, TheDateTakenIsShownAsTheCameraReadItWhenChosenAndThePhotoKnowsIt)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QTimeZone berlin("Europe/Berlin");
    // Berlin is one hour ahead in December, so this shows as 10:00:06, the text expected wherever
    // the date taken is unknown or not chosen.
    const QDateTime file(QDate(2026, 12, 17), QTime(9, 0, 7), Qt::UTC); // the day of the copy
    // Breakfast in Tokyo: its own clock, not moved into the viewer's zone, and
    // its odd second kept (only file times come rounded to two seconds).
    const QDateTime tokyo(QDate(2019, 7, 1), QTime(8, 2, 37), Qt::OffsetFromUTC, 9 * 3600);
    // Without an offset the camera's reading is carried as UTC. Moved into Berlin's summer time it
    // would read 01:59:59 on the next day, so the row below proves that it is shown as it stands.
    const QDateTime noOffset(QDate(2019, 7, 1), QTime(23, 59, 59), Qt::UTC);
    // Midnight is judged on the camera's clock: this is 05:00 in UTC, yet the caption drops the
    // time.
    const QDateTime midnight(QDate(2019, 7, 2), QTime(0, 0), Qt::OffsetFromUTC, -5 * 3600);
    struct Row {
        const char *name;
        // The file's time comes first, the date taken second. In the options the second flag asks
        // for a date label and the fourth prefers the date taken, which has no effect while the
        // second is off.
        PhotoDates dates;
        PhotoCardOptions options;
        QString text;
    } rows[] = {
        {"chosen, known", {file, tokyo}, {false, true, false, true}, "01.07.19 08:02:37"},
        {"chosen, no offset", {file, noOffset}, {false, true, false, true}, "01.07.19 23:59:59"},
        {"chosen, midnight", {file, midnight}, {false, true, false, true}, "02.07.19"},
        {"chosen, unknown", {file, std::nullopt}, {false, true, false, true}, "17.12.26 10:00:06"},
        {"chosen, unknown, no file time", {std::nullopt, std::nullopt}, {false, true, false, true}, ""},
        {"not chosen", {file, tokyo}, {false, true, false, false}, "17.12.26 10:00:06"},
        {"no date label", {file, tokyo}, {true, false, true, true}, ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(CardDateCaption(r.dates, r.options, de, berlin), r.text) << r.name;
}

TEST_F(PhotoCardTest, TheLoaderReadsTheDateTakenAndTheWindowsCardShowsItWhenChosen)
{
    QFile plain(writePattern(dir, "plain.jpg", 400, 300));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray jpeg = plain.readAll();
    // The same JPEG with an Exif block put in, so the two files differ in the date they carry and
    // not in their picture.
    const QString dated =
        writeBytes(dir, "dated.jpg", withApp1(jpeg, exifBlock({true, {}, "2019:07:01 08:02:37", "+09:00"})));
    const PhotoLoadResult r = LoadPhoto(dated, PhotoFit::height(600));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.taken.has_value());
    EXPECT_EQ(r.taken->date(), QDate(2019, 7, 1));
    EXPECT_EQ(r.taken->time(), QTime(8, 2, 37));
    EXPECT_EQ(r.taken->offsetFromUtc(), 9 * 3600);
    // The file without the block has no date taken; the loader does not put the file's time in its
    // place.
    EXPECT_FALSE(LoadPhoto(plain.fileName(), PhotoFit::height(600)).taken.has_value());

    // The top view's card, made by the window with the choice off and on.
    opts.photos = {dated};
    // With the name and the corners off, the date label is the one thing that can differ between
    // the cards below.
    opts.fileName = false;
    opts.roundCorners = false;
    // Makes a new window for either choice, since a card keeps the options it was made with. The
    // returned QImage shares its pixel data by reference count and so outlives the window.
    auto windowCard = [&](bool taken) {
        opts.dateTaken = taken;
        TForm6 w(&opts);
        w.AddImage();
        EXPECT_EQ(w.FDisplayImageArray.size(), 1u);
        // An ASSERT cannot be used in a lambda that returns a value, so an empty list is answered
        // with a null image, which then fails the comparisons.
        return w.FDisplayImageArray.empty() ? QImage() : w.FDisplayImageArray[0]->Bitmap.image();
    };
    const QImage fileTime = windowCard(false), takenTime = windowCard(true);
    // Builds the expected card directly. No locale or zone is passed here, so the text follows the
    // defaults, and the style has to match the card of row 6 in the template table.
    auto composed = [&](bool taken) {
        TBitmap photo(r.image), canvas;
        EXPECT_TRUE(ComposePhotoCard(photo, dated, {r.modified, r.taken}, canvas, PhotoCardStyle::full(29),
                                     {false, true, false, taken}));
        return photo.image();
    };
    EXPECT_EQ(fileTime, composed(false));
    EXPECT_EQ(takenTime, composed(true));
    // Without this the two equalities could both hold for cards that show no date at all.
    EXPECT_NE(takenTime, fileTime);
    // Without a date label the choice changes nothing.
    opts.fileDateTime = false;
    EXPECT_EQ(windowCard(true), windowCard(false));
}

TEST_F(PhotoCardTest, AnOptionChangedAffectsOnlyTheNextCard)
{
    opts.photos = {writePattern(dir, "a.jpg", 400, 300), writePattern(dir, "b.jpg", 400, 300)};
    opts.roundCorners = false;
    opts.fileName = false;
    TForm6 w(&opts);
    w.AddImage();
    ASSERT_EQ(w.FDisplayImageArray.size(), 1u);
    // The list holds pointers, so this one still refers to the first image after the second has
    // been added.
    TImage3D *first = w.FDisplayImageArray[0];
    // QImage copies on write, so this keeps the old pixels even if the bitmap were drawn on later.
    const QImage before = first->Bitmap.image();
    EXPECT_NE(px(first->Bitmap, 30, 30), 0xFFFFFFFFu);

    opts.roundCorners = true;
    opts.fileName = true;
    EXPECT_EQ(first->Bitmap.image(), before); // made cards stay as they are
    w.AddImage();
    ASSERT_EQ(w.FDisplayImageArray.size(), 2u);
    const TBitmap &second = w.FDisplayImageArray[1]->Bitmap;
    // The photo's top-left pixel, (30, 30) on the card, was the photo's colour on the first card
    // and is white on this one, where the corners are cut.
    EXPECT_EQ(px(second, 30, 30), 0xFFFFFFFFu);
    EXPECT_GT(DarkPixels(second, QRect(630, 660, 200, 60)), 50);
    EXPECT_EQ(first->Bitmap.image(), before);
    // The canvas now shares its image with the second card, while the first keeps its own; drawing
    // a new card must not write into pixels an earlier one still shows.
    EXPECT_EQ(w.ImageText->Bitmap.image().cacheKey(), second.image().cacheKey());
}

TEST_F(PhotoCardTest, EachWindowsCardIsPartOfItsTemplateRow)
{
    using S = PhotoCardStyle;
    // The expected card for each form, written out here so that a change in the template table has
    // to be made in both places. The size is the caption's height in pixels, 0 where the style has
    // no captions.
    struct Row {
        int form;
        S::Kind kind;
        int size;
        S::Finish finish;
    } rows[] = {
        {2, S::None, 0, S::Copy},   {3, S::None, 0, S::Copy},     {4, S::None, 0, S::Copy},
        {5, S::None, 0, S::Copy},   {6, S::Full, 29, S::Copy},    {7, S::Full, 29, S::Copy},
        {8, S::Thin, 0, S::Copy},   {9, S::Thin, 0, S::Copy},     {10, S::Full, 34, S::Copy},
        {11, S::Full, 34, S::Copy}, {12, S::Full, 34, S::Square}, {13, S::Full, 34, S::Square},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.form);
        const PhotoCardStyle c = TemplateRowOf(r.form).card;
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(c.captionPixels, r.size);
        EXPECT_EQ(c.finish, r.finish);
    }
    // A window without a card keeps the fitted photo and leaves the canvas alone.
    opts.photos = {writePattern(dir, "a.jpg", 400, 300)};
    EffectWindow spiral(TemplateRowOf(5), &opts);
    spiral.AddImage();
    ASSERT_EQ(spiral.FDisplayImageArray.size(), 1u);
    // The 400 x 300 photo is enlarged to 800 x 600 and gets no margins. The canvas keeps its width
    // of 200, which shows that no card was drawn.
    EXPECT_EQ(spiral.FDisplayImageArray[0]->Bitmap.Width(), 800);
    EXPECT_EQ(spiral.ImageText->Bitmap.Width(), 200);
}

TEST_F(PhotoCardTest, AWindowPutsTheCardMadeOnTheWorkerInPlaceWithItsLevels)
{
    opts.photos = {writePattern(dir, "a.jpg", 400, 300), writePattern(dir, "b.jpg", 300, 400)};
    opts.roundCorners = true;
    opts.fileName = true;
    // What the window would compose itself from the fitted photo.
    auto composedHere = [&](const QString &path, const SceneTemplate &row) {
        // Takes the fit and the card style from the template row, as the window does, and passes
        // the file's time on so that a date caption would be the same.
        const PhotoLoadResult loaded = LoadPhoto(path, row.fit);
        TBitmap picture(loaded.image), canvas;
        EXPECT_TRUE(ComposePhotoCard(picture, path, loaded.modified, canvas, row.card,
                                     {opts.fileName, opts.fileDateTime, opts.roundCorners}));
        return picture.image();
    };
    PrefetchPhotoSource ahead;
    TForm6 w(&opts);
    // From here on the window gets its photos from the prefetching source, which can hand over a
    // finished card instead of a bare photo.
    w.SetPhotoSource(&ahead);
    w.AddImage();
    ASSERT_EQ(w.FDisplayImageArray.size(), 1u);
    const TBitmap &first = w.FDisplayImageArray[0]->Bitmap;
    // Compares the pixels, so it does not matter which thread composed the card.
    EXPECT_TRUE(first.image() == composedHere(opts.PhotoAt(0), TemplateRowOf(6)));
    ASSERT_NE(first.Levels(), nullptr) << "the card's levels come with it";
    // Levels belong to one particular image. If the card were drawn again after they were made,
    // they would no longer serve it.
    EXPECT_TRUE(first.Levels()->serves(first.image()));
    EXPECT_EQ(w.ImageText->Bitmap.image().cacheKey(), first.image().cacheKey());

    // A source that hands back the bare photo: the window composes the card.
    TinyPhotoSource bare;
    // The source is changed between two photos; the card already on show is not affected.
    w.SetPhotoSource(&bare);
    w.AddImage();
    ASSERT_EQ(w.FDisplayImageArray.size(), 2u);
    const TBitmap &second = w.FDisplayImageArray[1]->Bitmap;
    // The photo from this source is 6 pixels wide, so the added margins show that the window made
    // a card of it.
    EXPECT_EQ(second.Width(), 6 + 2 * CardMargin);
    EXPECT_EQ(second.Levels(), nullptr) << "none came with the bare photo's card";
    EXPECT_EQ(w.ImageText->Bitmap.image().cacheKey(), second.image().cacheKey());
}

// Beside the date, the name is whole when it fits with half an em between
// them, else shortened in its middle (start and end kept), else left out; with
// no date it is whole whatever its width (it wraps).
TEST(PhotoCardCaption, ANameBesideTheDateIsShortenedInItsMiddleOrLeftOut)
{
    TTextStyle s;
    s.pixelSize = 34;
    s.bold = true;
    const QString date = QStringLiteral("17.12.26 08:02:36");
    const QString longName = QStringLiteral("IMG_20261217_080236_Holiday_by_the_sea");
    const qreal dateWidth = TextLineWidth(date, s);
    // Half of 34 is 17 pixels. The name may use what the band has left after the date and this
    // gap.
    const qreal gap = s.pixelSize / 2;
    struct Row {
        const char *what;
        QString name, date;
        qreal band;
        // Whole means the name unchanged, Shortened a name with an ellipsis in it, and LeftOut an
        // empty text. The row that fits exactly fixes the limit as inclusive, and the one with 10
        // pixels to spare has too little room for a start, an ellipsis and an end.
        enum { Whole, Shortened, LeftOut } shown;
    } rows[] = {
        {"fits", "Summer", date, 800, Row::Whole},
        {"fits exactly", "Summer", date, dateWidth + gap + TextLineWidth("Summer", s), Row::Whole},
        {"too long", longName, date, 800, Row::Shortened},
        {"a narrow card", longName, date, 338 + 0.0, Row::Shortened},
        {"only the date fits", longName, date, dateWidth + gap + 10, Row::LeftOut},
        {"not even the date", longName, date, dateWidth / 2, Row::LeftOut},
        {"no date", longName, QString(), 200, Row::Whole},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString shown = CardNameBesideDate(r.name, r.date, r.band, s);
        switch (r.shown) {
        case Row::Whole: EXPECT_EQ(shown, r.name); break;
        case Row::LeftOut: EXPECT_TRUE(shown.isEmpty()) << shown.toStdString(); break;
        case Row::Shortened:
            // U+2026 is the ellipsis. Splitting at it gives the kept start and the kept end; both
            // must come from the name and hold at least one character.
            ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(r.name.startsWith(shown.section(QChar(0x2026), 0, 0))) << shown.toStdString();
            EXPECT_TRUE(r.name.endsWith(shown.section(QChar(0x2026), 1))) << shown.toStdString();
            EXPECT_GE(shown.section(QChar(0x2026), 0, 0).size(), 1);
            EXPECT_GE(shown.section(QChar(0x2026), 1).size(), 1);
            // The ellipsis counts towards the width, so the shortened text as a whole has to fit
            // beside the date.
            EXPECT_LE(TextLineWidth(shown, s), r.band - dateWidth - gap);
            break;
        }
    }
}

// With both captions on, the date (left) and the name (right) never run into
// each other, on wide and narrow cards of every caption size: the name's ink
// starts right of the date's. A card whose captions fitted is what the two
// captions drawn alone make together, pixel for pixel.
TEST_F(PhotoCardTest, CaptionsNeverOverprintAndCardsThatFittedAreUnchanged)
{
    const std::optional<QDateTime> when = QDateTime(QDate(2026, 12, 17), QTime(8, 2, 36), Qt::UTC);
    // Darkest of two images, pixel by pixel: black text on white, drawn apart.
    auto together = [](const QImage &a, const QImage &b) {
        QImage out = a.convertToFormat(QImage::Format_RGB32);
        const QImage other = b.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (qGray(other.pixel(x, y)) < qGray(out.pixel(x, y)))
                    out.setPixel(x, y, other.pixel(x, y));
        return out;
    };
    // The leftmost and rightmost dark columns of a card's band line.
    auto inkColumns = [](const QImage &card, int top, int bottom) {
        // These start values stand for no ink: left is past the last column and right before the
        // first, so left > right tells the caller that nothing dark was found.
        int left = card.width(), right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < card.width(); ++x)
                if (qGray(card.pixel(x, y)) < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    struct Row {
        int width, height;
        PhotoCardStyle style;
        QString name;
        // True where the name fits beside the date unshortened, so that its pixels are the same as
        // on a card without a date.
        bool fits;
    } rows[] = {
        {800, 600, PhotoCardStyle::full(29), "Summer", true},
        {800, 600, PhotoCardStyle::full(34), "IMG_1 (2)", true},
        {800, 600, PhotoCardStyle::full(34), "IMG_20261217_080236_Holiday_by_the_sea_with_friends", false},
        {450, 600, PhotoCardStyle::full(29), "IMG_20261217_080236", false},
        {338, 600, PhotoCardStyle::full(34), "IMG_20261217_080236", false},
        {600, 600, PhotoCardStyle::full(34, PhotoCardStyle::Square), "DSC_0001_long_name_of_a_photo", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name.toStdString() + " " + std::to_string(r.width));
        QImage photo(r.width, r.height, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        const QString path = "/p/" + r.name + ".jpg";
        TBitmap canvas;
        // The canvas is examined and not the returned card, because the square finish scales that
        // one and its columns would no longer match the layout.
        card(photo, r.style, {true, true, false}, path, when, &canvas);
        // One card with the date alone and one with the name alone, from the same photo and style,
        // so the combined card can be taken apart and put together again.
        TBitmap dateCanvas, nameCanvas;
        card(photo, r.style, {false, true, false}, path, when, &dateCanvas);
        card(photo, r.style, {true, false, false}, path, when, &nameCanvas);
        const QImage both = canvas.image().convertToFormat(QImage::Format_RGB32);
        // For a photo 600 high this is 30 + 600 + 30 = 660.
        const int bandTop = CardMargin + r.height + CardBandGap;
        ASSERT_LE(bandTop + CardBandHeight, both.height());
        // Ink that the date-only card does not have is the name's.
        QImage nameInk = both;
        const QImage dateOnly = dateCanvas.image().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < nameInk.height(); ++y)
            for (int x = 0; x < nameInk.width(); ++x)
                if (nameInk.pixel(x, y) == dateOnly.pixel(x, y))
                    nameInk.setPixel(x, y, qRgb(255, 255, 255));
        const auto [dateLeft, dateRight] = inkColumns(dateOnly, bandTop, bandTop + CardBandHeight);
        const auto [nameLeft, nameRight] = inkColumns(nameInk, bandTop, bandTop + CardBandHeight);
        // These two have to come first: with no date found dateRight would be -1, and the
        // comparison after them would pass for a name at any place.
        ASSERT_GE(dateRight, dateLeft) << "the date is drawn";
        ASSERT_GE(nameRight, nameLeft) << "so is the name, whole or shortened";
        EXPECT_GT(nameLeft, dateRight) << "the name starts right of the date";
        // Where the name fits, the date must not move or change it by a pixel. Where it does not,
        // the name drawn alone is longer or wrapped, so the combined picture has to differ.
        if (r.fits)
            EXPECT_EQ(both, together(nameCanvas.image(), dateCanvas.image()));
        else
            EXPECT_NE(both, together(nameCanvas.image(), dateCanvas.image())) << "the name was shortened";
    }
}
