/*
 * Runs folders as chains: the timer tick makes the leaves, and the end of one leaf's turn drives
 * the next step. AddFolder builds the leaves through AddLeaf, links them by TagObject and starts
 * the first; FloatAnimation6Finish passes the turn along and at the last leaf puts the folder
 * number on FDisposeArray. Sweep reads that list on later ticks and deletes the leaves, using the
 * first leaf's TagString as the folder's state.
 */
#include "effects/framework/Folders.h"

#include "platform/clock/ProgramClock.h"

#include <exception>

namespace orb {

namespace {

const QString EndMark = QStringLiteral("99");
const QString Finished = QStringLiteral("2");
const QString Due = QStringLiteral("1");

// Reaches direct children only: on a leaf this starts its turn, not animations further down on its
// photo image.
void EnableFloatAnimations(TFmxObject *o)
{
    for (TFmxObject *c : o->Children())
        if (auto *a = dynamic_cast<TFloatAnimation *>(c))
            a->SetEnabled(true);
}

} // namespace

bool PutPhotoCard(EffectWindow &window, TImage3D *image)
{
    // The counter is not stepped here; MakeLeaf does so after success, so a failed leaf's number
    // is used again.
    image->Name = QStringLiteral("Image3d%1").arg(window.FImage3dIndex);
    try {
        if (window.LoadCardAtCursor(image)) {
            window.NextImage();
            return true;
        }
    } catch (const std::exception &) {
        // Treated like a photo that cannot be had.
    }
    image->Bitmap = TBitmap();
    return false;
}

FolderWindow::FolderWindow(const SceneTemplate &t, ShowOptions *options) : EffectWindow(t, options)
{
    Dummy1->Width = 8;
    Dummy1->Height = 8;
    Dummy1->Depth = 1;
    FloatAnimation6 = Animation(TurnTag, AnimationTarget::Dummy);
    FloatAnimation6->OnProcess = [this](TComponent *sender) { FloatAnimation6Process(sender); };
    FloatAnimation6->OnFinish = [this](TComponent *sender) { FloatAnimation6Finish(sender); };
}

AnimationRow FolderWindow::TurnRow(const char *property, float start, float stop)
{
    using namespace std::chrono_literals;
    return {.on = AnimationTarget::Dummy,
            .name = "FloatAnimation6",
            .tag = TurnTag,
            .property = property,
            .start = start,
            .stop = stop,
            .duration = 900ms};
}

void FolderWindow::Timer1Timer()
{
    Sweep();
    SetTickInterval();
    AddFolder();
}

void FolderWindow::Sweep()
{
    // Runs backwards so that erasing entry i shifts only entries already visited.
    for (std::size_t i = FDisposeArray.size(); i-- > 0;) {
        const auto folder = FFolderArray.find(FDisposeArray[i]);
        if (folder == FFolderArray.end() || folder->second.empty()) {
            FDisposeArray.erase(FDisposeArray.begin() + std::ptrdiff_t(i));
            continue;
        }
        TDummy *first = folder->second.front();
        if (first->TagString != Due) {
            first->TagString = Due;
            continue;
        }
        for (TDummy *leaf : folder->second)
            delete leaf; // with its photo image and turn animation
        FFolderArray.erase(folder);
        FDisposeArray.erase(FDisposeArray.begin() + std::ptrdiff_t(i));
    }
}

void FolderWindow::AddFolder()
{
    const int n = FFolderCount;
    // Whole steps: X from -4 to 3, Y from -2.5 to 1.5.
    const float x = float(Random(8) - 4);
    const float y = float(Random(5)) - 2.5f;
    float z = -93;
    for (int k = 1; k <= LeavesPerFolder; ++k) {
        if (!AddLeaf({x, y, z}, n, k))
            break; // no photo: no further leaf on this tick
        z += 0.05f;
    }
    const auto folder = FFolderArray.find(n);
    // FFolderCount is unchanged here, so the next try uses the same number.
    if (folder == FFolderArray.end())
        return; // not one leaf: no folder
    ++FFolderCount;
    std::vector<TDummy *> &leaves = folder->second;
    // In a folder of one leaf the first leaf carries this mark, so its end finishes the folder at
    // once.
    leaves.back()->TagString = EndMark;
    for (std::size_t k = 0; k + 1 < leaves.size(); ++k)
        leaves[k]->TagObject = leaves[k + 1];
    EnableFloatAnimations(leaves.front());
}

TDummy *FolderWindow::MakeLeaf(TPoint3D p, int folder, float tagFloat)
{
    ImageBase->Visible = false;
    ImageText->Visible = false;
    auto *leaf = static_cast<TDummy *>(Dummy1->Clone(this));
    leaf->SetParent(Dummy1->Parent());
    TImage3D *image = nullptr;
    for (TFmxObject *c : leaf->Children())
        if ((image = dynamic_cast<TImage3D *>(c)))
            break;
    TFloatAnimation *turn = FirstFloatAnimation(leaf, TurnTag);
    // The checks run left to right, so a leaf lacking a part takes no photo and leaves the cursor
    // alone. The leaf is in no list yet, so it can be deleted without leaving a dead pointer in
    // FFolderArray.
    if (!image || !turn || !PutPhotoCard(*this, image)) {
        delete leaf;
        return nullptr;
    }
    leaf->Position = p;
    leaf->TagFloat = tagFloat;
    turn->OnProcess = FloatAnimation6->OnProcess;
    turn->OnFinish = FloatAnimation6->OnFinish;
    turn->Interpolation = TInterpolationType(Random(10));
    // The first leaf creates the map entry, which is how AddFolder tells whether there is a folder
    // at all.
    FFolderArray[folder].push_back(leaf);
    ++FImage3dIndex;
    image->Visible = true;
    leaf->Tag = folder;
    return leaf;
}

void FolderWindow::FloatAnimation6Finish(TComponent *sender)
{
    auto *leaf = AnimatedObject<TDummy>(sender);
    if (!leaf)
        return;
    if (leaf->TagString != EndMark) {
        if (auto *next = dynamic_cast<TFmxObject *>(leaf->TagObject.get()))
            EnableFloatAnimations(next);
        return;
    }
    FDisposeArray.push_back(leaf->Tag);
    // In a one-leaf folder this replaces the end mark, which has done its work by now.
    if (const auto folder = FFolderArray.find(leaf->Tag); folder != FFolderArray.end() && !folder->second.empty())
        folder->second.front()->TagString = Finished;
}

} // namespace orb
