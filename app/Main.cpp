#include "app/Main.h"

#include "app/HandOver.h"
#include "bindings/Tarnwell.h"
#include "dialogs/Forms.h"
#include "dialogs/GenerateFormattedName.h"
#include "dialogs/WeekOfYear.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SinglePass.h"
#include "catalogue/WeekSweep.h"
#include "stress/Stress.h"
#include "support/Failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int WeekOfYearIndex = 21;
constexpr int YearOfYearIndex = 24;
constexpr int GenerateFormattedNameIndex = 46;

const QString DefaultDescription =
    "Perform a thorough check on the selected function. Not all functions have individual tests--only those "
    "that have \"odd\" extreme conditions.";
const QString WeekDescription =
    "Run through 2000 years and test the WeekOfYear and YearOfYear function for each day in each year. This "
    "function takes about 30-120 seconds.";

bool isWeekRoutine(int index) { return index == WeekOfYearIndex || index == YearOfYearIndex; }

QString catalogueName(int index)
{
    const std::string_view name = catalogue::FuncNames.at(static_cast<std::size_t>(index));
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The busy pointer for the application while it lives.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The list of Test #3: one entry stays selected whatever the user does; a
// Ctrl+click or Ctrl+Space on the selected entry, or a click beside the
// entries, leaves the selection as it is.
class OneSelectedList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
            return QItemSelectionModel::NoUpdate;
        return command;
    }
};

// Where the k-th "Application Error" box goes: beside the main window,
// right of it or else left of it, so that the window stays in view and
// usable; where neither side has room, over Test #3, below the counters and
// the Start/Stop buttons. Each box stands a step below the one before, so
// that their number shows; all stay on the screen.
QPoint failureBoxPlace(const QWidget* window, const QWidget* testThree, int k, const QSize& box)
{
    constexpr int Step = 24;
    constexpr int Steps = 10; // then it starts again at the top
    constexpr int Gap = 8;
    const QRect area = window->screen()->availableGeometry();
    // Until the window manager has framed the window, the toolkit may not
    // know its frame; the window itself is the best guess then.
    QRect frame = window->frameGeometry();
    if (!frame.contains(window->geometry()))
        frame = window->geometry();
    QPoint first;
    if (frame.right() + Gap + box.width() <= area.right())
        first = {frame.right() + Gap, frame.top()};
    else if (frame.left() - Gap - box.width() >= area.left())
        first = {frame.left() - Gap - box.width(), frame.top()};
    else
        first = testThree->mapToGlobal(QPoint(Step, 0));
    const QPoint place = first + QPoint(0, Step) * (k % Steps);
    return {std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - box.width())),
            std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - box.height()))};
}

} // namespace

QString nextCount(const QString& count)
{
    bool ok = false;
    const int32_t value = count.toInt(&ok, 10);
    if (!ok)
        throw Failure("'" + count.toStdString() + "' is not a valid count");
    return QString::number(value == std::numeric_limits<int32_t>::max() ? value : value + 1);
}

