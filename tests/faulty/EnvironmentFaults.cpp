#include "tests/faulty/EnvironmentFaults.h"

#include <cctype>
#include <clocale>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace faulty {

namespace {

std::mutex firstAnswersLock;
std::array<std::optional<std::string>, RoutineCount> firstAnswers;

} // namespace

const char* firstAnswer(std::size_t routine, const std::string& text)
{
    const std::lock_guard lock(firstAnswersLock);
    if (!firstAnswers[routine])
        firstAnswers[routine] = text;
    return firstAnswers[routine]->c_str();
}

void truncateTarget(const Arguments& arguments)
{
    if (arguments.texts.empty() || arguments.texts[0][0] != '/')
        return;
    const int fd = open(arguments.texts[0], O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
}

// "localday": the date as an instant (days since 17 November 1858, ticks of

int32_t localDay(const ISC_QUAD& date)
{
    constexpr int64_t DaysTo1970 = 40587;
    const time_t at = static_cast<time_t>((date.date - DaysTo1970) * int64_t{86400} + date.time / 10000);
    struct tm fields {};
    return localtime_r(&at, &fields) != nullptr ? fields.tm_mday : 0;
}

std::string localeNumber(std::string text)
{
    const std::string point = localeconv()->decimal_point;
    std::string out;
    for (const char c : text)
        out += c == '.' ? point : std::string(1, c);
    return out;
}

std::string caseByCtype(const char* given, std::string result)
{
    for (std::size_t j = 0; j < result.size() && given[j] != '\0'; ++j) {
        const unsigned char in = static_cast<unsigned char>(given[j]);
        const unsigned char out = static_cast<unsigned char>(result[j]);
        if (in == out || (in | 0x20) != (out | 0x20) || (in | 0x20) < 'a' || (in | 0x20) > 'z')
            continue;
        result[j] = static_cast<char>(out >= 'a' ? std::tolower(in) : std::toupper(in));
    }
    return result;
}

} // namespace faulty
