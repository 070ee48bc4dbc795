// The main window and the week dialog against the fault-injecting library:
// every failure reaches the right box, and the window goes on afterwards.
#include "app/Main.h"
#include "dialogs/Forms.h"
#include "dialogs/WeekOfYear.h"
#include "stress/Stress.h"
#include "support/StdFuncs.h"
#include "tests/app/WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <set>
#include <utility>

using namespace apptest;

namespace {

// Each test gets a fresh window whose end callback only records the code it is handed, so ending
// the program becomes a value to compare. A test names a fault, presses the window's own buttons
// and reads what appears: modal boxes through ModalCatcher, the workers' boxes through
// applicationErrorBoxes(). The fault setting and the workers live outside the fixture, so set-up
// and tear-down have to put them back to rest.
class FaultyMainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        setFaults("");
        form = std::make_unique<TForm1>([this](int code) { endCodes.push_back(code); });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // Faults go first: a worker held in a hanging routine returns only once the fault is
        // lifted, and the drain below waits for the workers to end.
        setFaults("");
        EXPECT_TRUE(stopAndDrainWorkers());
        // The boxes have no parent, so destroying the window would leave them behind to be counted
        // by the next test.
        for (QMessageBox* box : applicationErrorBoxes())
            delete box;
        // The window's callback writes to endCodes, which is declared after form and so destroyed
        // before it; resetting here ends the window while the vector still exists.
        form.reset();
    }

    std::unique_ptr<TForm1> form;
    std::vector<int> endCodes;
};

