// A routine library whose loading itself misbehaves: its constructor does
// what TARNWELL_CONSTRUCTOR_FAULT says, and it exports no routine, so a
// constructor that returns leaves a library that cannot be bound.
//
//   exit:CODE   exit(CODE)
//   abort       abort()
//   segv        a write through a null pointer
//   hang        sleep for ever
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

__attribute__((constructor, no_sanitize("undefined"))) void misbehaveOnLoad()
{
    const char* fault = std::getenv("TARNWELL_CONSTRUCTOR_FAULT");
    if (fault == nullptr)
        return;
    if (std::strncmp(fault, "exit:", 5) == 0)
        std::exit(std::atoi(fault + 5));
    if (std::strcmp(fault, "abort") == 0)
        std::abort();
    if (std::strcmp(fault, "segv") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (std::strcmp(fault, "hang") == 0)
        for (;;)
            pause();
}

} // namespace
