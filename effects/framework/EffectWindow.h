#pragma once
// The logic of one effect window (TForm2 .. TForm13): a plain object that owns a
// scene, a timer and the background pulse, and reacts to ticks, frames and input.
// The Qt window that shows it is a thin view around it (WindowHost).
//
// Every window is built from one scene template: a viewport with a light and a
// camera, a template image that is never shown with a photo itself, a white
// drawing surface (ImageText), the background pulse and Timer1; every animation
// of it is built complete from its row (AnimationRow.h). Photos enter as clones
// of the template image: made and queued on one tick, revealed (their entry
// animation started) on the next.
#include "effects/framework/AnimationRow.h"
#include "effects/framework/LookAheadDepth.h"
#include "effects/framework/PhotoCard.h"
#include "effects/framework/PhotoLoader.h"
#include "effects/framework/PictureParking.h"
#include "platform/animation/Animation.h"
#include "platform/clock/ProgramClock.h"
#include "platform/clock/Timer.h"
#include "platform/scene/Control3D.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orb {

class ShowOptions;
class PhotoSource;

// Shows and hides the real window of an effect (full screen); absent in tests.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    // The hidden window's pictures have given memory back (packed).
    virtual void memoryFreed() {}
};

// What an effect's button does to its window, after copying the control
// window's two colours into the background pulse (see RunLauncher).
enum class LaunchStep {
    ResetValues,    // ResetValues()
    SetDefaultView, // SetDefaultView()
    Show,           // Show()
    CameraRun,      // EnableCameraRun()
    ToggleTimer,    // Timer1 on when it is off, off when it is on
    TimerOn,        // Timer1 on
    CreateRandom,   // CreateRandom()
    AddFolder,      // AddFolder()
};

// What varies between the windows' scene templates: each effect's unit gives
// its own row (TFormN::TemplateRow()).
struct SceneTemplate {
    int formNumber = 0;
    QString templateName = "ImageBase";
    bool templateInDummy = false; // under Dummy1 instead of the viewport
    TPoint3D position;
    TPoint3D scale{1, 1, 1};
    float rotationX = 0;
    float opacity = 1;
    float width = 5, height = 4;
    // The float animations of the scene, each complete in its row; on each
    // target they are its children in the order listed. The first one on the
    // camera is FloatAnimation2.
    std::vector<AnimationRow> animations;
    bool hasCamera = true;
    float cameraZ = -100;
    TPoint3D cameraScale{1, 1, 1};
    bool imageTextVisible = true;
    bool timerOn = false;
    int timerInterval = 1000;
    // The background pulse (ColorAnimation1); a launch sets its two colours.
    ColorAnimationRow pulse = PulseRow(0xFFB6D0F5, TAlphaColors::Royalblue);
    PhotoFit fit;
    // The photo card made of each fitted photo: style, caption size, finish.
    PhotoCardStyle card;
    // How many photos the window takes at once: the least look-ahead decoded
    // for it (LookAheadDepth reaches further at a fast pace or slow decodes).
    int lookahead = 1;
    // The tick: which float animation of a queued clone it starts (the first
    // one, or the first with this Tag), whether it counts the clone in
    // FTotalDone, and the interval it sets for the next tick.
    std::optional<int> revealTag;
    bool countsDone = false;
    enum class Interval { Unchanged, Short, Long }; // 500-799 ms, 3000-3299 ms
    Interval interval = Interval::Unchanged;
    // The launch recipe: the steps of the effect's button, in order.
    std::vector<LaunchStep> launch;
};

class EffectWindow : public TComponent {
public:
    EffectWindow(const SceneTemplate &t, ShowOptions *options);
    ~EffectWindow() override;

    int FormNumber() const { return m_template.formNumber; }
    const std::vector<LaunchStep> &LaunchRecipe() const { return m_template.launch; }
    QString Caption;

    // Scene template.
    TViewport3D *Viewport3D1 = nullptr;
    TLight *Light1 = nullptr;
    TCamera *Camera1 = nullptr;
    TFloatAnimation *FloatAnimation2 = nullptr; // the camera's own animation
    TDummy *Dummy1 = nullptr;
    TImage3D *ImageBase = nullptr; // the template image (Image3D1 in TForm2)
    TImage3D *ImageText = nullptr;
    TColorAnimation *ColorAnimation1 = nullptr;
    TTimer *Timer1 = nullptr;

