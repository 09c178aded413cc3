#include "effects/framework/EffectWindow.h"

#include "effects/framework/PhotoCursor.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/ShowOptions.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/JpegDecoder.h"
#include "platform/raster/NativePath.h"
#include "platform/scene/Keys.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace orb {

PhotoSource &DefaultPhotoSource()
{
    static SyncPhotoSource source;
    return source;
}

namespace {

// A row whose target the scene does not have is a mistake in the window's
// template row: said before anything is built.
void CheckAnimationTargets(const SceneTemplate &t)
{
    for (const AnimationRow &row : t.animations) {
        if (row.on == AnimationTarget::Dummy && !t.templateInDummy)
            throw std::logic_error("animation " + row.name.toStdString() + " on Dummy1, which the scene lacks");
        if (row.on == AnimationTarget::Camera && !t.hasCamera)
            throw std::logic_error("animation " + row.name.toStdString() + " on Camera1, which the scene lacks");
    }
}

} // namespace

EffectWindow::EffectWindow(const SceneTemplate &t, ShowOptions *options)
    : m_template(t), m_options(options),
      m_parking([this](std::function<void()> task) { Photos().RunInBackground(std::move(task)); })
{
    CheckAnimationTargets(t);
    Caption = QStringLiteral("Form%1").arg(t.formNumber);
    m_parking.onPacked = [this] {
        if (m_host && !m_visible)
            m_host->memoryFreed();
    };

    Viewport3D1 = new TViewport3D(this);
    Viewport3D1->Name = "Viewport3D1";
    Viewport3D1->Color = 0xFF5F88C0;

    Light1 = new TLight(this);
    Light1->Name = "Light1";
    Light1->SetParent(Viewport3D1);
    Light1->Position = {7.35861349105835f, -3.175374984741211f, 0};
    Light1->RotationAngle.set(322.5126037597656f, 293.3507385253907f, 11.21438598632812f);

    TFmxObject *templateParent = Viewport3D1;
    if (t.templateInDummy) {
        Dummy1 = new TDummy(this);
        Dummy1->Name = "Dummy1";
        Dummy1->SetParent(Viewport3D1);
        templateParent = Dummy1;
    }

    ImageBase = new TImage3D(this);
    ImageBase->Name = t.templateName;
    ImageBase->SetParent(templateParent);
    ImageBase->Width = t.width;
    ImageBase->Height = t.height;
    ImageBase->Position = t.position;
    ImageBase->Scale = t.scale;
    ImageBase->RotationAngle.setX(t.rotationX);
    ImageBase->Opacity = t.opacity;
    ImageBase->WrapMode = TImageWrapMode::Fit;
    BuildAnimations(AnimationTarget::TemplateImage);
    BuildAnimations(AnimationTarget::Dummy);

    if (t.hasCamera) {
        Camera1 = new TCamera(this);
        Camera1->Name = "Camera1";
        Camera1->SetParent(Viewport3D1);
        Camera1->Position = {0, 0, t.cameraZ};
        Camera1->Scale = t.cameraScale;
        Camera1->AngleOfView = 50;
        Camera1->Target = ImageBase;
        BuildAnimations(AnimationTarget::Camera);
        FloatAnimation2 = FirstFloatAnimation(Camera1);
        Viewport3D1->Camera = Camera1;
        Viewport3D1->UsingDesignCamera = false;
    }

    ImageText = new TImage3D(this);
    ImageText->Name = "ImageText";
    ImageText->SetParent(Viewport3D1);
    ImageText->Width = 5;
    ImageText->Height = 4;
    TBitmap white(200, 150);
    white.Clear(TAlphaColors::White);
    ImageText->Bitmap = white;
    ImageText->Visible = t.imageTextVisible;

    BuildAnimations(AnimationTarget::Viewport);
    ColorAnimation1 = BuildAnimation<TColorAnimation>(t.pulse, AnimationParent(t.pulse.on), this);

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetEnabled(false);
    Timer1->SetInterval(t.timerInterval);
    Timer1->OnTimer = [this](TComponent *) { Timer1Timer(); };
    Timer1->SetEnabled(t.timerOn);
}

