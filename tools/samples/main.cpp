// orbelin-samples: writes a folder of made-up photos (JPEG) to try Orbelin on:
// soft colour gradients with a few discs and a large number, in landscape and
// portrait, baseline and progressive.
//
//   orbelin-samples --out DIR [--count N] [--megapixels MIN[-MAX]] [--seed N]
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

QImage makePhoto(int w, int h, int number, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    auto colour = [&] { return QColor::fromHsvF(u(rng), 0.35 + 0.5 * u(rng), 0.55 + 0.45 * u(rng)); };
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, w * u(rng), h);
    sky.setColorAt(0, colour());
    sky.setColorAt(1, colour());
    p.fillRect(img.rect(), sky);
    const int discs = 4 + int(u(rng) * 6);
    for (int i = 0; i < discs; ++i) {
        const double r = std::min(w, h) * (0.05 + 0.25 * u(rng));
        const QPointF c(w * u(rng), h * u(rng));
        QRadialGradient g(c, r);
        QColor a = colour(), b = a;
        a.setAlphaF(0.85);
        b.setAlphaF(0.0);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
    QFont f(QStringLiteral("Calibri"));
    f.setBold(true);
    f.setPixelSize(std::max(12, h / 4));
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(number));
    p.end();
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Writes made-up photos to try Orbelin on."));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder to write to."), QStringLiteral("DIR")});
    cli.addOption({QStringLiteral("count"), QStringLiteral("How many photos (default 24)."), QStringLiteral("N"), QStringLiteral("24")});
    cli.addOption({QStringLiteral("megapixels"), QStringLiteral("Size range, e.g. 1 or 12-24 (default 1-3)."),
                   QStringLiteral("MIN[-MAX]"), QStringLiteral("1-3")});
    cli.addOption({QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."), QStringLiteral("N"), QStringLiteral("1")});
    cli.process(app);
    if (!cli.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "orbelin-samples: --out DIR is required\n");
        return 2;
    }
    const QStringList mp = cli.value(QStringLiteral("megapixels")).split('-');
    bool ok1 = false, ok2 = true;
    const double lo = mp.value(0).toDouble(&ok1);
    const double hi = mp.size() > 1 ? mp.value(1).toDouble(&ok2) : lo;
    const int count = cli.value(QStringLiteral("count")).toInt();
    if (!ok1 || !ok2 || lo <= 0 || hi < lo || count <= 0) {
        std::fprintf(stderr, "orbelin-samples: bad --count or --megapixels\n");
        return 2;
    }
    QDir out(cli.value(QStringLiteral("out")));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "orbelin-samples: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    std::mt19937 rng(cli.value(QStringLiteral("seed")).toUInt());
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 1; i <= count; ++i) {
        const double pixels = (lo + (hi - lo) * u(rng)) * 1e6;
        const double aspect = u(rng) < 0.7 ? (u(rng) < 0.5 ? 4.0 / 3 : 16.0 / 9) : 3.0 / 4;
        const int w = int(std::sqrt(pixels * aspect)), h = int(pixels / w);
        const QString path = out.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(88);
        writer.setProgressiveScanWrite(i % 2 == 0);
        if (!writer.write(makePhoto(w, h, i, rng))) {
            std::fprintf(stderr, "orbelin-samples: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    std::printf("%d photos in %s\n", count, qPrintable(out.absolutePath()));
    return 0;
}
