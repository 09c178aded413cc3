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

namespace orb {

namespace {

std::deque<EffectInfo> &registry()
{
    static std::deque<EffectInfo> all = {
        Effect<TForm2>("logo"),     Effect<TForm3>("pages"),  Effect<TForm4>("sheet"),
        Effect<TForm5>("spiral"),   Effect<TForm6>("top"),    Effect<TForm7>("side", EffectInput::Interactive),
        Effect<TForm8>("space"),    Effect<TForm9>("wall"),   Effect<TForm10>("close"),
        Effect<TForm11>("folding"), Effect<TForm12>("books"), Effect<TForm13>("wheel"),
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
    if (effect.form < 2 || FindEffect(effect.form) || FindEffect(QLatin1String(effect.name)))
        return nullptr;
    return &registry().emplace_back(effect);
}

const EffectInfo *FindEffect(const QString &name)
{
    for (const EffectInfo &e : Effects())
        if (name == QLatin1String(e.name))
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

std::unique_ptr<EffectWindow> CreateEffectWindow(int form, ShowOptions *options)
{
    const EffectInfo *effect = FindEffect(form);
    return effect ? effect->make(options) : nullptr;
}

} // namespace orb
