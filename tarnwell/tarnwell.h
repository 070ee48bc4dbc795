// The routine library's exported interface. Every routine has C linkage and
// takes each argument by address; a null address reads as 0, empty text or
// day 0. Text and date results are owned by the library: they live in
// per-thread storage and stay valid until the same routine is called again on
// the same thread. No C++ exception ever leaves a routine: where one would
// (no memory left), a text routine gives the empty text and a number routine
// its documented fallback. Texts are single-byte; "blank" is the space
// character, and positions count from 0.
#pragma once

#include <cstdint>

#define TARNWELL_API extern "C" __attribute__((visibility("default")))

// Days since 17 November 1858, and the time of day in 1/10,000 s.
struct ISC_QUAD {
    int32_t date;
    uint32_t time;
};

// ---- Dates ------------------------------------------------------------------
// Proleptic Gregorian calendar. Every routine keeps the time of day unless it
// says otherwise; a result beyond the 32-bit day range is clamped to it.

// `d` moved by `n` months; the day is clamped to the end of the target month
// (31 January + 1 month is 28 or 29 February).
TARNWELL_API const ISC_QUAD* AddMonth(const ISC_QUAD* d, const int32_t* n);
// `d` moved by `n` years; 29 February becomes 28 February in a common year.
TARNWELL_API const ISC_QUAD* AddYear(const ISC_QUAD* d, const int32_t* n);
// Whole calendar days from `from` to `to`, the time of day ignored (1 January
// 12:00 to 2 January 00:00 is 1); negative when `to` is earlier.
TARNWELL_API int32_t AgeInDays(const ISC_QUAD* from, const ISC_QUAD* to);
// AgeInDays raised to `min` when `useMin` is not 0 and the age is below it,
// then lowered to `max` when `useMax` is not 0 and the age is above it.
TARNWELL_API int32_t AgeInDaysThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                        const int32_t* useMin, const int32_t* max, const int32_t* useMax);
// Completed months from `from` to `to` (31 January to 28 February is one);
// negative when `to` is earlier.
TARNWELL_API int32_t AgeInMonths(const ISC_QUAD* from, const ISC_QUAD* to);
// AgeInMonths bounded as AgeInDaysThreshold bounds its age, `min` first.
TARNWELL_API int32_t AgeInMonthsThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                          const int32_t* useMin, const int32_t* max, const int32_t* useMax);
// AgeInDays divided by 7, toward zero.
TARNWELL_API int32_t AgeInWeeks(const ISC_QUAD* from, const ISC_QUAD* to);
// AgeInWeeks bounded as AgeInDaysThreshold bounds its age, `min` first.
TARNWELL_API int32_t AgeInWeeksThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                         const int32_t* useMin, const int32_t* max, const int32_t* useMax);
// The English day name, "Thursday", in any locale.
TARNWELL_API const char* CDOWLong(const ISC_QUAD* d);
// The day name's first three letters, "Thu".
TARNWELL_API const char* CDOWShort(const ISC_QUAD* d);
// The English month name, "January", in any locale.
TARNWELL_API const char* CMonthLong(const ISC_QUAD* d);
// The month name's first three letters, "Jan".
TARNWELL_API const char* CMonthShort(const ISC_QUAD* d);
// The day of the month, 1-31.
TARNWELL_API int32_t DayOfMonth(const ISC_QUAD* d);
// The day of the week, 1 (Sunday) to 7 (Saturday).
TARNWELL_API int32_t DayOfWeek(const ISC_QUAD* d);
// The day of the year, 1-366.
TARNWELL_API int32_t DayOfYear(const ISC_QUAD* d);
// The later of the two, comparing the day, then the time.
TARNWELL_API const ISC_QUAD* MaxDate(const ISC_QUAD* a, const ISC_QUAD* b);
// The earlier of the two, comparing the day, then the time.
TARNWELL_API const ISC_QUAD* MinDate(const ISC_QUAD* a, const ISC_QUAD* b);
// The month, 1-12.
TARNWELL_API int32_t Month(const ISC_QUAD* d);
// The quarter of the year, 1-4.
TARNWELL_API int32_t Quarter(const ISC_QUAD* d);
// The time of day alone: the day word is 0.
TARNWELL_API const ISC_QUAD* StripDate(const ISC_QUAD* d);
// The day at midnight: the time word is 0.
TARNWELL_API const ISC_QUAD* StripTime(const ISC_QUAD* d);
// The week number: weeks run Sunday to Saturday and belong to the year of
// their Wednesday, so week 1 holds 4 January; 1 January may be in week 52 or
// 53 of the year before.
TARNWELL_API int32_t WeekOfYear(const ISC_QUAD* d);
// YearOfYear in four digits, then WeekOfYear in two: "199753".
TARNWELL_API const char* WOY(const ISC_QUAD* d);
// The calendar year.
TARNWELL_API int32_t Year(const ISC_QUAD* d);
// The year the day's week belongs to (see WeekOfYear): 1997 for 1 January 1998.
TARNWELL_API int32_t YearOfYear(const ISC_QUAD* d);

