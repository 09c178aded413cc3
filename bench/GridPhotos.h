#pragma once
// What the drawing benches share: photos of a gradient under a grid of thin
// lines (edges and fine detail for every quality to show), the process's
// processor time and a median.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <ctime>
#include <vector>

namespace orb::bench {

// A 1600 x 1200 JPEG in `dir`, its colours taken from `index`, its grid
// lines `lineWidth` pixels wide every `spacing` pixels.
inline QString WriteGridPhoto(const QDir &dir, int index, int lineWidth, int spacing)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, QColor::fromHsv((index * 45) % 360, 170, 230));
    g.setColorAt(1, QColor::fromHsv((index * 45 + 150) % 360, 200, 70));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 120), lineWidth));
    for (int x = 0; x < 1600; x += spacing)
        p.drawLine(x, 0, x, 1200);
    for (int y = 0; y < 1200; y += spacing)
        p.drawLine(0, y, 1600, y);
    p.end();
    const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(index));
    image.save(path, "JPEG", 90);
    return path;
}

// Processor time of the whole process, ms.
inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace orb::bench
