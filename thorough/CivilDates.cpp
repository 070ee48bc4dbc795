/*
 * Converts between calendar dates and date values through the client library, and answers
 * questions about the calendar from std::chrono without it. dateOf and civilOf therefore need the
 * client library bound first.
 */
#include "thorough/CivilDates.h"

#include <chrono>
#include <ctime>

namespace thorough {

ISC_QUAD dateOf(int year, int month, int day, uint32_t time)
{
    std::tm record{};
    // tm counts years from 1900 and months from 0, so 31 January 1998 goes in as 98, 0, 31.
    record.tm_year = year - 1900;
    record.tm_mon = month - 1;
    record.tm_mday = day;
    ISC_QUAD date{};
    ibase::isc_encode_date(&record, &date);
    // Set after the encoding, which writes the time word too.
    date.time = time;
    return date;
}

Civil civilOf(ISC_QUAD date)
{
    std::tm record{};
    const ISC_QUAD day{date.date, 0};
    ibase::isc_decode_date(&day, &record);
    return {record.tm_year + 1900, record.tm_mon + 1, record.tm_mday, record.tm_wday, record.tm_yday};
}

bool isCalendarDay(int year, int month, int day)
{
    using namespace std::chrono;
    // std::chrono also accepts years 0 and 10000, hence the explicit range.
    return year >= 1 && year <= 9999
           && std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}}
                  .ok();
}

int daysInMonth(int year, int month)
{
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    return static_cast<int>(unsigned{last.day()});
}

} // namespace thorough
