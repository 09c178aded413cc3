// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
#include "app/EffectHost.h"
#include "app/Unit1.h"
#include "app/Forms.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>

#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelin"));
    // Effect windows may still be shown when the control window closes; closing
    // the control window ends the program all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    orb::Randomize();
    orb::programClock().setWaiter(std::make_shared<orb::EventLoopWaiter>());

    orb::TForm1 form1;
    orb::Form1 = &form1;
    QObject::connect(&form1, &orb::TForm1::closed, &app, &QCoreApplication::quit);

    // Photos shown at their own size are decoded no larger than the largest
    // screen can show.
    int longSide = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        longSide = std::max({longSide, px.width(), px.height()});
    }
    orb::SetUnfittedLongSide(longSide);

    // Photos are decoded on worker threads ahead of the windows' cursors.
    orb::PrefetchPhotoSource photos;

    // Form2 .. Form13, each once, hidden, in that order.
    auto forms = std::make_unique<orb::TComponent>();
    orb::CreateEffectForms(*forms, &form1);
    std::vector<std::unique_ptr<orb::EffectHost>> hosts;
    for (orb::EffectWindow *w : orb::EffectForms()) {
        w->SetPhotoSource(&photos);
        hosts.push_back(std::make_unique<orb::EffectHost>(*w, &form1));
    }
    form1.SetEffectWindows(orb::EffectForms());

    orb::ClockDriver driver(orb::programClock());
    driver.setRepaint([&hosts] {
        for (auto &h : hosts)
            h->repaintIfShown();
    });
    driver.start();

    form1.show();
    const int result = app.exec();
    driver.stop();
    form1.SetEffectWindows({});
    hosts.clear();
    forms.reset();
    photos.waitForIdle();
    orb::Form1 = nullptr;
    return result;
}
