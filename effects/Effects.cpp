/*
 * Holds the table of effect windows and answers lookups by form number or short name. The table is
 * filled with the built-in lines on first use and grows only through RegisterEffect. Lookups,
 * listings and window creation read it through Effects(), so an added effect is treated like a
 * built-in one.
 */
#include "effects/Effects.h"

#include "effects/books/Unit12.h"
#include "effects/close/Unit10.h"
#include "effects/folding/Unit11.h"
#include "effects/logo/Unit2.h"
#include "effects/pages/Unit3.h"
#include "effects/sheet/Unit4.h"
#include "effects/side/Unit7.h"
#include "effects/space/Unit8.h"
#include "effects/spiral/Unit5.h"
#include "effects/top/Unit6.h"
#include "effects/wall/Unit9.h"
#include "effects/wheel/Unit13.h"

#include <algorithm>

namespace orb {

namespace {

std::deque<EffectInfo> &registry()
{
    // Built on the first call, so code running during static initialisation already finds it
    // filled. A deque keeps references to its elements valid when one is appended; callers hold
    // such pointers.
    static std::deque<EffectInfo> all = {
        Effect<TForm2>("logo", "photos fly one by one onto the points of the logo text and settle there as tiles"),
        Effect<TForm3>("pages", "a page of twenty photos slides in, the camera tours it close up, then the next page"),
        Effect<TForm4>("sheet", "photos slide onto an endless sheet five wide that the camera scans row by row"),
        Effect<TForm5>("spiral", "the camera travels down a tunnel of photos placed in a spiral around its path"),
        Effect<TForm6>("top", "seen from above, photo cards drop onto a table, turning as they fall"),
        Effect<TForm7>("side",
                       "photo cards fly in and come to rest; drag with the right button to turn the view, the "
                       "wheel to come nearer (closes on Esc only)",
                       EffectInput::Interactive),
        Effect<TForm8>("space", "the camera flies from photo to photo among forty floating in space"),
        Effect<TForm9>("wall", "a wall of photos builds up, then every photo drops off the bottom of the screen"),
        Effect<TForm10>("close", "each photo flies up close, holds still for a look, then recedes spinning"),
        Effect<TForm11>("folding", "folders of five photos, each card turning over its upper edge in turn"),
        Effect<TForm12>("books", "books of five photos appear and their leaves turn over one after the other"),
        Effect<TForm13>("wheel", "twelve photos on a spinning twelve-sided drum; a new wheel follows every 16 seconds"),
    };
    return all;
}

} // namespace

const std::deque<EffectInfo> &Effects()
{
    return registry();
}

const EffectInfo *RegisterEffect(const EffectInfo &effect)
{
    // Checked before anything is added, so a refusal leaves the table unchanged. The name test
    // ignores case: "Wall" is refused because "wall" exists.
    if (effect.form < 2 || FindEffect(effect.form) || FindEffect(QLatin1String(effect.name)))
        return nullptr;
    return &registry().emplace_back(effect);
}

const EffectInfo *FindEffect(const QString &name)
{
    for (const EffectInfo &e : Effects())
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const EffectInfo *FindEffect(int form)
{
    for (const EffectInfo &e : Effects())
        if (e.form == form)
            return &e;
    return nullptr;
}

QStringList EffectNames()
{
    QStringList names;
    for (const EffectInfo &e : Effects())
        names << QLatin1String(e.name);
    return names;
}

QString EffectList()
{
    // The longest name sets the column. With "folding" (7 characters) it is 9 wide, so "top" gets
    // six spaces after it. Names are read as Latin-1, one byte per character, which keeps qstrlen
    // equal to the printed length.
    qsizetype width = 0;
    for (const EffectInfo &e : Effects())
        width = std::max<qsizetype>(width, qstrlen(e.name));
    QString list;
    for (const EffectInfo &e : Effects())
        list += QString::fromLatin1(e.name).leftJustified(width + 2) + QString::fromUtf8(e.summary) + QLatin1Char('\n');
    return list;
}

std::unique_ptr<EffectWindow> CreateEffectWindow(int form, ShowOptions *options)
{
    // An unknown number gives an empty pointer, so callers must test the result before using the
    // window.
    const EffectInfo *effect = FindEffect(form);
    return effect ? effect->make(options) : nullptr;
}

} // namespace orb
