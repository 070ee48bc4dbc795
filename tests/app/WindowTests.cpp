// The main window and the play dialogs against the real routine library.
#include "app/Main.h"
#include "app/Program.h"
#include "bindings/Tarnwell.h"
#include "dialogs/Forms.h"
#include "dialogs/GenerateFormattedName.h"
#include "dialogs/WeekOfYear.h"
#include "catalogue/Catalogue.h"
#include "stress/Stress.h"
#include "support/Failure.h"
#include "tests/app/WindowTestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace apptest;

namespace {

// The tests expect WeekDescription for rows 21 and 24 of the list and this text for the other rows
// they visit. It is also the text shown at the start, when row 0 is selected.
const QString DefaultDescription =
    "Perform a thorough check on the selected function. Not all functions have individual tests--only those "
    "that have \"odd\" extreme conditions.";
const QString WeekDescription =
    "Run through 2000 years and test the WeekOfYear and YearOfYear function for each day in each year. This "
    "function takes about 30-120 seconds.";

// A text that is no number reads as 0, because toInt gives 0 on failure.
// AFailingWorkerShowsItsOwnBoxWhileTheOthersGoOn writes "x" into lbl3 and must leave that label
// out of its comparison for this reason.
int count(const QLabel* label) { return label->text().toInt(); }

// Centred: the middles agree to within rounding.
bool centredOn(const QRect& window, const QRect& screen)
{
    // QRect::center works in whole pixels, so an odd width in an even one cannot match exactly. A
    // window 405 wide on a screen 800 wide may start at 197 or 198: its middle is then 399 or 400
    // against the screen's 399, and both pass.
    const QPoint offset = window.center() - screen.center();
    if (std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1)
        return true;
    std::fprintf(stderr, "window at %d,%d %dx%d, screen %dx%d\n", window.x(), window.y(), window.width(),
                 window.height(), screen.width(), screen.height());
    return false;
}

// The control that Tab moves to from `widget`.
const QWidget* nextTabStop(const QWidget* widget)
{
    // The focus chain is a ring that also holds labels, disabled controls and hidden ones, so
    // these are stepped over. If nothing else accepts Tab, the walk comes back to the starting
    // widget and returns it, which ends the loop.
    const QWidget* next = widget->nextInFocusChain();
    while (next != widget && !((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible()))
        next = next->nextInFocusChain();
    return next;
}

// A main window whose injected program end records its codes, and whose
// workers are stopped and gone before the test ends.
class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The callback takes the place of the real program end, so a test can close an error box
        // and read the code from endCodes while the test program runs on.
        form = std::make_unique<TForm1>([this](int code) { endCodes.push_back(code); });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // Workers go first, while the form still exists, because their counter updates run in the
        // window's thread. The error boxes have no parent, so destroying the form would leave them
        // open, and the next test would find them in applicationErrorBoxes. The form goes last;
        // resetting it again after a test has already done so does nothing.
        EXPECT_TRUE(stopAndDrainWorkers());
        for (QMessageBox* box : applicationErrorBoxes())
            delete box;
        form.reset();
    }

    // The comparison is strict, so a minimum of 1 means that each label has reached at least 2. It
    // reads the labels through form and must not be called once a test has reset it.
    bool allCountersAbove(int minimum) const
    {
        for (const QLabel* label : form->counterLabels())
            if (count(label) <= minimum)
                return false;
        return true;
    }

    std::unique_ptr<TForm1> form;
    // Filled by the callback given to the form. Members are destroyed in reverse order, this one
    // before form, so it matters that TearDown resets the form while the vector still lives.
    std::vector<int> endCodes;
};

// --- start state ---------------------------------------------------------

struct Placed {
    const char* name;
    QWidget* TForm1::*control;
    QWidget* TForm1::*parent; // null: the window itself
    // Relative to the parent, as Qt reports it. btnStop at y 92 in GroupBox1, which itself starts
    // at y 65, therefore stands at y 157 in the window.
    QRect geometry;
    // Null where the table loop compares no text: the three long descriptions are compared after
    // the loop, and the list box has no single text.
    const char* text;
};

template <class Control>
QWidget* TForm1::*asWidget(Control* TForm1::*member)
{
    return reinterpret_cast<QWidget * TForm1::*>(member);
}

// Knows labels, push buttons and group boxes; another kind of widget gives an empty string, so a
// table row that expects a text from it fails.
QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

