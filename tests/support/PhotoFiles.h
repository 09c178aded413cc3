#pragma once
// Small photo files written by the tests themselves: JPEGs of a given size and
// files of any bytes (damaged photos).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace orb::test {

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

} // namespace orb::test
