// The thorough run as a page to look at: a table of every routine and bar
// charts of each routine's speed, the library beside the reference. The
// page stands alone: inline CSS and SVG, no script, nothing fetched.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace thorough {

// Calls per second on one thread and on the run's N threads.
struct Throughput {
    double oneThread = 0;
    double manyThreads = 0;
};

// What the run found for one routine; a part that did not run leaves its
// figures empty.
struct RoutineFigures {
    std::string name;
    uint64_t cases = 0;
    std::vector<std::string> faults;   // one line each
    std::vector<std::string> warnings; // one line each
    std::optional<Throughput> library;
    std::optional<Throughput> reference;
    std::optional<double> bytesKeptPerCall;
};

// The names under which the parts hand their figures to the report.
namespace figure {
inline constexpr const char* LibraryOneThread = "calls/s on 1 thread";
inline constexpr const char* LibraryManyThreads = "calls/s on N threads";
inline constexpr const char* ReferenceOneThread = "reference calls/s on 1 thread";
inline constexpr const char* ReferenceManyThreads = "reference calls/s on N threads";
inline constexpr const char* BytesKeptPerCall = "bytes kept per call";
} // namespace figure

// Takes the named figures that belong to the report; others are left alone.
void addFigures(RoutineFigures& routine, const std::vector<std::pair<std::string, double>>& figures);

struct ReportPage {
    std::string library;   // the file tested
    std::string reference; // empty when there was none
    int threads = 10;
    std::string summary;   // "61 routines: 58 ok, 3 faulty"
    std::vector<RoutineFigures> routines;
};

struct RoutineReport;

// The page of a finished run: one row per report, the routines' and the
// whole-run parts', with the figures their parts handed in.
ReportPage reportPage(const std::vector<RoutineReport>& reports, std::string library, std::string reference, int threads,
                      std::string summary);

void writeHtmlReport(const ReportPage& page, std::ostream& out);

// "12,346": a measured figure as the report and the run's lines print it,
// rounded; "-" for one that is not a figure.
std::string groupedFigure(double value);

// The page as the text of its file.
std::string htmlReport(const ReportPage& page);

} // namespace thorough
