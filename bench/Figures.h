// Statistics of repeated measurements and the rows of the figures table
// that bench/run-all prints.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

double median(std::vector<double> values);
// The value below which `fraction` of the values lie (nearest rank).
double percentile(std::vector<double> values, double fraction);

// "12.3" with `digits` after the point.
std::string fixed(double value, int digits = 2);

// One row of the table: "| figure | value | target | met |". An empty
// target says the figure is only reported.
struct Figure {
    std::string name;
    std::string value;
    std::string target;
    bool met = true;
};

// The rows go to `out` as they are measured, so a long run shows progress.
void printFigure(std::FILE* out, const Figure& figure);

} // namespace bench
