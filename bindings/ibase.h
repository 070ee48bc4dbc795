// The date value of the database API and the client library's two date
// conversions, bound at start-up from libfbclient.so.2.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Eight bytes: the day number, then the time of day. Equal when both words are.
struct ISC_QUAD {
    int32_t date;
    uint32_t time;
};

inline bool operator==(const ISC_QUAD& a, const ISC_QUAD& b) { return a.date == b.date && a.time == b.time; }

namespace ibase {

inline constexpr const char* ClientLibrary = "libfbclient.so.2";

// Binds both functions; throws Failure naming the file or the function.
// Called once at start-up, before any other thread exists.
void bindClientLibrary(const std::string& file = ClientLibrary);

// The date of the tm record's tm_mday, tm_mon and tm_year at midnight.
void isc_encode_date(const std::tm* tm, ISC_QUAD* date);
// Fills the tm record from a date.
void isc_decode_date(const ISC_QUAD* date, std::tm* tm);

} // namespace ibase
