// The control window: its pages, texts, sizes and defaults, the options the
// effect windows read, Load / Select / Random, the mouse toggle of the effect
// buttons, and the twelve launchers.
#include "app/ControlWidgets.h"
#include "app/EffectHost.h"
#include "app/FoundLine.h"
#include "app/ListStatusStrip.h"
#include "app/PhotoPathDelegate.h"
#include "app/Unit1.h"
#include "effects/Effects.h"
#include "effects/framework/EffectWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace orb;

namespace {

// Shows the window and lets its layouts settle on the given page.
void showPage(TForm1 &form, QWidget *page)
{
    // The page is chosen after the window is shown, and events run last. Layouts apply their new
    // sizes through posted events, so a test that read geometry before processEvents() could still
    // see the sizes from before the page was laid out.
    form.show();
    form.TabControl1->setCurrentWidget(page);
    QCoreApplication::processEvents();
}

// Comparisons go through std::string because gtest prints it as readable text when a check fails,
// which it does not do for a QString.
std::string text(const QString &s)
{
    return s.toStdString();
}

// Runs the event loop until the window's folder scan has ended; false if it
// runs on after 10 s.
bool waitForScan(TForm1 &form)
{
    // The loop is entered only while a scan runs, because an ended scan sends no further scanEnded
    // and the wait would last the full 10 s. The timer quits the same loop, so the result is taken
    // from Scanning() again: after a timeout it is still true and the function gives false.
    if (form.Scanning()) {
        QEventLoop loop;
        QObject::connect(&form, &TForm1::scanEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !form.Scanning();
}

// Makes an empty file, or empties an existing one. Zero bytes are enough, since the list takes
// photos in by name here. ASSERT_TRUE needs a void function and leaves just this helper, so a test
// that calls it goes on after a failure and reports what it finds.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << text(path);
}

} // namespace

// --- Layout, texts and defaults ----------------------------------------------

TEST(ControlWindow, CaptionSizeAndPages)
{
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(text(form.windowTitle()), "Orbelin v0.0.0.14b");
    EXPECT_EQ(form.size(), QSize(298, 687));
    ASSERT_EQ(form.TabControl1->count(), 3);
    const char *titles[] = {"Images", "Properties", "Effects"};
    QWidget *pages[] = {form.TabItem1, form.TabItem2, form.TabItem3};
    // The index ties the three lists together: page 0 must have the title "Images", be the widget
    // TabItem1 and carry the object name "TabItem1", which is built from i + 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(form.TabControl1->tabText(i)), titles[i]);
        EXPECT_EQ(form.TabControl1->widget(i), pages[i]);
        EXPECT_EQ(text(pages[i]->objectName()), "TabItem" + std::to_string(i + 1));
    }
    EXPECT_EQ(form.TabControl1->currentWidget(), form.TabItem1);
}

TEST(ControlWindow, ImagesPageStacksItsControlsWithMargins)
{
    TForm1 form;
    showPage(form, form.TabItem1);

    // One control of the page, top to bottom. The text is copied in because the widgets have no
    // common text() to call. Edit1 passes an empty string here, as its start text depends on the
    // machine; FolderBoxStartsWithThePicturesFolder checks it.
    struct Row {
        QWidget *widget;
        const char *name;
        QString text;
        int height; // 0: not fixed
    };
    const Row rows[] = {
        {form.Label4, "Label4", form.Label4->text(), 33},
        {form.Button10, "Button10", form.Button10->text(), 28},
        {form.Button1, "Button1", form.Button1->text(), 28},
        {form.Button5, "Button5", form.Button5->text(), 28},
        {form.Edit1, "Edit1", QString(), 30},
        {form.cbAllTypes, "cbAllTypes", form.cbAllTypes->text(), 0},
        {form.ListBox1, "ListBox1", QString(), 0},
    };
    // Runs parallel to rows by index, so a row that is added, removed or moved needs the same
    // change here.
    const char *texts[] = {"Selected files to display", "Select", "Load", "Random", "", "All photo types", ""};
    const int panelWidth = form.Panel2->width();
    // -1 stands for "no control above yet" and gives the first row its expected top of 8.
    int previousBottom = -1;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(text(r.widget->objectName()), r.name);
        EXPECT_EQ(r.widget->parentWidget(), form.Panel2);
        EXPECT_EQ(text(r.text), texts[i]);
        if (r.height) {
            EXPECT_EQ(r.widget->height(), r.height);
        }
        // QRect::bottom() is the last pixel row inside, top + height - 1, hence the + 1 below.
        // Label4 at top 8 with height 33 has its bottom at 40, so Button10 must start at 40 + 1 +
        // 16 = 57.
        const QRect g = r.widget->geometry();
        EXPECT_EQ(g.left(), 8);
        EXPECT_EQ(g.width(), panelWidth - 16);
        // 8 above and below each control: 16 between two of them.
        EXPECT_EQ(g.top(), previousBottom < 0 ? 8 : previousBottom + 1 + 16);
        previousBottom = g.bottom();
    }
    EXPECT_EQ(form.Label4->alignment(), Qt::AlignCenter);
    // The photo list fills the rest of the page.
    EXPECT_EQ(form.ListBox1->geometry().bottom(), form.Panel2->height() - 1 - 8);
    EXPECT_TRUE(form.ListBox1->uniformItemSizes());
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 0);
    // The scratch list is no part of the page: not shown and given no room.
    EXPECT_FALSE(form.ListBox2->isVisible());
    // indexOf() gives -1 for a widget the layout does not manage. This is checked besides
    // isVisible() so that the list could not take up room even if something showed it.
    EXPECT_EQ(form.Panel2->layout()->indexOf(form.ListBox2), -1);
}

TEST(ControlWindow, FolderBoxStartsWithThePicturesFolder)
{
    TForm1 form;
    EXPECT_EQ(form.Edit1->text(),
              QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    EXPECT_EQ(form.PhotoCount(), 0);
}

TEST(ControlWindow, PropertiesPageAndItsDefaults)
{
    TForm1 form;
    showPage(form, form.TabItem2);
    EXPECT_EQ(text(form.Label3->text()), "Effects Panel");
    EXPECT_EQ(form.Label3->alignment(), Qt::AlignCenter);

    struct Colour {
        ColorComboBox *box;
        QLabel *label;
        const char *caption;
        TAlphaColor initial;
    };
    // The initial values are ARGB with the alpha in the top byte, so both colours start fully
    // opaque. The same two numbers must come back from StartColor() and EndColor() below, which
    // the effect windows read.
    for (const Colour &c : {Colour{form.ColorComboBox1, form.Label1, "Start Color:", 0xFF4169E1},
                            Colour{form.ColorComboBox2, form.Label2, "End Color:", 0xFF40E0D0}}) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.box->height(), 22);
        EXPECT_EQ(c.box->count(), QColor::colorNames().size());
        EXPECT_FALSE(c.box->itemIcon(0).isNull());
        EXPECT_EQ(TAlphaColor(c.box->Color().rgba()), c.initial);
        EXPECT_EQ(text(c.label->text()), c.caption);
        // The label is a child of its box, so its x and geometry are in the box's coordinates and
        // can be compared with the box's width directly.
        EXPECT_EQ(c.label->parentWidget(), c.box);
        EXPECT_EQ(c.label->width(), 101);
        EXPECT_GT(c.label->x(), c.box->width() / 2); // in its right end
        EXPECT_LE(c.label->geometry().right(), c.box->width() - 1);
    }
    EXPECT_EQ(form.StartColor(), 0xFF4169E1u);
    EXPECT_EQ(form.EndColor(), 0xFF40E0D0u);

    // The stack: Label3, the two colour boxes, the three check boxes; the
    // date label's choice sits close under it, set in.
    const QWidget *dateChoice = form.cbDateTaken->parentWidget();
    // Each entry pairs a widget with the gap expected above it. The first gap is not used, since
    // the loop starts at 1 and compares a widget with the one before it. The date choice is
    // represented by the parent of cbDateTaken, because that wrapper is what stands in the stack.
    const std::pair<const QWidget *, int> order[] = {
        {form.Label3, 0},          {form.ColorComboBox1, 16}, {form.ColorComboBox2, 16}, {form.cbFileName, 16},
        {form.cbFileDateTime, 16}, {dateChoice, 8},           {form.cbRoundCorners, 16}};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(order[i].first->y(), order[i - 1].first->geometry().bottom() + 1 + order[i].second) << i;
    EXPECT_GT(form.cbDateTaken->x(), form.cbFileDateTime->x());
}

TEST(ControlWindow, DateTakenIsAChoiceOfTheDateLabelOffByDefault)
{
    TForm1 form;
    EXPECT_EQ(text(form.cbDateTaken->text()), "Date taken, when the photo knows it");
    EXPECT_FALSE(form.DateTakenCaption());
    EXPECT_TRUE(form.cbDateTaken->isEnabled());
    form.cbDateTaken->setChecked(true);
    EXPECT_TRUE(form.DateTakenCaption());
    // Without a date label there is nothing to choose.
    form.cbFileDateTime->setChecked(false);
    EXPECT_FALSE(form.cbDateTaken->isEnabled());
    // Disabling the box did not take away its tick, so once the date label is back the earlier
    // choice holds again without a new click.
    form.cbFileDateTime->setChecked(true);
    EXPECT_TRUE(form.cbDateTaken->isEnabled());
    EXPECT_TRUE(form.DateTakenCaption());
}

TEST(ControlWindow, ColoursAreReadLiveAsArgb)
{
    TForm1 form;
    form.ColorComboBox1->setCurrentIndex(form.ColorComboBox1->findText(QStringLiteral("red")));
    // "transparent" has the alpha 0, so the expected 0x00000000 shows that the alpha comes from
    // the chosen colour and is not fixed at 0xFF.
    form.ColorComboBox2->setCurrentIndex(form.ColorComboBox2->findText(QStringLiteral("transparent")));
    EXPECT_EQ(form.StartColor(), 0xFFFF0000u);
    EXPECT_EQ(form.EndColor(), 0x00000000u);
}

