#include "cli/RunLines.h"

#include "thorough/ValueText.h"

#include <ostream>

namespace cli {

void RunLines::finished(const thorough::RoutineReport& report, std::size_t done, std::size_t total)
{
    cases_ += report.cases;
    faulty_ += report.fault ? 1 : 0;
    clear();
    out_ << report.name << ": " << thorough::groupedCount(report.cases) << (report.cases == 1 ? " case, " : " cases, ");
    out_ << (report.fault ? *report.fault : std::string("ok"));
    for (const std::string& mark : report.marks)
        out_ << " (" << mark << ")";
    out_ << '\n';
    if (report.reproduce)
        out_ << "  " << *report.reproduce << '\n';
    for (const std::string& note : report.notes)
        out_ << "  " << note << '\n';
    for (const std::string& warning : report.warnings)
        out_ << "  warning: " << warning << '\n';
    out_.flush();
    if (live_ == nullptr || done == total)
        return;
    shown_ = "\r" + word_ + ": " + std::to_string(done) + " of " + std::to_string(total) + " done, "
             + thorough::groupedCount(cases_) + " cases, " + std::to_string(faulty_) + " faulty";
    *live_ << shown_ << std::flush;
}

void RunLines::clear()
{
    if (live_ != nullptr && !shown_.empty())
        *live_ << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
    shown_.clear();
}

std::string failureText(const thorough::RoutineReport& report)
{
    std::string text = report.fault.value_or("");
    if (report.reproduce)
        text += "\n" + *report.reproduce;
    return text;
}

} // namespace cli
