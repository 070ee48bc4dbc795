// The window program Test. It takes no command line of its own; Qt's
// options are left to QApplication.
#include "app/Main.h"
#include "app/Program.h"
#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "dialogs/Forms.h"
#include "catalogue/StartUp.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace {

constexpr int StartFailed = 2;

// A library that cannot be bound: one line on standard error, and the same
// in the error box when there is a display to show it on.
int reportStartFailure(int argc, char** argv, const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    if (displayAvailable()) {
        QApplication application(argc, argv);
        forms::showError(startFailureText(message, {bindings::TarnwellLibrary, ibase::ClientLibrary}));
    }
    return StartFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any window and any other thread: the libraries, the
    // temporary directory and the fixture dates.
    try {
        catalogue::startUp(bindings::TarnwellLibrary);
    } catch (const std::exception& failure) {
        return reportStartFailure(argc, argv, failure.what());
    }

    // The toolkit aborts when it finds no window system; say so plainly.
    if (!displayAvailable()) {
        std::fprintf(stderr, "Test needs a display: run it on a desktop, under xvfb-run, "
                             "or with QT_QPA_PLATFORM=offscreen\n");
        return StartFailed;
    }
    QApplication application(argc, argv);
    keepCNumbers();
    int exitCode = 0;
    {
        TForm1 Form1;
        Form1.show();
        exitCode = application.exec();
    }
    // The window is gone and its hand-over closed, so waiting workers have
    // been let go. Workers still running end with the process here, before
    // any destructor could pull something from under them.
    return finishProgram(exitCode);
}
