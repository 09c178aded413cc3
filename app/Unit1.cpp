#include "app/Unit1.h"

#include "app/ControlWidgets.h"
#include "app/ListStatusStrip.h"
#include "app/PhotoPathDelegate.h"
#include "effects/Effects.h"
#include "effects/framework/EffectWindow.h"
#include "effects/framework/Launcher.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/Color.h"
#include "platform/raster/NativePath.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace orb {

TForm1 *Form1 = nullptr;

namespace {

constexpr int ClientWidth = 298;
constexpr int ClientHeight = 687;
constexpr int SideMargin = 8;
constexpr int OptionWidth = 114; // Memo1 and cbSheetZoom inside their buttons
constexpr int ColorLabelWidth = 101;
constexpr int DateChoiceIndent = 20; // the date-taken choice, set in under the date label

// Stacks controls from the top of a panel, full width, 8 pixels in from each
// side. Each control has its own top and bottom margin; the gap between two
// controls is the upper one's bottom margin plus the lower one's top margin.
class Stack {
public:
    explicit Stack(QWidget *panel) : m_layout(new QVBoxLayout(panel))
    {
        m_layout->setContentsMargins(SideMargin, 0, SideMargin, 0);
        m_layout->setSpacing(0);
    }
    void Add(QWidget *control, int top = SideMargin, int bottom = SideMargin, int stretch = 0)
    {
        m_layout->addSpacing(m_pendingBottom + top);
        m_layout->addWidget(control, stretch);
        m_pendingBottom = bottom;
    }
    // Ends the stack; unless the last control fills the rest, space is left below.
    void Finish(bool lastFills)
    {
        m_layout->addSpacing(m_pendingBottom);
        if (!lastFills)
            m_layout->addStretch(1);
    }

private:
    QVBoxLayout *m_layout;
    int m_pendingBottom = 0;
};

template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *fixedButton(const char *name, const QString &text, QWidget *parent, int height)
{
    auto *button = named(new QPushButton(text, parent), name);
    button->setFixedHeight(height);
    button->setAutoDefault(false);
    return button;
}

QLabel *centredLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

StripListView *photoView(const char *name, QWidget *parent, QAbstractItemModel *model)
{
    auto *view = named(new StripListView(parent), name);
    // Uniform rows keep a list of 100,000 paths cheap to lay out and scroll.
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each row as wide as the list, its path elided to fit with the file name
    // whole; the model gives the whole path as the tool tip.
    view->setItemDelegate(new PhotoPathDelegate(view));
    view->setTextElideMode(Qt::ElideMiddle);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(model);
    return view;
}

// Where the folder dialog opens for the folder box's text: its drive part where
// it has one; else the folder itself or its nearest existing parent; else the
// Pictures folder. Never the program's working directory by default.
QString dialogStartFolder(const QString &box)
{
    QString start = ExtractFileDrive(box);
    if (start.isEmpty())
        start = NearestExistingFolder(box);
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return start;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent), m_folderDialog([](QWidget *owner, const QString &title, const QString &initialFolder) {
          return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
      }),
      m_errorReport([](QWidget *owner, const QString &text) {
          MakeErrorBox(owner, QGuiApplication::applicationDisplayName(), text)->exec();
      }),
      m_random([](int n) { return Random(n); })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orbelin v0.0.0.14b"));
    resize(ClientWidth, ClientHeight);

