/*
 * Recolours the window's pulse, then runs its launch steps one by one in recipe order, so launches
 * differ between windows only through the list each returns.
 */
#include "effects/framework/Launcher.h"

#include "effects/framework/EffectWindow.h"

namespace orb {

void RunLauncher(EffectWindow &w, TAlphaColor startColor, TAlphaColor endColor)
{
    // The pulse keeps running and takes the new colours from its next frame on.
    w.ColorAnimation1->StartValue = startColor;
    w.ColorAnimation1->StopValue = endColor;
    for (const LaunchStep step : w.LaunchRecipe()) {
        switch (step) {
        case LaunchStep::ResetValues: w.ResetValues(); break;
        case LaunchStep::SetDefaultView: w.SetDefaultView(); break;
        case LaunchStep::Show: w.Show(); break;
        case LaunchStep::CameraRun: w.EnableCameraRun(); break;
        // Flips the timer's state, so launching again while it runs stops it, whereas TimerOn
        // leaves a running timer running.
        case LaunchStep::ToggleTimer: w.Timer1->SetEnabled(!w.Timer1->Enabled()); break;
        case LaunchStep::TimerOn: w.Timer1->SetEnabled(true); break;
        case LaunchStep::CreateRandom: w.CreateRandom(); break;
        case LaunchStep::AddFolder: w.AddFolder(); break;
        }
    }
}

} // namespace orb