// ---- Text -------------------------------------------------------------------
// Texts of any length; a count or position outside the text is clamped to it.

// The one-character text of byte `code` for 1-255; the empty text otherwise.
TARNWELL_API const char* Character(const int32_t* code);
// Carriage return and line feed, "\r\n".
TARNWELL_API const char* CRLF();
// The run of non-blank characters that starts at FindWordIndex(s, pos); the
// empty text when there is none.
TARNWELL_API const char* FindWord(const char* s, const int32_t* pos);
// The position of the first non-blank character at or after `pos`; -1 when
// there is none or `pos` is outside `s` (negative included).
TARNWELL_API int32_t FindWordIndex(const char* s, const int32_t* pos);
// The first `n` characters: empty for n <= 0, all of `s` beyond its length.
TARNWELL_API const char* Left(const char* s, const int32_t* n);
// `s` without blanks at either end.
TARNWELL_API const char* lrTrim(const char* s);
// `s` without blanks at the left.
TARNWELL_API const char* lTrim(const char* s);
// At most `len` characters from position `start`; a negative start reads as
// 0 without shortening the length (Mid("Hello world", -1, 3) is "Hel"); empty
// for len <= 0 or a start past the end.
TARNWELL_API const char* Mid(const char* s, const int32_t* start, const int32_t* len);
// `s` filled on the left to `width` characters with `pad` repeated and cut to
// fit (PadLeft("Hello", "ab", 10) is "ababaHello"); unchanged when `s` is
// already that long or `pad` is empty.
TARNWELL_API const char* PadLeft(const char* s, const char* pad, const int32_t* width);
// `s` filled on the right as PadLeft fills on the left.
TARNWELL_API const char* PadRight(const char* s, const char* pad, const int32_t* width);
// Each word's first letter in capitals, its other letters small: "hello
// wORLD" is "Hello World". Bytes that are not ASCII letters stay as they are.
TARNWELL_API const char* ProperCase(const char* s);
// The last `n` characters: empty for n <= 0, all of `s` beyond its length.
TARNWELL_API const char* Right(const char* s, const int32_t* n);
// `s` without blanks at the right.
TARNWELL_API const char* rTrim(const char* s);
// The number of characters before the NUL; 0 for a null address.
TARNWELL_API int32_t StringLength(const char* s);
// `s` without any character that occurs in `chars`; `s` when `chars` is empty.
TARNWELL_API const char* StripString(const char* s, const char* chars);
// The position of the first occurrence of `sub` in `s`, -1 when there is
// none; 0 for an empty `sub`.
TARNWELL_API int32_t SubStr(const char* sub, const char* s);