EffectWindow::~EffectWindow()
{
    ArmSkipper(false);
    // The scene goes first, while the window's fields still name it.
    delete Viewport3D1;
    Viewport3D1 = nullptr;
}

PhotoSource &EffectWindow::Photos() const
{
    return m_photos ? *m_photos : DefaultPhotoSource();
}

void EffectWindow::LookAhead()
{
    // The photos from the cursor on are the next this window will load (after a
    // reshuffle too, which has just happened when the cursor went back to 0).
    if (!m_options || !m_visible)
        return;
    m_depth.noteCursor(FCurrentIndex, programClock().nowMs());
    PhotoSource &source = Photos();
    source.WillNeed(PhotoClient(this), *m_options, FCurrentIndex, CardPresentation(),
                    m_depth.depth(m_template.lookahead, source.decodeMsEstimate()));
}

void EffectWindow::Show()
{
    m_visible = true;
    m_parking.Unpark(Viewport3D1);
    LookAhead();
    if (m_host)
        m_host->showWindow();
}

void EffectWindow::Hide()
{
    m_visible = false;
    ArmSkipper(false);
    m_depth.reset(); // a later show sets its own pace
    Photos().Forget(PhotoClient(this));
    m_parking.Park(Viewport3D1);
    if (m_host)
        m_host->hideWindow();
}

void EffectWindow::NextImage()
{
    if (!m_options)
        return;
    orb::NextImage(FCurrentIndex, *m_options);
    LookAhead();
}

bool EffectWindow::LoadImageAtCursor(TImage3D *image, LoadedPhoto *loaded)
{
    return LoadImageAtCursor(image, loaded, PhotoPresentation(m_template.fit));
}

bool EffectWindow::LoadImageAtCursor(TImage3D *image, LoadedPhoto *loaded, const PhotoPresentation &presentation)
{
    const int count = m_options ? m_options->PhotoCount() : 0;
    PhotoSource &source = Photos();
    // One pass over the list at most, and photos that fail cost a few
    // milliseconds at most: a list of damaged files never stalls a tick; the
    // next tick goes on where this one stopped.
    // Photos the source knows to be bad are stepped over without asking for
    // them (a few hundred nanoseconds each), with one look-ahead after the
    // run of them rather than one per photo.
    const double start = programClock().wallMs();
    int skippedKnownBad = 0;
    auto lookAheadAfterSkips = [&] {
        if (skippedKnownBad > 0)
            LookAhead();
        skippedKnownBad = 0;
    };
    for (int attempt = 0; attempt < count; ++attempt) {
        const QString path = m_options->PhotoAt(FCurrentIndex);
        const bool knownBad = source.KnownBad(path);
        // The clock is read before each load, and every so many bulk skips.
        const bool lookAtClock = !knownBad || (skippedKnownBad + 1) % SkipsPerClockRead == 0;
        if (attempt > 0 && lookAtClock && programClock().wallMs() - start > FailureBudgetMs)
            break;
        if (knownBad) {
            orb::NextImage(FCurrentIndex, *m_options);
            ++skippedKnownBad;
            continue;
        }
        lookAheadAfterSkips();
        const PhotoLoadResult r = source.Load(path, presentation);
        if (r.ok()) {
            image->Bitmap = TBitmap(r.image, r.levels);
            if (loaded)
                *loaded = {path, r.modified, r.taken, r.shows, r.canvas};
            return true;
        }
        qCDebug(lcDecode).noquote() << "skipped" << DisplayPath(path) << "-" << r.error;
        NextImage();
    }
    // Out of time among known-bad photos: the frames until the next tick step
    // over the rest of them.
    ArmSkipper(m_options && count > 0 && source.KnownBad(m_options->PhotoAt(FCurrentIndex)));
    lookAheadAfterSkips();
    return false;
}

void EffectWindow::ArmSkipper(bool on)
{
    if (on == m_skipper.armed)
        return;
    m_skipper.window = this;
    m_skipper.armed = on;
    m_skipper.stepped = 0;
    if (on)
        programClock().addFrameClient(&m_skipper);
    else
        programClock().removeFrameClient(&m_skipper);
}