    // Window state.
    int FImage3dIndex = 0;
    int FCurrentIndex = 0;
    int FTotalDone = 0;
    std::vector<TImage3D *> FQueueImageArray;
    std::vector<TImage3D *> FDisplayImageArray;
    std::vector<TImage3D *> FDisposeImageArray;

    void Show();
    // Windows that end something of their own on hiding override it.
    virtual void Hide();
    bool Visible() const { return m_visible; }
    void SetHost(WindowHost *host) { m_host = host; }
    // Packs of the hidden scene's pictures still running (tests, tools).
    int PicturesBeingPacked() const { return m_parking.pending(); }
    // Where photos come from (the synchronous loader unless set).
    void SetPhotoSource(PhotoSource *source) { m_photos = source; }
    PhotoFit Fit() const { return m_template.fit; }
    // Whether the scene holds photos yet (tools count frames from then on);
    // windows that keep their photos elsewhere than the display list override it.
    virtual bool ShowsPhotos() const { return !FDisplayImageArray.empty(); }

    // Preparation steps a launcher may call; windows that have one override it.
    virtual void ResetValues() {}
    virtual void SetDefaultView() {}
    virtual void CreateRandom() {}
    virtual void AddFolder() {}
    // FloatAnimation2 Enabled := True (the spiral's camera run).
    virtual void EnableCameraRun() {}

    // The photo pipeline. The shared AddImage makes a photo clone with the
    // window's card (ClonePhoto, SetUpClone), queues it and shows it.
    virtual void Timer1Timer();
    virtual void AddImage();
    // Destroys every clone of the dispose list, oldest first.
    void DisposeAll();
    // What a photo clone shows: the window's photo card, or the fitted photo.
    enum class CloneShows { Card, Photo };
    // One photo clone, made the way every AddImage makes it: a clone of the
    // template image (MakeClone), the photo at the cursor put into it, the
    // cursor moved past it, then `setUp` (the window's own values and draws).
    // The name counter FImage3dIndex steps on whatever happens. A failure
    // while loading or setting up is swallowed: the clone is retired and the
    // result is null, so nothing is left in the scene. The clone keeps the
    // template's visibility and is in no list yet.
    TImage3D *ClonePhoto(CloneShows shows, const std::function<void(TImage3D *)> &setUp);
    // A new clone of the template image under the template's parent, named
    // "Image3d" and the name counter.
    TImage3D *MakeClone();
    // Destroys a clone with its children after taking it out of the queue, the
    // display list and the dispose list, so no list keeps a dead reference.
    void Retire(TImage3D *clone);
    // Retires the oldest clones of the display list while it holds more than
    // `limit`.
    void RetireOldestPast(std::size_t limit);
    // Moves the cursor on (reshuffling the list past its end).
    void NextImage();
    // What the load step knows of the photo it has just loaded.
    struct LoadedPhoto {
        QString path;
        std::optional<QDateTime> modified; // none when the file system could not tell
        std::optional<QDateTime> taken;    // none when the photo does not say
        PhotoPresentation shows;           // what the picture put in place shows
        QImage canvas;                     // a card's canvas (PhotoLoadResult::canvas)
    };
    // Loads the photo at the cursor into `image`, skipping photos that fail,
    // one pass over the list at most: the fitted photo, or what `presentation`
    // says when given (as far as the source made it: see `shows`), with the
    // mip levels that came with it. False when no photo could be loaded.
    bool LoadImageAtCursor(TImage3D *image, LoadedPhoto *loaded = nullptr);
    bool LoadImageAtCursor(TImage3D *image, LoadedPhoto *loaded, const PhotoPresentation &presentation);
    // How this window's cards show photos now: its fit, its card style and
    // the card options as they stand (the look-ahead is told it too).
    PhotoPresentation CardPresentation() const;
    // The wall time one LoadImageAtCursor may spend on photos that fail.
    static constexpr double FailureBudgetMs = 8;
    // Photos the source knows to be bad are skipped in bulk; the clock is read
    // once per this many of them.
    static constexpr int SkipsPerClockRead = 256;
    // What stepping over known-bad photos may take of one frame.
    static constexpr double SkipBudgetPerFrameMs = 4;
    // LoadImageAtCursor for the window's photo card (the options read now):
    // the card the source made, or, when it handed back the bare photo, the
    // card composed here; the card canvas ImageText keeps the card. A photo
    // whose card cannot be made is skipped like one that fails to load. The
    // cursor is left on the photo used.
    bool LoadCardAtCursor(TImage3D *image);
    // Composes the window's photo card of the fitted photo in `image`.
    PhotoCardResult ComposeCard(TImage3D *image, const LoadedPhoto &photo);
    // The first float-animation child of `o` (with `tag`, when given).
    static TFloatAnimation *FirstFloatAnimation(TFmxObject *o, std::optional<int> tag = {});
    // The last float-animation child of `o` with `tag`: of several with one
    // Tag, the last in child order counts.
    static TFloatAnimation *LastFloatAnimation(TFmxObject *o, int tag);
    // The object an animation handler runs for: the parent of the animation
    // that sent it, as a T; null when the sender is no animation of a T.
    template <class T = TImage3D>
    static T *AnimatedObject(TComponent *sender)
    {
        auto *animation = dynamic_cast<TFmxObject *>(sender);
        return animation ? dynamic_cast<T *>(animation->Parent()) : nullptr;
    }
    // The animation the template row built on `on` with `tag`, for a window
    // to wire its handlers to; a tag the row does not have throws logic_error.
    TFloatAnimation *Animation(int tag, AnimationTarget on = AnimationTarget::TemplateImage) const;

