// How a photo is shown, made where it is decoded: the look-ahead's worker
// composes the window's card and makes the mip levels of that card, and hands
// both back with the picture; a card made there is the card the window would
// have composed itself, pixel for pixel.
#include "effects/framework/PhotoCard.h"
#include "effects/framework/PhotoPresentation.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "tests/effects/PhotoSupplyFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

class PhotoPresentationTest : public PhotoSupplyTest {};

struct PresentationCase {
    const char *name;
    PhotoCardStyle style;
    PhotoCardOptions options;
};

const PresentationCase PresentationCases[] = {
    {"none", PhotoCardStyle::none(), {}},
    {"thin", PhotoCardStyle::thin(), {}},
    {"full_plain", PhotoCardStyle::full(34), {false, false, false}},
    {"full_captions", PhotoCardStyle::full(34), {true, true, false}},
    {"full_corners", PhotoCardStyle::full(29), {false, false, true}},
    {"full_all", PhotoCardStyle::full(29), {true, true, true}},
    {"square", PhotoCardStyle::full(34, PhotoCardStyle::Square), {true, true, true}},
};

// The card as the window composes it on its own thread: the fitted photo,
// then ComposePhotoCard with the same locale and zone the worker uses.
struct UiCard {
    TBitmap picture, canvas;
};
UiCard ComposedOnThisThread(const QString &path, const PhotoPresentation &p)
{
    const PhotoLoadResult loaded = LoadPhoto(path, p.fit);
    EXPECT_EQ(loaded.levels, nullptr) << "the decode alone makes no levels: the photo may go into a card";
    UiCard card{TBitmap(loaded.image), TBitmap()};
    EXPECT_TRUE(ComposePhotoCard(card.picture, path, {loaded.modified, loaded.taken}, card.canvas, p.style, p.options));
    return card;
}

std::vector<QSize> ChainSizes(const QImage &base)
{
    std::vector<QSize> sizes;
    for (const QImage &level : MakeMipChain(base))
        sizes.push_back(level.size());
    return sizes;
}

} // namespace

TEST_F(PhotoPresentationTest, TheWorkersCardIsTheCardTheWindowWouldComposeWithTheLevelsOfThatCard)
{
    // Small enough that no step of the decode or the card is split over Qt's
    // own thread pool, whose hand-over ThreadSanitizer cannot see.
    const QString wide = writeJpeg(dir, "wide.jpg", 320, 200);
    const QString tall = writeJpeg(dir, "tall.jpg", 150, 210);
    PrefetchPhotoSource ahead;
    SyncPhotoSource sync;
    for (const PresentationCase &c : PresentationCases) {
        for (const QString &path : {wide, tall}) {
            SCOPED_TRACE(std::string(c.name) + " " + path.toStdString());
            const PhotoPresentation p(PhotoFit::height(160), c.style, c.options);
            const UiCard ui = ComposedOnThisThread(path, p);
            for (PhotoSource *source : {static_cast<PhotoSource *>(&ahead), static_cast<PhotoSource *>(&sync)}) {
                const PhotoLoadResult r = source->Load(path, p);
                ASSERT_TRUE(r.ok()) << r.error.toStdString();
                EXPECT_TRUE(r.shows == p);
                EXPECT_TRUE(r.image == ui.picture.image()) << "the card differs from the one composed here";
                if (p.composed())
                    EXPECT_TRUE(r.canvas == ui.canvas.image()) << "the canvas differs";
                else
                    EXPECT_TRUE(r.canvas.isNull());
                // The levels are those of the picture shown (the card), not of
                // the fitted photo the card was made from.
                ASSERT_NE(r.levels, nullptr);
                EXPECT_TRUE(r.levels->serves(r.image));
                EXPECT_EQ(r.levels->sizes(), ChainSizes(r.image));
                EXPECT_EQ(r.levels->sizes().front(), QSize(r.image.width() / 2, r.image.height() / 2));
                EXPECT_EQ(r.bytes(), r.image.sizeInBytes() + qint64(r.levels->bytes()) +
                                         (r.canvas.cacheKey() == r.image.cacheKey() ? 0 : r.canvas.sizeInBytes()));
            }
        }
    }
}

TEST_F(PhotoPresentationTest, PresentationsThatShowTheSameAreOneAndOthersAreApart)
{
    const PhotoFit fit = PhotoFit::height(300);
    const PhotoCardOptions on{true, true, true}, off{};
    // Options a card does not show do not tell presentations apart.
    EXPECT_TRUE(PhotoPresentation(fit, PhotoCardStyle::thin(), on) ==
                PhotoPresentation(fit, PhotoCardStyle::thin(), off));
    EXPECT_TRUE(PhotoPresentation(fit, PhotoCardStyle::none(), on) == PhotoPresentation(fit));
    EXPECT_FALSE(PhotoPresentation(fit).composed());
    // Those it shows do, and so do the style and the fit.
    EXPECT_FALSE(PhotoPresentation(fit, PhotoCardStyle::full(34), on) ==
                 PhotoPresentation(fit, PhotoCardStyle::full(34), off));
    EXPECT_FALSE(PhotoPresentation(fit, PhotoCardStyle::full(34), on) ==
                 PhotoPresentation(fit, PhotoCardStyle::full(34, PhotoCardStyle::Square), on));
    EXPECT_FALSE(PhotoPresentation(fit, PhotoCardStyle::thin(), off) ==
                 PhotoPresentation(PhotoFit::height(301), PhotoCardStyle::thin(), off));
}

