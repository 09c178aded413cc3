#pragma once
// Animated logo. The control window's logo text is drawn small and every fully
// black pixel of it becomes a point of the logo, in random order. A photo pops
// up close to the camera in one of five columns (left to right, one after the
// other), waits a random moment, then flies away into the scene along a random
// curve, spinning about a random choice of its axes, to the next point of the
// logo, where it straightens and shrinks to a small square tile at depth 20.
// One photo comes every 0.5 to 0.8 seconds; once every point has had a photo
// the next ones land on the points again, in the same order, each new tile
// taking the place of the one lying there. Every launch draws the memo's text
// anew; tiles of an earlier text stay where no new tile replaces them.
#include "effects/framework/EffectWindow.h"

#include <map>
#include <utility>
#include <vector>

namespace orb {

class TForm2 : public EffectWindow {
public:
    explicit TForm2(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Tags of the template image's animations: the flight, and the holder that
    // keeps three numbers of a clone's flight (Delay, StartValue, StopValue).
    static constexpr int FlightTag = 0, HolderTag = 1;

    TImage3D *Image3D1 = nullptr;               // the template image
    TFloatAnimation *FloatAnimation1 = nullptr; // the flight, Position.Z -90 to 20

    // Logo text points and the index of the one the next photo takes.
    std::vector<TPointF> FText;
    int FCurrentTextInx = 0;

    // Before every showing: counters back to the start, the points built from
    // the memo's current text, the drawing surface moved aside.
    void ResetValues() override;
    // One photo for the next point; nothing at all while there is no point.
    void AddImage() override;

    // Every frame of a flight: from the column towards the point as the clone
    // goes deeper, spinning by its Tag bits.
    void FloatAnimation1Process(TComponent *sender);
    // End of a flight: the clone faces the camera and becomes a 50 x 50 tile.
    void FloatAnimation1Finish(TComponent *sender);

    // Start X of the column for a text index: -6.2, -3.2, -0.2, 2.8, 5.8.
    static float ColumnX(int textIndex) { return float((textIndex % 5) * 3 - 6.2); }
    // Landed tiles, one per point of the text area at most.
    std::size_t TileCount() const { return m_tiles.size(); }

protected:
    // Clones stay invisible until the reveal makes them visible.
    void RevealClone(TImage3D *clone) override;

private:
    // A new clone's flight: its handlers, its draws and the holder's three
    // numbers for the next point of the text.
    void SetUpFlight(TImage3D *clone);
    // The holder of a clone: its last float animation with HolderTag.
    static TFloatAnimation *HolderOf(TImage3D *clone) { return LastFloatAnimation(clone, HolderTag); }

    // The landed tile at each pixel of the text area.
    std::map<std::pair<int, int>, ObjectRef<TImage3D>> m_tiles;
};

} // namespace orb
