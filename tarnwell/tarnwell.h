// The routine library's exported interface. Every routine has C linkage and
// takes each argument by address; a null address reads as 0, empty text or
// day 0. Text and date results are owned by the library: they live in
// per-thread storage and stay valid until the same routine is called again on
// the same thread. No C++ exception ever leaves a routine.
#pragma once

#include <cstdint>

#define TARNWELL_API extern "C" __attribute__((visibility("default")))

// Days since 17 November 1858, and the time of day in 1/10,000 s.
struct ISC_QUAD {
    int32_t date;
    uint32_t time;
};

// Dates: every date routine keeps the time of day unless it says otherwise.
TARNWELL_API const ISC_QUAD* AddMonth(const ISC_QUAD* d, const int32_t* n);       // d moved by n months, day clamped to month end
TARNWELL_API const ISC_QUAD* AddYear(const ISC_QUAD* d, const int32_t* n);        // d moved by n years, 29 Feb -> 28 Feb
TARNWELL_API int32_t AgeInDays(const ISC_QUAD* from, const ISC_QUAD* to);         // whole days, negative when to < from
TARNWELL_API int32_t AgeInDaysThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                        const int32_t* useMin, const int32_t* max, const int32_t* useMax);
TARNWELL_API int32_t AgeInMonths(const ISC_QUAD* from, const ISC_QUAD* to);       // completed months
TARNWELL_API int32_t AgeInMonthsThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                          const int32_t* useMin, const int32_t* max, const int32_t* useMax);
TARNWELL_API int32_t AgeInWeeks(const ISC_QUAD* from, const ISC_QUAD* to);        // days / 7 toward zero
TARNWELL_API int32_t AgeInWeeksThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                         const int32_t* useMin, const int32_t* max, const int32_t* useMax);
TARNWELL_API const char* CDOWLong(const ISC_QUAD* d);                             // "Thursday"
TARNWELL_API const char* CDOWShort(const ISC_QUAD* d);                            // "Thu"
TARNWELL_API const char* CMonthLong(const ISC_QUAD* d);                           // "January"
TARNWELL_API const char* CMonthShort(const ISC_QUAD* d);                          // "Jan"
TARNWELL_API int32_t DayOfMonth(const ISC_QUAD* d);                               // 1-31
TARNWELL_API int32_t DayOfWeek(const ISC_QUAD* d);                                // 1 Sunday - 7 Saturday
TARNWELL_API int32_t DayOfYear(const ISC_QUAD* d);                                // 1-366
TARNWELL_API const ISC_QUAD* MaxDate(const ISC_QUAD* a, const ISC_QUAD* b);       // the later, day then time
TARNWELL_API const ISC_QUAD* MinDate(const ISC_QUAD* a, const ISC_QUAD* b);       // the earlier, day then time
TARNWELL_API int32_t Month(const ISC_QUAD* d);                                    // 1-12
TARNWELL_API int32_t Quarter(const ISC_QUAD* d);                                  // 1-4
TARNWELL_API const ISC_QUAD* StripDate(const ISC_QUAD* d);                        // time of day alone, day word 0
TARNWELL_API const ISC_QUAD* StripTime(const ISC_QUAD* d);                        // the day at midnight
TARNWELL_API int32_t WeekOfYear(const ISC_QUAD* d);                               // Sunday weeks, week 1 holds 4 January
TARNWELL_API const char* WOY(const ISC_QUAD* d);                                  // YearOfYear then 2-digit week: "199753"
TARNWELL_API int32_t Year(const ISC_QUAD* d);                                     // calendar year
TARNWELL_API int32_t YearOfYear(const ISC_QUAD* d);                               // the year of the week's Wednesday

