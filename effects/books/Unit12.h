#pragma once
// Flying books. About every three seconds a book of five square photo cards
// appears at a random spot close in front of the camera, tilted back by 45
// degrees. Its leaves turn over one after the other about the spine, which
// runs along their right edge: each makes half a turn in 0.9 s, along its own
// random easing curve, and lands on the other side of the spine. Turning, a
// leaf first comes to the front (depth -93) and then settles back by 0.1 for
// each leaf still to turn after it, so the leaves lie in the order of a real
// book: the one turned last nearest the camera. When the fifth leaf has
// turned, the book is removed at the second tick after that.
#include "effects/framework/Folders.h"

namespace orb {

class TForm12 : public FolderWindow {
public:
    explicit TForm12(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Makes leaf number `inxPaper` (1 to 5) of book `inx` at `p`; the leaf
    // keeps its number in TagFloat.
    TDummy *AddImagePos(TPoint3D p, int inx, int inxPaper);
    // Depth from the half turn done: -93 at its start, 0.1 back per leaf
    // after this one at its end.
    void FloatAnimation6Process(TComponent *sender) override;

protected:
    TDummy *AddLeaf(TPoint3D p, int folder, int k) override;
};

} // namespace orb