TEST_F(MainWindow, EveryControlStandsWhereDesignedWithItsText)
{
    const QString label7 = "This test runs \"Test #1\" in 10 separate threads repeatedly. By running this test for "
                           "10 minutes or longer, you can determine the thread-safety of the library.";
    const QString label12 = "This test performs a simple validity check on each of the library functions. It does "
                            "not check all situations, just very simple ones.";
    // The caption names do not follow the thread numbers: Label3 reads "Thread #1" and Label2
    // "Thread #2". The counters do, and each stands 16 pixels below its caption, so lbl5 at y 108
    // belongs to "Thread #5" at y 92. Columns are 56 pixels apart, from x 20 to x 244.
    const std::vector<Placed> controls = {
        {"GroupBox2", asWidget(&TForm1::GroupBox2), nullptr, {0, 0, 405, 65}, "Test #1 - test all routines *once*"},
        {"GroupBox1", asWidget(&TForm1::GroupBox1), nullptr, {0, 65, 405, 129}, "Test #2 - test multi-threading"},
        {"GroupBox3", asWidget(&TForm1::GroupBox3), nullptr, {0, 194, 405, 146}, "Test #3 - individual tests"},
        {"Label12", asWidget(&TForm1::Label12), asWidget(&TForm1::GroupBox2), {8, 16, 269, 41}, nullptr},
        {"btnTestAll", asWidget(&TForm1::btnTestAll), asWidget(&TForm1::GroupBox2), {296, 24, 101, 25}, "Test all routines"},
        {"Label7", asWidget(&TForm1::Label7), asWidget(&TForm1::GroupBox1), {12, 20, 371, 26}, nullptr},
        {"Label1", asWidget(&TForm1::Label1), asWidget(&TForm1::GroupBox1), {20, 56, 50, 13}, "Thread #0"},
        {"Label3", asWidget(&TForm1::Label3), asWidget(&TForm1::GroupBox1), {76, 56, 50, 13}, "Thread #1"},
        {"Label2", asWidget(&TForm1::Label2), asWidget(&TForm1::GroupBox1), {132, 56, 50, 13}, "Thread #2"},
        {"Label4", asWidget(&TForm1::Label4), asWidget(&TForm1::GroupBox1), {188, 56, 50, 13}, "Thread #3"},
        {"Label6", asWidget(&TForm1::Label6), asWidget(&TForm1::GroupBox1), {244, 56, 50, 13}, "Thread #4"},
        {"Label5", asWidget(&TForm1::Label5), asWidget(&TForm1::GroupBox1), {20, 92, 50, 13}, "Thread #5"},
        {"Label8", asWidget(&TForm1::Label8), asWidget(&TForm1::GroupBox1), {76, 92, 50, 13}, "Thread #6"},
        {"Label9", asWidget(&TForm1::Label9), asWidget(&TForm1::GroupBox1), {132, 92, 50, 13}, "Thread #7"},
        {"Label11", asWidget(&TForm1::Label11), asWidget(&TForm1::GroupBox1), {188, 92, 50, 13}, "Thread #8"},
        {"Label10", asWidget(&TForm1::Label10), asWidget(&TForm1::GroupBox1), {244, 92, 50, 13}, "Thread #9"},
        {"lbl0", asWidget(&TForm1::lbl0), asWidget(&TForm1::GroupBox1), {20, 72, 50, 13}, "0"},
        {"lbl1", asWidget(&TForm1::lbl1), asWidget(&TForm1::GroupBox1), {76, 72, 50, 13}, "0"},
        {"lbl2", asWidget(&TForm1::lbl2), asWidget(&TForm1::GroupBox1), {132, 72, 50, 13}, "0"},
        {"lbl3", asWidget(&TForm1::lbl3), asWidget(&TForm1::GroupBox1), {188, 72, 50, 13}, "0"},
        {"lbl4", asWidget(&TForm1::lbl4), asWidget(&TForm1::GroupBox1), {244, 72, 50, 13}, "0"},
        {"lbl5", asWidget(&TForm1::lbl5), asWidget(&TForm1::GroupBox1), {20, 108, 50, 13}, "0"},
        {"lbl6", asWidget(&TForm1::lbl6), asWidget(&TForm1::GroupBox1), {76, 108, 50, 13}, "0"},
        {"lbl7", asWidget(&TForm1::lbl7), asWidget(&TForm1::GroupBox1), {132, 108, 50, 13}, "0"},
        {"lbl8", asWidget(&TForm1::lbl8), asWidget(&TForm1::GroupBox1), {188, 108, 50, 13}, "0"},
        {"lbl9", asWidget(&TForm1::lbl9), asWidget(&TForm1::GroupBox1), {244, 108, 50, 13}, "0"},
        {"btnMulti", asWidget(&TForm1::btnMulti), asWidget(&TForm1::GroupBox1), {316, 64, 77, 25}, "Start test"},
        {"btnStop", asWidget(&TForm1::btnStop), asWidget(&TForm1::GroupBox1), {316, 92, 77, 25}, "Stop test"},
        {"lstFuncTest", asWidget(&TForm1::lstFuncTest), asWidget(&TForm1::GroupBox3), {12, 20, 193, 121}, nullptr},
        {"lblDescribeTest", asWidget(&TForm1::lblDescribeTest), asWidget(&TForm1::GroupBox3), {220, 16, 177, 69}, nullptr},
        {"btnIndividualTest", asWidget(&TForm1::btnIndividualTest), asWidget(&TForm1::GroupBox3), {276, 88, 121, 25}, "Test selected routine"},
        {"btnPlay", asWidget(&TForm1::btnPlay), asWidget(&TForm1::GroupBox3), {276, 116, 121, 25}, "Play with routine"},
    };
    for (const Placed& placed : controls) {
        SCOPED_TRACE(placed.name);
        const QWidget* control = form.get()->*placed.control;
        // A null parent stands for the form itself. The parent is compared along with the geometry
        // because the same coordinates in another group box would be another place in the window.
        const QWidget* parent = placed.parent != nullptr ? form.get()->*placed.parent : form.get();
        EXPECT_EQ(control->parentWidget(), parent);
        EXPECT_EQ(control->geometry(), placed.geometry);
        if (placed.text != nullptr) {
            EXPECT_EQ(textOf(control), QString(placed.text));
        }
        // Qt reports a child as visible only when its ancestors are shown too, so this depends on
        // SetUp having shown the form.
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(form->Label7->text(), label7);
    EXPECT_EQ(form->Label12->text(), label12);
    EXPECT_EQ(form->lblDescribeTest->text(), DefaultDescription);
}

TEST_F(MainWindow, CaptionsStandOnTheFrameLineInsetFromTheCorner)
{
    struct Case {
        QGroupBox* box;
        const QLabel* firstText;
    };
    for (const Case& c : {Case{form->GroupBox2, form->Label12}, Case{form->GroupBox1, form->Label7},
                          Case{form->GroupBox3, form->lblDescribeTest}}) {
        SCOPED_TRACE(c.box->title().toStdString());
        // What QGroupBox tells its style when it paints.
        QStyleOptionGroupBox option;
        option.initFrom(c.box);
        option.text = c.box->title();
        option.textAlignment = c.box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QStyle* style = c.box->style();
        const QRect caption = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, c.box);
        const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, c.box);
        EXPECT_GE(caption.left(), 6) << "the caption sits on the corner";
        EXPECT_GT(frame.top(), caption.top()) << "the caption stands above the frame";
        EXPECT_LT(frame.top(), caption.bottom()) << "the caption stands above the frame";
        EXPECT_GE(caption.width(), QFontMetrics(c.box->font()).horizontalAdvance(c.box->title()));
        // No text lies on the frame's top line.
        EXPECT_GT(c.firstText->y(), frame.top() + 1);
    }
}