// ---- Names, patterns, expressions -------------------------------------------
//
// Name formats, one backslash being one character:
//
//   format  := ( literal | group )*
//   group   := cond* field
//   field   := '\P' | '\F' | '\M' | '\L' | '\S'   prefix, first name, middle
//                                                initial, last name, suffix
//   cond    := '\\' text        written right after the field; `text` runs up
//                               to the next backslash, which stays
//            | '\' text '\'     written right before the field; `text` starts
//                               with neither a letter nor a backslash
//   literal := any character but '\'
//
// A conditional text is written only when its field is not empty, and must
// be followed by its field or by further conditional texts and then the field
// (`\,\\F` is valid, `\,\ \F` is not). `\\ \P\\ \F\\. \M\\\L\, \\S` with Mr.,
// John, (no middle initial), Smith, Esq. gives "Mr. John Smith, Esq.".

// `format` filled with the five parts; the empty text for a format that
// ValidateNameFormat refuses.
TARNWELL_API const char* GenerateFormattedName(const char* format, const char* prefix, const char* first,
                                               const char* middle, const char* last, const char* suffix);
// 1 when the whole format parses: every conditional text followed by its
// field, no unknown backslash and letter, no unclosed text, no lone trailing
// backslash. 0 otherwise.
TARNWELL_API int32_t ValidateNameFormat(const char* format);
// 1 when the Perl-compatible pattern compiles, else 0; the empty pattern is valid.
TARNWELL_API int32_t ValidateRegularExpression(const char* pattern);
// 1 when all of `s` matches `pattern`; 0 when it does not, when the pattern is
// invalid, or when matching exceeds its limit (a pathological pattern fails
// fast).
TARNWELL_API int32_t ValidateStringInRE(const char* s, const char* pattern);

// Cycle expressions, in prefix notation, words separated by any white space:
//
//   expr := 'and' expr expr | 'or' expr expr | 'not' expr | term
//   term := N         N >= 1: true when the age is a positive multiple of N
//         | op M      op one of = <> < <= > >=, M a whole number, minus
//                     allowed: the age compared with M
//         | '$' X     X a decimal number, minus allowed: true when amount >= X
//
// A comparison and its number are one word (">=5"; ">= 5" is invalid), as
// are "$" and its number; keywords in any letter case. The age is the number
// of whole units from start to end, counted as AgeInMonths, AgeInDays and
// AgeInWeeks count them (years: completed months div 12). The term 0 is
// invalid, "=0" is valid; so is nothing after a complete expression.
// Units: 0 months, 1 days, 2 weeks, 3 years.

// 1 when `expr` is a valid cycle expression and `unit` one of the four
// units, else 0.
TARNWELL_API int32_t ValidateCycleExpression(const char* expr, const int32_t* unit);
// 1 when `expr` holds for the age from `start` to `end` and `amount`, 0 when
// it does not, -1 when the expression or the unit is invalid.
TARNWELL_API int32_t EvaluateCycleExpression(const char* expr, const int32_t* unit, const ISC_QUAD* start,
                                             const ISC_QUAD* end, const double* amount);

// Expressions:
//
//   expr       := or
//   or         := and ( 'or' and )*
//   and        := not ( 'and' not )*
//   not        := 'not' not | comparison
//   comparison := sum ( ( '=' | '<>' | '!=' | '<' | '<=' | '>' | '>=' ) sum )?
//   sum        := product ( ( '+' | '-' ) product )*
//   product    := unary ( ( '*' | '/' ) unary )*
//   unary      := '-' unary | primary
//   primary    := number | text | date | 'true' | 'false' | name | '(' expr ')'
//   number     := digits [ '.' digits ] | '.' digits        (no exponent)
//   text       := '"' ... '"' | "'" ... "'"                 (the quote doubled inside)
//   date       := '{' m '/' d '/' ( yy | yyyy ) '}'         (yy: 00-49 20yy, 50-99 19yy)
//   name       := ( letter | '_' ) ( letter | digit | '_' )*
//
// `variables` is a list of `name value` pairs separated by white space, each
// value written as above: "d1 {12/1/97} s1 'hello world' n1 15". Keywords in
// any letter case; names are case-sensitive. + adds numbers, joins texts and
// moves a date by whole days; - also gives the days between two dates;
// comparisons take two values of one kind.

