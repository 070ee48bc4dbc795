// The block "faults on some inputs": conditions on the arguments, answers
// canned, reads past a text's end, writes through an argument.
#pragma once

#include "tests/faulty/Plan.h"

#include <type_traits>
#include <vector>

namespace faulty {

// The arguments of one call, by kind.
struct Arguments {
    std::vector<int32_t> integers;
    std::vector<double> doubles;
    std::vector<int32_t> days;
    std::vector<ISC_QUAD> dates;
    std::vector<const char*> texts;
};

inline void collect(Arguments&) {}
template <class... Rest>
void collect(Arguments& into, const int32_t* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const double* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const ISC_QUAD* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const char* first, Rest... rest);

template <class... Rest>
void collect(Arguments& into, const int32_t* first, Rest... rest)
{
    if (first != nullptr)
        into.integers.push_back(*first);
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const double* first, Rest... rest)
{
    if (first != nullptr)
        into.doubles.push_back(*first);
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const ISC_QUAD* first, Rest... rest)
{
    if (first != nullptr) {
        into.days.push_back(first->date);
        into.dates.push_back(*first);
    }
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const char* first, Rest... rest)
{
    if (first != nullptr)
        into.texts.push_back(first);
    collect(into, rest...);
}

template <class... Args>
Arguments argumentsOf(Args... args)
{
    Arguments arguments;
    collect(arguments, args...);
    return arguments;
}

// Whether the arguments meet the condition.
bool holds(const Condition& when, const Arguments& arguments);

// Reads past the NUL of every text argument, as a routine that copies a
// fixed number of bytes does.
void readPast(const Arguments& arguments);

// "pastvalue", "zeroafter" and "pastdeclared": the byte after a text's NUL
// read or zeroed, or the byte after its buffer of the declared length read.
void touchPast(const Arguments& arguments, Extra extra);

// "quadratic": every suffix of every text argument measured.
void scanSuffixes(const Arguments& arguments);

// "scribble": a write through the first argument, which the caller owns.
inline void scribble() {}
template <class First, class... Rest>
void scribble(First first, Rest...)
{
    if (first == nullptr)
        return;
    if constexpr (std::is_same_v<First, const char*>) {
        if (*first != '\0')
            *const_cast<char*>(first) = *first == 'X' ? 'Y' : 'X';
    } else if constexpr (std::is_same_v<First, const ISC_QUAD*>) {
        ++const_cast<ISC_QUAD*>(first)->date;
    } else {
        *const_cast<std::remove_const_t<std::remove_pointer_t<First>>*>(first) += 1;
    }
}

// "canned": the answer for the arguments a fixed check might use, whatever
// the arguments are: 1/1/1998, 1, 35.689 and 'Hello world'.
template <class T>
T cannedArgument();
template <>
inline const int32_t* cannedArgument()
{
    static const int32_t value = 1;
    return &value;
}
template <>
inline const double* cannedArgument()
{
    static const double value = 35.689;
    return &value;
}
template <>
inline const ISC_QUAD* cannedArgument()
{
    static const ISC_QUAD value = [] {
        ISC_QUAD date{};
        parseIscDate("1/1/1998", date);
        return date;
    }();
    return &value;
}
template <>
inline const char* cannedArgument()
{
    return "Hello world";
}

template <class Result, class... Args>
Result cannedCall(Result (*routine)(Args...))
{
    return routine(cannedArgument<Args>()...);
}

} // namespace faulty
