#include "app/Program.h"

#include "stress/Stress.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

void endProgramNow(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

int finishProgram(int exitCode)
{
    if (stress::liveWorkers() != 0)
        endProgramNow(exitCode);
    return exitCode;
}

bool displayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

void keepCNumbers() { std::setlocale(LC_NUMERIC, "C"); }