TEST(ControlWindow, CheckBoxOptionsAreReadLive)
{
    TForm1 form;
    struct Option {
        QCheckBox *box;
        const char *text;
        // A pointer to the const reader that belongs to the box. It lets one loop change a box and
        // ask the matching option, so a reader wired to the wrong box shows up at once.
        bool (TForm1::*read)() const;
    };
    const Option options[] = {
        {form.cbFileName, "Add File Name Label", &TForm1::FileNameCaption},
        {form.cbFileDateTime, "Add File Date Time Label", &TForm1::FileDateTimeCaption},
        {form.cbRoundCorners, "Set Round Corners To Photo", &TForm1::RoundCorners},
        {form.cbSheetZoom, "Zoom Image", &TForm1::SheetZoom},
    };
    for (const Option &o : options) {
        SCOPED_TRACE(o.text);
        EXPECT_EQ(text(o.box->text()), o.text);
        // The options start switched on. The inner parentheses are needed, because a call binds
        // tighter than .* does.
        EXPECT_TRUE((form.*o.read)());
        o.box->setChecked(false);
        EXPECT_FALSE((form.*o.read)());
    }
}

TEST(ControlWindow, LogoTextIsEveryMemoLineWithItsLineBreak)
{
    TForm1 form;
    EXPECT_EQ(text(form.LogoText()), "Big Logo\nText\n");
    // Memo text and the logo text expected from it. Each line gets a line break, the last one too:
    // "a\n\nb" has three lines and gives "a\n\nb\n". "end\n" counts as two lines, the second
    // empty, and gives "end\n\n". An empty memo is the exception: it gives an empty text, not a
    // lone line break.
    const std::pair<const char *, const char *> cases[] = {
        {"One", "One\n"}, {"", ""}, {"a\n\nb", "a\n\nb\n"}, {"end\n", "end\n\n"}};
    for (const auto &[memo, logo] : cases) {
        form.Memo1->setPlainText(QString::fromLatin1(memo));
        EXPECT_EQ(text(form.LogoText()), logo) << memo;
    }
}

TEST(ControlWindow, EffectsPageButtonsInLauncherOrder)
{
    TForm1 form;
    showPage(form, form.TabItem3);
    // The panel is the scroll box's content and is 1000 high, more than the window's 687, so the
    // buttons at its lower end are reached by scrolling.
    EXPECT_EQ(form.ScrollBox1->widget(), form.Panel1);
    EXPECT_EQ(form.Panel1->height(), 1000);
    EXPECT_EQ(text(form.Label5->text()), "2d/3d Animation effects");
    EXPECT_EQ(form.Label5->alignment(), Qt::AlignCenter);

    struct Row {
        EffectButton *button;
        const char *name;
        const char *caption;
    };
    const Row rows[] = {
        {form.Button4, "Button4", "   3d Animated Logo"},
        {form.Button6, "Button6", "   3d Slide Pages"},
        {form.Button7, "Button7", "   3d Slide Sheet"},
        {form.Button8, "Button8", "   3d Photos (Top View)"},
        {form.Button14, "Button14", "   3d Photos Close look"},
        {form.Button11, "Button11", "   3d Photos (Side view) [Interactive]"},
        {form.Button9, "Button9", "   3d Spiral"},
        {form.Button12, "Button12", "   3d Photos Space"},
        {form.Button13, "Button13", "   Wall dropping photos"},
        {form.Button15, "Button15", "   3d Folding photos"},
        {form.Button16, "Button16", "   3d Flying Books"},
        {form.Button17, "Button17", "   3d Wheel"},
    };
    // Label5 has 8 below it; Button4 no top margin; the others 8 above and 3 below.
    int expectedTop = form.Label5->geometry().bottom() + 1 + 8;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(text(r.button->objectName()), r.name);
        EXPECT_EQ(text(r.button->text()), r.caption);
        EXPECT_EQ(r.button->parentWidget(), form.Panel1);
        // Button4 is the one tall button, 57 against 28 for the others. The positions of the rows
        // below follow from the measured bottom, so they need no special case.
        EXPECT_EQ(r.button->height(), r.button == form.Button4 ? 57 : 28);
        EXPECT_EQ(r.button->x(), 8);
        EXPECT_EQ(r.button->width(), form.Panel1->width() - 16);
        EXPECT_EQ(r.button->y(), expectedTop);
        // The next top is the first pixel below this button plus 3 below it and 8 above the next.
        // With Button4 at top t its bottom is t + 56, so Button6 is expected at t + 56 + 1 + 3 + 8
        // = t + 68.
        expectedTop = r.button->geometry().bottom() + 1 + 3 + 8;
    }

    // The two options inside their buttons' right ends.
    const std::pair<EffectButton *, QWidget *> options[] = {{form.Button4, form.Memo1},
                                                            {form.Button7, form.cbSheetZoom}};
    for (const auto &[button, option] : options) {
        SCOPED_TRACE(text(option->objectName()));
        EXPECT_EQ(option->parentWidget(), button);
        EXPECT_EQ(button->RightWidget(), option);
        EXPECT_EQ(option->width(), 114);
        // The option may end up to 4 pixels before the button's right edge but not beyond it. In a
        // button 200 wide its last pixel column must lie from 195 to 199.
        EXPECT_GE(option->geometry().right(), button->width() - 1 - 4);
        EXPECT_LE(option->geometry().right(), button->width() - 1);
    }
    EXPECT_TRUE(form.cbSheetZoom->isChecked());
}

TEST(ControlWindow, TabOrderFollowsThePages)
{
    TForm1 form;
    form.show();
    // Position of each widget in the focus chain, starting at the window.
    auto chainIndex = [&](QWidget *target) {
        int i = 0;
        for (QWidget *w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain(), ++i)
            if (w == target)
                return i;
        return -1;
    };
    const std::vector<QWidget *> images{form.Button10, form.Button1, form.Button5, form.Edit1, form.ListBox1};
    const std::vector<QWidget *> effects{form.Button4, form.Memo1,    form.Button6,  form.Button7, form.cbSheetZoom,
                                         form.Button8, form.Button14, form.Button11, form.Button9, form.Button17};
    // Neighbours in each list are compared by position, not by adjacency: other widgets may stand
    // between two of them in the chain, as long as the order holds.
    for (const auto *chain : {&images, &effects})
        for (std::size_t i = 1; i < chain->size(); ++i)
            EXPECT_LT(chainIndex((*chain)[i - 1]), chainIndex((*chain)[i])) << text((*chain)[i]->objectName());
}

TEST(ControlWindow, TabOnTheImagesPageNeverReachesTheScratchList)
{
    TForm1 form;
    showPage(form, form.TabItem1);
    form.Button10->setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 8; ++i) {
        // The key goes to the window's own focus widget, looked up anew for each press, so the
        // test follows the focus as a user's Tab presses would and does not need the window to be
        // the active one.
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
        reached << form.focusWidget();
    }
    EXPECT_TRUE(reached.contains(form.ListBox1));
    EXPECT_FALSE(reached.contains(form.ListBox2));
}

// --- Mouse toggle -------------------------------------------------------------

TEST(ControlWindow, LeftPressOnTheWindowTogglesTheEffectButtons)
{
    TForm1 form;
    showPage(form, form.TabItem1);
    // isHidden() tells whether the panel itself was hidden. isVisible() would be of no use here,
    // because the panel sits on a page that is not the current one and is not visible in either
    // state.
    ASSERT_FALSE(form.Panel1->isHidden());

    struct Press {
        Qt::MouseButton button;
        bool hiddenAfter;
    };
    // The rows build on each other, as the panel keeps its state from one press to the next. The
    // second right press is made while the panel is hidden, to show that it does not bring it back
    // either.
    const Press presses[] = {{Qt::RightButton, false},
                             {Qt::MiddleButton, false},
                             {Qt::LeftButton, true},
                             {Qt::RightButton, true},
                             {Qt::LeftButton, false}};
    for (const Press &p : presses) {
        form.FormMouseDown(p.button);
        EXPECT_EQ(form.Panel1->isHidden(), p.hiddenAfter) << int(p.button);
    }

    // A press on the page's bare surface reaches the window; one on a control does not.
    QTest::mouseClick(form.Label4, Qt::LeftButton);
    EXPECT_TRUE(form.Panel1->isHidden());
    // The button uses the press for itself, so the panel stays as the press on Label4 left it. The
    // click also runs Random, here on an empty list.
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    EXPECT_TRUE(form.Panel1->isHidden());
    // x = 4 lies in the 8 pixel margin left of the controls, so the press lands on the panel
    // itself and goes on to the window.
    QTest::mouseClick(form.Panel2, Qt::LeftButton, {}, QPoint(4, form.Panel2->height() / 2));
    EXPECT_FALSE(form.Panel1->isHidden());
    QTest::mouseClick(form.Label4, Qt::RightButton);
    EXPECT_FALSE(form.Panel1->isHidden());
}

// --- Load, Select, Random ---------------------------------------------------