TEST_F(FaultyMainWindow, TestAllRoutinesShowsTheFirstFailureAndTheWindowGoesOn)
{
    struct Case {
        const char* faults;
        const char* shown;
    };
    for (const Case& c : {Case{"CDOWLong=THURSDAY", "Error executing function #8, CDOWLong."},
                          Case{"CloseDebuggerOutput=1", "CloseDebuggerOutput failed."},
                          Case{"SetDebuggerOutput=1", "SetDebuggerOutput(\"STDOUT\") failed."},
                          Case{"Mid=segv", "Access violation in routine Mid."}}) {
        SCOPED_TRACE(c.faults);
        setFaults(c.faults);
        ModalCatcher catcher;
        form->btnTestAll->click();
        ASSERT_EQ(catcher.seen.size(), 1u);
        EXPECT_EQ(catcher.seen[0].text.toStdString(), c.shown);
        EXPECT_EQ(catcher.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(catcher.seen[0].title, forms::applicationTitle());

        // Nothing is left busy or disabled: the next press works at once.
        setFaults("");
        form->btnTestAll->click();
        // The catcher spans both presses, so its list is cumulative: entry 0 is the failure, entry
        // 1 the success.
        ASSERT_EQ(catcher.seen.size(), 2u);
        EXPECT_EQ(catcher.seen[1].text, "All tests pass!");
    }
}

TEST_F(FaultyMainWindow, AFailingSweepShowsTheDayAndNoSuccess)
{
    // Counting 1/1/1000 as day 1, the thousandth day lies 999 days later, which is where
    // "wrong@1000" is expected to show.
    const std::string day1000 = stdfuncs::formatDate(stdfuncs::parseDate("1/1/1000") + 999);
    struct Case {
        const char* faults;
        // An owning string, since one expected text is put together at run time and a pointer into
        // that temporary would dangle.
        std::string shown;
    };
    for (const Case& c : {Case{"WeekOfYear=wrong", "Bad WeekOfYear: 1/1/1000."},
                          Case{"YearOfYear=wrong", "Bad WeekOfYear: 1/1/1000."},
                          Case{"WeekOfYear=wrong@1000", "Bad WeekOfYear: " + day1000 + "."},
                          Case{"YearOfYear=segv", "Access violation in routine YearOfYear."}}) {
        SCOPED_TRACE(c.faults);
        setFaults(c.faults);
        form->lstFuncTest->setCurrentRow(21);
        ModalCatcher catcher;
        form->btnIndividualTest->click();
        ASSERT_EQ(catcher.seen.size(), 1u);
        EXPECT_EQ(catcher.seen[0].text.toStdString(), c.shown);
        EXPECT_EQ(catcher.seen[0].icon, QMessageBox::Critical);
        // The busy pointer must be gone by the time the box is up, not merely after the press has
        // returned; the next line checks that no override cursor is left over.
        EXPECT_FALSE(catcher.seen[0].busyPointer);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FaultyMainWindow, AFailingEntryInTheStressRunShowsApplicationErrorBoxes)
{
    setFaults("CDOWLong=THURSDAY");
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([] { return !applicationErrorBoxes().empty(); }));
    QMessageBox* box = applicationErrorBoxes().front();
    EXPECT_EQ(box->windowTitle(), "Application Error");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // With no parent and no modality the box blocks nothing, so the main window can still be used
    // while workers report.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(box->text().endsWith("\nError executing function #8, CDOWLong.")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("TestAllFunctions"));
    // Every worker meets the same fault: one box each.
    EXPECT_TRUE(waitFor([] { return applicationErrorBoxes().size() == 10; }));
    EXPECT_TRUE(form->btnStop->isEnabled());
    EXPECT_TRUE(endCodes.empty());
    box->button(QMessageBox::Ok)->click();
    // One code although ten boxes were up: answering a single box ends the program, and the others
    // add no further code.
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(FaultyMainWindow, TheRunStartsSilentlyWhenTheDebugOutputCannotBeSet)
{
    setFaults("SetDebuggerOutput=1;CloseDebuggerOutput=1");
    ModalCatcher catcher;
    form->btnMulti->click();
    // A count above 2 shows that the worker keeps completing runs despite both faults, not just
    // that it started.
    EXPECT_TRUE(waitFor([&] { return form->lbl9->text().toInt() > 2; }));
    form->btnStop->click();
    EXPECT_FALSE(form->btnStop->isEnabled());
    EXPECT_TRUE(waitFor([] { return stress::liveWorkers() == 0; }));
    // Both lists are checked because a worker's box is not modal and is looked up separately from
    // the modal ones.
    EXPECT_TRUE(catcher.seen.empty());
    EXPECT_TRUE(applicationErrorBoxes().empty());
}

TEST_F(FaultyMainWindow, ACrashInAWorkerNamesTheRoutineInItsBox)
{
    setFaults("Mid=segv");
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([] { return !applicationErrorBoxes().empty(); }));
    QMessageBox* box = applicationErrorBoxes().front();
    EXPECT_TRUE(box->text().endsWith("\nAccess violation in routine Mid.")) << box->text().toStdString();
    // The process lives on until the user closes the box.
    EXPECT_TRUE(endCodes.empty());
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(FaultyMainWindow, ClosingTheWindowWithABoxUpEndsTheProgramWithCodeOne)
{
    setFaults("CDOWLong=THURSDAY");
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([] { return !applicationErrorBoxes().empty(); }));
    form->close();
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(FaultyMainWindow, ClosingTheWindowBeforeAFailedWorkersBoxShowsStillEndsWithCodeOne)
{
    setFaults("CDOWLong=THURSDAY");
    form->btnMulti->click();
    // The failure is reported on the worker's thread; its box waits for the
    // window's thread, which does not look at its events meanwhile.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    // A plain sleep handles no events, so a failed worker can end while its box stays pending. The
    // count falling below ten is the sign that a failure has happened.
    while (stress::liveWorkers() == 10 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    ASSERT_LT(stress::liveWorkers(), 10);
    // Confirms the case under test: had a box already appeared, this would repeat the test above.
    ASSERT_TRUE(applicationErrorBoxes().empty());
    form->close();
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST_F(FaultyMainWindow, BoxesStandApartAndLeaveTheCountersInView)
{
    setFaults("CDOWLong=THURSDAY");
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([] { return applicationErrorBoxes().size() == 10; }));
    // Moved to screen coordinates, the same ones frameGeometry() uses for a top-level box, so the
    // two rectangles can be compared.
    const QRect counters(form->GroupBox1->mapToGlobal(QPoint(0, 0)), form->GroupBox1->size());
    // Equal corners collapse into one entry, so ten entries mean ten different positions; boxes
    // may still partly overlap.
    std::set<std::pair<int, int>> places;
    for (const QMessageBox* box : applicationErrorBoxes()) {
        const QRect frame = box->frameGeometry();
        places.insert({frame.x(), frame.y()});
        EXPECT_FALSE(frame.intersects(counters)) << frame.x() << "," << frame.y();
        EXPECT_TRUE(box->screen()->availableGeometry().contains(frame));
    }
    EXPECT_EQ(places.size(), 10u) << "boxes lie on top of each other";
}

// The play dialog is modal to the main window only: the main window takes
// no input, a worker's box does.
TEST_F(FaultyMainWindow, ABoxTakesTheMouseWhileAPlayDialogIsOpen)
{
    setFaults("CDOWLong=THURSDAY");
    form->btnMulti->click();
    ASSERT_TRUE(waitFor([] { return !applicationErrorBoxes().empty(); }));
    form->lstFuncTest->setCurrentRow(21);
    ModalCatcher catcher;
    // The checks below run inside the callback; without this flag the test would pass unnoticed if
    // no dialog ever opened.
    bool dialogSeen = false;
    catcher.onDialog = [&](QDialog* dialog) {
        dialogSeen = true;
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // Through the window system, where modality applies.
        const auto clickAt = [](QWidget* control, QPoint where) {
            QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, {},
                              control->mapTo(control->window(), where));
        };
        // Row 22 is next to the selected row 21, so a click that got through would visibly move
        // the selection.
        QListWidgetItem* item = form->lstFuncTest->item(22);
        clickAt(form->lstFuncTest->viewport(), form->lstFuncTest->visualItemRect(item).center());
        EXPECT_EQ(form->lstFuncTest->currentRow(), 21) << "the main window took a click under the dialog";
        EXPECT_TRUE(endCodes.empty());
        QAbstractButton* ok = applicationErrorBoxes().front()->button(QMessageBox::Ok);
        clickAt(ok, ok->rect().center());
        EXPECT_EQ(endCodes, std::vector<int>{1});
    };
    form->btnPlay->click();
    EXPECT_TRUE(dialogSeen);
}

// A routine that never returns holds its worker inside the library; the
// window's own thread is never the one waiting, so it goes on answering.
TEST_F(FaultyMainWindow, AHungRoutineLeavesTheWindowResponsiveAndStopStillWorks)
{
    setFaults("SubStr=hang");
    form->btnMulti->click();
    QTest::qWait(200);
    for (const QLabel* label : form->counterLabels())
        EXPECT_EQ(label->text(), "0") << "no run can complete while SubStr hangs";

    // The window answers the keyboard and its buttons at once.
    form->lstFuncTest->setFocus();
    // Twenty-one steps down from row 0 end at row 21.
    for (int row = 1; row <= 21; ++row)
        QTest::keyClick(form->lstFuncTest, Qt::Key_Down);
    EXPECT_EQ(form->lstFuncTest->currentRow(), 21);
    EXPECT_TRUE(form->lblDescribeTest->text().startsWith("Run through 2000 years"));
    form->btnStop->click();
    EXPECT_FALSE(form->btnStop->isEnabled());
    // Stop has been accepted, yet all ten workers remain: it asks them to end and does not break
    // into a library call.
    EXPECT_EQ(stress::liveWorkers(), 10);

    // Once the routine returns, each worker counts the run it was in and ends.
    setFaults("");
    ASSERT_TRUE(waitFor([] { return stress::liveWorkers() == 0; }));
    // Exactly 1: the interrupted run is counted and no second one begins after Stop.
    for (const QLabel* label : form->counterLabels())
        EXPECT_EQ(label->text(), "1");
}

TEST(FaultyWeekDialog, ALibraryFaultReachesTheErrorBoxAndTheDialogStaysOpen)
{
    setFaults("WeekOfYear=segv");
    TfWeekOfYear dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.txtDate->setText("1/1/1998");
    ModalCatcher catcher;
    dialog.btnTest->click();
    ASSERT_EQ(catcher.seen.size(), 1u);
    EXPECT_EQ(catcher.seen[0].text, "Access violation in routine WeekOfYear.");
    // Both labels keep their bare captions, so the failed call leaves no half-filled result.
    EXPECT_EQ(dialog.lblWeek->text(), "Week:");
    EXPECT_EQ(dialog.lblYear->text(), "Year:");
    EXPECT_EQ(dialog.txtDate->selectedText(), "1/1/1998");
    EXPECT_TRUE(dialog.isVisible());
    // This test has no fixture to clear the fault for it.
    setFaults("");
}

} // namespace
