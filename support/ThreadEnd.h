// A thread that ends by pthread_exit unwinds with abi::__forced_unwind, an
// exception without an object: a handler of it binds its reference to null.
// That is the documented way to see it, so the undefined-behaviour
// sanitizer's null check stays out of the functions that catch it.
#pragma once

#include <cxxabi.h>

#define CATCHES_THREAD_END __attribute__((no_sanitize("null")))