    // Input from the view (viewport pixel coordinates). Esc or any mouse press
    // closes the window: Timer1 off, window hidden, nothing else stopped.
    virtual void FormKeyDown(int key);
    virtual void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y);
    virtual void MouseMove(Qt::MouseButtons held, float x, float y) { (void)held, (void)x, (void)y; }
    // A button released (`held`: the buttons still down after the release).
    virtual void MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y)
    {
        (void)button, (void)held, (void)x, (void)y;
    }
    virtual void MouseWheel(int delta) { (void)delta; }

    // 2D labels shown over the scene (text and place in view pixels).
    struct Label {
        QString text;
        QRectF rect;
    };
    std::vector<Label> Labels;

protected:
    // The window's own values for a clone whose photo has loaded (scale,
    // place, animation handlers); runs inside AddImage's protected block.
    virtual void SetUpClone(TImage3D *clone) { (void)clone; }
    // Starts a queued clone's entry animation (the tick's reveal step).
    virtual void RevealClone(TImage3D *clone);
    // The first two steps of every tick, for windows with a tick of their own:
    // reveals the queue front first (counting FTotalDone where the template
    // row says so), then sets the interval for the next tick.
    void RevealQueue();
    void SetTickInterval();
    // The Tag of the entry animation that HandOverTemplateHandlers looks for.
    static constexpr int EntryTag = 0;
    // Handlers are never cloned: gives the clone's entry animation (its last
    // float animation with EntryTag) the template entry animation's handlers.
    void HandOverTemplateHandlers(TImage3D *clone);

    ShowOptions *Options() const { return m_options; }

private:
    PhotoSource &Photos() const;
    // The object of the scene an animation row hangs on (null when the scene has none).
    TFmxObject *AnimationParent(AnimationTarget on) const;
    // Builds the rows' float animations on `on`, in row order.
    void BuildAnimations(AnimationTarget on);
    // Tells the photo source what this window will load next, while it runs.
    void LookAhead();

    SceneTemplate m_template;
    ShowOptions *m_options;
    PhotoSource *m_photos = nullptr;
    WindowHost *m_host = nullptr;
    bool m_visible = false;
    LookAheadDepth m_depth;
    // The scene's pictures, packed while the window is hidden.
    PictureParking m_parking;
    // Steps the cursor over photos known to be bad between ticks, a few
    // milliseconds a frame, after a tick ran out of its budget among them:
    // the next tick then starts at a photo worth trying. Only the cursor
    // moves, exactly as the tick's own pass would have moved it.
    struct KnownBadSkipper : FrameClient {
        EffectWindow *window = nullptr;
        bool armed = false;
        int stepped = 0; // since armed: one pass over the list at most
        void Frame(double) override { window->SkipKnownBad(); }
    } m_skipper;
    void ArmSkipper(bool on);
    void SkipKnownBad();
};

} // namespace orb
