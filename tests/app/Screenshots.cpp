// Shows the main window and both play dialogs on a real display (run under
// xvfb-run) and saves each as a PNG in the directory given as argument:
// main-window.png, week-dialog.png, name-dialog.png.
#include "app/Main.h"
#include "app/Program.h"
#include "dialogs/GenerateFormattedName.h"
#include "dialogs/WeekOfYear.h"
#include "catalogue/StartUp.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget& window, const QDir& dir, const QString& name)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "%s: window never shown\n", qPrintable(name));
        return false;
    }
    // Active, so that the keyboard focus shows as a user sees it.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "%s: window never active\n", qPrintable(name));
    QTest::qWait(200);
    const QString path = dir.filePath(name);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
        return 2;
    }
    catalogue::startUp("libtarnwell.so");
    QApplication application(argc, argv);
    keepCNumbers();
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    bool saved = true;
    TForm1 form;
    saved &= save(form, dir, "main-window.png");

    // The week dialog with an answer, so its result labels show.
    TfWeekOfYear week;
    week.txtDate->setText("1/1/1998");
    week.btnTestClick();
    saved &= save(week, dir, "week-dialog.png");

    TfGenerateFormattedName name;
    saved &= save(name, dir, "name-dialog.png");
    return saved ? 0 : 1;
}