// Text ("blank" is the space character).
TARNWELL_API const char* Character(const int32_t* code);                          // byte code 1-255, else ""
TARNWELL_API const char* CRLF();                                                  // "\r\n"
TARNWELL_API const char* FindWord(const char* s, const int32_t* pos);             // the word at FindWordIndex
TARNWELL_API int32_t FindWordIndex(const char* s, const int32_t* pos);            // first non-blank at or after pos, or -1
TARNWELL_API const char* Left(const char* s, const int32_t* n);                   // first n characters
TARNWELL_API const char* lrTrim(const char* s);                                   // blanks removed at both ends
TARNWELL_API const char* lTrim(const char* s);                                    // blanks removed at the left
TARNWELL_API const char* Mid(const char* s, const int32_t* start, const int32_t* len); // from start (0-based), at most len
TARNWELL_API const char* PadLeft(const char* s, const char* pad, const int32_t* width);  // filled on the left to width
TARNWELL_API const char* PadRight(const char* s, const char* pad, const int32_t* width); // filled on the right to width
TARNWELL_API const char* ProperCase(const char* s);                               // "hello world" -> "Hello World"
TARNWELL_API const char* Right(const char* s, const int32_t* n);                  // last n characters
TARNWELL_API const char* rTrim(const char* s);                                    // blanks removed at the right
TARNWELL_API int32_t StringLength(const char* s);                                 // characters before the NUL
TARNWELL_API const char* StripString(const char* s, const char* chars);           // s without any of chars
TARNWELL_API int32_t SubStr(const char* sub, const char* s);                      // first position of sub in s, or -1

// Names, patterns, expressions.
TARNWELL_API const char* GenerateFormattedName(const char* format, const char* prefix, const char* first,
                                               const char* middle, const char* last, const char* suffix);
TARNWELL_API int32_t ValidateNameFormat(const char* format);                      // 1 when the format parses
TARNWELL_API int32_t ValidateRegularExpression(const char* pattern);              // 1 when the pattern compiles
TARNWELL_API int32_t ValidateStringInRE(const char* s, const char* pattern);      // 1 when all of s matches
TARNWELL_API int32_t ValidateCycleExpression(const char* expr, const int32_t* unit);     // 1 valid, 0 not
TARNWELL_API int32_t EvaluateCycleExpression(const char* expr, const int32_t* unit, const ISC_QUAD* start,
                                             const ISC_QUAD* end, const double* amount); // 1 true, 0 false, -1 invalid
TARNWELL_API const char* EvaluateExpression(const char* expression, const char* variables); // value, or "ERROR: ..."

// Numbers and utilities.
TARNWELL_API const char* DollarVal(const double* v);                              // "$1,234.57", "-$1,234.57"
TARNWELL_API const char* FixedPoint(const double* v, const int32_t* decimals);    // "35.689", 0-15 decimals
TARNWELL_API int32_t Modulo(const int32_t* a, const int32_t* b);                  // a % b with the sign of a, 0 when b is 0
TARNWELL_API int32_t IsDivisibleBy(const int32_t* a, const int32_t* b);           // 1 when b != 0 divides a
TARNWELL_API double RoundFloat(const double* v, const double* unit);              // nearest multiple, halves away from 0
TARNWELL_API int32_t Truncate(const double* v);                                   // toward zero, clamped, 0 for NaN
TARNWELL_API const char* IBPassword(const char* pw);                              // DES crypt, salt "9z" dropped: 11 chars
TARNWELL_API double DoubleAbs(const double* v);                                   // |v|
TARNWELL_API int32_t IntegerAbs(const int32_t* v);                                // |v|, INT32_MIN -> INT32_MAX
TARNWELL_API const char* LineWrap(const char* s, const int32_t* start, const int32_t* width); // next line from start
TARNWELL_API const char* GenerateSndxIndex(const char* surname);                  // "S5300" for Smith
TARNWELL_API const char* IBTempPath();                                            // $TMPDIR or "/tmp", ending in "/"
TARNWELL_API int32_t Debug(const char* text);                                     // text and "\n" to the debug output; 0
TARNWELL_API int32_t SetDebuggerOutput(const char* target);                       // "STDOUT" or a file path; 0 ok, 1 not
TARNWELL_API int32_t CloseDebuggerOutput();                                       // 0 ok or nothing open, 1 on failure
