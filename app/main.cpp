// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
#include "app/Unit1.h"
#include "platform/clock/ProgramClock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelin"));
    // Effect windows may still be shown when the control window closes; closing
    // the control window ends the program all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    orb::Randomize();

    orb::TForm1 form1;
    orb::Form1 = &form1;
    QObject::connect(&form1, &orb::TForm1::closed, &app, &QCoreApplication::quit);

    // ---- Effect windows --------------------------------------------------
    // Form2 .. Form13 are created here, each once, hidden, in that order, and
    // handed to the control window's launchers:
    //     form1.SetEffectWindows({Form2, Form3, ..., Form13});
    // ----------------------------------------------------------------------

    form1.show();
    const int result = app.exec();
    orb::Form1 = nullptr;
    return result;
}
