// What the window tests share: a QApplication offscreen bound to the library
// under test (APP_TEST_LIBRARY), a catcher that answers modal boxes and
// dialogs so that nothing blocks, and the stress run's clean-up.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace apptest {

using namespace std::chrono_literals;

// One modal window seen while a handler ran.
struct SeenWindow {
    QString className; // "QMessageBox", "TfWeekOfYear", ...
    QString title;
    QString text;      // a message box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QRect geometry; // with its frame
    QRect textRect; // a message box's text, in the box
    Qt::Alignment textAlignment;
    bool busyPointer = false; // an override cursor was set while it showed
};

// While it lives, answers every modal window: a message box is recorded and
// its OK pressed; any other dialog is recorded, handed to `onDialog`, and
// closed unless onDialog closed it.
class ModalCatcher {
public:
    ModalCatcher();
    std::vector<SeenWindow> seen;
    std::function<void(QDialog*)> onDialog;

private:
    void check();
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Processes events until `condition` holds or `limit` passes; true if it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);

// The visible non-modal "Application Error" boxes.
std::vector<QMessageBox*> applicationErrorBoxes();

// Stops the stress run and processes events until no worker is left.
bool stopAndDrainWorkers();

// The control API of the fault-injecting library; fails the test when the
// library under test has none.
void setFaults(const char* plan);

} // namespace apptest
