/*
 * Steps a cursor through the list: with five photos, 4 wraps to 0 after a reshuffle.
 */
#include "effects/framework/PhotoCursor.h"

namespace orb {

void NextImage(int &cursor, ShowOptions &options)
{
    ++cursor;
    if (cursor >= options.PhotoCount()) {
        options.RandomImages();
        cursor = 0;
    }
}

} // namespace orb
