// The end of the window program, run as a child process by CTest.
//   close-probe idle     closes the window with no worker: the ordinary
//                        tear-down runs and prints "tear-down ran".
//   close-probe running  closes it during a stress run: the process ends at
//                        once with code 0, without exit handlers, and does
//                        not hang on a worker that waits for the window.
#include "app/Main.h"
#include "app/Program.h"
#include "catalogue/StartUp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool running = argc == 2 && std::strcmp(argv[1], "running") == 0;
    catalogue::startUp("libtarnwell.so");
    std::atexit([] { std::puts("tear-down ran"); });

    QApplication application(argc, argv);
    keepCNumbers();
    int exitCode = 0;
    {
        TForm1 form;
        form.show();
        if (running)
            form.btnMulti->click();
        // Close once every counter has moved (at once when idle).
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (const QLabel* label : form.counterLabels())
                if (running && label->text().toInt() < 2)
                    return;
            form.close();
        });
        poll.start(20);
        exitCode = application.exec();
    }
    std::puts("window closed");
    return finishProgram(exitCode);
}
