#pragma once
// Folding photos. About every three seconds a folder of five photo cards
// appears at a random spot close in front of the camera, the five cards one
// behind the other. From the front one, each card in turn makes one full turn
// about its upper long edge in 0.9 s, along its own random easing curve, and
// sinks 0.4 units back while turning, behind the cards that have not turned
// yet; the next card starts when the one before has finished. When the fifth
// has turned, the folder is removed at the second tick after that, so about
// three folders are on screen at once.
#include "effects/framework/Folders.h"

namespace orb {

class TForm11 : public FolderWindow {
public:
    explicit TForm11(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Makes a leaf of folder `inx` at `p`, its base depth p.Z kept in TagFloat.
    TDummy *AddImagePos(TPoint3D p, int inx);
    // Depth from the turn done: the base depth at 360 degrees, 0.4 further
    // back at 0.
    void FloatAnimation6Process(TComponent *sender) override;

protected:
    TDummy *AddLeaf(TPoint3D p, int folder, int k) override;
};

} // namespace orb
