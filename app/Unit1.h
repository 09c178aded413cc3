#pragma once
// TForm1, the control window: the photo list and its folder box, the show
// options that the effect windows read, and the effect launchers.
#include "app/FoundLine.h"
#include "app/PhotoList.h"
#include "app/PhotoScan.h"
#include "effects/framework/ShowOptions.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace orb {

class ColorComboBox;
class EffectButton;
class EffectWindow;
class FailedPhotos;
class ListStatusStrip;
class StripListView;

class TForm1 : public QWidget, public ShowOptions {
    Q_OBJECT
public:
    // Asks the user for a folder; an empty result means cancelled.
    using FolderDialog = std::function<QString(QWidget *parent, const QString &title, const QString &initialFolder)>;
    // Shows an error that stopped an operation (a failed folder scan).
    using ErrorReport = std::function<void(QWidget *parent, const QString &text)>;

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components, named as on the form.
    QTabWidget *TabControl1 = nullptr;
    QWidget *TabItem1 = nullptr;
    QWidget *TabItem2 = nullptr;
    QWidget *TabItem3 = nullptr;

    QWidget *Panel2 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Button10 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    // "All photo types": the next Load takes every photo type, not only
    // ".jpg" (IsPhotoFileName).
    QCheckBox *cbAllTypes = nullptr;
    StripListView *ListBox1 = nullptr;
    QListView *ListBox2 = nullptr;

    QWidget *Panel3 = nullptr;
    QLabel *Label3 = nullptr;
    ColorComboBox *ColorComboBox1 = nullptr;
    QLabel *Label1 = nullptr;
    ColorComboBox *ColorComboBox2 = nullptr;
    QLabel *Label2 = nullptr;
    QCheckBox *cbFileName = nullptr;
    QCheckBox *cbFileDateTime = nullptr;
    QCheckBox *cbDateTaken = nullptr; // a choice of the date label: enabled while it is on
    QCheckBox *cbRoundCorners = nullptr;

    QScrollArea *ScrollBox1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label5 = nullptr;
    EffectButton *Button4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    EffectButton *Button6 = nullptr;
    EffectButton *Button7 = nullptr;
    QCheckBox *cbSheetZoom = nullptr;
    EffectButton *Button8 = nullptr;
    EffectButton *Button14 = nullptr;
    EffectButton *Button11 = nullptr;
    EffectButton *Button9 = nullptr;
    EffectButton *Button12 = nullptr;
    EffectButton *Button13 = nullptr;
    EffectButton *Button15 = nullptr;
    EffectButton *Button16 = nullptr;
    EffectButton *Button17 = nullptr;

    // Along the bottom edge of ListBox1: while a scan runs, how many photos it
    // has found so far; once it has ended, what it found (FoundLine), with the
    // photos the show skipped named in its tool tip.
    ListStatusStrip *ScanStrip = nullptr;

    // The photo list.
    PhotoList &Photos() { return m_photos; }
    const PhotoList &Photos() const { return m_photos; }
    // Starts appending the photos below folder, after cancelling a scan that
    // still runs. The scan runs on a thread of its own; the list grows at its
    // end, folder by folder, while the window goes on. A folder that cannot be
    // scanned at all is reported at once; an error further down is reported
    // when the scan meets it, and ends the scan.
    void ScanFolder(const QString &folder);
    bool Scanning() const { return m_scan.Running(); }
    // Stops a running scan, as the program ends; the list keeps what it has,
    // and an effect waiting for it (LaunchWhenLoaded) is not launched.
    void CancelScan();
    // Runs on the scanning thread after each folder (tests hold the scan there).
    void SetScanFolderHook(std::function<void()> hook) { m_scan.SetFolderHook(std::move(hook)); }

    // Where the show remembers the photos it skipped (the photo source's
    // FailedPhotos, which outlives this window's use of it); null: none.
    void SetSkippedPhotos(const FailedPhotos *skipped);
    // Brings the status strip's count of skipped photos up to date (one
    // atomic read when nothing changed). Runs when this window is shown or
    // activated again; the session calls it when an effect window hides.
    void RefreshFoundLine();

