#include "effects/framework/PhotoCard.h"

#include "effects/framework/PhotoLoader.h"
#include "platform/raster/DrawBitmap.h"
#include "platform/raster/FillPath.h"
#include "platform/raster/NativePath.h"
#include "platform/raster/SvgPath.h"
#include "platform/raster/TextDraw.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace orb {

namespace {

// The corner wedges as path data, each in a 45 x 45 box: the two box edges that
// meet at the photo's corner and a quarter circle centred on the opposite box
// corner. Arc flags count only when exactly 1, so the 2s read as 0.
enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
constexpr std::array<const char *, 4> CornerPathData = {
    "M170 230 A 45 45, 0, 0, 2, 125 275   L 125 230 Z",
    "M80 230 A 45 45, 0, 0, 1, 125 275   L 125 230 Z",
    "M80 275  A 45 45, 0, 0, 2, 125 230   L 125 275 Z",
    "M80 230  A 45 45, 0, 0, 2, 125 275   L 80 275 Z",
};

// Path1: the wedge outlines, parsed once (the strings never change).
const std::array<QPainterPath, 4> &CornerPaths()
{
    static const std::array<QPainterPath, 4> paths = [] {
        std::array<QPainterPath, 4> p;
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = ParseSvgPath(QString::fromLatin1(CornerPathData[i])).path;
        return p;
    }();
    return paths;
}

// Paints a path shape stretched so that its bounding box fills `square`.
void PaintStretched(TBitmap &canvas, const QPainterPath &path, const QRectF &square)
{
    const QRectF box = path.boundingRect();
    if (box.isEmpty() || square.isEmpty())
        return;
    QTransform t;
    t.translate(square.left(), square.top());
    t.scale(square.width() / box.width(), square.height() / box.height());
    t.translate(-box.left(), -box.top());
    FillPath(canvas, t.map(path), TAlphaColors::White);
}

// A photo too large for its card within MaxPictureSide is scaled down first,
// keeping its proportions.
QImage BoundForCard(const QImage &photo, int extraW, int extraH)
{
    const int maxW = MaxPictureSide - extraW, maxH = MaxPictureSide - extraH;
    if (photo.width() <= maxW && photo.height() <= maxH)
        return photo;
    const double k = std::min(double(maxW) / photo.width(), double(maxH) / photo.height());
    return photo.scaled(std::max(1, int(std::floor(photo.width() * k))),
                        std::max(1, int(std::floor(photo.height() * k))), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// A fresh, opaque white card (null when it cannot be allocated).
TBitmap WhiteCard(int width, int height)
{
    TBitmap card(width, height);
    card.Clear(TAlphaColors::White);
    return card;
}

// Removes one unquoted run of 't' and what only belongs to it: the blanks
// before it (after it, at the start) and brackets around it.
QString StripZoneRun(const QString &f, qsizetype start, qsizetype end)
{
    qsizetype from = start, to = end;
    if (from > 0 && to < f.size() && f.at(from - 1) == QLatin1Char('(') && f.at(to) == QLatin1Char(')')) {
        --from;
        ++to;
    }
    while (from > 0 && f.at(from - 1).isSpace())
        --from;
    if (from == 0)
        while (to < f.size() && f.at(to).isSpace())
            ++to;
    return f.left(from) + f.mid(to);
}

} // namespace

QString CardNameBesideDate(const QString &name, const QString &date, qreal bandWidth, const TTextStyle &style)
{
    if (date.isEmpty() || name.isEmpty())
        return name;
    const qreal room = bandWidth - TextLineWidth(date, style) - style.pixelSize / 2;
    if (TextLineWidth(name, style) <= room)
        return name;
    if (room <= 0)
        return {};
    const QString shortened = ElidedInMiddle(name, style, room);
    const qsizetype ellipsis = shortened.indexOf(QChar(0x2026));
    if (ellipsis < 1 || ellipsis >= shortened.size() - 1)
        return {};
    return shortened;
}

QString CardFileName(const QString &path)
{
    QString shortened = path;
    shortened.chop(4);
    qsizetype slash = shortened.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = std::max(slash, shortened.lastIndexOf(QLatin1Char('\\')));
#endif
    return DisplayPath(shortened.mid(slash + 1));
}

QDateTime CardDateTime(const QDateTime &modified, const QTimeZone &zone)
{
    if (!modified.isValid())
        return {};
    QDateTime local = zone.isValid() ? modified.toTimeZone(zone) : modified.toLocalTime();
    local = local.addMSecs(-local.time().msec());
    if (local.time().second() % 2 != 0)
        local = local.addSecs(-1);
    return local;
}

QString TimeFormatWithoutZone(const QString &format)
{
    // Strip the first unquoted run of 't' until none is left (formats are short).
    QString f = format;
    for (;;) {
        bool quoted = false;
        qsizetype run = -1;
        for (qsizetype i = 0; i < f.size() && run < 0; ++i) {
            if (f.at(i) == QLatin1Char('\''))
                quoted = !quoted; // '' inside quotes closes and reopens: same state
            else if (!quoted && f.at(i) == QLatin1Char('t'))
                run = i;
        }
        if (run < 0)
            return f.trimmed();
        qsizetype end = run;
        while (end < f.size() && f.at(end) == QLatin1Char('t'))
            ++end;
        f = StripZoneRun(f, run, end);
    }
}

namespace {

// The short date, a blank and the long time without its zone name; the date
// alone at exactly midnight.
QString dateAndTime(const QDateTime &t, const QLocale &locale)
{
    const QString date = locale.toString(t.date(), QLocale::ShortFormat);
    if (t.time() == QTime(0, 0))
        return date;
    const QString time = locale.toString(t.time(), TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
    return date + QLatin1Char(' ') + time;
}

} // namespace

QString CardDateText(const std::optional<QDateTime> &modified, const QLocale &locale, const QTimeZone &zone)
{
    if (!modified || !modified->isValid())
        return {};
    return dateAndTime(CardDateTime(*modified, zone), locale);
}

QString CardTakenText(const QDateTime &taken, const QLocale &locale)
{
    if (!taken.isValid())
        return {};
    // The wall-clock fields as written: no zone conversion, no rounding.
    return dateAndTime(
        QDateTime(taken.date(), QTime(taken.time().hour(), taken.time().minute(), taken.time().second()), Qt::UTC),
        locale);
}

QString CardDateCaption(const PhotoDates &dates, const PhotoCardOptions &options, const QLocale &locale,
                        const QTimeZone &zone)
{
    if (!options.fileDateTime)
        return {};
    if (options.dateTaken && dates.taken && dates.taken->isValid())
        return CardTakenText(*dates.taken, locale);
    return CardDateText(dates.modified, locale, zone);
}

PhotoCardResult ComposePhotoCard(TBitmap &photo, const QString &path, const PhotoDates &dates, TBitmap &canvas,
                                 const PhotoCardStyle &style, const PhotoCardOptions &options, const QLocale &locale,
                                 const QTimeZone &zone)
{
    if (style.kind == PhotoCardStyle::None)
        return {true, {}};
    if (photo.IsEmpty())
        return {false, QStringLiteral("no photo to make a card of")};

    if (style.kind == PhotoCardStyle::Thin) {
        const TBitmap picture(BoundForCard(photo.image(), 2 * ThinMargin, 2 * ThinMargin));
        const int w = picture.Width(), h = picture.Height();
        TBitmap card = WhiteCard(w + 2 * ThinMargin, h + 2 * ThinMargin);
        if (card.IsEmpty())
            return {false, QStringLiteral("no memory for a %1 x %2 card").arg(w + 10).arg(h + 10)};
        DrawBitmap(card, picture, QRectF(ThinMargin, ThinMargin, w, h));
        canvas = card;
        photo = card;
        return {true, {}};
    }

    const int extraW = 2 * CardMargin;
    const int extraH = CardMargin + CardBandGap + CardBandHeight + CardBottom;
    const TBitmap picture(BoundForCard(photo.image(), extraW, extraH));
    const int w = picture.Width(), h = picture.Height();
    TBitmap card = WhiteCard(w + extraW, h + extraH);
    if (card.IsEmpty())
        return {false, QStringLiteral("no memory for a %1 x %2 card").arg(w + extraW).arg(h + extraH)};

    const QRectF band(CardMargin, h + CardMargin + CardBandGap, w, CardBandHeight);
    // A caption that wraps may run below the band into the bottom margin: it
    // is drawn whole, cut only by the card's edge.
    const QRectF whole(0, 0, card.Width(), card.Height());
    TTextStyle text;
    text.pixelSize = style.captionPixels;
    text.bold = true;
    text.color = TAlphaColors::Black;
    text.wordWrap = true;
    text.vAlign = TTextVAlign::Top;
    const QString date = CardDateCaption(dates, options, locale, zone);
    if (options.fileName) {
        // Right-aligned, in the name's own direction: "IMG_1 (2)" keeps its
        // brackets where they are, a Hebrew name still reads right to left.
        const QString name = CardNameBesideDate(CardFileName(path), date, band.width(), text);
        text.rightToLeft = name.isRightToLeft();
        text.align = text.rightToLeft ? TTextAlign::Leading : TTextAlign::Trailing;
        DrawText(card, band, name, text, whole);
    }
    if (options.fileDateTime) {
        text.rightToLeft = false;
        text.align = TTextAlign::Leading;
        DrawText(card, band, date, text, whole);
    }

    DrawBitmap(card, picture, QRectF(CardMargin, CardMargin, w, h));

    if (options.roundCorners) {
        // A photo narrower or lower than two corners gets smaller corners, so
        // opposite wedges never meet over it.
        const qreal s = std::min<qreal>({CardCorner, w / 2.0, h / 2.0});
        const qreal l = CardMargin, t = CardMargin, r = CardMargin + w, b = CardMargin + h;
        const std::array<QRectF, 4> squares = {
            QRectF(QPointF(l, t), QPointF(l + s, t + s)),
            QRectF(QPointF(r - s, t), QPointF(r, t + s)),
            QRectF(QPointF(r - s, b - s), QPointF(r, b)),
            QRectF(QPointF(l, b - s), QPointF(l + s, b)),
        };
        const std::array<QPainterPath, 4> &paths = CornerPaths();
        for (int c : {TopLeft, TopRight, BottomRight, BottomLeft})
            PaintStretched(card, paths[std::size_t(c)], squares[std::size_t(c)]);
    }

    if (style.finish == PhotoCardStyle::Square) {
        const TBitmap square = card.Resized(SquareCardSide, SquareCardSide);
        if (square.IsEmpty())
            return {false, QStringLiteral("no memory for the square card")};
        canvas = card;
        photo = square;
    } else {
        canvas = card;
        photo = card;
    }
    return {true, {}};
}

void ReadyCaptionText()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TBitmap scratch = WhiteCard(CardBandHeight, CardBandHeight);
        const QRectF all(0, 0, CardBandHeight, CardBandHeight);
        TTextStyle text;
        text.pixelSize = PhotoCardStyle::full(34).captionPixels;
        text.bold = true;
        DrawText(scratch, all, QStringLiteral("IMG 0"), text, all);
    });
}

PhotoLoadResult PresentPhoto(PhotoLoadResult loaded, const QString &path, const PhotoPresentation &presentation,
                             const QLocale &locale, const QTimeZone &zone)
{
    if (!loaded.ok())
        return loaded;
    if (presentation.composed()) {
        TBitmap photo(loaded.image), canvas;
        const PhotoCardResult card = ComposePhotoCard(photo, path, {loaded.modified, loaded.taken}, canvas,
                                                      presentation.style, presentation.options, locale, zone);
        if (!card) {
            loaded.image = QImage();
            loaded.error = card.error;
            return loaded;
        }
        loaded.image = photo.image();
        loaded.canvas = canvas.image();
    }
    loaded.shows = presentation;
    loaded.levels = MipLevels::Of(loaded.image);
    return loaded;
}

} // namespace orb
