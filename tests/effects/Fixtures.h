#pragma once
// Small photo folders made by the tests themselves.
#include "effects/Effects.h"
#include "effects/framework/PhotoSource.h"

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

// A w x h JPEG whose left half is red and right half is blue.
inline QString writeJpeg(const QDir &dir, const QString &name, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = dir.filePath(name);
    img.save(path, "JPEG", 90);
    return path;
}

inline QString writeBytes(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Gives every path a tiny picture without reading a file: for runs over
// hours of program time, where the photos' content does not matter.
class TinyPhotoSource : public orb::PhotoSource {
public:
    orb::PhotoLoadResult Load(const QString &, orb::PhotoFit) override
    {
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(Qt::green);
        return {img, QString()};
    }
};

} // namespace orb::test
