#include "tests/app/WindowTestSupport.h"

#include "app/Program.h"
#include "catalogue/StartUp.h"
#include "stress/Stress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace apptest {

ModalCatcher::ModalCatcher()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
    timer_.start(10);
}

void ModalCatcher::check()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The timer fires again while the same window is up, so last_ keeps it from being recorded
    // twice. Being a QPointer, last_ turns null once that window is destroyed, and a later window
    // at the same address counts as new.
    if (modal == nullptr || modal == last_)
        return;
    last_ = modal;
    SeenWindow window;
    window.className = modal->metaObject()->className();
    window.title = modal->windowTitle();
    window.geometry = modal->frameGeometry();
    window.busyPointer = QApplication::overrideCursor() != nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        window.text = box->text();
        window.icon = box->icon();
        if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
            window.textRect = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            window.textAlignment = label->alignment();
        }
        for (QAbstractButton* button : box->buttons())
            window.buttons << button->text();
        seen.push_back(window);
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
    }
    seen.push_back(window);
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) {
        modal->close();
        return;
    }
    // onDialog may close the dialog and so cause its deletion; the guarded pointer then reads null
    // instead of dangling.
    QPointer<QDialog> alive(dialog);
    if (onDialog)
        onDialog(dialog);
    if (alive && alive->isVisible())
        alive->close();
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

std::vector<QMessageBox*> applicationErrorBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->windowTitle() == "Application Error")
            boxes.push_back(box);
    }
    return boxes;
}

bool stopAndDrainWorkers()
{
    stress::setStopThreads(true);
    return waitFor([] { return stress::liveWorkers() == 0; }, 120s);
}

void setFaults(const char* plan)
{
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so the plan reaches the
    // copy in use. The dlclose below gives back just this extra reference.
    void* library = dlopen(APP_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the library under test is not loaded";
    using Control = int (*)(const char*);
    auto control = reinterpret_cast<Control>(dlsym(library, "tarnwell_faults"));
    dlclose(library);
    ASSERT_NE(control, nullptr) << "the library under test injects no faults";
    ASSERT_EQ(control(plan), 0) << plan;
}

} // namespace apptest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    catalogue::startUp(APP_TEST_LIBRARY);
    QApplication application(argc, argv);
    keepCNumbers();
    const int result = RUN_ALL_TESTS();
    // Workers a failed test left behind must not outlive what they use.
    return finishProgram(result);
}
