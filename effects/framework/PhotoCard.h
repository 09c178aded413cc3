#pragma once
// The photo card: a fitted photo composed onto white card stock.
//
// Full card: a 30-pixel white margin, a 60-pixel caption band 30 pixels below
// the photo (file name at its top right, date at its top left) and rounded
// photo corners, each as the options say when the card is made. Thin frame: a
// 5-pixel white margin and nothing else. The square finish stretches a full
// card to 800 x 800.
//
// Every card is composed into a fresh image; the window's card canvas and the
// clone then share that one image (a bitmap copy shares its pixels).
#include "effects/framework/PhotoLoader.h"
#include "effects/framework/PhotoPresentation.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/TextDraw.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace orb {

// Card geometry.
constexpr int CardMargin = 30;
constexpr int CardCorner = 90;  // corner square side, the corner radius
constexpr int CardBandGap = 30; // photo bottom to band top
constexpr int CardBandHeight = 60;
constexpr int CardBottom = 30; // band bottom to card bottom
constexpr int ThinMargin = 5;
constexpr int SquareCardSide = 800;

// The file-name caption: the path shortened by its last four characters (the
// extension), then what follows the last folder separator, shown readable
// (bytes kept from a non-UTF-8 name appear as their Latin-1 characters).
QString CardFileName(const QString &path);

// The file-name caption as it is shown beside the date caption on one line
// of a band `bandWidth` wide, half an em apart: whole when it fits, else
// shortened in its middle (its start and its end kept), and empty (the date
// alone) when not even a character on each side of the ellipsis fits. With
// no date it is the name, whole, wrapping as it needs.
QString CardNameBesideDate(const QString &name, const QString &date, qreal bandWidth, const TTextStyle &style);

// The modification time as the card shows it: in `zone`, the seconds rounded
// down to an even number.
QDateTime CardDateTime(const QDateTime &modified, const QTimeZone &zone);

// The locale's long time format without its time-zone name.
QString TimeFormatWithoutZone(const QString &format);

// The date caption: the locale's short date, a blank and its long time (no
// zone name); the date alone when the rounded time is exactly midnight. Empty
// for an unknown time.
QString CardDateText(const std::optional<QDateTime> &modified, const QLocale &locale = QLocale(),
                     const QTimeZone &zone = QTimeZone::systemTimeZone());

// The times a card can show as its date caption.
struct PhotoDates {
    std::optional<QDateTime> modified; // the file's last modification
    // When the photo says it was taken, as its camera's clock read
    // (PhotoLoadResult::taken).
    std::optional<QDateTime> taken;
    PhotoDates(std::optional<QDateTime> modified = std::nullopt, // NOLINT: a file time alone is the usual case
               std::optional<QDateTime> taken = std::nullopt)
        : modified(std::move(modified)), taken(std::move(taken))
    {
    }
};

// The date taken as the card shows it: as the camera's clock read it where the
// photo was taken (its own offset, not moved into the viewer's zone), with the
// same date and time formats as CardDateText and its seconds as they are.
QString CardTakenText(const QDateTime &taken, const QLocale &locale = QLocale());

// The date caption the options ask for: the date taken when they prefer it
// and the photo knows it, else the file's time (CardDateText).
QString CardDateCaption(const PhotoDates &dates, const PhotoCardOptions &options, const QLocale &locale,
                        const QTimeZone &zone);

struct PhotoCardResult {
    bool ok = false;
    QString error;
    explicit operator bool() const { return ok; }
};

// Composes the card for the fitted photo in `photo`. On success `photo` holds
// the card (800 x 800 for the square finish) and `canvas` the card before any
// square stretch, sharing the image with `photo` where the two are the same.
// With style None nothing changes. A failure leaves both bitmaps as they were.
// The date caption (CardDateCaption) is formatted in `locale` and `zone`.
PhotoCardResult ComposePhotoCard(TBitmap &photo, const QString &path, const PhotoDates &dates, TBitmap &canvas,
                                 const PhotoCardStyle &style, const PhotoCardOptions &options,
                                 const QLocale &locale = QLocale(),
                                 const QTimeZone &zone = QTimeZone::systemTimeZone());

// A loaded photo made into what `presentation` shows, on whatever thread
// loaded it: the card composed (ComposePhotoCard, the date in `locale` and
// `zone`), then the mip levels of the picture that will be shown, so none are
// made for a photo that only goes into a card. A failed load, or a bare photo
// (no card), passes through with only the levels added; a card that cannot be
// made is a failure.
PhotoLoadResult PresentPhoto(PhotoLoadResult loaded, const QString &path, const PhotoPresentation &presentation,
                             const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());

// Lays out a caption once in the process, on the calling thread, so that the
// font database and the system's font configuration are loaded there before
// workers write captions. Call it on the thread that hands cards to workers;
// every call after the first returns at once.
void ReadyCaptionText();

} // namespace orb