    TabControl1 = named(new QTabWidget(this), "TabControl1");
    TabControl1->setDocumentMode(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(TabControl1);

    BuildImagesPage();
    BuildPropertiesPage();
    BuildEffectsPage();
    TabControl1->setCurrentWidget(TabItem1);

    connect(&m_scan, &PhotoScan::progressed, this, &TForm1::ShowScanProgress);
    // The list view lays its rows out after a timer, and paints none until
    // then: laid out at once, the growing list never shows blank.
    connect(&m_scan, &PhotoScan::appended, this, [this] {
        if (ListBox1->isVisible())
            ListBox1->doItemsLayout();
        // An effect waiting for the list starts with its first photo and
        // sees the rest come.
        if (m_photos.Count() > 0)
            ListIsIn();
    });
    connect(&m_scan, &PhotoScan::finished, this, &TForm1::ScanFinished);

    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildImagesPage()
{
    TabItem1 = named(new QWidget, "TabItem1");
    TabControl1->addTab(TabItem1, QStringLiteral("Images"));
    auto *page = new QVBoxLayout(TabItem1);
    page->setContentsMargins(0, 0, 0, 0);
    Panel2 = named(new QWidget(TabItem1), "Panel2");
    page->addWidget(Panel2);

    Label4 = centredLabel("Label4", QStringLiteral("Selected files to display"), Panel2);
    Label4->setFixedHeight(33);
    Button10 = fixedButton("Button10", QStringLiteral("Select"), Panel2, 28);
    Button1 = fixedButton("Button1", QStringLiteral("Load"), Panel2, 28);
    Button5 = fixedButton("Button5", QStringLiteral("Random"), Panel2, 28);
    Edit1 = named(new QLineEdit(Panel2), "Edit1");
    Edit1->setFixedHeight(30);
    cbAllTypes = named(new QCheckBox(QStringLiteral("All photo types"), Panel2), "cbAllTypes");
    cbAllTypes->setToolTip(QStringLiteral("Load also takes .jpeg, .jpe, .png, .webp, .heic, .heif and .avif files, "
                                          "not only .jpg"));
    ListBox1 = photoView("ListBox1", Panel2, m_photos.Model());
    // The scratch list of the shuffle is never shown.
    ListBox2 = photoView("ListBox2", Panel2, m_photos.ScratchModel());
    ListBox2->setVisible(false);
    ScanStrip = named(new ListStatusStrip(ListBox1), "ScanStrip");

    Stack stack(Panel2);
    stack.Add(Label4);
    stack.Add(Button10);
    stack.Add(Button1);
    stack.Add(Button5);
    stack.Add(Edit1);
    stack.Add(cbAllTypes);
    stack.Add(ListBox1, SideMargin, SideMargin, 1);
    stack.Finish(true);

    connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
}

void TForm1::BuildPropertiesPage()
{
    TabItem2 = named(new QWidget, "TabItem2");
    TabControl1->addTab(TabItem2, QStringLiteral("Properties"));
    auto *page = new QVBoxLayout(TabItem2);
    page->setContentsMargins(0, 0, 0, 0);
    Panel3 = named(new QWidget(TabItem2), "Panel3");
    page->addWidget(Panel3);

    Label3 = centredLabel("Label3", QStringLiteral("Effects Panel"), Panel3);

    auto colourBox = [this](const char *name, const char *labelName, const QString &caption, TAlphaColor initial,
                            QLabel *&label) {
        auto *box = named(new ColorComboBox(Panel3), name);
        box->setFixedHeight(22);
        box->SetColor(QColor::fromRgba(initial));
        label = named(new QLabel(caption), labelName);
        box->SetCaptionLabel(label, ColorLabelWidth);
        return box;
    };
    ColorComboBox1 =
        colourBox("ColorComboBox1", "Label1", QStringLiteral("Start Color:"), TAlphaColors::Royalblue, Label1);
    ColorComboBox2 =
        colourBox("ColorComboBox2", "Label2", QStringLiteral("End Color:"), TAlphaColors::Turquoise, Label2);

    auto checked = [this](const char *name, const QString &text) {
        auto *box = named(new QCheckBox(text, Panel3), name);
        box->setChecked(true);
        return box;
    };
    cbFileName = checked("cbFileName", QStringLiteral("Add File Name Label"));
    cbFileDateTime = checked("cbFileDateTime", QStringLiteral("Add File Date Time Label"));
    cbRoundCorners = checked("cbRoundCorners", QStringLiteral("Set Round Corners To Photo"));
    // Under the date label, set in as its choice: off, the label is the file's
    // time as always.
    auto *dateChoice = new QWidget(Panel3);
    auto *dateChoiceRow = new QHBoxLayout(dateChoice);
    dateChoiceRow->setContentsMargins(DateChoiceIndent, 0, 0, 0);
    cbDateTaken =
        named(new QCheckBox(QStringLiteral("Date taken, when the photo knows it"), dateChoice), "cbDateTaken");
    cbDateTaken->setToolTip(QStringLiteral("The date label shows when the photo was taken, as its camera recorded it; "
                                           "photos that do not say show their file's date and time."));
    dateChoiceRow->addWidget(cbDateTaken);
    connect(cbFileDateTime, &QCheckBox::toggled, cbDateTaken, &QWidget::setEnabled);

    Stack stack(Panel3);
    stack.Add(Label3);
    stack.Add(ColorComboBox1);
    stack.Add(ColorComboBox2);
    stack.Add(cbFileName);
    stack.Add(cbFileDateTime);
    stack.Add(dateChoice, 0);
    stack.Add(cbRoundCorners);
    stack.Finish(false);
}

EffectButton *TForm1::AddEffectButton(const char *name, const char *caption, const char *effect)
{
    auto *button = named(new EffectButton(QString::fromLatin1(caption), Panel1), name);
    button->setFixedHeight(28);
    button->setAutoDefault(false);
    const EffectInfo *info = FindEffect(QLatin1String(effect));
    const int form = info ? info->form : 0;
    connect(button, &QPushButton::clicked, this, [this, form] { Launch(form); });
    return button;
}

void TForm1::BuildEffectsPage()
{
    TabItem3 = named(new QWidget, "TabItem3");
    TabControl1->addTab(TabItem3, QStringLiteral("Effects"));
    auto *page = new QVBoxLayout(TabItem3);
    page->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = named(new QScrollArea(TabItem3), "ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(true);
    page->addWidget(ScrollBox1);

    Panel1 = named(new QWidget, "Panel1");
    Panel1->setFixedHeight(1000);
    Label5 = centredLabel("Label5", QStringLiteral("2d/3d Animation effects"), Panel1);

    // In the order they stand on the page; captions begin with three spaces.
    Button4 = AddEffectButton("Button4", "   3d Animated Logo", "logo");
    Button4->setFixedHeight(57);
    Memo1 = named(new QPlainTextEdit, "Memo1");
    Memo1->setPlainText(QStringLiteral("Big Logo\nText"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true);
    Button4->SetRightWidget(Memo1, OptionWidth);
    Button6 = AddEffectButton("Button6", "   3d Slide Pages", "pages");
    Button7 = AddEffectButton("Button7", "   3d Slide Sheet", "sheet");
    // The whole 114-pixel box is the check box's: a press beside its text
    // toggles it and never starts the slide sheet.
    cbSheetZoom = named(new OptionCheckBox(QStringLiteral("Zoom Image")), "cbSheetZoom");
    cbSheetZoom->setChecked(true);
    Button7->SetRightWidget(cbSheetZoom, OptionWidth);
    Button8 = AddEffectButton("Button8", "   3d Photos (Top View)", "top");
    Button14 = AddEffectButton("Button14", "   3d Photos Close look", "close");
    Button11 = AddEffectButton("Button11", "   3d Photos (Side view) [Interactive]", "side");
    Button9 = AddEffectButton("Button9", "   3d Spiral", "spiral");
    Button12 = AddEffectButton("Button12", "   3d Photos Space", "space");
    Button13 = AddEffectButton("Button13", "   Wall dropping photos", "wall");
    Button15 = AddEffectButton("Button15", "   3d Folding photos", "folding");
    Button16 = AddEffectButton("Button16", "   3d Flying Books", "books");
    Button17 = AddEffectButton("Button17", "   3d Wheel", "wheel");

    constexpr int ButtonBottom = 3;
    Stack stack(Panel1);
    stack.Add(Label5);
    stack.Add(Button4, 0, ButtonBottom);
    for (QWidget *button :
         {Button6, Button7, Button8, Button14, Button11, Button9, Button12, Button13, Button15, Button16, Button17})
        stack.Add(button, SideMargin, ButtonBottom);
    stack.Finish(false);

    ScrollBox1->setWidget(Panel1);
}

void TForm1::FormCreate()
{
    Edit1->setText(QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
}

// --- Photo list -------------------------------------------------------------

void TForm1::ScanFolder(const QString &folder)
{
    StopScan();
    m_photos.SetAllPhotoTypes(cbAllTypes->isChecked());
    m_found.reset();
    const ScanStatus status = m_scan.Start(folder);
    if (!status.ok()) {
        EndScanDisplay(); // what an earlier scan found is gone
        if (m_errorReport)
            m_errorReport(this, status.error);
        ListIsIn();
        return;
    }
    ShowScanProgress(0);
    ListBox1->viewport()->setCursor(Qt::BusyCursor);
}

void TForm1::CancelScan()
{
    m_launchWhenLoaded = 0;
    StopScan();
}

void TForm1::StopScan()
{
    if (!m_scan.Running())
        return;
    m_scan.Cancel();
    m_found.reset();
    EndScanDisplay();
    emit scanEnded();
}

void TForm1::ListIsIn()
{
    if (const int formNumber = std::exchange(m_launchWhenLoaded, 0))
        Launch(formNumber);
}

void TForm1::ShowScanProgress(int found)
{
    const QString count = QLocale().toString(found);
    ScanStrip->ShowText(found == 1 ? QStringLiteral("Scanning\u2026 1 photo found")
                                   : QStringLiteral("Scanning\u2026 %1 photos found").arg(count));
}

void TForm1::EndScanDisplay()
{
    ScanStrip->Clear();
    ListBox1->viewport()->unsetCursor();
}

void TForm1::ShowFoundLine()
{
    if (!m_found) {
        ScanStrip->Clear();
        return;
    }
    FoundSummary found = *m_found;
    std::vector<FailedPhotos::Entry> skipped;
    if (m_skipped) {
        m_skippedSeen = m_skipped->Changes();
        skipped = m_skipped->Entries(SkippedTipLines, &found.skipped);
    }
    ScanStrip->ShowText(FoundLine(found));
    ScanStrip->setToolTip(SkippedTip(skipped, found.skipped));
}

void TForm1::SetSkippedPhotos(const FailedPhotos *skipped)
{
    m_skipped = skipped;
    if (m_found)
        ShowFoundLine();
}

void TForm1::RefreshFoundLine()
{
    if (m_found && m_skipped && m_skipped->Changes() != m_skippedSeen)
        ShowFoundLine();
}

void TForm1::ScanFinished(const ScanStatus &status)
{
    EndScanDisplay();
    m_found = FoundSummary{m_photos.Count(), status.unreadableFolders, 0};
    ShowFoundLine();
    emit scanEnded();
    if (!status.ok() && m_errorReport)
        m_errorReport(this, status.error);
    ListIsIn();
}

void TForm1::Button1Click()
{
    LoadFolder(Edit1->text());
}

void TForm1::LoadFolder(const QString &folder)
{
    // A launch that waits for the list waits for this one instead.
    StopScan();
    m_photos.Clear();
    // A new list begins: photos that failed before may be tried again.
    emit photoListLoaded();
    ScanFolder(folder);
}

void TForm1::Button10Click()
{
    if (!m_folderDialog)
        return;
    const QString folder =
        m_folderDialog(this, QStringLiteral("Select .jpg Files for slideshow..."), dialogStartFolder(Edit1->text()));
    if (folder.isEmpty())
        return;
    Edit1->setText(QDir::toNativeSeparators(folder));
    Button1Click();
}

void TForm1::Button5Click()
{
    // Random ends a scan: the shuffled list is the one the user sees, and what
    // it found is what the list holds.
    if (Scanning()) {
        StopScan();
        m_found = FoundSummary{m_photos.Count(), 0, 0};
        ShowFoundLine();
    }
    RandomImages();
    ListIsIn();
}

// --- ShowOptions ------------------------------------------------------------

int TForm1::PhotoCount() const
{
    return m_photos.Count();
}
QString TForm1::PhotoAt(int i) const
{
    return m_photos.At(i);
}
void TForm1::RandomImages()
{
    m_photos.RandomImages(m_random);
}
bool TForm1::FileNameCaption() const
{
    return cbFileName->isChecked();
}
bool TForm1::FileDateTimeCaption() const
{
    return cbFileDateTime->isChecked();
}
bool TForm1::DateTakenCaption() const
{
    return cbDateTaken->isChecked();
}
bool TForm1::RoundCorners() const
{
    return cbRoundCorners->isChecked();
}
bool TForm1::SheetZoom() const
{
    return cbSheetZoom->isChecked();
}
TAlphaColor TForm1::StartColor() const
{
    return FromQColor(ColorComboBox1->Color());
}
TAlphaColor TForm1::EndColor() const
{
    return FromQColor(ColorComboBox2->Color());
}

QString TForm1::LogoText() const
{
    // Every line of the memo, each followed by a line break; an empty memo has
    // no lines.
    const QString text = Memo1->toPlainText();
    return text.isEmpty() ? QString() : text + QLatin1Char('\n');
}

// --- Launchers --------------------------------------------------------------

void TForm1::SetEffectWindow(int formNumber, EffectWindow *window)
{
    if (window)
        m_effectWindows[formNumber] = window;
    else
        m_effectWindows.erase(formNumber);
}

EffectWindow *TForm1::EffectWindowOf(int formNumber) const
{
    const auto it = m_effectWindows.find(formNumber);
    return it == m_effectWindows.end() ? nullptr : it->second;
}

void TForm1::Launch(int formNumber)
{
    if (EffectWindow *window = EffectWindowOf(formNumber))
        RunLauncher(*window, StartColor(), EndColor());
}

void TForm1::StartFromCommandLine(const QString &folder, int effectForm)
{
    if (!folder.isEmpty()) {
        // The box shows the name readably; the scan takes the folder by its
        // exact bytes, also when they are not UTF-8.
        Edit1->setText(FolderBoxText(folder));
        LoadFolder(folder);
    } else if (effectForm != 0) {
        Button1Click();
    }
    if (effectForm != 0)
        LaunchWhenLoaded(effectForm);
}

QString TForm1::FolderBoxText(const QString &folder)
{
    return QDir::toNativeSeparators(DisplayPath(folder));
}

void TForm1::LaunchWhenLoaded(int formNumber)
{
    if (Scanning() && m_photos.Count() == 0)
        m_launchWhenLoaded = formNumber;
    else
        QTimer::singleShot(0, this, [this, formNumber] { Launch(formNumber); });
}

// --- Mouse and close --------------------------------------------------------

void TForm1::FormMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        Panel1->setVisible(Panel1->isHidden());
}

void TForm1::mousePressEvent(QMouseEvent *event)
{
    // Presses reach here only where no control took them.
    FormMouseDown(event->button());
    event->accept();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Back from the show: the count of skipped photos may have grown.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshFoundLine();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RefreshFoundLine();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        CancelScan();
        emit closed();
    }
}

} // namespace orb