void EffectWindow::SkipKnownBad()
{
    const int count = m_options ? m_options->PhotoCount() : 0;
    PhotoSource &source = Photos();
    const double start = programClock().wallMs();
    int steps = 0;
    bool atCandidate = false;
    while (m_skipper.stepped + steps < count) {
        if (!source.KnownBad(m_options->PhotoAt(FCurrentIndex))) {
            atCandidate = true;
            break;
        }
        if (steps % SkipsPerClockRead == SkipsPerClockRead - 1 &&
            programClock().wallMs() - start > SkipBudgetPerFrameMs)
            break;
        orb::NextImage(FCurrentIndex, *m_options);
        ++steps;
    }
    m_skipper.stepped += steps;
    if (steps > 0)
        LookAhead();
    if (atCandidate || m_skipper.stepped >= count || !m_visible)
        ArmSkipper(false);
}

PhotoPresentation EffectWindow::CardPresentation() const
{
    PhotoCardOptions options;
    if (m_options) {
        options.fileName = m_options->FileNameCaption();
        options.fileDateTime = m_options->FileDateTimeCaption();
        options.dateTaken = options.fileDateTime && m_options->DateTakenCaption();
        options.roundCorners = m_options->RoundCorners();
    }
    return {m_template.fit, m_template.card, options};
}

PhotoCardResult EffectWindow::ComposeCard(TImage3D *image, const LoadedPhoto &photo)
{
    const PhotoPresentation now = CardPresentation();
    return ComposePhotoCard(image->Bitmap, photo.path, {photo.modified, photo.taken}, ImageText->Bitmap, now.style,
                            now.options);
}

bool EffectWindow::LoadCardAtCursor(TImage3D *image)
{
    const int count = m_options ? m_options->PhotoCount() : 0;
    for (int attempt = 0; attempt < count; ++attempt) {
        const PhotoPresentation wanted = CardPresentation();
        LoadedPhoto photo;
        if (!LoadImageAtCursor(image, &photo, wanted))
            return false;
        if (photo.shows == wanted) {
            // The card as the options stand now, made where the photo was.
            if (wanted.composed())
                ImageText->Bitmap =
                    photo.canvas.cacheKey() == image->Bitmap.image().cacheKey() ? image->Bitmap : TBitmap(photo.canvas);
            return true;
        }
        // A bare photo is composed here; a card made for other options
        // (from a source that does not key on them) is skipped.
        if (!photo.shows.composed() && ComposeCard(image, photo))
            return true;
        // No card of this photo (no memory for it): try the next rather than
        // the same one on every tick.
        NextImage();
    }
    return false;
}

TFmxObject *EffectWindow::AnimationParent(AnimationTarget on) const
{
    switch (on) {
    case AnimationTarget::TemplateImage: return ImageBase;
    case AnimationTarget::Dummy: return Dummy1;
    case AnimationTarget::Camera: return Camera1;
    case AnimationTarget::Viewport: return Viewport3D1;
    }
    return nullptr;
}

void EffectWindow::BuildAnimations(AnimationTarget on)
{
    for (const AnimationRow &row : m_template.animations)
        if (row.on == on)
            BuildAnimation<TFloatAnimation>(row, AnimationParent(on), this);
}

TFloatAnimation *EffectWindow::Animation(int tag, AnimationTarget on) const
{
    TFmxObject *parent = AnimationParent(on);
    TFloatAnimation *a = parent ? FirstFloatAnimation(parent, tag) : nullptr;
    if (!a)
        throw std::logic_error("no animation with Tag " + std::to_string(tag) + " in the template row");
    return a;
}

TFloatAnimation *EffectWindow::FirstFloatAnimation(TFmxObject *o, std::optional<int> tag)
{
    for (TFmxObject *c : o->Children()) {
        auto *a = dynamic_cast<TFloatAnimation *>(c);
        if (a && (!tag || a->Tag == *tag))
            return a;
    }
    return nullptr;
}

