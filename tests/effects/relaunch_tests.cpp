// Launching the effects again and again: a closed window keeps its scene and
// goes on with it, but a launch adds nothing that the last showing did not
// hold already, so the scenes and the photo cache stop growing after the first
// rounds however often the effects take turns.
#include "Fixtures.h"
#include "effects/Effects.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PictureParking.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "effects/logo/Unit2.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"
#include "platform/scene/LiveObjects.h"
#include "tests/support/SpinningWaiter.h"

#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

// The bytes a bitmap's picture holds, once for each picture however many
// bitmaps share it: the packed form's while it is packed.
struct PictureCounter {
    QSet<qint64> pictures;
    QSet<const void *> packed;

    qint64 operator()(const TBitmap &bitmap)
    {
        if (bitmap.IsPacked()) {
            const auto form = bitmap.PackedForm();
            if (packed.contains(form.get()))
                return 0;
            packed.insert(form.get());
            return form->bytes();
        }
        const QImage &picture = bitmap.image();
        if (picture.isNull() || pictures.contains(picture.cacheKey()))
            return 0;
        pictures.insert(picture.cacheKey());
        return picture.sizeInBytes();
    }
};

// What the windows hold after a round.
struct Held {
    std::size_t components = 0; // live scene components
    int sceneObjects = 0;       // objects in the windows' trees
    qint64 pictureBytes = 0;    // pixels of the distinct pictures the scenes show
    qint64 cacheBytes = 0;      // the photo cache's decoded pictures
    int cacheEntries = 0;

    void takeMax(const Held &h)
    {
        components = std::max(components, h.components);
        sceneObjects = std::max(sceneObjects, h.sceneObjects);
        pictureBytes = std::max(pictureBytes, h.pictureBytes);
        cacheBytes = std::max(cacheBytes, h.cacheBytes);
        cacheEntries = std::max(cacheEntries, h.cacheEntries);
    }
};

class RelaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programClock().reset();
        programClock().setWaiter(std::make_shared<SpinningWaiter>());
        RandomSeed(11);
        makePhotos();
        limits.threads = 1;
        photos = std::make_unique<PrefetchPhotoSource>(limits);
        for (const EffectInfo &e : Effects()) {
            windows.push_back(e.make(&opts));
            windows.back()->SetPhotoSource(photos.get());
            if (auto *logo = dynamic_cast<TForm2 *>(windows.back().get()))
                this->logo = logo;
        }
        ASSERT_NE(logo, nullptr);
    }
    // Small photos: the test is about what the scenes hold, not about pixels.
    virtual void makePhotos()
    {
        for (int i = 0; i < 24; ++i)
            opts.photos << writeJpeg(dir, QStringLiteral("p%1.jpg").arg(i), 64 + 8 * (i % 3), 48);
    }
    void TearDown() override
    {
        windows.clear();
        photos.reset();
        programClock().reset();
        programClock().setWaiter(nullptr);
    }

    // Every effect in turn: launched as its button does, shown for `shownMs`
    // of program time, closed as Esc closes it; the others run on hidden.
    void round(int shownMs)
    {
        for (auto &w : windows) {
            RunLauncher(*w, opts.StartColor(), opts.EndColor());
            programClock().advance(shownMs);
            w->FormKeyDown(vkEscape);
        }
    }

    // What every window but the logo holds. The logo's tiles stay where they
    // landed, and each launch spells the text anew at other points of it, so
    // they grow until they cover the text: bounded by its points (below).
    Held held() const
    {
        Held h;
        h.components = LiveComponents();
        PictureCounter pictures;
        for (const auto &w : windows)
            ForEachInTree(w->Viewport3D1, [&](TFmxObject *o) {
                if (w.get() == logo) {
                    --h.components;
                    return;
                }
                ++h.sceneObjects;
                if (auto *image = dynamic_cast<TImage3D *>(o))
                    h.pictureBytes += pictures(image->Bitmap);
            });
        h.cacheBytes = photos->cachedBytes();
        h.cacheEntries = photos->cachedEntries();
        return h;
    }

    QTemporaryDir tmp;
    QDir dir{tmp.path()};
    PlainShowOptions opts;
    PrefetchPhotoSource::Limits limits;
    std::unique_ptr<PrefetchPhotoSource> photos;
    std::vector<std::unique_ptr<EffectWindow>> windows;
    TForm2 *logo = nullptr;
};