TEST_F(MainWindow, WindowHasAFixedDialogFrame)
{
    EXPECT_EQ(form->windowTitle(), "Test Tarnwell");
    // The three group boxes are stacked without gaps, 65 + 129 + 146 = 340 pixels, which leaves 6
    // below them. Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->size(), QSize(405, 346));
    EXPECT_EQ(form->minimumSize(), QSize(405, 346));
    EXPECT_EQ(form->maximumSize(), QSize(405, 346));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    // The frame is included in the comparison, and the available area leaves out space the desktop
    // reserves, so both must be measured this way to agree.
    EXPECT_TRUE(centredOn(form->frameGeometry(), form->screen()->availableGeometry())) ;
}

TEST_F(MainWindow, ControlsUseTheFormFontAndTheirColours)
{
    // pixelSize gives -1 for a font set in points, so this also requires the size to be set in
    // pixels, which the fixed pixel layout depends on.
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->font().family(), forms::formFont().family());
    EXPECT_EQ(form->btnPlay->font(), form->font());
    const QColor purple(128, 0, 128), green(0, 128, 0);
    for (const QLabel* label : {form->Label12, form->Label7, form->lblDescribeTest}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), purple) << label->text().toStdString();
        EXPECT_TRUE(label->wordWrap());
    }
    for (const QLabel* label : form->counterLabels()) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), green);
        // The mask drops the vertical part of the alignment, so a label that is right-aligned and
        // vertically centred passes.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    EXPECT_EQ(form->Label1->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
}

TEST_F(MainWindow, StartsIdleWithTheCatalogueAndEntryZeroSelected)
{
    EXPECT_TRUE(form->btnMulti->isEnabled());
    EXPECT_FALSE(form->btnStop->isEnabled());
    EXPECT_TRUE(form->btnTestAll->isEnabled());
    ASSERT_EQ(form->lstFuncTest->count(), catalogue::CatalogueSize);
    for (int index = 0; index < catalogue::CatalogueSize; ++index)
        EXPECT_EQ(form->lstFuncTest->item(index)->text().toStdString(), catalogue::FuncNames[index]);
    EXPECT_EQ(form->lstFuncTest->currentRow(), 0);
    EXPECT_EQ(form->lstFuncTest->selectedItems().size(), 1);
    EXPECT_EQ(form->lstFuncTest->currentItem()->text(), "AddMonth");
    EXPECT_EQ(form->lstFuncTest->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form->lstFuncTest->isSortingEnabled());
    EXPECT_EQ(form->lstFuncTest->visualItemRect(form->lstFuncTest->item(0)).height(), 13);
    EXPECT_EQ(form->lblDescribeTest->text(), DefaultDescription);
}

TEST_F(MainWindow, TabMovesThroughTheEnabledControlsInOrder)
{
    // Key focus is reported by QApplication only for the active window, so the test stops here if
    // activation fails.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->btnTestAll->setFocus();
    // "Stop test" is absent because it starts disabled and Tab passes over it. The last entry is
    // the starting button again, which shows that the order closes into a ring.
    const std::vector<QWidget*> expected = {form->btnMulti, form->lstFuncTest, form->btnIndividualTest, form->btnPlay,
                                            form->btnTestAll};
    for (QWidget* next : expected) {
        // The key goes to whatever holds the focus now, not to the control expected there, so the
        // walk follows the real order even after a mismatch.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Once enabled, "Stop test" comes after "Start test".
    form->btnStop->setEnabled(true);
    form->btnMulti->setFocus();
    QTest::keyClick(form->btnMulti, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->btnStop);
    form->btnStop->setEnabled(false);
}

// --- the description of Test #3 -------------------------------------------

TEST_F(MainWindow, ClickingAnEntrySwitchesTheDescription)
{
    struct Case {
        int row;
        const QString& description;
    };
    // Week rows and ordinary rows alternate, so each click has to change the text: default at the
    // start, then week, default, week, default. A click that did nothing would leave the wrong
    // description standing.
    for (const Case& c : {Case{21, WeekDescription}, Case{22, DefaultDescription}, Case{24, WeekDescription},
                          Case{0, DefaultDescription}}) {
        SCOPED_TRACE(c.row);
        QListWidgetItem* item = form->lstFuncTest->item(c.row);
        // Rows are 13 pixels high in a list 121 high, so only about nine fit and row 21 is out of
        // view at first. The item's rectangle is taken after scrolling, in viewport coordinates,
        // which is why the click goes to the viewport.
        form->lstFuncTest->scrollToItem(item);
        QTest::mouseClick(form->lstFuncTest->viewport(), Qt::LeftButton, {},
                          form->lstFuncTest->visualItemRect(item).center());
        EXPECT_EQ(form->lstFuncTest->currentRow(), c.row);
        EXPECT_EQ(form->lblDescribeTest->text(), c.description);
    }
}

TEST_F(MainWindow, ArrowKeysSwitchTheDescriptionAsAClickDoes)
{
    form->lstFuncTest->setFocus();
    for (int row = 1; row <= 25; ++row) {
        QTest::keyClick(form->lstFuncTest, Qt::Key_Down);
        // Fatal, because once one key press is lost or skips a row, the later rows would be
        // compared with the wrong description.
        ASSERT_EQ(form->lstFuncTest->currentRow(), row);
        const bool week = row == 21 || row == 24;
        EXPECT_EQ(form->lblDescribeTest->text(), week ? WeekDescription : DefaultDescription) << row;
    }
    // The loop ends on row 25, so one step up lands on row 24, a week row, and covers movement in
    // the other direction.
    QTest::keyClick(form->lstFuncTest, Qt::Key_Up);
    EXPECT_EQ(form->lblDescribeTest->text(), WeekDescription);
}

TEST_F(MainWindow, NoClickOrKeyLeavesTheListWithoutASelection)
{
    struct Case {
        const char* how;
        std::function<void(QListWidget*)> act;
    };
    const std::vector<Case> cases = {
        {"Ctrl+click on the selected entry",
         [](QListWidget* list) {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               list->visualItemRect(list->currentItem()).center());
         }},
        {"Ctrl+Space", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }},
        {"Space", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Space); }},
    };
    form->lstFuncTest->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        form->lstFuncTest->setCurrentRow(21);
        c.act(form->lstFuncTest);
        ASSERT_EQ(form->lstFuncTest->selectedItems().size(), 1);
        EXPECT_EQ(form->lstFuncTest->selectedItems().front(), form->lstFuncTest->item(21));
        EXPECT_EQ(form->lstFuncTest->currentRow(), 21);
    }
    // Ctrl+click on another entry selects that one alone.
    QListWidgetItem* other = form->lstFuncTest->item(22);
    QTest::mouseClick(form->lstFuncTest->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      form->lstFuncTest->visualItemRect(other).center());
    EXPECT_EQ(form->lstFuncTest->selectedItems(), QList<QListWidgetItem*>{other});
}