TFloatAnimation *EffectWindow::LastFloatAnimation(TFmxObject *o, int tag)
{
    TFloatAnimation *found = nullptr;
    for (TFmxObject *c : o->Children())
        if (auto *a = dynamic_cast<TFloatAnimation *>(c); a && a->Tag == tag)
            found = a;
    return found;
}

TImage3D *EffectWindow::MakeClone()
{
    auto *clone = static_cast<TImage3D *>(ImageBase->Clone(this));
    clone->SetParent(ImageBase->Parent());
    clone->Name = QStringLiteral("Image3d%1").arg(FImage3dIndex);
    return clone;
}

void EffectWindow::Retire(TImage3D *clone)
{
    if (!clone)
        return;
    std::erase(FQueueImageArray, clone);
    std::erase(FDisplayImageArray, clone);
    std::erase(FDisposeImageArray, clone);
    delete clone;
}

void EffectWindow::RetireOldestPast(std::size_t limit)
{
    while (FDisplayImageArray.size() > limit)
        Retire(FDisplayImageArray.front());
}

TImage3D *EffectWindow::ClonePhoto(CloneShows shows, const std::function<void(TImage3D *)> &setUp)
{
    TImage3D *clone = MakeClone();
    bool made = false;
    try {
        if (shows == CloneShows::Card ? LoadCardAtCursor(clone) : LoadImageAtCursor(clone)) {
            NextImage();
            if (setUp)
                setUp(clone);
            made = true;
        }
    } catch (const std::exception &) {
        // A failure while setting up a clone is swallowed; the window goes on.
    }
    ++FImage3dIndex;
    if (!made) {
        // No photo on this tick, or a later step failed: the clone would only
        // lie in the scene for good.
        Retire(clone);
        return nullptr;
    }
    return clone;
}

void EffectWindow::AddImage()
{
    TImage3D *clone = ClonePhoto(CloneShows::Card, [this](TImage3D *c) { SetUpClone(c); });
    if (!clone)
        return;
    FQueueImageArray.push_back(clone);
    FDisplayImageArray.push_back(clone);
    clone->Visible = true;
}

void EffectWindow::HandOverTemplateHandlers(TImage3D *clone)
{
    // The entry animation is the clone's last float animation with EntryTag.
    TFloatAnimation *entry = LastFloatAnimation(clone, EntryTag);
    if (TFloatAnimation *tmpl = FirstFloatAnimation(ImageBase, EntryTag); entry && tmpl) {
        entry->OnProcess = tmpl->OnProcess;
        entry->OnFinish = tmpl->OnFinish;
    }
}

void EffectWindow::RevealClone(TImage3D *clone)
{
    if (TFloatAnimation *entry = FirstFloatAnimation(clone, m_template.revealTag))
        entry->SetEnabled(true);
}

void EffectWindow::RevealQueue()
{
    while (!FQueueImageArray.empty()) {
        TImage3D *clone = FQueueImageArray.front();
        RevealClone(clone);
        if (m_template.countsDone)
            ++FTotalDone;
        std::erase(FQueueImageArray, clone);
    }
}

void EffectWindow::SetTickInterval()
{
    switch (m_template.interval) {
    case SceneTemplate::Interval::Unchanged: break;
    case SceneTemplate::Interval::Short: Timer1->SetInterval(Random(300) + 500); break;
    case SceneTemplate::Interval::Long: Timer1->SetInterval(Random(300) + 3000); break;
    }
}

void EffectWindow::Timer1Timer()
{
    // Reveal what the last tick made, set the next interval, make more.
    RevealQueue();
    SetTickInterval();
    AddImage();
}

void EffectWindow::DisposeAll()
{
    while (!FDisposeImageArray.empty())
        Retire(FDisposeImageArray.front());
}

void EffectWindow::FormKeyDown(int key)
{
    if (key != vkEscape)
        return;
    Timer1->SetEnabled(false);
    Hide();
}

void EffectWindow::FormMouseDown(Qt::MouseButton, Qt::MouseButtons, float, float)
{
    Timer1->SetEnabled(false);
    Hide();
}

} // namespace orb