TEST_F(RelaunchTest, EveryEffectInTurnTwoHundredTimesHoldsNoMoreThanAfterTheFirstRounds)
{
    // Two hundred rounds of all twelve, a second and a half each: an hour of
    // program time, in which every window is launched and closed two hundred
    // times and runs on hidden in between.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Built with a sanitizer (several times slower) the run looks for memory
    // errors, not for growth: fewer rounds, still past the settling ones.
    constexpr int Rounds = 90, Settled = 60, ShownMs = 1500;
#else
    constexpr int Rounds = 200, Settled = 60, ShownMs = 1500;
#endif
    Held early, late;
    for (int r = 1; r <= Rounds; ++r) {
        round(ShownMs);
        // The scenes move on by their own rules (a page fills and is flown
        // into, a wall drops, a pile reaches its limit), so one round holds a
        // little more or less than another: the most of the rounds after the
        // first ones is compared with the most of those (by round 60 every
        // window has reached the limits of its scene), within a twentieth.
        (r <= Settled ? early : late).takeMax(held());
    }
    EXPECT_LE(late.components, early.components * 21 / 20);
    EXPECT_LE(late.sceneObjects, early.sceneObjects * 21 / 20);
    EXPECT_LE(late.pictureBytes, early.pictureBytes * 21 / 20);
    // A closed window's look-ahead leaves the photo cache with it: the cache
    // holds the shown window's next photos, not what every window once wanted.
    EXPECT_LE(late.cacheEntries, early.cacheEntries * 21 / 20);
    EXPECT_LE(late.cacheBytes, early.cacheBytes * 21 / 20);
    EXPECT_LE(late.cacheBytes, limits.maxBytes);

    // The logo: a tile a text point at most, besides its template and the
    // few photos in flight.
    int logoImages = 0;
    ForEachInTree(logo->Viewport3D1, [&](TFmxObject *o) { logoImages += dynamic_cast<TImage3D *>(o) != nullptr; });
    EXPECT_LE(logo->TileCount(), logo->FText.size());
    EXPECT_LE(std::size_t(logoImages), logo->TileCount() + 2 + 16);
}

// Photos of a real card's size, where packing the hidden scenes pays.
class HiddenScenesTest : public RelaunchTest {
protected:
    void makePhotos() override
    {
        for (int i = 0; i < 12; ++i)
            opts.photos << writeJpeg(dir, QStringLiteral("p%1.jpg").arg(i), 640 + 16 * (i % 3), 480);
    }

    // The packs of a closed window in place: the workers done with them,
    // then one frame that puts them in place.
    bool packsSettle(EffectWindow &w)
    {
        photos->waitForIdle();
        programClock().advance(20);
        return w.PicturesBeingPacked() == 0;
    }

    struct Pictures {
        qint64 held = 0;     // bytes: packed pictures at their packed size
        qint64 unpacked = 0; // bytes the same pictures take unpacked
        int large = 0;       // pictures worth packing
        int largeUnpacked = 0;
        int distinct = 0; // pictures, however many bitmaps share each
    };
    static Pictures picturesOf(EffectWindow &w)
    {
        Pictures p;
        PictureCounter counter;
        ForEachInTree(w.Viewport3D1, [&](TFmxObject *o) {
            auto *image = dynamic_cast<TImage3D *>(o);
            if (!image || image->Bitmap.IsEmpty())
                return;
            const qint64 bytes = counter(image->Bitmap);
            if (bytes == 0)
                return; // shared with one counted already
            p.held += bytes;
            ++p.distinct;
            const qint64 full = qint64(image->Bitmap.Width()) * image->Bitmap.Height() * 4;
            p.unpacked += full;
            if (full >= PictureParking::MinBytes) {
                ++p.large;
                p.largeUnpacked += !image->Bitmap.IsPacked();
            }
        });
        return p;
    }
};

TEST_F(HiddenScenesTest, AClosedWindowPacksItsPicturesAndAShownOneHasThemAllWhole)
{
    qint64 hiddenHeld = 0, hiddenUnpacked = 0;
    for (int r = 1; r <= 2; ++r) {
        for (auto &w : windows) {
            SCOPED_TRACE(w->Caption.toStdString());
            RunLauncher(*w, opts.StartColor(), opts.EndColor());
            // Shown: nothing of the scene is packed.
            const Pictures shown = picturesOf(*w);
            EXPECT_EQ(shown.largeUnpacked, shown.large);
            programClock().advance(4000);
            w->FormKeyDown(vkEscape);
            ASSERT_TRUE(packsSettle(*w));
            // Closed: every large picture is packed, in a fraction of its bytes.
            const Pictures after = picturesOf(*w);
            EXPECT_EQ(after.largeUnpacked, 0);
            if (r == 2 && w.get() != logo) {
                hiddenHeld += after.held;
                hiddenUnpacked += after.unpacked;
            }
            // Shown again: unpacked before its first frame, the pictures its
            // clones share still shared.
            w->Show();
            const Pictures again = picturesOf(*w);
            EXPECT_EQ(again.largeUnpacked, again.large);
            EXPECT_EQ(again.unpacked, after.unpacked);
            EXPECT_EQ(again.distinct, after.distinct);
            w->FormKeyDown(vkEscape);
            ASSERT_TRUE(packsSettle(*w));
        }
    }
    // Together the hidden scenes keep a small part of what they show.
    ASSERT_GT(hiddenUnpacked, 0);
    EXPECT_LT(hiddenHeld, hiddenUnpacked / 4) << hiddenHeld << " of " << hiddenUnpacked;
}

} // namespace