// --- the keyboard ------------------------------------------------------------

TEST_F(MainWindow, EnterAndSpacePressTheFocusedButton)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->lstFuncTest->setCurrentRow(22);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        ModalCatcher catcher;
        form->btnPlay->setFocus();
        QTest::keyClick(form->btnPlay, key);
        QTest::qWait(50); // Space presses on its release
        ASSERT_EQ(catcher.seen.size(), 1u);
        EXPECT_EQ(catcher.seen[0].text, "Can't play with WOY");
    }
}

// The focus frame is drawn however the focus came, as after Tab.
TEST_F(MainWindow, KeyboardFocusIsDrawnOnButtonsAndTheList)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (QWidget* control : std::initializer_list<QWidget*>{form->btnTestAll, form->btnMulti, form->lstFuncTest}) {
        SCOPED_TRACE(control->metaObject()->className());
        form->btnPlay->setFocus(Qt::MouseFocusReason);
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), without) << "the focus is not drawn";
    }
}

// --- the boxes -------------------------------------------------------------

TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstFullStopInLowerCaseAfterTheFirst)
{
    struct Case {
        const char* path;
        const char* title;
    };
    // The directory goes first, so the full stop in "/a.b/" does not count. "MyProg.v2.bin" is
    // then cut to "MyProg", and lowering what follows the first letter gives "Myprog". The first
    // letter keeps its case, as "tEST_X" becomes "test_x". A name that begins with a full stop
    // leaves nothing.
    for (const Case& c : {Case{"/usr/bin/Test", "Test"}, Case{"/opt/x/TEST.EXE", "Test"}, Case{"test", "test"},
                          Case{"/a.b/MyProg.v2.bin", "Myprog"}, Case{"./.hidden", ""}, Case{"/bin/tEST_X", "test_x"}})
        EXPECT_EQ(forms::applicationTitle(c.path).toStdString(), c.title) << c.path;
}

TEST_F(MainWindow, TestAllRoutinesReportsThatAllPass)
{
    // Has to exist before the click: the box is modal and holds the click handler until something
    // presses OK.
    ModalCatcher catcher;
    form->btnTestAll->click();
    ASSERT_EQ(catcher.seen.size(), 1u);
    const SeenWindow& box = catcher.seen[0];
    EXPECT_EQ(box.className, "QMessageBox"); // the catcher records the class it met
    EXPECT_EQ(box.text, "All tests pass!");
    EXPECT_EQ(box.title, forms::applicationTitle());
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(centredOn(box.geometry, QGuiApplication::primaryScreen()->availableGeometry()));
}

// Wide enough for the title bar to show "Test" whole beside its buttons,
// the text in the middle.
TEST_F(MainWindow, ShortBoxesAreWideAndTheirTextCentred)
{
    form->lstFuncTest->setCurrentRow(22);
    ModalCatcher catcher;
    form->btnIndividualTest->click(); // "No custom test for WOY", "Success!"
    ASSERT_EQ(catcher.seen.size(), 2u);
    for (const SeenWindow& box : catcher.seen) {
        SCOPED_TRACE(box.text.toStdString());
        EXPECT_GE(box.geometry.width(), 200);
        EXPECT_TRUE(box.textAlignment & Qt::AlignHCenter);
        EXPECT_LE(std::abs(box.textRect.center().x() - box.geometry.width() / 2), 12) << box.textRect.x();
    }
}

TEST(ErrorBox, ShowsTheMessageWithItsFullStopAndTheStopIcon)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    // The full stop is added only where the message lacks one, so "CloseDebuggerOutput failed."
    // must not end in two.
    for (const Case& c : {Case{"Bad WeekOfYear: 12/30/2001", "Bad WeekOfYear: 12/30/2001."},
                          Case{"CloseDebuggerOutput failed.", "CloseDebuggerOutput failed."},
                          Case{"Error executing function #8, CDOWLong", "Error executing function #8, CDOWLong."}}) {
        ModalCatcher catcher;
        // runGuarded turns the exception into a modal box and returns after the catcher has
        // pressed OK, so the record is complete on the next line. The catcher is new for each
        // message and therefore starts with an empty record.
        forms::runGuarded([&] { throw Failure(c.message); });
        ASSERT_EQ(catcher.seen.size(), 1u);
        EXPECT_EQ(catcher.seen[0].text.toStdString(), c.shown);
        EXPECT_EQ(catcher.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(catcher.seen[0].title, forms::applicationTitle());
        EXPECT_EQ(catcher.seen[0].buttons, QStringList{"OK"});
    }
}

