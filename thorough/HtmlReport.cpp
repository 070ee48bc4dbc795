#include "thorough/HtmlReport.h"

#include "support/Utf8.h"
#include "thorough/Run.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace thorough {
namespace {

// Text and attribute values: markup characters as entities, control bytes
// as visible escapes, and a byte that is not part of UTF-8 read as Latin-1
// (the library's texts are single-byte).
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char buffer[12];
        switch (byte) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&#39;"; continue;
        default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
            out += buffer;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const auto character = utf8::characterAt(text, i)) {
            out.append(text, i, character->length);
            i += character->length - 1;
        } else {
            std::snprintf(buffer, sizeof buffer, "&#x%02x;", byte);
            out += buffer;
        }
    }
    return out;
}

std::string bytesText(double bytes)
{
    // Values this close to zero would print as 0.0 or -0.0.
    if (bytes < 0.05 && bytes > -0.05)
        return "0";
    if (std::fabs(bytes) < 10) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", bytes);
        return buffer;
    }
    return groupedFigure(bytes);
}

// "1k", "10M": the decades of the speed axis.
std::string decadeLabel(int exponent)
{
    static const char* const Units[] = {"", "k", "M", "G", "T"};
    if (exponent < 0)
        return "1e" + std::to_string(exponent);
    // Each unit covers three decades: exponent 4 gives unit 1 and one zero, "10k". The unit stops
    // at T, so 16 becomes "10000T" and does not run past the array.
    const int unit = std::min(exponent / 3, 4);
    std::string label = "1";
    label.append(static_cast<std::size_t>(exponent - unit * 3), '0');
    return label + Units[unit];
}