TEST_F(PhotoPresentationTest, ACardAskedForWithOtherOptionsThanTheLookAheadsIsMadeAnewWithThem)
{
    photos(2, 400, 300);
    PrefetchPhotoSource ahead;
    const PhotoFit fit = PhotoFit::height(200);
    const PhotoPresentation asked(fit, PhotoCardStyle::full(34), {false, false, false});
    const PhotoPresentation now(fit, PhotoCardStyle::full(34), {true, false, true});
    ahead.WillNeed(clientA, opts, 0, asked, 2);
    ahead.waitForIdle();
    EXPECT_EQ(ahead.cachedEntries(), 2);

    // The options changed in between: the card made ahead is not the one wanted.
    const PhotoLoadResult r = ahead.Load(opts.PhotoAt(0), now);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.shows == now);
    EXPECT_TRUE(r.image == ComposedOnThisThread(opts.PhotoAt(0), now).picture.image());
    EXPECT_EQ(ahead.hits(), 0);
    EXPECT_EQ(ahead.misses(), 1);
    // The one asked for ahead is still there for its own presentation.
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(1), asked).ok());
    EXPECT_EQ(ahead.hits(), 1);
}

// Several workers compose cards with captions at once (text layout and the
// font engine on threads other than the UI's) while two windows with
// different cards take them, change their minds and close. Bounded rounds, no
// sleeps; under ThreadSanitizer a race in the card's drawing shows up here.
TEST_F(PhotoPresentationTest, WorkersComposeCaptionedCardsSideBySideForWindowsThatComeAndGo)
{
    photos(8, 96, 64);
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    PrefetchPhotoSource::Limits limits;
    limits.threads = 3;
    limits.maxEntries = 12;
    PrefetchPhotoSource ahead(limits);
    const PhotoFit fit = PhotoFit::height(48);
    const std::array<PhotoPresentation, 2> shows{
        PhotoPresentation(fit, PhotoCardStyle::full(29), {true, true, true}),
        PhotoPresentation(fit, PhotoCardStyle::full(34, PhotoCardStyle::Square), {true, true, false})};
    // What each card must look like, composed here first.
    std::array<std::vector<QImage>, 2> expected;
    for (std::size_t s = 0; s < shows.size(); ++s)
        for (const QString &path : opts.photos)
            expected[s].push_back(ComposedOnThisThread(path, shows[s]).picture.image());

    const std::array<PhotoClient, 2> windows{clientA, clientB};
    std::array<int, 2> cursors{0, 4};
    int mismatches = 0;
    for (int step = 0; step < 300; ++step) {
        const std::size_t w = std::size_t(step % 2);
        const std::size_t s = std::size_t((step / 7 + int(w)) % 2); // the window's card changes now and then
        const int n = opts.PhotoCount();
        const int at = cursors[w]++ % n;
        ahead.WillNeed(windows[w], opts, at, shows[s], 2 + step % 3);
        const PhotoLoadResult r = ahead.Load(opts.PhotoAt(at), shows[s]);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        if (!(r.image == expected[s][std::size_t(at)]))
            ++mismatches;
        if (step % 13 == 6)
            ahead.Forget(windows[w]);
        if (step % 41 == 20)
            ahead.ListChanged();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(ahead.hits(), 0) << "cards were made ahead, on the workers";
    EXPECT_TRUE(ahead.shutDown(30000));
}

// Two workers caption the first cards of the process at the same moment. The
// look-ahead loads the fonts on its own thread before it hands out a card, and
// the date is written in the zone and language it was made with, so workers
// never fill the font configuration or the zone caches inside Qt and the C
// library themselves: those sit behind locks ThreadSanitizer cannot see, and
// two workers filling them at once are reported as a race. The cards still
// show what the window would.
TEST_F(PhotoPresentationTest, TwoWorkersCaptionTheirFirstCardsAtOnceInTheZoneTheLookAheadWasMadeIn)
{
    photos(2, 40, 30);
    PrefetchPhotoSource::Limits limits;
    limits.threads = 2;
    SideBySideDecodes decodes(2);
    PrefetchPhotoSource ahead(limits, decodes.decoder());
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    const PhotoPresentation dated(PhotoFit::height(30), PhotoCardStyle::full(34), {true, false, false});
    ahead.WillNeed(clientA, opts, 0, dated, 2);
    const PhotoLoadResult first = ahead.Load(opts.PhotoAt(0), dated);
    const PhotoLoadResult second = ahead.Load(opts.PhotoAt(1), dated);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_FALSE(decodes.alone.load()) << "both decodes ran side by side";
    EXPECT_TRUE(first.image == ComposedOnThisThread(opts.PhotoAt(0), dated).picture.image());
    EXPECT_TRUE(second.image == ComposedOnThisThread(opts.PhotoAt(1), dated).picture.image());
}