    // ShowOptions: what the effect windows read, live.
    int PhotoCount() const override;
    QString PhotoAt(int i) const override;
    void RandomImages() override;
    bool FileNameCaption() const override;
    bool FileDateTimeCaption() const override;
    bool DateTakenCaption() const override;
    bool RoundCorners() const override;
    bool SheetZoom() const override;
    QString LogoText() const override;
    TAlphaColor StartColor() const override;
    TAlphaColor EndColor() const override;

    // The effect windows the launchers start, by form number (a registered
    // effect's); null takes one out. A launcher whose window is not set does
    // nothing.
    void SetEffectWindow(int formNumber, EffectWindow *window);
    EffectWindow *EffectWindowOf(int formNumber) const;

    // Replaceable services (tests capture them).
    void SetFolderDialog(FolderDialog dialog) { m_folderDialog = std::move(dialog); }
    void SetErrorReport(ErrorReport report) { m_errorReport = std::move(report); }
    // The generator RandomImages draws from; orb::Random unless replaced.
    void SetRandom(std::function<int(int)> random) { m_random = std::move(random); }

    // Handlers.
    void Button1Click();  // Load
    void Button10Click(); // Select
    void Button5Click();  // Random
    // A press on the window's own surface (not taken by a control).
    void FormMouseDown(Qt::MouseButton button);
    // Runs the launcher of window formNumber, as its button does (nothing when
    // the window is not set).
    void Launch(int formNumber);
    // What the command line asks for at start: a folder (when given) goes into
    // the folder box; a folder or an effect (its form number; 0 for none) then Loads
    // as the button does, so an effect named alone plays the folder box's
    // photos; the effect is launched once the list holds a photo.
    void StartFromCommandLine(const QString &folder, int effectForm);
    // How the folder box shows a folder given by its bytes: readably, with
    // the system's separators.
    static QString FolderBoxText(const QString &folder);
    // Launches window formNumber once the list is in: as soon as the running
    // scan has put a first photo in the list (the effect then sees the list
    // grow), else when the scan ends without one or Random ends it, on the
    // list as it is then; at once, by the event loop, when the list holds a
    // photo already or no scan runs. A second Load makes it wait for that one's
    // first photo; a second call while it waits takes the first one's place.
    void LaunchWhenLoaded(int formNumber);

signals:
    // The window was closed; that ends the program.
    void closed();
    // Load began to fill the photo list anew.
    void photoListLoaded();
    // A scan ended: through its whole folder, stopped by an error, or cancelled.
    void scanEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void BuildImagesPage();
    void BuildPropertiesPage();
    void BuildEffectsPage();
    // A launcher button: a press launches the registered effect of that short
    // name (nothing when there is none).
    EffectButton *AddEffectButton(const char *name, const char *caption, const char *effect);
    void StopScan();
    void ShowScanProgress(int found);
    void EndScanDisplay();
    void ScanFinished(const ScanStatus &status);
    // The found line for this summary and the skipped photos as they are now.
    void ShowFoundLine();
    void ListIsIn();
    // Load on this folder: the list starts anew and the scan of folder begins.
    void LoadFolder(const QString &folder);

    PhotoList m_photos;
    PhotoScan m_scan{m_photos};
    std::map<int, EffectWindow *> m_effectWindows; // by form number
    FolderDialog m_folderDialog;
    ErrorReport m_errorReport;
    std::function<int(int)> m_random;
    int m_launchWhenLoaded = 0; // form number; 0: none
    // What the last scan found, from its end until the next Load; none while
    // a scan runs and after one failed to start.
    std::optional<FoundSummary> m_found;
    const FailedPhotos *m_skipped = nullptr;
    quint64 m_skippedSeen = 0; // m_skipped->Changes() when the line was made
};

// The control window, set once at start-up.
extern TForm1 *Form1;

} // namespace orb
