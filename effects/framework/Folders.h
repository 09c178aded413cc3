#pragma once
// Folders of leaves, shared by the windows that fold photos over.
//
// A folder is up to five leaves that share X and Y and stand one behind the
// other, 0.05 apart in depth from Z -93 on. A leaf is a clone of the template
// leaf Dummy1 with its two children: the photo image (a clone of ImageBase with
// one photo card) and the turn animation (a clone of FloatAnimation6, Tag 12).
//
// The chain: leaf 1's turn starts when its folder is made; each leaf's end
// starts the turn of the leaf in its TagObject; the last leaf carries "99" in
// its TagString and its end marks the folder finished: the folder number goes
// to FDisposeArray and leaf 1's TagString becomes "2". Each tick first sweeps
// FDisposeArray from the last entry to the first: a folder whose leaf 1 says
// "1" is destroyed, any other is marked "1". So a finished folder survives one
// sweep and is destroyed by the second. Then the tick sets the next interval
// (3000 to 3299 ms) and makes a new folder.
//
// A leaf is made only with a photo. The leaves that were made form the chain
// and the last of them carries "99"; once a photo fails, the tick makes no
// further leaf, and a tick that makes no leaf makes no folder. So an empty or
// damaged photo list never leaves folders behind that could never finish.
//
// Finished folders leave FFolderArray for good: it maps the folder number to
// the leaves of a live folder. Folder numbers still grow for as long as the
// window lives and are never reused.
//
// Each window gives its own values: the turn animation's row (TurnRow with the
// property and range), the template's tilt, what a leaf keeps in TagFloat and
// the per-frame depth.
#include "effects/framework/EffectWindow.h"

#include <map>
#include <vector>

namespace orb {

// Puts the photo card of the photo at the window's cursor on `image` and names
// the image after the window's name counter ("Image3d" and the counter); the
// cursor moves past the photo used. False when no photo could be loaded or
// composed: the image is then left without a picture and draws nothing.
bool PutPhotoCard(EffectWindow &window, TImage3D *image);

class FolderWindow : public EffectWindow {
public:
    static constexpr int LeavesPerFolder = 5;
    // The turn animation's Tag in the template leaf and in every leaf.
    static constexpr int TurnTag = 12;

    // Live folders by folder number, each with its leaves in the order made.
    std::map<int, std::vector<TDummy *>> FFolderArray;
    // Numbers of the finished folders, in the order they finished.
    std::vector<int> FDisposeArray;
    // Folders made so far: the number of the next one.
    int FFolderCount = 0;

    TFloatAnimation *FloatAnimation6 = nullptr; // the template turn animation

    // The template leaf's turn animation (FloatAnimation6 on Dummy1, 0.9 s),
    // turning `property` from `start` to `stop`.
    static AnimationRow TurnRow(const char *property, float start, float stop);

    // Sweep, next interval, a new folder.
    void Timer1Timer() override;
    // Makes one folder at a random spot and starts its first leaf's turn.
    void AddFolder() override;
    bool ShowsPhotos() const override { return !FFolderArray.empty(); }

    // Per frame of a leaf's turn: the window's depth formula.
    virtual void FloatAnimation6Process(TComponent *sender) = 0;
    // End of a leaf's turn: the next leaf starts, or the last one marks its
    // folder finished.
    void FloatAnimation6Finish(TComponent *sender);

protected:
    FolderWindow(const SceneTemplate &t, ShowOptions *options);

    // Leaf k (1 to LeavesPerFolder) of folder `folder` at `p`, through the
    // window's AddImagePos; null when no photo could be had for it.
    virtual TDummy *AddLeaf(TPoint3D p, int folder, int k) = 0;
    // The shared making of one leaf: a clone of Dummy1 under its parent at `p`
    // with its photo card, its turn animation wired to this window's handlers
    // and given a random curve (never Bounce), `tagFloat` in TagFloat and the
    // folder number in Tag, appended to the folder. Null, with nothing left in
    // the scene, when no photo could be had or making it failed.
    TDummy *MakeLeaf(TPoint3D p, int folder, float tagFloat);
    // The first step of every tick.
    void Sweep();
};

} // namespace orb
