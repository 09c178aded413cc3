// A hidden scene's pictures packed on the look-ahead's workers while the UI
// thread goes on with the scene: bitmaps drawn on, replaced and shared between
// clones while their packs run, the window shown again in the middle of a
// sweep (packs in flight are dropped), and the parking itself gone with packs
// still running. Bounded iterations, no sleeps. Built with AddressSanitizer or
// ThreadSanitizer, a race between a worker's pack and the scene shows up here.
#include "effects/framework/PictureParking.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Control3D.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace orb;

namespace {

// A picture of one colour: what it holds can be told after a round trip.
QImage Plain(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3 && qAlpha(a) == qAlpha(b);
}

} // namespace

TEST(PictureParkingStress, PacksRaceTheSceneAndTheShowsAndNeverLoseAPixel)
{
    programClock().reset();
    PrefetchPhotoSource::Limits limits;
    limits.threads = 2;
    PrefetchPhotoSource photos(limits);
    const auto inBackground = [&photos](std::function<void()> task) { photos.RunInBackground(std::move(task)); };

    std::mt19937 random(5);
    TDummy root;
    std::vector<TImage3D *> images;
    std::vector<QRgb> colours; // what each image shows
    for (int i = 0; i < 24; ++i) {
        auto *image = new TImage3D(&root);
        image->SetParent(&root);
        const QRgb colour = qRgb(10 * i, 255 - 10 * i, 128);
        // Every fourth shares its picture with the one before, as clones do.
        if (i % 4 == 3) {
            image->Bitmap = images.back()->Bitmap;
            colours.push_back(colours.back());
        } else {
            image->Bitmap.setImage(Plain(200 + i, 120, colour));
            colours.push_back(colour);
        }
        images.push_back(image);
    }

    auto parking = std::make_unique<PictureParking>(inBackground);
    constexpr int Rounds = 300;
    int packedSeen = 0;
    for (int round = 0; round < Rounds; ++round) {
        parking->Park(&root);
        // The hidden scene goes on: some bitmaps get a new picture or are
        // drawn on while their packs run.
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = random() % images.size();
            const QRgb colour = qRgb(random() % 256, random() % 256, random() % 256);
            if (random() % 2)
                images[i]->Bitmap.setImage(Plain(180 + int(i), 100, colour));
            else
                images[i]->Bitmap.Clear(0xFF000000u | colour);
            colours[i] = 0xFF000000u | colour;
        }
        // Some frames pass (the packs done are put in place), or none; now and
        // then after the workers are through with every pack.
        int frames = int(random() % 4);
        if (round % 3 == 0) {
            photos.waitForIdle();
            frames = std::max(frames, 1);
        }
        for (int f = 0; f < frames; ++f)
            programClock().advance(17);
        for (TImage3D *image : images)
            packedSeen += image->Bitmap.IsPacked();
        if (round % 50 == 49) {
            // The window goes away with packs still running.
            parking.reset();
            parking = std::make_unique<PictureParking>(inBackground);
        }
        // Shown again: every picture whole and as it was.
        parking->Unpark(&root);
        for (std::size_t i = 0; i < images.size(); ++i) {
            ASSERT_FALSE(images[i]->Bitmap.IsPacked()) << "round " << round << " image " << i;
            const QImage &picture = images[i]->Bitmap.image();
            ASSERT_FALSE(picture.isNull());
            ASSERT_TRUE(Near(picture.pixel(picture.width() / 2, picture.height() / 2), colours[i]))
                << "round " << round << " image " << i;
        }
    }
    // The packs did land (the bitmaps not written to since their sweep).
    EXPECT_GT(packedSeen, Rounds / 3 * 10);
    photos.waitForIdle();
    programClock().reset();
}
