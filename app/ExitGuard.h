// A routine that calls exit() while the harness is calling it must not end
// the window program as a success, unannounced. This unit, linked into the
// program Test alone, puts its own exit() in front of the C library's (the
// program exports it, so the routine library's calls resolve to it): outside
// a guarded library call it hands over to the C library's exit(); inside
// one it writes a line naming the routine to standard error, shows it in the
// error box, and ends the process with code 1.
//
// On the window's thread the box shows at once. From another thread (a
// stress worker) it is handed to the window's thread; when that thread does
// not take it within half a minute (busy, or gone), the process ends with
// code 1 without the box. Exit handlers and destructors never run on this
// path: other threads may still be using what they would tear down.
#pragma once

#include <string>

// The text of the box: "The library ended the process in routine Mid (exit
// code 0)."
std::string exitInRoutineText(const char* routine, int code);