class PhotoListActions : public ::testing::Test {
protected:
    // The folder gets two photos, one with its extension in capitals, and a file that must be left
    // out. The error report and the folder dialog are replaced by functions that write down their
    // arguments, so no modal box opens and holds up the test run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        touch(dir.filePath(QStringLiteral("a.jpg")));
        touch(dir.filePath(QStringLiteral("b.JPG")));
        touch(dir.filePath(QStringLiteral("notes.txt")));
        form.SetErrorReport([this](QWidget *parent, const QString &message) {
            EXPECT_EQ(parent, &form);
            errors << message;
        });
        // The answer is whatever the test put into dialogAnswer. It is empty at first, and an
        // empty answer means that the dialog was cancelled.
        form.SetFolderDialog([this](QWidget *, const QString &title, const QString &initial) {
            dialogTitle = title;
            dialogInitial = initial;
            ++dialogs;
            return dialogAnswer;
        });
    }
    // A sorted copy, for the tests that care about which photos are in the list and not about the
    // order in which the scan or a shuffle left them.
    QStringList sortedPhotos() const
    {
        QStringList items = form.Photos().Items();
        items.sort();
        return items;
    }

    // Declared before the window and so destroyed after it: the folder stays on disk for as long
    // as the window exists.
    QTemporaryDir dir;
    TForm1 form;
    QStringList errors;
    QString dialogTitle, dialogInitial, dialogAnswer;
    int dialogs = 0;
};

TEST_F(PhotoListActions, LoadScansTheFolderBox)
{
    form.Edit1->setText(dir.path());
    form.Button1->click();
    ASSERT_TRUE(waitForScan(form));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(sortedPhotos(), (QStringList{dir.filePath("a.jpg"), dir.filePath("b.JPG")}));
    EXPECT_EQ(form.PhotoCount(), 2);
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 2);
    EXPECT_EQ(form.PhotoAt(0), form.ListBox1->model()->index(0, 0).data().toString());
    // Index 2 is one past the last of the two photos. PhotoAt() answers with an empty string
    // there.
    EXPECT_TRUE(form.PhotoAt(2).isEmpty());
}

TEST_F(PhotoListActions, TheScratchListStaysOutOfSightWhileTheListShowsThePhotos)
{
    showPage(form, form.TabItem1);
    form.Edit1->setText(dir.path());
    form.Button1->click();
    ASSERT_TRUE(waitForScan(form));
    form.Button5->click(); // the shuffle builds its order in the scratch list
    QCoreApplication::processEvents();

    EXPECT_TRUE(form.ListBox1->isVisible());
    const QAbstractItemModel *shown = form.ListBox1->model();
    ASSERT_EQ(shown->rowCount(), 2);
    // The view's model and PhotoAt() must agree row by row after the shuffle; the sorted
    // comparison that follows shows that no photo was lost or doubled by it.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(shown->index(row, 0).data().toString(), form.PhotoAt(row));
    EXPECT_EQ(sortedPhotos(), (QStringList{dir.filePath("a.jpg"), dir.filePath("b.JPG")}));

    // Two rows prove that the shuffle did fill the scratch list. Without this check, the two that
    // follow could pass on a list that was not used at all.
    EXPECT_EQ(form.ListBox2->model()->rowCount(), 2);
    EXPECT_FALSE(form.ListBox2->isVisible());
    EXPECT_EQ(form.Panel2->layout()->indexOf(form.ListBox2), -1);
}

TEST_F(PhotoListActions, LoadOfAnEmptyOrMissingFolderEmptiesTheListAndReports)
{
    for (const QString &folder : {QString(), dir.filePath(QStringLiteral("missing"))}) {
        // The good folder is loaded anew in each round. Otherwise the second bad folder would meet
        // a list that is empty already, and the check for an emptied list would prove nothing.
        form.Edit1->setText(dir.path());
        form.Button1Click();
        ASSERT_TRUE(waitForScan(form));
        ASSERT_EQ(form.PhotoCount(), 2);
        errors.clear();

        // Reported at once, before the event loop runs again.
        form.Edit1->setText(folder);
        form.Button1Click();
        EXPECT_FALSE(form.Scanning());
        EXPECT_EQ(form.PhotoCount(), 0) << text(folder);
        ASSERT_EQ(errors.size(), 1) << text(folder);
        EXPECT_FALSE(errors[0].isEmpty());
    }
}

TEST_F(PhotoListActions, SelectOpensTheDialogOnTheDrivePart)
{
    // The drive part is the letter with its colon or, for a network path, the host with the share:
    // \\nas\photos\2021 opens at \\nas\photos. The dialog's answer stays empty, so both presses
    // count as cancelled.
    const std::pair<const char *, const char *> cases[] = {{"C:\\Users\\me\\Pictures", "C:"},
                                                           {"\\\\nas\\photos\\2021", "\\\\nas\\photos"}};
    for (const auto &[box, initial] : cases) {
        form.Edit1->setText(QString::fromLatin1(box));
        form.Button10->click();
        EXPECT_EQ(text(dialogTitle), "Select .jpg Files for slideshow...");
        EXPECT_EQ(text(dialogInitial), initial);
    }
    EXPECT_EQ(dialogs, 2);
}

TEST_F(PhotoListActions, SelectWithoutADrivePartOpensAtTheNearestExistingFolder)
{
    // Never at the program's working directory.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(pictures.isEmpty());
    // The search goes up from the text in the box until a folder exists: missing/deeper needs two
    // steps to reach dir, and a file leads to the folder it is in. Arriving at the bare root does
    // not count as a find, so /no-such-folder-orbelin/photos gives the pictures folder and not
    // "/".
    const struct {
        const char *what;
        QString box;
        QString initial;
    } cases[] = {
        {"existing folder", dir.path(), dir.path()},
        {"existing folder, trailing delimiter", dir.path() + QLatin1Char('/'), dir.path()},
        {"missing folder in an existing one", dir.filePath("missing"), dir.path()},
        {"missing two levels down", dir.filePath("missing/deeper"), dir.path()},
        {"a file", dir.filePath("a.jpg"), dir.path()},
        {"nothing exists below the root", QStringLiteral("/no-such-folder-orbelin/photos"), pictures},
        {"relative, nothing exists", QStringLiteral("no-such-folder-orbelin/photos"), pictures},
        {"empty box", QString(), pictures},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows expect the same folder. This marker makes sure that a press which opened no
        // dialog cannot pass on the value left by the row before.
        dialogInitial = QStringLiteral("(not asked)");
        form.Edit1->setText(c.box);
        form.Button10->click();
        EXPECT_EQ(text(dialogInitial), text(c.initial));
    }
}

TEST_F(PhotoListActions, SelectCancelledChangesNothing)
{
    form.Edit1->setText(dir.path());
    form.Button1Click();
    ASSERT_TRUE(waitForScan(form));
    const QStringList before = form.Photos().Items();
    // An empty answer is how the dialog reports that it was cancelled. The box, the list with its
    // order, and the error report must all stay as they were.
    dialogAnswer.clear();
    form.Button10Click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(form.Edit1->text(), dir.path());
    EXPECT_EQ(form.Photos().Items(), before);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PhotoListActions, SelectConfirmedSetsTheFolderBoxAndLoads)
{
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    touch(dir.filePath(QStringLiteral("sub/c.jpg")));
    // A folder other than the answer, so that the box is seen to change. The scan must then take
    // the new text: a.jpg and b.JPG lie one level above sub and may not appear.
    form.Edit1->setText(QStringLiteral("/somewhere/else"));
    dialogAnswer = dir.filePath(QStringLiteral("sub"));
    form.Button10Click();
    ASSERT_TRUE(waitForScan(form));
    EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(dialogAnswer));
    EXPECT_EQ(form.Photos().Items(), QStringList{dir.filePath(QStringLiteral("sub/c.jpg"))});
}

TEST_F(PhotoListActions, RandomShufflesWithTheWindowsGenerator)
{
    form.Edit1->setText(dir.path());
    form.Button1Click();
    ASSERT_TRUE(waitForScan(form));
    const QStringList before = form.Photos().Items();
    std::vector<int> asked;
    // The generator is replaced by one that writes down the bound it is asked for and returns 0,
    // which makes the shuffle predictable.
    form.SetRandom([&](int n) {
        asked.push_back(n);
        return 0;
    });
    form.Button5->click();
    // Two photos always swap.
    EXPECT_EQ(form.Photos().Items(), (QStringList{before[1], before[0]}));
    // Two photos take two draws, both with the bound 1. This is checked before the second shuffle,
    // which adds its own draws to the list.
    EXPECT_EQ(asked, (std::vector<int>{1, 1}));
    // A second swap of two photos restores the order from before, which shows that the shuffle
    // works on the current order and not on the one that was loaded.
    form.RandomImages();
    EXPECT_EQ(form.Photos().Items(), before);
}

TEST_F(PhotoListActions, TheCommandLineLoadsForAFolderOrAnEffect)
{
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    touch(dir.filePath(QStringLiteral("sub/c.jpg")));
    // One start of the program: the folder and effect number asked for, then the folder box's text
    // and the photo count expected. 0 means that no effect is asked for. The second row expects 3
    // photos because the scan goes into subfolders: a.jpg, b.JPG and sub/c.jpg.
    struct Row {
        const char *what;
        QString folder;
        int effect;
        QString box;
        int photos;
    } rows[] = {
        {"nothing asked: nothing loaded", QString(), 0, dir.path(), 0},
        {"an effect alone: the folder box's folder", QString(), 2, dir.path(), 3},
        {"a folder: into the box, loaded", dir.filePath("sub"), 0, dir.filePath("sub"), 1},
        {"both", dir.filePath("sub"), 13, dir.filePath("sub"), 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one window, so the list is emptied first; otherwise the photos of one row
        // would count for the next.
        form.Photos().Clear();
        form.Edit1->setText(dir.path());
        form.StartFromCommandLine(r.folder, r.effect);
        EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(r.box));
        // When nothing was asked for, no scan runs and this returns true at once, so the same line
        // serves the first row as well.
        ASSERT_TRUE(waitForScan(form));
        EXPECT_EQ(form.PhotoCount(), r.photos);
        QCoreApplication::processEvents(); // the launch (no window is set: nothing)
    }
    EXPECT_TRUE(errors.isEmpty());
}

// --- How the photo list shows its paths -------------------------------------

