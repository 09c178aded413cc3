#include "effects/Effects.h"

#include "effects/close/Unit10.h"
#include "effects/folding/Unit11.h"
#include "effects/books/Unit12.h"
#include "effects/wheel/Unit13.h"
#include "effects/logo/Unit2.h"
#include "effects/pages/Unit3.h"
#include "effects/sheet/Unit4.h"
#include "effects/spiral/Unit5.h"
#include "effects/top/Unit6.h"
#include "effects/side/Unit7.h"
#include "effects/space/Unit8.h"
#include "effects/wall/Unit9.h"

namespace orb {

const std::vector<EffectInfo> &Effects()
{
    static const std::vector<EffectInfo> all = {
        {2, "logo", true},  {3, "pages", true}, {4, "sheet", true},  {5, "spiral", true},
        {6, "top", true},   {7, "side", true},  {8, "space", true},  {9, "wall", true},
        {10, "close", true}, {11, "folding", true}, {12, "books", true}, {13, "wheel", true},
    };
    return all;
}

const EffectInfo *FindEffect(const QString &name)
{
    for (const EffectInfo &e : Effects())
        if (name == QLatin1String(e.name))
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
    switch (form) {
    case 2: return std::make_unique<TForm2>(options);
    case 3: return std::make_unique<TForm3>(options);
    case 4: return std::make_unique<TForm4>(options);
    case 5: return std::make_unique<TForm5>(options);
    case 6: return std::make_unique<TForm6>(options);
    case 7: return std::make_unique<TForm7>(options);
    case 8: return std::make_unique<TForm8>(options);
    case 9: return std::make_unique<TForm9>(options);
    case 10: return std::make_unique<TForm10>(options);
    case 11: return std::make_unique<TForm11>(options);
    case 12: return std::make_unique<TForm12>(options);
    case 13: return std::make_unique<TForm13>(options);
    default: return nullptr;
    }
}

} // namespace orb