TForm1::TForm1(EndProgram endProgram, QWidget* parent)
    : QWidget(parent), endProgram_(std::move(endProgram)), handOver_(HandOver::create(this)),
      workerFailed_(std::make_shared<std::atomic<bool>>(false))
{
    forms::setUpForm(this, "Test Tarnwell", 405, 346, QPalette::Button);
    forms::centreWhenFirstShown(this);

    GroupBox2 = forms::makeGroupBox(this, "Test #1 - test all routines *once*", {0, 0, 405, 65});
    Label12 = forms::makeLabel(GroupBox2,
                               "This test performs a simple validity check on each of the library functions. It does "
                               "not check all situations, just very simple ones.",
                               {8, 16, 269, 41}, forms::Purple);
    Label12->setWordWrap(true);
    btnTestAll = forms::makeButton(GroupBox2, "Test all routines", {296, 24, 101, 25});

    GroupBox1 = forms::makeGroupBox(this, "Test #2 - test multi-threading", {0, 65, 405, 129});
    Label7 = forms::makeLabel(GroupBox1,
                              "This test runs \"Test #1\" in 10 separate threads repeatedly. By running this test for "
                              "10 minutes or longer, you can determine the thread-safety of the library.",
                              {12, 20, 371, 26}, forms::Purple);
    Label7->setWordWrap(true);
    // Thread k: column k mod 5, row k div 5; caption above its counter.
    QLabel* TForm1::*const captions[10] = {&TForm1::Label1, &TForm1::Label3, &TForm1::Label2, &TForm1::Label4,
                                           &TForm1::Label6, &TForm1::Label5, &TForm1::Label8, &TForm1::Label9,
                                           &TForm1::Label11, &TForm1::Label10};
    QLabel* TForm1::*const counters[10] = {&TForm1::lbl0, &TForm1::lbl1, &TForm1::lbl2, &TForm1::lbl3, &TForm1::lbl4,
                                           &TForm1::lbl5, &TForm1::lbl6, &TForm1::lbl7, &TForm1::lbl8, &TForm1::lbl9};
    const int columns[5] = {20, 76, 132, 188, 244};
    for (int k = 0; k < 10; ++k) {
        const int left = columns[k % 5];
        const int top = k < 5 ? 56 : 92;
        this->*captions[k] = forms::makeLabel(GroupBox1, QString("Thread #%1").arg(k), {left, top, 50, 13});
        this->*counters[k] = forms::makeLabel(GroupBox1, "0", {left, top + 16, 50, 13}, forms::Green,
                                              forms::Sizing::Fixed, Qt::AlignRight | Qt::AlignTop);
    }
    btnMulti = forms::makeButton(GroupBox1, "Start test", {316, 64, 77, 25});
    btnStop = forms::makeButton(GroupBox1, "Stop test", {316, 92, 77, 25});
    btnStop->setEnabled(false);

    GroupBox3 = forms::makeGroupBox(this, "Test #3 - individual tests", {0, 194, 405, 146});
    lstFuncTest = new OneSelectedList(GroupBox3);
    lstFuncTest->setGeometry(12, 20, 193, 121);
    lstFuncTest->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFuncTest->setSortingEnabled(false);
    lstFuncTest->setUniformItemSizes(true);
    lblDescribeTest = forms::makeLabel(GroupBox3, DefaultDescription, {220, 16, 177, 69}, forms::Purple);
    lblDescribeTest->setWordWrap(true);
    btnIndividualTest = forms::makeButton(GroupBox3, "Test selected routine", {276, 88, 121, 25});
    btnPlay = forms::makeButton(GroupBox3, "Play with routine", {276, 116, 121, 25});

    QWidget* const tabOrder[] = {btnTestAll, btnMulti, btnStop, lstFuncTest, btnIndividualTest, btnPlay};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    forms::onClick(btnTestAll, this, &TForm1::btnTestAllClick);
    forms::onClick(btnMulti, this, &TForm1::btnMultiClick);
    forms::onClick(btnStop, this, &TForm1::btnStopClick);
    forms::onClick(btnIndividualTest, this, &TForm1::btnIndividualTestClick);
    forms::onClick(btnPlay, this, &TForm1::btnPlayClick);

    forms::runGuarded([this] { FormCreate(); });
    // Connected after FormCreate's own selection, so that only the user's
    // changes, by mouse or keyboard, reach the handler.
    connect(lstFuncTest, &QListWidget::currentRowChanged, this,
            [this] { forms::runGuarded([this] { lstFuncTestClick(); }); });
}

TForm1::~TForm1() { handOver_->close(); }

void TForm1::closeEvent(QCloseEvent* event)
{
    if (workerFailed_->load())
        endProgram_(1);
    QWidget::closeEvent(event);
}

