#pragma once
// What an effect window reads of the control window, read live whenever it is
// needed: the photo list, the caption and corner options, the sheet zoom, the
// logo text and the two background colours. The control window implements it;
// tests give effects a plain stand-in.
#include "platform/base/Types.h"

#include <QString>

namespace orb {

class ShowOptions {
public:
    virtual ~ShowOptions() = default;

    virtual int PhotoCount() const = 0;
    // Full path of photo i; empty when i is outside the list.
    virtual QString PhotoAt(int i) const = 0;
    // Reorders the photo list for every window at once.
    virtual void RandomImages() = 0;

    virtual bool FileNameCaption() const = 0;
    virtual bool FileDateTimeCaption() const = 0;
    // The date caption shows when the photo was taken, where it says so, in
    // place of the file's time.
    virtual bool DateTakenCaption() const = 0;
    virtual bool RoundCorners() const = 0;
    virtual bool SheetZoom() const = 0;
    // All lines of the logo memo, each followed by a line break.
    virtual QString LogoText() const = 0;
    virtual TAlphaColor StartColor() const = 0;
    virtual TAlphaColor EndColor() const = 0;
};

} // namespace orb
