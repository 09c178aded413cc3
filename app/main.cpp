// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
#include "app/EffectHost.h"
#include "app/Unit1.h"
#include "effects/Effects.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"

#include <QApplication>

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

    // Photos are decoded on worker threads ahead of the windows' cursors.
    orb::PrefetchPhotoSource photos;

    // Form2 .. Form13, each once, hidden, in that order.
    std::vector<std::unique_ptr<orb::EffectWindow>> windows;
    std::vector<std::unique_ptr<orb::EffectHost>> hosts;
    orb::TForm1::EffectWindows targets{};
    for (int form = 2; form <= 13; ++form) {
        windows.push_back(orb::CreateEffectWindow(form, &form1));
        orb::EffectWindow &w = *windows.back();
        w.SetPhotoSource(&photos);
        hosts.push_back(std::make_unique<orb::EffectHost>(w, &form1));
        targets[std::size_t(form - 2)] = &w;
    }
    form1.SetEffectWindows(targets);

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
    windows.clear();
    photos.waitForIdle();
    orb::Form1 = nullptr;
    return result;
}