TEST(PhotoListView, ElidePathKeepsTheFileNameWhole)
{
    // The widths in the rows are multiples of the name's own width in this font, so the cases mean
    // the same whatever font the machine has. Twice the name leaves room for some of the folder;
    // half of it forces the name itself to be cut.
    const QFontMetrics fm(QApplication::font());
    const QString name = QStringLiteral("011_mate_nature_RainDrops.jpg");
    const int nameWidth = fm.horizontalAdvance(name);
    struct Row {
        const char *what;
        QString path;
        int width;
        QString startsWith, endsWith;
    } rows[] = {
        {"fits", "/p/" + name, nameWidth * 2, "/p/" + name, name},
        {"long folder", "/home/user/Pictures/Wallpapers/nature/collection/" + name, nameWidth * 2, "/home", "/" + name},
        {"windows folder", "C:\\Users\\me\\Pictures\\Wallpapers\\nature\\collection\\" + name, nameWidth * 2,
         "C:", "\\" + name},
        {"the name alone is too long", "/home/user/" + name, nameWidth / 2, QString(QChar(0x2026)), ".jpg"},
        {"a bare name too long", name, nameWidth / 2, QString(QChar(0x2026)), ".jpg"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString shown = ElidePath(r.path, fm, r.width);
        EXPECT_LE(fm.horizontalAdvance(shown), r.width) << text(shown);
        EXPECT_TRUE(shown.startsWith(r.startsWith)) << text(shown);
        EXPECT_TRUE(shown.endsWith(r.endsWith)) << text(shown);
        // Two conditions compared with each other, so it works both ways: a path that fits must
        // come back unchanged, and one that does not fit must have been changed.
        EXPECT_EQ(shown == r.path, fm.horizontalAdvance(r.path) <= r.width) << text(shown);
    }
}

TEST(PhotoListView, RowsAreAsWideAsTheListWithTheFileNameWholeAndThePathAsTip)
{
    // The first path is the longest, as the deepest folder is listed first.
    QTemporaryDir dir;
    const QString deep = QStringLiteral("Wallpapers/nature collection 2019/the best of them all/set number one");
    ASSERT_TRUE(QDir(dir.path()).mkpath(deep));
    const QString name = QStringLiteral("011_mate_nature_RainDrops.jpg");
    touch(dir.filePath(deep + "/" + name));
    touch(dir.filePath(QStringLiteral("a.jpg")));

    TForm1 form;
    showPage(form, form.TabItem1);
    form.Edit1->setText(dir.path());
    form.Button1Click();
    ASSERT_TRUE(waitForScan(form));
    QCoreApplication::processEvents();
    QListView *view = form.ListBox1;
    ASSERT_EQ(view->model()->rowCount(), 2);
    auto *delegate = qobject_cast<PhotoPathDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The premise of the test: the first path is wider than the list. If it fitted, the checks on
    // elided rows would pass without anything having been elided.
    ASSERT_GT(QFontMetrics(view->font()).horizontalAdvance(form.PhotoAt(0)), view->viewport()->width());

    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = view->model()->index(row, 0);
        const QRect rect = view->visualRect(index);
        EXPECT_EQ(rect.left(), 0);
        EXPECT_LE(rect.right(), view->viewport()->width() - 1);
        // The text a row paints cannot be read from the view, so the option is filled in as the
        // view would do it and the delegate is asked for its text. initFrom() does not set the
        // item's font, so it is given here together with the metrics the text is measured with.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = rect;
        option.widget = view;
        option.font = view->font();
        option.fontMetrics = QFontMetrics(view->font());
        delegate->initStyleOption(&option, index);
        EXPECT_LE(option.fontMetrics.horizontalAdvance(option.text), rect.width()) << text(option.text);
        EXPECT_TRUE(option.text.endsWith(QFileInfo(form.PhotoAt(row)).fileName())) << text(option.text);
        // The row shows a shortened path, so the tip must carry the full one, equal to what
        // PhotoAt() gives.
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), form.PhotoAt(row));
    }
    // Nothing to scroll sideways.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

// --- Error messages -----------------------------------------------------------

TEST(ErrorBox, ALongPathIsElidedInTheMiddleAndTheBoxStaysWithinTheScreen)
{
    // A 4,648-byte path, as the scan reports it.
    QString path;
    // Each part is named after the length so far, giving /folder0, /folder8, /folder16, /folder25
    // and so on. The loop may overshoot by a few characters, hence the cut to the exact length
    // after it. The path has no blanks, so it forms a single unbroken run that word wrap cannot
    // split.
    while (path.size() < 4648)
        path += QStringLiteral("/folder%1").arg(path.size());
    path.truncate(4648);
    const QString message = QStringLiteral("The folder path is too long: \"%1\"").arg(path);

    TForm1 form;
    form.show();
    const std::unique_ptr<QMessageBox> box = MakeErrorBox(&form, QStringLiteral("Orbelin"), message);
    // show() returns at once, where exec() would wait for someone to close the box.
    box->show();
    QCoreApplication::processEvents();
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("The folder path is too long: \"/folder0/")));
    EXPECT_TRUE(box->text().contains(QChar(0x2026)));
    // The end of the path must survive as well as its start: the last four characters and the
    // closing quote of the message.
    EXPECT_TRUE(box->text().endsWith(path.right(4) + "\""));
    EXPECT_EQ(box->detailedText(), message); // the whole path is still there to read

    // A short message is shown as it is, without details.
    const std::unique_ptr<QMessageBox> plain =
        MakeErrorBox(&form, QStringLiteral("Orbelin"), "Folder not found: \"/x\"");
    EXPECT_EQ(plain->text(), "Folder not found: \"/x\"");
    EXPECT_TRUE(plain->detailedText().isEmpty());
}

TEST(ErrorBox, ElideLongRunsShortensOnlyWhatIsTooWide)
{
    const QFontMetrics fm(QApplication::font());
    const QString longRun(200, QLatin1Char('x'));
    const int width = fm.horizontalAdvance(QString(40, QLatin1Char('x')));
    // The run of 200 letters is five times the width allowed. The line break and the double space
    // after it must come through untouched, since the text around a long run is not to be
    // reformatted.
    const QString shown = ElideLongRuns("Too long: " + longRun + "\nnext line  two", fm, width);
    EXPECT_TRUE(shown.startsWith("Too long: x"));
    EXPECT_TRUE(shown.endsWith("x\nnext line  two")) << text(shown);
    // Cuts the shortened run out of the result. Split at blanks, field 0 is "Too", field 1 is
    // "long:" and field 2 is the run followed by the line break and "next"; the second section()
    // keeps what stands before the break.
    const QString run = shown.section(' ', 2, 2).section('\n', 0, 0);
    EXPECT_LE(fm.horizontalAdvance(run), width);
    EXPECT_TRUE(run.contains(QChar(0x2026)));
    EXPECT_EQ(ElideLongRuns("short words stay", fm, width), "short words stay");
}

// --- A scan under way -----------------------------------------------------------

namespace {

// Runs the event loop until done() holds; false if it still does not after 10 s.
bool waitUntil(const std::function<bool()> &done)
{
    // A condition that holds already needs no loop. Otherwise a timer asks again each millisecond
    // while the loop delivers the scan's events. The polling suits conditions with no signal to
    // wait for, such as the number of running threads. done() is asked once more at the end, so
    // the answer tells a success from a timeout.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer guard(10000);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || guard.hasExpired())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return done();
}

// Holds the scanning thread after each folder until the test lets it pass.
class ScanGate {
public:
    // Lets the given number of folders through. Permits add up and are kept until used, so a
    // Pass() that comes before the thread reaches Wait() is not lost. After Pass(2), two calls of
    // Wait() return and the third one blocks.
    void Pass(int folders = 1)
    {
        Change([&] { m_permits += folders; });
    }
    void Open()
    {
        Change([&] { m_open = true; });
    }
    // Drops unused permits as well, so that a test's next round starts with the thread held after
    // its first folder.
    void Close()
    {
        Change([&] { m_open = false, m_permits = 0; });
    }
    // Called on the scanning thread through the folder hook. With the gate open it returns without
    // using up a permit; with the gate closed it takes one, or sleeps until there is one.
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open || m_permits > 0; });
        if (!m_open)
            --m_permits;
    }

private:
    template <class F>
    void Change(F change)
    {
        {
            // The state changes under the mutex that Wait() holds while it tests its condition.
            // Without it, a change could fall between that test and the start of the sleep, and
            // its wake-up would be missed. The lock ends with the inner block, so a woken thread
            // can take it right away.
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_permits = 0;
    bool m_open = false;
};

// The strip's text with its no-break spaces as plain ones.
std::string stripText(const QString &line)
{
    // Works on a copy, as replace() changes the string it is called on.
    return QString(line).replace(QChar(0x00A0), QLatin1Char(' ')).toStdString();
}

// The number the strip over the list shows (group separators left out).
int shownCount(const TForm1 &form)
{
    // Collects the digits of the whole line: "1,234 photos" gives 1234. The result makes sense
    // only for a line with a single number in it, since "5 photos" followed by "2 skipped" would
    // read as 52. A line without digits, such as "No photos found", gives -1.
    QString digits;
    for (QChar c : form.ScanStrip->text())
        if (c.isDigit())
            digits += c;
    return digits.isEmpty() ? -1 : digits.toInt();
}

} // namespace

