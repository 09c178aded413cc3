#pragma once
// Small photo folders made by the tests themselves.
#include "effects/Effects.h"
#include "effects/framework/PhotoSource.h"
#include "tests/support/PhotoFiles.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>

namespace orb::test {

// The scene template row of window `form` (2..13), as its unit gives it.
inline SceneTemplate TemplateRowOf(int form)
{
    return FindEffect(form)->templateRow();
}

// Gives every path a tiny picture without reading a file: for runs over
// hours of program time, where the photos' content does not matter.
class TinyPhotoSource : public orb::PhotoSource {
public:
    orb::PhotoLoadResult Load(const QString &, const orb::PhotoPresentation &) override
    {
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(Qt::green);
        return {img, QString()};
    }
};

} // namespace orb::test
