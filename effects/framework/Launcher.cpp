#include "effects/framework/Launcher.h"

#include "effects/framework/EffectWindow.h"

namespace orb {

namespace {

void toggleTimer(EffectWindow &w) { w.Timer1->SetEnabled(!w.Timer1->Enabled()); }
void timerOn(EffectWindow &w) { w.Timer1->SetEnabled(true); }

} // namespace

void RunLauncher(EffectWindow &w, TAlphaColor startColor, TAlphaColor endColor)
{
    // The pulse keeps running and takes the new colours from its next frame on.
    w.ColorAnimation1->StartValue = startColor;
    w.ColorAnimation1->StopValue = endColor;
    switch (w.FormNumber()) {
    case 2: // animated logo
        w.ResetValues();
        w.Show();
        toggleTimer(w);
        break;
    case 3:  // slide pages
    case 4:  // slide sheet
    case 6:  // top view
        w.Show();
        toggleTimer(w);
        break;
    case 7: // side view
        w.SetDefaultView();
        w.Show();
        toggleTimer(w);
        break;
    case 5: // spiral
        w.Show();
        w.EnableCameraRun();
        toggleTimer(w);
        break;
    case 8:  // space
    case 9:  // wall
        w.Show();
        w.CreateRandom();
        break;
    case 10: // close look
    case 11: // folding
    case 12: // books
        w.Show();
        timerOn(w);
        break;
    case 13: // wheel
        w.Show();
        timerOn(w);
        w.AddFolder();
        break;
    default:
        break;
    }
}

} // namespace orb