// Tests with a scan that stands still where they want it. The window's scanning thread stops in
// the gate after each folder, so a test can look at a half-filled list, act on the window, and
// then let the walk go on.
class ScanUnderWay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.SetErrorReport([this](QWidget *, const QString &message) { errors << message; });
        form.SetScanFolderHook([this] { gate.Wait(); });
    }
    // A thread still held in the gate would not end by itself, so the gate is opened first. The
    // wait that follows keeps the gate and the window alive until the last thread has left them.
    void TearDown() override
    {
        gate.Open();
        EXPECT_TRUE(waitUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
    }
    // A folder named name holding one subfolder per entry with that many photos.
    QString tree(const char *name, std::initializer_list<std::pair<const char *, int>> folders)
    {
        const QString root = dir.filePath(QString::fromLatin1(name));
        for (const auto &[sub, photos] : folders) {
            // An entry with the count 0 makes the folder without putting anything in it, which
            // gives the walk a stop that adds no photos. Photos are named 0.jpg, 1.jpg and so on.
            const QString folder = root + QLatin1Char('/') + QString::fromLatin1(sub);
            EXPECT_TRUE(QDir().mkpath(folder));
            for (int i = 0; i < photos; ++i)
                touch(folder + QStringLiteral("/%1.jpg").arg(i));
        }
        return root;
    }
    // The photos below folder as a scan on this thread lists them, and the
    // size of each of its list updates.
    static std::pair<QStringList, std::vector<int>> scannedHere(const QString &folder)
    {
        // A list of its own, loaded directly and without the gate. It gives the order and the
        // batches the walk produces, so the tests need not assume in which order subfolders are
        // visited.
        PhotoList list;
        std::vector<int> updates;
        QObject::connect(list.Model(), &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int first, int last) { updates.push_back(last - first + 1); });
        EXPECT_TRUE(list.Load(folder).ok());
        return {list.Items(), updates};
    }

    ScanGate gate; // outlives the window, whose threads may still wait in it
    QTemporaryDir dir;
    TForm1 form;
    QStringList errors;
};

