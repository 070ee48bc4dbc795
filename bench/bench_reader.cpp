// The declaration reader's time against the script's size: it should grow
// in proportion, so 100,000 declarations read in a few seconds.
#include "declarations/Declarations.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string scriptOf(long declarations)
{
    std::string script = "SET TERM !! ;\n";
    for (long i = 0; i < declarations; ++i)
        script += "DECLARE EXTERNAL FUNCTION F" + std::to_string(i)
                  + "\n  INTEGER, CSTRING(80) -- a comment\n  RETURNS INTEGER BY VALUE\n"
                    "  ENTRY_POINT 'e' MODULE_NAME 'm'!!\n";
    return script;
}

void readScript(benchmark::State& state)
{
    const std::string script = scriptOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(declarations::readDeclarations(script, true));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}

BENCHMARK(readScript)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