// A worker's failure: a box of its own that stays above the main window
// (and no other program's) but is not modal, so the window, the other
// workers and the box itself stay usable, also while a play dialog is open.
// Closing it ends the program.
void TForm1::showApplicationError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, "Application Error", text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    forms::fitBox(*box);
    connect(box, &QMessageBox::finished, box, [endProgram = endProgram_] { endProgram(1); });
    const int k = failureBoxes_++;
    box->move(failureBoxPlace(this, GroupBox3, k, box->sizeHint()));
    // The window system keeps a box above the window it is transient for.
    // The toolkit would also block a box transient for the main window
    // while a play dialog is modal to that window; so the box is transient
    // for the main window only while it is being mapped, which is when the
    // toolkit tells the window system.
    box->winId();
    QWindow* const boxWindow = box->windowHandle();
    boxWindow->setTransientParent(windowHandle());
    box->show();
    boxWindow->setTransientParent(nullptr);
    box->move(failureBoxPlace(this, GroupBox3, k, box->frameGeometry().size()));
}

std::array<QLabel*, 10> TForm1::counterLabels() const
{
    return {lbl0, lbl1, lbl2, lbl3, lbl4, lbl5, lbl6, lbl7, lbl8, lbl9};
}

void TForm1::FormCreate()
{
    for (int index = 0; index < catalogue::CatalogueSize; ++index) {
        auto* item = new QListWidgetItem(catalogueName(index), lstFuncTest);
        item->setSizeHint(QSize(0, 13));
    }
    lstFuncTest->setCurrentRow(0);
}

void TForm1::lstFuncTestClick()
{
    lblDescribeTest->setText(isWeekRoutine(lstFuncTest->currentRow()) ? WeekDescription : DefaultDescription);
}

void TForm1::btnTestAllClick()
{
    catalogue::SinglePass();
    forms::showMessage(QString::fromUtf8(catalogue::AllTestsPass.data(), catalogue::AllTestsPass.size()));
}

void TForm1::btnMultiClick()
{
    stress::beginRun();
    btnStop->setEnabled(true);
    for (QLabel* counter : counterLabels())
        counter->setText("0");
    for (QLabel* counter : counterLabels())
        startCounterWorker(counter);
}

void TForm1::btnStopClick()
{
    stress::endRun();
    btnStop->setEnabled(false);
}

void TForm1::btnIndividualTestClick()
{
    const int index = lstFuncTest->currentRow();
    if (isWeekRoutine(index)) {
        BusyPointer busy;
        catalogue::TestWeekRoutines();
    } else {
        forms::showMessage("No custom test for " + catalogueName(index));
    }
    forms::showMessage(QString::fromUtf8(catalogue::WeeksSucceed.data(), catalogue::WeeksSucceed.size()));
}

void TForm1::btnPlayClick()
{
    const int index = lstFuncTest->currentRow();
    // Modal to the main window only, so that a worker's box stays usable.
    const auto play = [this](QDialog& dialog) {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.exec();
    };
    if (isWeekRoutine(index)) {
        TfWeekOfYear dialog(this);
        play(dialog);
    } else if (index == GenerateFormattedNameIndex) {
        TfGenerateFormattedName dialog(this);
        play(dialog);
    } else {
        forms::showMessage("Can't play with " + catalogueName(index));
    }
}

// The worker holds LabelLock while its update runs on the window's thread;
// the window's thread never takes LabelLock, so the wait cannot deadlock.
void TForm1::startCounterWorker(QLabel* counter)
{
    const std::shared_ptr<HandOver> handOver = handOver_;
    const std::string module = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    auto update = [handOver, counter] { handOver->run([counter] { counter->setText(nextCount(counter->text())); }); };
    auto report = [this, handOver, module, failed = workerFailed_,
                   endProgram = endProgram_](const stress::WorkerFailure& failure) {
        const std::string text = stress::applicationErrorText(module, failure);
        failed->store(true);
        // The step runs only while the window lives. With the window gone
        // there is nobody to show a box to: the message goes to standard
        // error, and the program still ends as a failed one.
        if (!handOver->post([this, boxText = QString::fromStdString(text)] { showApplicationError(boxText); })) {
            std::fprintf(stderr, "%s\n", text.c_str());
            endProgram(1);
        }
    };
    stress::startWorker(std::move(update), std::move(report));
}
