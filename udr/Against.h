// The migration check: a UDR port of a UDF library verified answer by
// answer. Each routine that has a UDF of the same name in the UDF script
// gets the same inputs through both: the UDF called directly (in a
// supervised child) and through the engine, the UDR through the engine;
// every answer must agree. The first that does not is shrunk.
#pragma once

#include "udr/EngineCalls.h"
#include "udr/Measures.h"

#include <optional>
#include <string>
#include <vector>

namespace udr {

struct Port {
    const declarations::Declaration* udf = nullptr; // as the UDF script declares it
    std::string library;                            // where its modules are (a directory, or the one file)
};

struct PortFinding {
    thorough::Input input; // the UDR's arguments
    std::string message;   // "Left('ab', 1): the UDR gives 'b'; the UDF gives 'a' called directly and 'a' through the engine"
};

// Why `udr` and `port.udf` cannot be given the same inputs (another count
// or kind of arguments), or empty.
std::string notComparable(const declarations::Declaration& udr, const declarations::Declaration& udf);

// The first of `answered` (the UDR's own answers through the engine) on
// which the UDF disagrees, shrunk; `timeout`: seconds one direct call may take.
// The disagreement of the three on one input, `udrAnswer` the UDR's.
std::optional<PortFinding> disagreement(const Routine& routine, const EngineCalls& engine, const Port& port, const thorough::Input& input,
                                        const sqlcheck::EngineAnswer& udrAnswer, double timeout);

std::optional<PortFinding> checkPort(const Routine& routine, const EngineCalls& engine, const Port& port,
                                     const std::vector<Answered>& answered, double timeout);

} // namespace udr