TEST(StartFailureText, NamesTheFileThatWasLoadedAndStartsWithACapital)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(bindings::lib().AddMonth.address()), &info), 0);
    const std::string loaded = info.dli_fname;
    ASSERT_EQ(loaded.front(), '/');
    struct Case {
        std::string message;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"routine \"AddMonth\" not found in \"libtarnwell.so\"", "Routine \"AddMonth\" not found in \"" + loaded + "\""},
        {"cannot load routine library \"libnothere.so\": libnothere.so: cannot open shared object file",
         "Cannot load routine library \"libnothere.so\": libnothere.so: cannot open shared object file"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startFailureText(c.message, {"libtarnwell.so", "libnothere.so"}), c.shown);
}

// --- Test #3 -----------------------------------------------------------------

TEST_F(MainWindow, TestSelectedRoutineSweepsTheWeekRoutinesOrSaysThereIsNoCustomTest)
{
    struct Case {
        int row;
        QStringList texts;
    };
    // Row 22 and row 0 expect two boxes in this order: the notice that there is no custom test
    // does not end the handler, which still reports success. The week rows expect the success box
    // alone.
    const std::vector<Case> cases = {
        {21, {"Success!"}},
        {24, {"Success!"}},
        {22, {"No custom test for WOY", "Success!"}},
        {0, {"No custom test for AddMonth", "Success!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        form->lstFuncTest->setCurrentRow(c.row);
        ModalCatcher catcher;
        form->btnIndividualTest->click();
        QStringList texts;
        for (const SeenWindow& box : catcher.seen) {
            texts << box.text;
            EXPECT_EQ(box.icon, QMessageBox::NoIcon);
            // Recorded at the moment the box was met, so the pointer must be restored before the
            // box opens and not merely by the end of the click. The check after the loop covers
            // the state once the handler has returned.
            EXPECT_FALSE(box.busyPointer) << "the busy pointer outlived the sweep";
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MainWindow, PlayOpensAFreshDialogForItsRoutinesOnly)
{
    struct Case {
        int row;
        const char* dialog; // null: a box instead
        const char* box;
    };
    // The rows next to the playable ones are included, 22 beside 21 and 47 beside 46, so that a
    // choice off by one shows up.
    for (const Case& c : {Case{21, "TfWeekOfYear", nullptr}, Case{24, "TfWeekOfYear", nullptr},
                          Case{46, "TfGenerateFormattedName", nullptr}, Case{22, nullptr, "Can't play with WOY"},
                          Case{47, nullptr, "Can't play with ValidateNameFormat"}}) {
        SCOPED_TRACE(c.row);
        form->lstFuncTest->setCurrentRow(c.row);
        ModalCatcher catcher;
        // Turns null when the dialog is deleted. The catcher calls onDialog for dialogs but not
        // for message boxes, so in the box cases this stays null from the start.
        QPointer<QDialog> opened;
        catcher.onDialog = [&](QDialog* dialog) {
            opened = dialog;
            EXPECT_TRUE(dialog->isModal());
        };
        form->btnPlay->click();
        ASSERT_EQ(catcher.seen.size(), 1u);
        if (c.dialog != nullptr) {
            EXPECT_EQ(catcher.seen[0].className, c.dialog);
            // The handler must have deleted the dialog by the time the click returns. The class
            // check above shows that a dialog was met, so a null pointer here cannot simply mean
            // that none was opened.
            EXPECT_TRUE(opened.isNull()) << "the dialog outlived its closing";
        } else {
            EXPECT_EQ(catcher.seen[0].className, "QMessageBox");
            EXPECT_EQ(catcher.seen[0].text, c.box);
            EXPECT_EQ(catcher.seen[0].icon, QMessageBox::NoIcon);
        }
    }
}

TEST_F(MainWindow, AReopenedDialogShowsItsOpeningTexts)
{
    form->lstFuncTest->setCurrentRow(46);
    std::vector<QString> prefixes;
    ModalCatcher catcher;
    catcher.onDialog = [&](QDialog* dialog) {
        // The cast is unchecked and relies on row 46 opening this class, which
        // PlayOpensAFreshDialogForItsRoutinesOnly verifies.
        auto* names = static_cast<TfGenerateFormattedName*>(dialog);
        prefixes.push_back(names->txtNamePrefix->text());
        // Changing the prefix before closing is what gives the second opening its meaning: a
        // dialog that was kept and shown again would report "Dr." there. The expected pair "Mr.",
        // "Mr." also shows that two dialogs came up.
        names->txtNamePrefix->setText("Dr.");
        names->btnFinished->click();
    };
    form->btnPlay->click();
    form->btnPlay->click();
    EXPECT_EQ(prefixes, (std::vector<QString>{"Mr.", "Mr."}));
}

// --- Test #2 -----------------------------------------------------------------

TEST(NextCount, AddsOneToA32BitCountAndStaysAtItsTop)
{
    struct Case {
        const char* text;
        const char* next;
    };
    // The range is that of a signed 32-bit integer. 2147483646 still rises to 2147483647, which
    // then stays where it is instead of wrapping to a negative number.
    for (const Case& c : {Case{"0", "1"}, Case{"41", "42"}, Case{"-1", "0"}, Case{"2147483646", "2147483647"},
                          Case{"2147483647", "2147483647"}, Case{"-2147483648", "-2147483647"}})
        EXPECT_EQ(nextCount(c.text).toStdString(), c.next) << c.text;
    // 2147483648 is one above the largest count. It is refused as input, unlike 2147483647, which
    // is accepted and returned unchanged.
    for (const char* bad : {"", "abc", "2147483648", "1.5"})
        EXPECT_THROW(nextCount(bad), Failure) << bad;
}

TEST_F(MainWindow, StartCountsUpEveryLabelAndStopEndsTheWorkers)
{
    form->btnMulti->click();
    EXPECT_TRUE(form->btnStop->isEnabled());
    EXPECT_TRUE(form->btnMulti->isEnabled());
    // Holds as soon as the click returns: the ten workers are counted as live without waiting for
    // their first update.
    EXPECT_EQ(stress::liveWorkers(), 10);
    // Waiting has to process events, because the labels are updated in the window's thread. A
    // minimum of 1 asks for at least two updates per label, so the workers are seen to repeat
    // their run.
    ASSERT_TRUE(waitFor([&] { return allCountersAbove(1); }));

    form->btnStop->click();
    EXPECT_FALSE(form->btnStop->isEnabled());
    EXPECT_TRUE(form->btnMulti->isEnabled());
    // The workers finish and count the run they are in; that needs the
    // window's thread, so wait while processing events.
    ASSERT_TRUE(waitFor([] { return stress::liveWorkers() == 0; }));
    std::vector<QString> final;
    for (const QLabel* label : form->counterLabels())
        final.push_back(label->text());
    // qWait delivers pending events, so an update still queued when the last worker ended would
    // arrive now and change a label from its saved text.
    QTest::qWait(300);
    for (std::size_t k = 0; k < final.size(); ++k)
        EXPECT_EQ(form->counterLabels()[k]->text(), final[k]) << "lbl" << k << " rose after the workers ended";
    // An ordinary stop must not ask for the program to end; that request belongs to a failed
    // worker's box.
    EXPECT_TRUE(endCodes.empty());
}

TEST_F(MainWindow, SecondStartResetsTheLabelsAndDoublesTheWorkers)
{
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([&] { return allCountersAbove(2); }));
    // Started again without a stop, so the first ten workers run on beside ten new ones, which
    // makes 20. The labels can be compared with "0" right after the click because no events are
    // processed in between, and updates need them.
    form->btnMulti->click();
    for (const QLabel* label : form->counterLabels())
        EXPECT_EQ(label->text(), "0");
    EXPECT_EQ(stress::liveWorkers(), 20);
    ASSERT_TRUE(waitFor([&] { return allCountersAbove(2); }));
    form->btnStop->click();
    EXPECT_TRUE(waitFor([] { return stress::liveWorkers() == 0; }));
}

TEST_F(MainWindow, AFailingWorkerShowsItsOwnBoxWhileTheOthersGoOn)
{
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([&] { return allCountersAbove(0); }));
    // A text that is no count makes lbl3's next update fail in its worker.
    form->lbl3->setText("x");
    // No ModalCatcher is used here, since it answers modal windows only and this box is non-modal.
    // It stays open until the test presses its button.
    ASSERT_TRUE(waitFor([] { return !applicationErrorBoxes().empty(); }));
    const std::vector<QMessageBox*> boxes = applicationErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    QMessageBox* box = boxes[0];
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window must stay usable";
    // The expected text is built by the program's own formatter, so what is tested here is the
    // kind, the message and the place of the failure, and not the wording around them.
    const stress::WorkerFailure failure{"Failure", "'x' is not a valid count", "the counter update"};
    EXPECT_EQ(box->text().toStdString(),
              stress::applicationErrorText(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(),
                                           failure));
    // Ten were started and the failed one has ended: its open box does not keep it counted as
    // live.
    EXPECT_EQ(stress::liveWorkers(), 9);

    std::vector<int> before;
    for (const QLabel* label : form->counterLabels())
        before.push_back(count(label));
    // Label 3 is left out because its "x" reads as 0 and can never exceed a count. The other nine
    // must each pass their saved value, so one busy worker cannot hide a stalled one.
    EXPECT_TRUE(waitFor([&] {
        for (int k = 0; k < 10; ++k)
            if (k != 3 && count(form->counterLabels()[k]) <= before[k])
                return false;
        return true;
    })) << "the other workers stopped counting";
    EXPECT_EQ(form->lbl3->text(), "x");
    EXPECT_TRUE(endCodes.empty()) << "the program ended before the box was closed";

    // Closing the box is what asks for the program to end. The exact comparison requires code 1 to
    // be reported once and not repeated.
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(MainWindow, DestroyingTheWindowDuringARunLetsEveryWaitingWorkerGo)
{
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([&] { return allCountersAbove(0); }));
    // Workers that wait for the window's thread are let go; none may touch
    // the destroyed labels. (Address and thread sanitizer builds see it.)
    form.reset();
    // Set only after the window is gone, so that it is destroyed while workers are still running.
    // The flag is set directly because the "Stop test" button went with the form.
    stress::setStopThreads(true);
    EXPECT_TRUE(waitFor([] { return stress::liveWorkers() == 0; }, 60s)) << "a worker still waits for the window";
}

// --- the play dialogs --------------------------------------------------------

class WeekDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The expected long dates are in English. The fixture builds the dialog before SetUp runs,
        // so this works only because the dialog looks up the locale when a date is tested.
        // TearDown puts the C locale back, as the default is shared by the whole process.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The click runs the handler before it returns, so the labels can be read at once. A rejected
    // date opens a modal box inside that click and needs a ModalCatcher set up beforehand.
    void testDate(const QString& text)
    {
        dialog.txtDate->setText(text);
        dialog.btnTest->click();
    }

    TfWeekOfYear dialog;
};

TEST_F(WeekDialog, OpensWithItsDesignedLayout)
{
    EXPECT_EQ(dialog.windowTitle(), "Testing \"week\" routines");
    EXPECT_EQ(dialog.size(), QSize(268, 107));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(dialog.font().pixelSize(), 11);
    EXPECT_TRUE(centredOn(dialog.frameGeometry(), dialog.screen()->availableGeometry()));

    EXPECT_EQ(dialog.Label1->text(), "&Date:");
    // QRect::right is the last pixel inside, x + width - 1. A caption designed at x 148 and 26
    // wide thus ends at 173, and only this edge is fixed, so a wider font may extend it to the
    // left.
    EXPECT_EQ(dialog.Label1->geometry().right(), 148 + 26 - 1);
    EXPECT_EQ(dialog.Label1->y(), 12);
    EXPECT_EQ(dialog.txtDate->geometry(), QRect(180, 8, 81, 21));
    EXPECT_EQ(dialog.txtDate->text(), "");
    EXPECT_EQ(dialog.lblLongDate->geometry(), QRect(8, 36, 253, 13));
    EXPECT_EQ(dialog.lblLongDate->text(), "");
    EXPECT_EQ(dialog.Label2->geometry(), QRect(8, 56, 146, 13));
    EXPECT_EQ(dialog.Label2->text(), "Results from Tarnwell:");
    EXPECT_TRUE(dialog.Label2->font().bold());
    EXPECT_EQ(dialog.lblWeek->geometry(), QRect(8, 72, 125, 13));
    EXPECT_EQ(dialog.lblWeek->text(), "Week:");
    EXPECT_EQ(dialog.lblYear->geometry(), QRect(8, 88, 125, 13));
    EXPECT_EQ(dialog.lblYear->text(), "Year:");
    for (const QLabel* blue : {dialog.lblWeek, dialog.lblYear})
        EXPECT_EQ(blue->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(dialog.btnTest->geometry(), QRect(184, 68, 80, 25));
    EXPECT_EQ(dialog.btnTest->text(), "Test it");
    EXPECT_TRUE(dialog.btnTest->isDefault());
    EXPECT_EQ(dialog.focusWidget(), dialog.txtDate);
    // These two controls are the whole ring: Tab leads from the date box to the button and back
    // again.
    EXPECT_EQ(nextTabStop(dialog.txtDate), dialog.btnTest);
    EXPECT_EQ(nextTabStop(dialog.btnTest), dialog.txtDate);
}

TEST_F(WeekDialog, ShowsTheLongDateAndBothWeekAnswers)
{
    struct Case {
        const char* date;
        const char* longDate;
        const char* year;
        const char* week;
    };
    // The answers fit weeks from Sunday to Saturday that belong to the year holding at least four
    // of their days. January 1, 1998 is a Thursday, so its week has three days in 1998 and four in
    // 1997, hence week 53 of 1997. December 31, 2000 is a Sunday with six days of 2001 after it,
    // hence week 1 of 2001.
    for (const Case& c : {Case{"1/1/1998", "Thursday, January 1, 1998", "Year: 1997", "Week: 53"},
                          Case{"1/4/1998", "Sunday, January 4, 1998", "Year: 1998", "Week: 1"},
                          Case{"12/31/2000", "Sunday, December 31, 2000", "Year: 2001", "Week: 1"},
                          Case{"1/1/1000", "Wednesday, January 1, 1000", "Year: 1000", "Week: 1"}}) {
        SCOPED_TRACE(c.date);
        testDate(c.date);
        EXPECT_EQ(dialog.lblLongDate->text(), c.longDate);
        EXPECT_EQ(dialog.lblYear->text(), c.year);
        EXPECT_EQ(dialog.lblWeek->text(), c.week);
        // The date stays selected after a test, so typing the next one replaces it.
        EXPECT_EQ(dialog.txtDate->selectedText(), c.date);
    }
}

TEST_F(WeekDialog, TakesTheNamesOfTheCurrentLocaleAndEnglishWhereItHasNone)
{
    struct Case {
        QLocale locale;
        const char* longDate;
    };
    for (const Case& c : {Case{QLocale::c(), "Thursday, January 1, 1998"},
                          Case{QLocale(QLocale::German, QLocale::Germany), "Donnerstag, Januar 1, 1998"}}) {
        // Changed while the dialog is already open, so names cached at construction would fail.
        // Only the names follow the locale: the German date keeps the order month, day, year.
        QLocale::setDefault(c.locale);
        testDate("1/1/1998");
        EXPECT_EQ(dialog.lblLongDate->text(), c.longDate);
    }
}

TEST_F(WeekDialog, ARejectedDateShowsTheErrorAndKeepsTheResults)
{
    // Fills the result labels first, so that the checks in the loop can tell results that were
    // kept from ones that were cleared or never set.
    testDate("1/1/1998");
    for (const char* bad : {"", "abc", "2/30/1998"}) {
        SCOPED_TRACE(bad);
        ModalCatcher catcher;
        testDate(bad);
        ASSERT_EQ(catcher.seen.size(), 1u);
        EXPECT_EQ(catcher.seen[0].text, QString("'%1' is not a valid date.").arg(bad));
        EXPECT_EQ(catcher.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialog.lblLongDate->text(), "Thursday, January 1, 1998");
        EXPECT_EQ(dialog.lblYear->text(), "Year: 1997");
        EXPECT_EQ(dialog.lblWeek->text(), "Week: 53");
        EXPECT_EQ(dialog.txtDate->selectedText(), bad);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(WeekDialog, EnterInTheDateBoxPressesTestIt)
{
    dialog.txtDate->setText("1/4/1998");
    // Return in a line edit goes on to the dialog's default button, so this relies on btnTest
    // being the default, which the layout test checks.
    QTest::keyClick(dialog.txtDate, Qt::Key_Return);
    EXPECT_EQ(dialog.lblWeek->text(), "Week: 1");
}

TEST_F(WeekDialog, EscapeLeavesItOpenWithWhatWasTyped)
{
    dialog.txtDate->setText("1/4/19");
    for (QWidget* focus : std::initializer_list<QWidget*>{dialog.txtDate, dialog.btnTest}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.txtDate->text(), "1/4/19");
    }
}

TEST_F(WeekDialog, EnterOnTheFocusedButtonPressesIt)
{
    dialog.txtDate->setText("1/4/1998");
    dialog.btnTest->setFocus();
    QTest::keyClick(dialog.btnTest, Qt::Key_Return);
    EXPECT_EQ(dialog.lblWeek->text(), "Week: 1");
    EXPECT_TRUE(dialog.btnTest->isDefault());
}

class NameDialog : public testing::Test {
protected:
    void SetUp() override
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    TfGenerateFormattedName dialog;
};

TEST_F(NameDialog, OpensWithItsDesignedLayoutAndDefaults)
{
    EXPECT_EQ(dialog.windowTitle(), "Playing with \"GenerateFormattedName\"");
    EXPECT_EQ(dialog.size(), QSize(468, 203));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // Opens at a fixed position, unlike the main window and the week dialog, which are centred.
    EXPECT_EQ(dialog.pos(), QPoint(200, 108));
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));

    struct Field {
        const QLabel* label;
        const char* caption;
        // The first x past the label, so the captions end in line before their edits: 77 leaves 7
        // pixels to the edits at 84, and 261 leaves 7 to the result box at 268.
        int designedRight;
        int top;
    };
    for (const Field& f : {Field{dialog.Label1, "Format String:", 77, 16}, Field{dialog.Label2, "Name Prefix:", 77, 48},
                           Field{dialog.Label3, "First Name:", 77, 81}, Field{dialog.Label4, "MI:", 77, 113},
                           Field{dialog.Label5, "Last Name:", 77, 145}, Field{dialog.Label6, "Name Suffix:", 77, 177},
                           Field{dialog.Label7, "Result:", 261, 48}}) {
        SCOPED_TRACE(f.caption);
        EXPECT_EQ(f.label->text(), f.caption);
        EXPECT_EQ(f.label->x() + f.label->width(), f.designedRight);
        EXPECT_EQ(f.label->y(), f.top);
        // A fixed right edge says nothing about the width, so a label too narrow for its caption
        // would pass the checks above.
        EXPECT_GE(f.label->width(), f.label->sizeHint().width()) << "the caption is cut";
    }

    struct Edit {
        const QLineEdit* edit;
        QRect geometry;
        const char* text;
    };
    const std::vector<Edit> edits = {
        {dialog.txtFormatString, {84, 12, 189, 21}, ""}, {dialog.txtNamePrefix, {84, 44, 121, 21}, "Mr."},
        {dialog.txtFirstName, {84, 76, 121, 21}, "John"}, {dialog.txtMI, {84, 108, 121, 21}, "J"},
        {dialog.txtLastName, {84, 140, 121, 21}, "Smith"}, {dialog.txtNameSuffix, {84, 172, 121, 21}, "Esq."},
        {dialog.txtResult, {268, 44, 189, 21}, ""},
    };
    for (const Edit& e : edits) {
        EXPECT_EQ(e.edit->geometry(), e.geometry) << e.text;
        EXPECT_EQ(e.edit->text(), e.text);
    }
    EXPECT_FALSE(dialog.txtResult->isReadOnly());
    EXPECT_EQ(dialog.btnTestIt->geometry(), QRect(364, 12, 93, 25));
    EXPECT_EQ(dialog.btnTestIt->text(), "&Test It");
    EXPECT_TRUE(dialog.btnTestIt->isDefault());
    EXPECT_EQ(dialog.btnFinished->geometry(), QRect(372, 164, 93, 25));
    EXPECT_EQ(dialog.btnFinished->text(), "&Finished");

    // The result box comes last, after both buttons, although it stands on the same row as the
    // name prefix.
    const std::vector<const QWidget*> order = {dialog.txtFormatString, dialog.txtNamePrefix, dialog.txtFirstName,
                                               dialog.txtMI, dialog.txtLastName, dialog.txtNameSuffix,
                                               dialog.btnTestIt, dialog.btnFinished, dialog.txtResult};
    // Compares neighbours, eight steps for the nine controls.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(nextTabStop(order[i - 1]), order[i]) << i;
}

TEST_F(NameDialog, TestItPassesTheSixFieldsInOrderAndShowsTheAnswer)
{
    // The doubled backslashes give the routine \L/\F/\M/\P/\S. This order differs from the order
    // of the fields, and the five values differ from one another, so two swapped arguments would
    // change the result.
    dialog.txtFormatString->setText("\\L/\\F/\\M/\\P/\\S");
    dialog.btnTestIt->click();
    EXPECT_EQ(dialog.txtResult->text(), "Smith/John/J/Mr./Esq.");

    // The defaults pass an empty format; whatever the routine makes of it shows.
    dialog.txtFormatString->clear();
    // A text the routine would not return, so that the comparison fails if the button leaves the
    // result box untouched.
    dialog.txtResult->setText("stale");
    dialog.btnTestIt->click();
    EXPECT_EQ(dialog.txtResult->text().toStdString(),
              std::string(bindings::lib().GenerateFormattedName("", "Mr.", "John", "J", "Smith", "Esq.")));
}

TEST_F(NameDialog, EscapeLeavesItOpenAndEnterPressesTheFocusedButton)
{
    dialog.txtFirstName->setText("Jane");
    QTest::keyClick(dialog.txtFirstName, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.txtFirstName->text(), "Jane");

    // Enter on "&Finished" presses it; back in a field, Enter presses the
    // dialog's default button again.
    dialog.txtFormatString->setText("\\F");
    dialog.btnFinished->setFocus();
    dialog.txtFirstName->setFocus();
    EXPECT_TRUE(dialog.btnTestIt->isDefault());
    QTest::keyClick(dialog.txtFirstName, Qt::Key_Return);
    EXPECT_EQ(dialog.txtResult->text(), "Jane");
    EXPECT_TRUE(dialog.isVisible());

    dialog.btnFinished->setFocus();
    QTest::keyClick(dialog.btnFinished, Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(NameDialog, FinishedClosesWithTheOkResult)
{
    dialog.btnFinished->click();
    EXPECT_FALSE(dialog.isVisible());
    // 1 is QDialog::Accepted, whereas closing the dialog through its frame gives 0,
    // QDialog::Rejected.
    EXPECT_EQ(dialog.result(), 1);
}

} // namespace