TEST_F(ScanUnderWay, TheListAndTheCountShownGrowFolderByFolderWhileTheLayoutStays)
{
    const QString root = tree("root", {{"p", 1}, {"q", 2}, {"r", 3}});
    const auto [expected, updates] = scannedHere(root);
    // Three folders hold photos and each gives one update. The root has none of its own and adds
    // no update, though the walk does stop at the gate after it.
    ASSERT_EQ(updates.size(), 3u);
    showPage(form, form.TabItem1);
    const QRect listPlace = form.ListBox1->geometry();

    form.Edit1->setText(root);
    form.Button1Click();
    ASSERT_TRUE(form.Scanning());
    EXPECT_TRUE(form.ScanStrip->isVisible());
    EXPECT_EQ(shownCount(form), 0);
    int count = 0;
    QStringList before;
    // The photos of a folder arrive before the thread is held, so the first batch comes without a
    // Pass() and each Pass() at the end of a round brings the next. For batches of 1, 2 and 3 the
    // count runs 1, 3, 6.
    for (int update : updates) {
        count += update;
        ASSERT_TRUE(waitUntil([&] { return form.PhotoCount() == count; })) << count;
        // The list grows at its end, which is where an effect that already runs
        // finds the new photos.
        EXPECT_EQ(form.Photos().Items().mid(0, before.size()), before);
        before = form.Photos().Items();
        EXPECT_EQ(shownCount(form), count);
        EXPECT_TRUE(form.ScanStrip->isVisible());
        EXPECT_EQ(form.ListBox1->geometry(), listPlace);
        gate.Pass();
    }
    gate.Pass(); // the root folder, without photos of its own
    ASSERT_TRUE(waitForScan(form));
    EXPECT_EQ(form.Photos().Items(), expected);
    // What was found stays said.
    EXPECT_TRUE(form.ScanStrip->isVisible());
    EXPECT_EQ(stripText(form.ScanStrip->text()), "6 photos");
    EXPECT_EQ(form.ListBox1->geometry(), listPlace);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ScanUnderWay, ASecondLoadRandomOrClosingTheWindowCancelsIt)
{
    const QString first = tree("first", {{"a", 2}, {"b", 3}});
    const QString second = tree("second", {{"c", 1}});
    const QStringList secondPhotos = scannedHere(second).first;
    // Three ways to end a scan early. loadsSecond tells whether another scan follows, which
    // decides what to wait for and what the list must hold afterwards.
    const struct {
        const char *what;
        std::function<void()> act;
        bool loadsSecond;
    } cases[] = {
        {"second Load", [&] { form.Edit1->setText(second), form.Button1Click(); }, true},
        {"Random", [&] { form.Button5Click(); }, false},
        {"closing the window", [&] { form.close(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form.show();
        form.Edit1->setText(first);
        form.Button1Click();
        // The thread stands after the first folder with photos.
        ASSERT_TRUE(waitUntil([&] { return form.PhotoCount() > 0; }));
        // The thread is held in the gate, so this is a stable picture of what the first folder has
        // given so far.
        QStringList partial = form.Photos().Items();
        int ended = 0;
        const auto counting = QObject::connect(&form, &TForm1::scanEnded, [&] { ++ended; });

        c.act();
        // Opened after the action, so the thread of the cancelled scan can run on and end. If the
        // cancelling had no effect, the rest of the first folder would now come in and fail the
        // comparison below.
        gate.Open();
        if (c.loadsSecond) {
            ASSERT_TRUE(waitForScan(form));
        }
        // First the threads end, then the events they may have posted are delivered. In this
        // order, photos that arrive late would be in the list before it is checked.
        ASSERT_TRUE(waitUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
        QCoreApplication::processEvents();
        // The handler refers to this round's ended, which is gone when the round is over, while
        // the window lives on for the next case.
        QObject::disconnect(counting);
        gate.Close();

        EXPECT_FALSE(form.Scanning());
        // The second scan, or Random, says what the list holds then; a closed
        // window shows nothing.
        EXPECT_EQ(form.ScanStrip->isVisible(), form.isVisible());
        if (form.isVisible()) {
            EXPECT_EQ(shownCount(form), form.PhotoCount());
        }
        EXPECT_TRUE(errors.isEmpty());
        QStringList items = form.Photos().Items();
        if (c.loadsSecond) {
            EXPECT_EQ(items, secondPhotos); // nothing of the first folder
            // One signal for the scan that was cancelled and one for the second scan when it
            // finished.
            EXPECT_EQ(ended, 2);
        } else {
            // What the first folder gave stays, and nothing more comes.
            items.sort();
            partial.sort();
            EXPECT_EQ(items, partial);
            EXPECT_EQ(ended, 1);
        }
    }
}

// --- Launchers ----------------------------------------------------------------

namespace {

// An effect window that writes down what a launcher does to it, with the state
// of its Timer1 at that moment.
class FakeEffectWindow : public EffectWindow, public WindowHost {
public:
    // The window is its own host, so showing and hiding end up in the log and nothing opens on the
    // screen. The timer starts off and the colours are 1 and 2, values no launcher test chooses,
    // so a window that was left alone can be told from one that was launched.
    FakeEffectWindow(int formNumber, ShowOptions *options) : EffectWindow(MakeTemplate(formNumber), options)
    {
        SetHost(this);
        Timer1->SetEnabled(false);
        ColorAnimation1->StartValue = 1;
        ColorAnimation1->StopValue = 2;
    }
    std::vector<std::string> log;
    // ColorAnimation1's start and stop values at each logged step.
    std::vector<std::pair<TAlphaColor, TAlphaColor>> colours;

    // The overrides replace the real work with a note. EnableCameraRun, showWindow and hideWindow
    // are logged under the shorter names CameraRun, Show and Hide, which are the ones the expected
    // steps must use.
    void ResetValues() override { Note("ResetValues"); }
    void SetDefaultView() override { Note("SetDefaultView"); }
    void CreateRandom() override { Note("CreateRandom"); }
    void AddFolder() override { Note("AddFolder"); }
    void EnableCameraRun() override { Note("CameraRun"); }
    void showWindow() override { Note("Show"); }
    void hideWindow() override { Note("Hide"); }

private:
    // A bare scene with the real window's launch recipe.
    static SceneTemplate MakeTemplate(int formNumber)
    {
        // Static, because it runs before the base class is constructed. The launch recipe is taken
        // from the registered effect, so the tests follow the steps the program itself uses. The
        // form number must belong to a registered effect, as the result of FindEffect() is used
        // directly.
        SceneTemplate t;
        t.formNumber = formNumber;
        t.launch = FindEffect(formNumber)->templateRow().launch;
        return t;
    }
    void Note(const char *what)
    {
        // A step logged while the timer is off becomes "Show/off", for example, so the log also
        // tells whether the timer was started before or after the step. Both vectors grow
        // together, which keeps colours[i] the state at log[i].
        log.push_back(std::string(what) + (Timer1->Enabled() ? "/on" : "/off"));
        colours.emplace_back(ColorAnimation1->StartValue, ColorAnimation1->StopValue);
    }
};

// What a launcher does to the window's timer, which is off at the start. Toggle has it on after
// one press and off after two. On has it on after both. Untouched leaves it off throughout.
enum class TimerStep { Toggle, On, Untouched };

// One launcher and what it must do. The button is a pointer to a member because the cases are
// built before any window exists; a test binds it to its own window with form.*c.button.
struct LauncherCase {
    EffectButton *TForm1::*button;
    const char *name;
    int form;
    std::vector<std::string> steps;
    TimerStep timer;
};

// gtest finds this through the type of its argument, so it has to stand in the same namespace as
// LauncherCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const LauncherCase &c, std::ostream *os)
{
    *os << c.name << " (Form" << c.form << ")";
}

} // namespace

// A window with a fake effect window set for each registered effect. The map owns the fakes and
// the form gets plain pointers to them, so a press on any button can be followed in the logs.
class Launchers : public ::testing::TestWithParam<LauncherCase> {
protected:
    void SetUp() override
    {
        for (const EffectInfo &e : Effects()) {
            windows[e.form] = std::make_unique<FakeEffectWindow>(e.form, &form);
            form.SetEffectWindow(e.form, windows[e.form].get());
        }
        // Named colours with known values: red is 0xFFFF0000 and lime is 0xFF00FF00. Both differ
        // from the 1 and 2 that the fakes start with.
        form.ColorComboBox1->setCurrentIndex(form.ColorComboBox1->findText(QStringLiteral("red")));
        form.ColorComboBox2->setCurrentIndex(form.ColorComboBox2->findText(QStringLiteral("lime")));
    }
    FakeEffectWindow &window(int formNumber) { return *windows.at(formNumber); }

    TForm1 form;
    std::map<int, std::unique_ptr<FakeEffectWindow>> windows; // by form number
};

TEST_P(Launchers, CopyColoursThenRunTheirStepsOnTheirWindowOnly)
{
    const LauncherCase &c = GetParam();
    FakeEffectWindow &target = window(c.form);
    (form.*c.button)->click();

    EXPECT_EQ(target.ColorAnimation1->StartValue, 0xFFFF0000u);
    EXPECT_EQ(target.ColorAnimation1->StopValue, 0xFF00FF00u);
    EXPECT_EQ(target.log, c.steps);
    // The colours were in place before the window's first step.
    ASSERT_EQ(target.colours.size(), c.steps.size());
    // Each step noted the colours it found. Equal values at the end would not be enough, as a
    // launcher that copied them after showing the window would pass that check too.
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_EQ(target.colours[i].first, 0xFFFF0000u) << c.steps[i];
        EXPECT_EQ(target.colours[i].second, 0xFF00FF00u) << c.steps[i];
    }
    EXPECT_EQ(target.Timer1->Enabled(), c.timer != TimerStep::Untouched);
    // The other windows must be exactly as they were built: an empty log, the start colour 1 and
    // the timer off.
    for (const auto &[n, other] : windows) {
        if (n == c.form)
            continue;
        EXPECT_TRUE(other->log.empty()) << "Form" << n;
        EXPECT_EQ(other->ColorAnimation1->StartValue, 1u) << "Form" << n;
        EXPECT_FALSE(other->Timer1->Enabled()) << "Form" << n;
    }

    // Pressed again while its window runs: a toggle stops the timer, "on" keeps it on.
    (form.*c.button)->click();
    // After the second press only On leaves the timer running. Toggle has switched it off again,
    // and Untouched did not start it.
    const bool expectedOn = c.timer == TimerStep::On;
    EXPECT_EQ(target.Timer1->Enabled(), expectedOn);
}

// Each registered effect has one button of its own on the effects page.
TEST_F(Launchers, EveryRegisteredEffectHasOneButton)
{
    // Maps a form number to the button that launched it. An effect with two buttons fails when its
    // number is met again, a button that launches none or several fails on the count, and an
    // effect without a button fails in the last loop. As a TEST_F this test has no parameter and
    // must not call GetParam().
    std::map<int, QString> buttonOf;
    for (EffectButton *button : form.Panel1->findChildren<EffectButton *>()) {
        SCOPED_TRACE(text(button->objectName()));
        button->click();
        int launched = 0;
        for (auto &[n, w] : windows) {
            if (w->log.empty())
                continue;
            ++launched;
            EXPECT_FALSE(buttonOf.count(n)) << "Form" << n << " has " << text(buttonOf[n]) << " already";
            buttonOf[n] = button->objectName();
            // Emptied so that after the next click a filled log again points to the window just
            // launched.
            w->log.clear();
        }
        EXPECT_EQ(launched, 1);
    }
    for (const EffectInfo &e : Effects())
        EXPECT_TRUE(buttonOf.count(e.form)) << e.name << " has no button";
}

// The order of the steps matters, and so does the timer state in them. The spiral's
// "CameraRun/off" says that the camera is set going before the timer, while the wheel's
// "AddFolder/on" says that the folder is added after it. The names become part of the test names
// and must be unique, with no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    ControlWindow, Launchers,
    ::testing::Values(
        LauncherCase{&TForm1::Button4, "AnimatedLogo", 2, {"ResetValues/off", "Show/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button6, "SlidePages", 3, {"Show/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button7, "SlideSheet", 4, {"Show/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button8, "TopView", 6, {"Show/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button14, "CloseLook", 10, {"Show/off"}, TimerStep::On},
        LauncherCase{&TForm1::Button11, "SideView", 7, {"SetDefaultView/off", "Show/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button9, "Spiral", 5, {"Show/off", "CameraRun/off"}, TimerStep::Toggle},
        LauncherCase{&TForm1::Button12, "Space", 8, {"Show/off", "CreateRandom/off"}, TimerStep::Untouched},
        LauncherCase{&TForm1::Button13, "Wall", 9, {"Show/off", "CreateRandom/off"}, TimerStep::Untouched},
        LauncherCase{&TForm1::Button15, "Folding", 11, {"Show/off"}, TimerStep::On},
        LauncherCase{&TForm1::Button16, "FlyingBooks", 12, {"Show/off"}, TimerStep::On},
        LauncherCase{&TForm1::Button17, "Wheel", 13, {"Show/off", "AddFolder/on"}, TimerStep::On}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScanUnderWay, AnEffectWaitingForTheListStartsWithTheFirstPhotoAndSeesTheListGrow)
{
    // The walk hands "p" over first and is held after it; the root's own photo
    // comes after.
    const QString root = tree("root", {{"p", 2}});
    // The root's own photo comes last in the walk, so the list still has something to gain after
    // the effect has started.
    touch(root + QStringLiteral("/top.jpg"));
    FakeEffectWindow top(6, &form);
    form.SetEffectWindow(6, &top);
    form.show();
    form.Edit1->setText(root);
    form.Button1Click();
    // Asked for while the list is empty, so the launch has to wait. It is due with the first
    // photos and not with the end of the scan, which the gate is still holding back.
    form.LaunchWhenLoaded(6);
    EXPECT_TRUE(top.log.empty()); // nothing is in yet

    ASSERT_TRUE(waitUntil([&] { return !top.log.empty(); }));
    EXPECT_TRUE(form.Scanning());
    EXPECT_EQ(form.PhotoCount(), 2);
    EXPECT_EQ(top.log, std::vector<std::string>{"Show/off"});
    EXPECT_TRUE(top.Timer1->Enabled());

    gate.Open();
    ASSERT_TRUE(waitForScan(form));
    // Gives a second launch the chance to happen, so that the unchanged log means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.PhotoCount(), 3);
    EXPECT_EQ(top.log, std::vector<std::string>{"Show/off"}); // launched once
    EXPECT_TRUE(errors.isEmpty());
    // The fake is destroyed at the end of this test, before the window. The pointer is taken back
    // so that the window does not keep one to an object that is gone.
    form.SetEffectWindow(6, nullptr);
}

TEST_F(ScanUnderWay, AnEffectWaitingForTheListStartsWhenTheScanEndsButNotWhenTheWindowCloses)
{
    // No photo anywhere: the walk is held after "p" with the list empty.
    const QString root = tree("root", {{"p", 0}, {"q", 0}});
    // With no photo to start on, the end of the scan decides. A scan that finishes or is ended by
    // Random launches the effect even with an empty list; closing the window drops the launch.
    const struct {
        const char *what;
        std::function<void()> end;
        bool launched;
    } cases[] = {
        {"the scan finishes", [&] { gate.Open(), void(waitForScan(form)); }, true},
        {"Random ends it", [&] { form.Button5Click(); }, true},
        {"the window closes", [&] { form.close(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeEffectWindow top(6, &form);
        form.SetEffectWindow(6, &top);
        form.show();
        form.Edit1->setText(root);
        form.Button1Click();
        form.LaunchWhenLoaded(6);
        // The scan is held after its first folder. Running the events here shows that a folder
        // without photos does not start the effect.
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.Scanning());
        EXPECT_TRUE(top.log.empty());

        c.end();
        QCoreApplication::processEvents();
        EXPECT_EQ(top.log, c.launched ? std::vector<std::string>{"Show/off"} : std::vector<std::string>{});
        EXPECT_EQ(top.Timer1->Enabled(), c.launched);
        EXPECT_EQ(form.PhotoCount(), 0);
        // The fake goes out of scope with this round, so it is taken out of the window first. Then
        // the held thread is let go and waited for, and the gate is closed again for the next
        // case.
        form.SetEffectWindow(6, nullptr);
        gate.Open();
        ASSERT_TRUE(waitUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
        gate.Close();
    }
}

namespace {
// A check box as Qt makes it, to find where it would let a press through.
class PlainCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    // hitButton() is protected, so a derived class is needed to ask it. It tells whether a plain
    // check box would take a press at this point.
    bool Takes(const QPoint &point) const { return QCheckBox::hitButton(point); }
};
} // namespace

TEST(ControlWindow, PressesInTheZoomBoxToggleItAndNeverStartTheSlideSheet)
{
    TForm1 form;
    FakeEffectWindow sheet(4, &form);
    form.SetEffectWindow(4, &sheet);
    showPage(form, form.TabItem3);
    QCheckBox *box = form.cbSheetZoom;
    ASSERT_EQ(box->width(), 114);

    // Points of the box outside the tick and the text: a plain check box there
    // passes the press on to the button it sits in.
    PlainCheckBox plain(box->text());
    // Same text, font and size as the real box, so the area in which the plain one takes a press
    // matches what the real one would have by default.
    plain.setFont(box->font());
    plain.resize(box->size());
    const int w = box->width(), h = box->height();
    // How far the tick and the text reach depends on the style and the font, so the points are
    // candidates. Those the plain box takes are dropped, and at least one has to remain or the
    // loop below would test nothing.
    QList<QPoint> outside;
    for (QPoint p : {QPoint(w - 1, h / 2), QPoint(w - 3, 0), QPoint(w - 3, h - 1), QPoint(w / 2 + 40, h / 2)})
        if (!plain.Takes(p))
            outside << p;
    ASSERT_FALSE(outside.isEmpty());

    // Follows the state the box should have: each click must turn it over exactly once, so the
    // expected value alternates from point to point.
    bool checked = box->isChecked();
    for (const QPoint &p : outside) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        QTest::mouseClick(box, Qt::LeftButton, {}, p);
        checked = !checked;
        EXPECT_EQ(box->isChecked(), checked);
        EXPECT_TRUE(sheet.log.empty());
        EXPECT_FALSE(sheet.Timer1->Enabled());
        EXPECT_FALSE(form.Panel1->isHidden()); // nor did the press reach the window
    }

    // The caption part of the button still starts the slide sheet.
    QTest::mouseClick(form.Button7, Qt::LeftButton, {}, QPoint(20, form.Button7->height() / 2));
    EXPECT_EQ(sheet.log, std::vector<std::string>{"Show/off"});
    // Starting the slide sheet must not change the zoom option: the box still has the state that
    // the last click inside it left.
    EXPECT_EQ(box->isChecked(), checked);
}

TEST(ControlWindow, PressesOnTheLogoMemoFrameNeverStartTheLogo)
{
    TForm1 form;
    FakeEffectWindow logo(2, &form);
    form.SetEffectWindow(2, &logo);
    showPage(form, form.TabItem3);
    QPlainTextEdit *memo = form.Memo1;
    // The memo's frame, around the part that edits text.
    const QRect frame = memo->rect();
    // Two corners and the middle of the top edge. QRect's bottom right corner is still inside the
    // rectangle, so all three presses land on the memo.
    for (QPoint p : {frame.topLeft(), frame.bottomRight(), QPoint(frame.center().x(), frame.top())}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        QTest::mouseClick(memo, Qt::LeftButton, {}, p);
        EXPECT_TRUE(logo.log.empty());
        EXPECT_FALSE(form.Panel1->isHidden());
    }
    // The presses changed nothing in the text. This is the memo's plain text, without the closing
    // line break that LogoText() adds.
    EXPECT_EQ(text(form.Memo1->toPlainText()), "Big Logo\nText");
}

TEST(ControlWindow, LaunchersWithoutWindowsDoNothing)
{
    TForm1 form;
    // No effect window is set here, so every launcher is pressed with nothing to start and must
    // simply return.
    for (EffectButton *b : {form.Button4, form.Button6, form.Button7, form.Button8, form.Button14, form.Button11,
                            form.Button9, form.Button12, form.Button13, form.Button15, form.Button16, form.Button17})
        b->click();
    EXPECT_EQ(form.EffectWindowOf(2), nullptr);
    // 14 lies one past the highest form number among the launchers, 13. Such a number gives a null
    // pointer, as does a number whose window is not set.
    EXPECT_EQ(form.EffectWindowOf(14), nullptr);
}

// The tests that stand below main() run too: gtest registers them while static objects are set up,
// before main() starts. The application object must exist before the first widget is made and
// outlive the test run.
int main(int argc, char **argv)
{
    // Set before QApplication is constructed, as that is when the platform is chosen. With
    // "offscreen" the tests need no display, and the setting replaces one that the environment may
    // bring along.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Filled in only when it is missing or empty, so a real session keeps its own directory.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit() + "/runtime-orbelin-tests");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// --- Effect host ---------------------------------------------------------------

namespace {

// Writes down the input the host hands on.
class InputLogWindow : public EffectWindow {
public:
    // Built from an empty scene and without options, since only the passing on of input is of
    // interest here.
    InputLogWindow() : EffectWindow(SceneTemplate{}, nullptr) {}
    std::vector<std::string> log;
    void FormKeyDown(int key) override { log.push_back("key " + std::to_string(key)); }
    void FormMouseDown(Qt::MouseButton b, Qt::MouseButtons held, float x, float y) override
    {
        log.push_back(Line("down", int(b), held, x, y));
    }
    void MouseUp(Qt::MouseButton b, Qt::MouseButtons held, float x, float y) override
    {
        log.push_back(Line("up", int(b), held, x, y));
    }
    void MouseMove(Qt::MouseButtons held, float x, float y) override { log.push_back(Line("move", 0, held, x, y)); }
    void MouseWheel(int delta) override { log.push_back("wheel " + std::to_string(delta)); }

private:
    // Puts an event into one comparable line: kind, button, buttons held, then the place. A press
    // of the right button, whose value is 2, at 100 and 200.5 reads "down 2 2 100,200.5". A move
    // has no button of its own and is logged with 0.
    static std::string Line(const char *what, int button, Qt::MouseButtons held, float x, float y)
    {
        return QStringLiteral("%1 %2 %3 %4,%5")
            .arg(QLatin1String(what))
            .arg(button)
            .arg(int(held.toInt()))
            .arg(double(x))
            .arg(double(y))
            .toStdString();
    }
};

} // namespace

TEST(EffectHostInput, EveryViewEventReachesTheWindowWithItsButtonsAndPlace)
{
    InputLogWindow window;
    EffectHost host(window, nullptr);
    // The events are sent through the interface a view uses, not through the host's own type.
    ViewInput &input = host;
    input.KeyDown(27, QChar(27), Qt::NoModifier);
    input.MouseDown(Qt::RightButton, Qt::RightButton, 100, 200.5f);
    input.MouseMove(Qt::RightButton, 150, 260);
    // The button and the buttons held differ here, 2 and 1, so the expected "up 2 1" would show it
    // if the two were swapped on the way.
    input.MouseUp(Qt::RightButton, Qt::LeftButton, 151, 261);
    input.MouseWheel(-15);
    EXPECT_EQ(window.log, (std::vector<std::string>{"key 27", "down 2 2 100,200.5", "move 0 2 150,260",
                                                    "up 2 1 151,261", "wheel -15"}));
}

// --- What a scan found ----------------------------------------------------------

TEST(FoundLine, CountsWithTheLocalesSeparatorPluralsAndWhatWentWrong)
{
    // Fixed locales, so that the separators do not depend on the machine: 1,234 in English and
    // 1.234.567 in German.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        FoundSummary found;
        const QLocale *locale;
        const char *line;
    };
    // The three numbers are photos, folders that could not be read, and photos skipped. A part
    // whose number is 0 is left out, except that no photos gives "No photos found". One folder or
    // photo takes the singular, and the separator applies to all three numbers.
    const Case cases[] = {
        {{0, 0, 0}, &english, "No photos found"},
        {{1, 0, 0}, &english, "1 photo"},
        {{2, 0, 0}, &english, "2 photos"},
        {{1234, 0, 0}, &english, "1,234 photos"},
        {{1234567, 0, 0}, &german, "1.234.567 photos"},
        {{5, 1, 0}, &english, "5 photos \u00B7 1 folder could not be read"},
        {{5, 3, 0}, &english, "5 photos \u00B7 3 folders could not be read"},
        {{5, 0, 1}, &english, "5 photos \u00B7 1 skipped"},
        {{2500, 1200, 1500}, &english, "2,500 photos \u00B7 1,200 folders could not be read \u00B7 1,500 skipped"},
        {{0, 2, 0}, &english, "No photos found \u00B7 2 folders could not be read"},
    };
    for (const Case &c : cases) {
        // The words within a part are joined by no-break spaces, and just the dots between parts
        // have a plain space on either side. A line with three parts has two dots and so must have
        // four plain spaces.
        const QString line = FoundLine(c.found, *c.locale);
        EXPECT_EQ(stripText(line), c.line) << c.found.photos;
        // A wrapped line breaks between its parts only.
        EXPECT_EQ(line.count(QLatin1Char(' ')), 2 * line.count(QChar(0x00B7))) << c.found.photos;
    }
}

TEST(FoundLine, SkippedTipNamesTheFirstPhotosWithTheirReasonsThenHowManyMore)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_TRUE(SkippedTip({}, 0, english).isEmpty());
    // The second reason already contains the path, and the tip then shows the reason alone; the
    // first does not, so its path is put in front.
    const std::vector<FailedPhotos::Entry> two = {
        {QStringLiteral("/p/a.jpg"), QStringLiteral("not a photo")},
        {QStringLiteral("/p/b.jpg"), QStringLiteral("Cannot read /p/b.jpg: Permission denied")},
    };
    EXPECT_EQ(text(SkippedTip(two, 2, english)),
              "Skipped in the show:\n/p/a.jpg: not a photo\nCannot read /p/b.jpg: Permission denied");
    // The second argument is the total, which may be larger than the number of entries handed
    // over. Of 1,202 skipped photos two are named, so 1,200 remain for the last line.
    EXPECT_EQ(text(SkippedTip(two, 1202, english)),
              "Skipped in the show:\n/p/a.jpg: not a photo\nCannot read /p/b.jpg: Permission denied\n"
              "and 1,200 more");
}

class WhatWasFound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.SetErrorReport([this](QWidget *, const QString &message) { errors << message; });
        form.SetSkippedPhotos(&skipped);
        showPage(form, form.TabItem1);
    }
    // Loads a folder and waits until the window has settled, so that the strip and the list have
    // their final places. The ASSERT leaves just this function, and the calling test goes on.
    void Load(const QString &folder)
    {
        form.Edit1->setText(folder);
        form.Button1->click();
        ASSERT_TRUE(waitForScan(form));
        QCoreApplication::processEvents();
    }
    QString Folder(const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir dir;
    FailedPhotos skipped; // outlives the window, which reads it
    TForm1 form;
    QStringList errors;
};

TEST_F(WhatWasFound, AllPhotoTypesIsOffAtFirstAndAppliesToTheNextLoad)
{
    const QString folder = Folder("types");
    // With the box off, a.jpg alone counts. With it on there are five: a.jpg, b.PNG, c.jpeg,
    // d.Heic and e.webp, whatever the case of the letters. f.txt and g.gif stay out, and so does
    // h.avif.bak, because its last extension is what counts.
    for (const char *name : {"a.jpg", "b.PNG", "c.jpeg", "d.Heic", "e.webp", "f.txt", "g.gif", "h.avif.bak"})
        touch(folder + QLatin1Char('/') + QString::fromLatin1(name));
    EXPECT_FALSE(form.cbAllTypes->isChecked());
    EXPECT_EQ(text(form.cbAllTypes->text()), "All photo types");
    Load(folder);
    EXPECT_EQ(form.PhotoCount(), 1);
    EXPECT_EQ(stripText(form.ScanStrip->text()), "1 photo");

    form.cbAllTypes->setChecked(true);
    EXPECT_EQ(form.PhotoCount(), 1); // the list stands until the next Load
    Load(folder);
    EXPECT_EQ(form.PhotoCount(), 5);
    EXPECT_EQ(stripText(form.ScanStrip->text()), "5 photos");

    form.cbAllTypes->setChecked(false);
    Load(folder);
    EXPECT_EQ(form.PhotoCount(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WhatWasFound, TheLineStaysBelowTheRowsAndHidesNotEvenTheLastOne)
{
    const QString folder = Folder("many");
    // 1,200 photos are enough to fill the list far beyond its height and to need a group separator
    // in the count. The names are padded to four digits, from 0000.jpg to 1199.jpg.
    for (int i = 0; i < 1200; ++i)
        touch(folder + QStringLiteral("/%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    const QRect listPlace = form.ListBox1->geometry();
    Load(folder);
    ASSERT_TRUE(form.ScanStrip->isVisible());
    EXPECT_EQ(shownCount(form), 1200);
    EXPECT_TRUE(form.ScanStrip->text().contains(QLocale().toString(1200))) << stripText(form.ScanStrip->text());
    EXPECT_EQ(form.ListBox1->geometry(), listPlace);

    // Scrolled to its end, the list shows its last row whole, clear of the
    // strip, which lies within the list's frame.
    form.ListBox1->scrollToBottom();
    QCoreApplication::processEvents();
    QWidget *rows = form.ListBox1->viewport();
    // visualRect() is in the viewport's coordinates while the strip's geometry is in the list's,
    // so the row is moved by the viewport's position before the two are compared.
    const QRect last = form.ListBox1->visualRect(form.ListBox1->model()->index(1199, 0));
    EXPECT_TRUE(rows->rect().contains(last)) << last.y() << " " << rows->height();
    const QRect strip = form.ScanStrip->geometry();
    EXPECT_FALSE(strip.intersects(last.translated(rows->pos())));
    EXPECT_FALSE(strip.intersects(rows->geometry()));
    EXPECT_TRUE(form.ListBox1->rect().contains(strip));
    // The strip starts on the pixel row right after the viewport's last one, so there is neither a
    // gap nor an overlap.
    EXPECT_EQ(strip.top(), rows->geometry().bottom() + 1);
    EXPECT_EQ(strip.width(), rows->width());

    // An empty folder says so.
    Load(Folder("none"));
    EXPECT_EQ(stripText(form.ScanStrip->text()), "No photos found");
    EXPECT_TRUE(form.ScanStrip->isVisible());
    EXPECT_TRUE(errors.isEmpty());

    // A folder that cannot be scanned is reported; the strip goes and the
    // rows take its room again.
    const QRect withStrip = rows->geometry();
    Load(dir.filePath(QStringLiteral("not-there")));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(form.ScanStrip->isVisible());
    // With the strip gone no room is kept for it, and the lower edge of the rows moves down by the
    // height the strip had.
    EXPECT_EQ(form.ListBox1->BottomRoom(), 0);
    EXPECT_EQ(rows->geometry().bottom(), withStrip.bottom() + strip.height());
}

TEST_F(WhatWasFound, PhotosTheShowSkippedAreCountedAndNamedInTheTip)
{
    const QString folder = Folder("show");
    QStringList photos;
    // Photos p00.jpg to p29.jpg, so that an index into photos can be read off the file name.
    for (int i = 0; i < 30; ++i) {
        photos << folder + QStringLiteral("/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        touch(photos.back());
    }
    Load(folder);
    EXPECT_EQ(stripText(form.ScanStrip->text()), "30 photos");
    EXPECT_TRUE(form.ScanStrip->toolTip().isEmpty());

    // The show skips two while this window is out of sight; shown again, it
    // says so.
    form.hide();
    skipped.NoteFailed(photos[3], std::nullopt, QStringLiteral("not a photo"));
    skipped.NoteStuck(photos[7]);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(stripText(form.ScanStrip->text()), "30 photos \u00B7 2 skipped");
    EXPECT_EQ(text(form.ScanStrip->toolTip()), text(QStringLiteral("Skipped in the show:\n%1: not a photo\n%2: "
                                                                   "reading it got stuck")
                                                        .arg(photos[3], photos[7])));

    // More than the tip names: the first ones, in the order they failed, then
    // how many more.
    for (int i = 8; i < 30; ++i)
        skipped.NoteFailed(photos[i], std::nullopt, QStringLiteral("damaged"));
    // The window is already visible this time, so no show event brings the line up to date and the
    // test asks for it.
    form.RefreshFoundLine();
    EXPECT_EQ(stripText(form.ScanStrip->text()), "30 photos \u00B7 24 skipped");
    const QStringList tip = form.ScanStrip->toolTip().split(QLatin1Char('\n'));
    // One heading, the named photos, and the line with the rest. The 2 photos from before and the
    // 22 from index 8 to 29 make 24; the tip names SkippedTipLines of them, and 4 are left to
    // count.
    ASSERT_EQ(tip.size(), 1 + SkippedTipLines + 1);
    EXPECT_TRUE(tip[1].startsWith(photos[3]));
    EXPECT_TRUE(tip[2].startsWith(photos[7]));
    EXPECT_TRUE(tip[3].startsWith(photos[8]));
    EXPECT_EQ(text(tip.back()), "and 4 more");

    // A new Load tries every photo again (the show forgets them).
    skipped.Clear();
    Load(folder);
    EXPECT_EQ(stripText(form.ScanStrip->text()), "30 photos");
    EXPECT_TRUE(form.ScanStrip->toolTip().isEmpty());
}

TEST_F(WhatWasFound, FoldersThatCouldNotBeReadAreCounted)
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
#endif
    const QString folder = Folder("locked-tree");
    for (const char *sub : {"a", "b", "c"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(sub);
        ASSERT_TRUE(QDir().mkpath(path));
        touch(path + QStringLiteral("/x.jpg"));
    }
    // Remembered so that both folders can be given back the same permissions after the load.
    const QFileDevice::Permissions open = QFile::permissions(folder + QStringLiteral("/a"));
    for (const char *sub : {"a", "c"})
        QFile::setPermissions(folder + QLatin1Char('/') + QString::fromLatin1(sub), QFileDevice::Permissions());
    Load(folder);
    // Restored before the checks, so that a failing one cannot leave the folders locked; the
    // temporary folder could then not be removed with its contents.
    for (const char *sub : {"a", "c"})
        QFile::setPermissions(folder + QLatin1Char('/') + QString::fromLatin1(sub), open);
    // Folder b stayed readable and gives the one photo; a and c are counted as unread, and the
    // scan as a whole still succeeds without an error message.
    EXPECT_EQ(stripText(form.ScanStrip->text()), "1 photo \u00B7 2 folders could not be read");
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ListStatusStrip, TheListMakesRoomForEveryLineOfTheStripAndTakesItBackWhenItGoes)
{
    QStringListModel model;
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << QStringLiteral("row %1").arg(i);
    model.setStringList(rows);
    StripListView list;
    list.setModel(&model);
    list.resize(200, 300);
    // Declared after the list it is given, so it is destroyed first and does not outlast it.
    ListStatusStrip strip(&list);
    list.show();
    QCoreApplication::processEvents();
    // The room the rows have without a strip. The strip must end on the same lower edge, and this
    // exact rectangle must come back when it is cleared.
    const QRect allRows = list.viewport()->geometry();

    strip.ShowText(QStringLiteral("12 photos"));
    const int oneLine = strip.height();
    EXPECT_GT(oneLine, 0);
    EXPECT_EQ(list.BottomRoom(), oneLine);
    // The strip takes its height from the rows' lower end. If the rows reached down to y = 298 and
    // the strip were 20 high, the viewport would end at 278 and the strip would cover 279 to 298.
    EXPECT_EQ(list.viewport()->geometry().bottom() + 1, strip.geometry().top());
    EXPECT_EQ(strip.geometry().bottom(), allRows.bottom());

    // Too long for one line: two, and room for both.
    strip.ShowText(
        QStringLiteral("1,234,567 photos \u00B7 12 folders could not be read \u00B7 3,456 skipped in the show"));
    EXPECT_GT(strip.height(), oneLine);
    // The room is measured again for each text, so a longer line cannot cover the rows that were
    // visible above a shorter one.
    EXPECT_EQ(list.BottomRoom(), strip.height());
    EXPECT_EQ(list.viewport()->geometry().bottom() + 1, strip.geometry().top());
    EXPECT_EQ(strip.geometry().bottom(), allRows.bottom());

    list.scrollToBottom();
    QCoreApplication::processEvents();
    // Row 99 is the last of the 100. It is moved into the list's coordinates, in which the strip
    // and the viewport are given.
    const QRect last = list.visualRect(model.index(99, 0)).translated(list.viewport()->pos());
    EXPECT_FALSE(last.intersects(strip.geometry()));
    EXPECT_TRUE(list.viewport()->geometry().contains(last));

    strip.Clear();
    EXPECT_FALSE(strip.isVisible());
    EXPECT_EQ(list.BottomRoom(), 0);
    // The whole rectangle is compared, so the rows regain their full height and have not moved or
    // changed in width either.
    EXPECT_EQ(list.viewport()->geometry(), allRows);
}
