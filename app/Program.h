// Program start and end around the main window.
#pragma once

#include <initializer_list>
#include <string>

// Flushes standard output and error and ends the process at once, without
// destructors or exit handlers. Used while detached stress workers may still
// run: they must find the locks, the catalogue and the bound library as they
// were, and none of them may hold up the end.
[[noreturn]] void endProgramNow(int exitCode);

// After the main window is gone: with no stress worker left, returns
// `exitCode` so that main's ordinary tear-down runs; otherwise ends the
// process at once (endProgramNow). Once the window is gone no worker can
// start, so a count of zero stays zero.
int finishProgram(int exitCode);

// A start-up failure as its box shows it: sentence-capitalised, and each of
// `libraries` that the message names by the bare name it was looked up by
// replaced with the full path of the file that was loaded for it, so that
// the user sees which file was picked up. A library that was never loaded
// keeps its name (the loader's own words name any file it tried).
std::string startFailureText(std::string message, std::initializer_list<const char*> libraries);

// True when there is a window system for QApplication to connect to.
bool displayAvailable();

// Right after QApplication exists: QApplication switches the C library to
// the user's locale, which would change how the library and the checks
// write and read numbers. Numbers stay in the C locale; the week dialog
// takes its names from QLocale, which this does not touch.
void keepCNumbers();