// The class names must match those written by writeChart and writeTable. The sheet is placed
// inline, the one kind of style the page's content policy admits.
const char* const Style = R"(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 20px; margin-bottom: 4px; }
p.meta { color: #555; margin-top: 0; }
table { border-collapse: collapse; font-size: 13px; margin-bottom: 28px; }
th, td { border-bottom: 1px solid #ddd; padding: 3px 10px; text-align: right; vertical-align: top; }
th { background: #f2f2f2; position: sticky; top: 0; }
td.name, td.finding, th.name, th.finding { text-align: left; }
td.finding { max-width: 560px; overflow-wrap: anywhere; }
tr.fault td.finding { color: #b00020; }
tr.warning td.finding { color: #a05a00; }
tr.ok td.finding { color: #2e7d32; }
svg text { font-family: sans-serif; font-size: 11px; fill: #222; }
svg .lib { fill: #3b6fb6; }
svg .lib.warned { fill: #d9822b; }
svg .ref { fill: #a8a8a8; }
svg .grid { stroke: #e2e2e2; }
h2 { font-size: 16px; }
.charts { display: flex; flex-wrap: wrap; gap: 0 32px; }
.charts figure { margin: 0; }
)";

// The title is borrowed and must live until writeChart returns; the pointer to member lets one
// function draw either thread count.
struct ChartSeries {
    const char* title;
    double Throughput::*figure;
};

void writeChart(std::ostream& out, const ReportPage& page, const ChartSeries& series)
{
    // Pointers into page.routines, valid because the page is not changed while it is drawn.
    std::vector<const RoutineFigures*> rows;
    double lowest = INFINITY, highest = 0;
    for (const RoutineFigures& routine : page.routines) {
        // A routine without library figures gets no row, even if the reference has some.
        if (!routine.library)
            continue;
        rows.push_back(&routine);
        // Zero speeds are left out of the range, since they have no logarithm.
        for (const auto& figures : {routine.library, routine.reference})
            if (figures && (*figures).*series.figure > 0) {
                lowest = std::min(lowest, (*figures).*series.figure);
                highest = std::max(highest, (*figures).*series.figure);
            }
    }
    if (rows.empty())
        return;
    // With rows but no positive speed, lowest is still infinite; setting both to 1 gives an axis
    // from 1 to 10.
    if (highest <= 0)
        lowest = highest = 1;
    // The axis runs over whole decades: speeds from 2,500 to 800,000 give 3 to 6, that is 1k to
    // 1M. The from + 1 covers a single speed of exactly 1,000, where both ends would be 3 and the
    // scale would divide by zero.
    const int from = static_cast<int>(std::floor(std::log10(lowest)));
    const int to = std::max(from + 1, static_cast<int>(std::ceil(std::log10(highest))));

    constexpr double Left = 150, Width = 440, Top = 30, Row = 22, Bar = 8;
    // Five rows make 30 + 110 + 10 = 150, and this must follow the same Row step as y below.
    const double height = Top + Row * static_cast<double>(rows.size()) + 10;
    const auto x = [&](double value) {
        if (value <= 0)
            return 0.0;
        // The slowest routine still shows a bar.
        return std::max(3.0, std::clamp((std::log10(value) - from) / (to - from), 0.0, 1.0) * Width);
    };

    out << "<figure><h2>" << series.title << "</h2>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" << Left + Width + 20 << "\" height=\""
        << height << "\" role=\"img\">\n";
    // Includes both ends, so the grid lines run from x = 150 to x = 590.
    for (int decade = from; decade <= to; ++decade) {
        const double at = Left + (decade - from) * Width / (to - from);
        out << "<line class=\"grid\" x1=\"" << at << "\" y1=\"" << Top - 6 << "\" x2=\"" << at << "\" y2=\"" << height - 6
            << "\"/><text x=\"" << at << "\" y=\"" << Top - 10 << "\" text-anchor=\"middle\">" << decadeLabel(decade)
            << "</text>\n";
    }
    double y = Top;
    for (const RoutineFigures* routine : rows) {
        const bool warned = !routine->warnings.empty();
        out << "<g class=\"pair\" data-routine=\"" << escaped(routine->name) << "\">";
        out << "<text x=\"" << Left - 8 << "\" y=\"" << y + Row / 2 + 3 << "\" text-anchor=\"end\">"
            << escaped(routine->name) << "</text>";
        // The optional is known to hold a value, because rows without library figures were skipped
        // above.
        const double mine = (*routine->library).*series.figure;
        out << "<rect class=\"lib" << (warned ? " warned" : "") << "\" x=\"" << Left << "\" y=\"" << y + 2
            << "\" width=\"" << x(mine) << "\" height=\"" << Bar << "\"><title>" << escaped(routine->name) << ": "
            << groupedFigure(mine) << " calls/s</title></rect>";
        // Without a reference the bar is still written, with width 0, so each group has the same
        // shape.
        const double theirs = routine->reference ? (*routine->reference).*series.figure : 0;
        out << "<rect class=\"ref\" x=\"" << Left << "\" y=\"" << y + 2 + Bar << "\" width=\"" << x(theirs)
            << "\" height=\"" << Bar << "\"><title>reference: " << groupedFigure(theirs) << " calls/s</title></rect>";
        out << "</g>\n";
        y += Row;
    }
    out << "</svg></figure>\n";
}

std::string throughputCell(const std::optional<Throughput>& figures, double Throughput::*figure)
{
    return figures ? groupedFigure((*figures).*figure) : "-";
}

void writeTable(std::ostream& out, const ReportPage& page)
{
    out << "<table>\n<thead><tr><th class=\"name\">Routine</th><th>Cases</th><th>Faults</th>"
        << "<th>Calls/s, 1 thread</th><th>Calls/s, " << page.threads << " threads</th>"
        << "<th>Reference, 1 thread</th><th>Reference, " << page.threads << " threads</th>"
        << "<th>Bytes kept per call</th><th class=\"finding\">Finding</th></tr></thead>\n<tbody>\n";
    for (const RoutineFigures& routine : page.routines) {
        // A fault outranks a warning: a row with both is coloured as a fault, though its cell
        // lists both kinds, faults first.
        const char* state = !routine.faults.empty() ? "fault" : !routine.warnings.empty() ? "warning" : "ok";
        out << "<tr class=\"" << state << "\"><td class=\"name\">" << escaped(routine.name) << "</td><td>"
            << groupedCount(routine.cases) << "</td><td>" << routine.faults.size() << "</td><td>"
            << throughputCell(routine.library, &Throughput::oneThread) << "</td><td>"
            << throughputCell(routine.library, &Throughput::manyThreads) << "</td><td>"
            << throughputCell(routine.reference, &Throughput::oneThread) << "</td><td>"
            << throughputCell(routine.reference, &Throughput::manyThreads) << "</td><td>"
            << (routine.bytesKeptPerCall ? bytesText(*routine.bytesKeptPerCall) : "-") << "</td><td class=\"finding\">";
        if (routine.faults.empty() && routine.warnings.empty())
            out << "ok";
        bool first = true;
        for (const auto* lines : {&routine.faults, &routine.warnings})
            for (const std::string& line : *lines) {
                out << (first ? "" : "<br>") << escaped(line);
                first = false;
            }
        out << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

} // namespace

void addFigures(RoutineFigures& routine, const std::vector<std::pair<std::string, double>>& figures)
{
    // The pair of speeds is created by the first figure that arrives and kept by later ones, so
    // the order of the figures does not matter. A side that had none stays without a value and
    // shows as "-" in the table.
    const auto set = [](std::optional<Throughput>& throughput, double Throughput::*which, double value) {
        if (!throughput)
            throughput = Throughput{};
        (*throughput).*which = value;
    };
    // Names that match none of these are passed over, and a repeated name overwrites the earlier
    // value.
    for (const auto& [name, value] : figures) {
        if (name == figure::LibraryOneThread) set(routine.library, &Throughput::oneThread, value);
        else if (name == figure::LibraryManyThreads) set(routine.library, &Throughput::manyThreads, value);
        else if (name == figure::ReferenceOneThread) set(routine.reference, &Throughput::oneThread, value);
        else if (name == figure::ReferenceManyThreads) set(routine.reference, &Throughput::manyThreads, value);
        else if (name == figure::BytesKeptPerCall) routine.bytesKeptPerCall = value;
    }
}

ReportPage reportPage(const std::vector<RoutineReport>& reports, std::string library, std::string reference, int threads,
                      std::string summary)
{
    ReportPage page{std::move(library), std::move(reference), threads, std::move(summary), {}};
    for (const RoutineReport& report : reports) {
        // This reference is good only until the next emplace_back, which may move the rows, so it
        // is not kept beyond one turn of the loop.
        RoutineFigures& row = page.routines.emplace_back();
        row.name = report.name;
        row.cases = report.cases;
        if (report.fault)
            row.faults.push_back(*report.fault + (report.reproduce ? "; shown again by: " + *report.reproduce : ""));
        row.warnings = report.warnings;
        // The parts of one routine are merged into a single row, where a later part wins if two
        // give the same figure.
        for (const NamedOutcome& part : report.parts)
            addFigures(row, part.outcome.figures);
    }
    return page;
}

std::string groupedFigure(double value)
{
    // Infinite, undefined and negative values have no unsigned count, so they are caught before
    // the conversion; 1234.6 goes on as 1235.
    if (!std::isfinite(value) || value < 0)
        return "-";
    return groupedCount(static_cast<uint64_t>(std::llround(value)));
}

void writeHtmlReport(const ReportPage& page, std::ostream& out)
{
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        << "<title>Thorough run: " << escaped(page.library) << "</title>\n<style>" << Style << "</style>\n</head>\n<body>\n"
        << "<h1>Thorough run of " << escaped(page.library) << "</h1>\n<p class=\"meta\">";
    if (!page.reference.empty())
        out << "Reference: " << escaped(page.reference) << ". ";
    out << escaped(page.summary) << "</p>\n";
    out << "<p class=\"meta\">Bars: <svg width=\"12\" height=\"10\"><rect class=\"lib\" width=\"12\" height=\"10\"/></svg>"
        << " library, <svg width=\"12\" height=\"10\"><rect class=\"ref\" width=\"12\" height=\"10\"/></svg> reference;"
        << " calls per second on a logarithmic scale; an orange bar has a speed warning.</p>\n";
    // Held in a variable because ChartSeries keeps only a pointer to the characters.
    const std::string many = "Calls per second on " + std::to_string(page.threads) + " threads";
    out << "<div class=\"charts\">\n";
    writeChart(out, page, {"Calls per second on 1 thread", &Throughput::oneThread});
    writeChart(out, page, {many.c_str(), &Throughput::manyThreads});
    out << "</div>\n";
    writeTable(out, page);
    out << "</body>\n</html>\n";
}

std::string htmlReport(const ReportPage& page)
{
    std::ostringstream text;
    writeHtmlReport(page, text);
    return text.str();
}

} // namespace thorough
