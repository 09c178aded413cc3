#pragma once
// How a window will show a photo: the fit its photos are scaled to, and the
// photo card (if any) composed of the fitted photo, with the card options of
// the moment. The look-ahead is told it with each request, makes exactly that
// picture on a worker (the card composed, its mip levels made) and keeps one
// entry per path and presentation.
#include <compare>

namespace orb {

struct PhotoFit {
    enum Kind { None, Height, Width };
    Kind kind = None;
    int length = 0;

    static PhotoFit none() { return {}; }
    static PhotoFit height(int h) { return {Height, h}; }
    static PhotoFit width(int w) { return {Width, w}; }
    friend bool operator==(const PhotoFit &, const PhotoFit &) = default;
};

struct PhotoCardStyle {
    enum Kind { None, Full, Thin };
    enum Finish { Copy, Square };
    Kind kind = None;
    int captionPixels = 0; // em height of the captions (full card)
    Finish finish = Copy;

    static PhotoCardStyle none() { return {}; }
    static PhotoCardStyle full(int captionPixels, Finish finish = Copy) { return {Full, captionPixels, finish}; }
    static PhotoCardStyle thin() { return {Thin, 0, Copy}; }
    friend bool operator==(const PhotoCardStyle &, const PhotoCardStyle &) = default;
};

// What the options say at the moment the card is made.
struct PhotoCardOptions {
    bool fileName = false;
    bool fileDateTime = false;
    bool roundCorners = false;
    bool dateTaken = false; // the date caption prefers the date taken, where the photo knows it
    friend bool operator==(const PhotoCardOptions &, const PhotoCardOptions &) = default;
};

struct PhotoPresentation {
    PhotoFit fit;
    PhotoCardStyle style;
    PhotoCardOptions options; // only a full card has any; left at their defaults otherwise

    PhotoPresentation() = default;
    // The fitted photo as it is, no card.
    PhotoPresentation(PhotoFit fit) : fit(fit) {} // NOLINT: a fit alone is a presentation
    // A card as the options say: options that the card of this style does not
    // show are left out, so they do not tell two presentations apart.
    PhotoPresentation(PhotoFit fit, PhotoCardStyle style, PhotoCardOptions options)
        : fit(fit), style(style), options(style.kind == PhotoCardStyle::Full ? options : PhotoCardOptions{})
    {
        if (style.kind == PhotoCardStyle::None)
            this->style = PhotoCardStyle::none();
    }
    bool composed() const { return style.kind != PhotoCardStyle::None; }
    friend bool operator==(const PhotoPresentation &, const PhotoPresentation &) = default;
};

} // namespace orb