// The value: "TRUE" or "FALSE", a number in the shortest digits that read
// back, without an exponent (1e23 is "100000000000000000000000"), a text, or a
// date as m/d/yyyy. Any error (syntax, unknown variable, mismatched kinds,
// division by zero, a number out of range) gives "ERROR: <reason> at position <n>".
TARNWELL_API const char* EvaluateExpression(const char* expression, const char* variables);

// ---- Numbers and utilities --------------------------------------------------
// Numbers in texts are rounded, halves away from zero, on the shortest digits
// that read back as the same double, so 1.005 rounds as 1.005, and large
// values keep those digits (1e23 is 100000000000000000000000). NaN and the
// infinities are written "NaN", "Infinity" and "-Infinity".

// "$35.69": rounded to cents, thousands separated by commas, "-$1,234.57"
// when negative; an amount that rounds to zero has no sign ("$0.00").
TARNWELL_API const char* DollarVal(const double* v);
// `v` with `decimals` decimals, clamped to 0-15, no separators: "35.689".
TARNWELL_API const char* FixedPoint(const double* v, const int32_t* decimals);
// The remainder of a / b with the sign of `a`; 0 when b is 0 or -1 (never a trap).
TARNWELL_API int32_t Modulo(const int32_t* a, const int32_t* b);
// 1 when b is not 0 and divides a, else 0.
TARNWELL_API int32_t IsDivisibleBy(const int32_t* a, const int32_t* b);
// `v` rounded to the nearest multiple of `unit`, halves away from zero, on
// the double quotient v / unit; `v` itself when unit is 0, when |v / unit| >=
// 2^52, or when `v` is not finite.
TARNWELL_API double RoundFloat(const double* v, const double* unit);
// `v` toward zero, clamped to the 32-bit range; 0 for NaN.
TARNWELL_API int32_t Truncate(const double* v);
// The legacy database password hash: the DES crypt of the first eight
// characters of `pw` with salt "9z", the salt dropped (11 characters); the
// empty text when no hash can be made.
TARNWELL_API const char* IBPassword(const char* pw);
// |v|; NaN stays NaN.
TARNWELL_API double DoubleAbs(const double* v);
// |v|; INT32_MIN gives INT32_MAX.
TARNWELL_API int32_t IntegerAbs(const int32_t* v);
// The next line of `s` from `start` (a negative start reads as 0): the rest
// when it has at most `width` characters, else cut after the last blank that
// fits (the blank kept), or hard at `width` when none does; empty for width <= 0.
TARNWELL_API const char* LineWrap(const char* s, const int32_t* start, const int32_t* width);
// American Soundex of a surname, a capital and four digits padded with zeros:
// "S5300" for Smith, "W2523" for Washington; letters of one code separated by
// H or W count once. Bytes that are not letters are skipped; the empty text
// when `surname` holds no letter.
TARNWELL_API const char* GenerateSndxIndex(const char* surname);
// $TMPDIR when set and not empty, else "/tmp", with one "/" added when it does
// not end in one ("/x//" stays "/x//").
TARNWELL_API const char* IBTempPath();
// Writes `text` and a line feed to the debug output when one is open, as one
// whole line even from many threads; returns 0.
TARNWELL_API int32_t Debug(const char* text);
// "STDOUT" selects standard output; anything else is a file opened for
// appending (created when missing). Closes an earlier file target first.
// 0 on success, 1 when the file cannot be opened (then nothing is open).
TARNWELL_API int32_t SetDebuggerOutput(const char* target);
// Flushes and closes the current target (standard output is flushed, never
// closed). 0 on success or when nothing is open; 1 when flushing or closing
// fails or when any line written since the target was selected was lost (a
// full device, a closed descriptor), for standard output as for a file.
TARNWELL_API int32_t CloseDebuggerOutput();
