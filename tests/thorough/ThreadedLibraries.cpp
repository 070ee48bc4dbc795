/*
 * Opens the two libraries under test and makes the inputs they are called with. A Library resolves
 * each known signature to a callable when it is built, so later lookups only read its map. The two
 * shared instances are opened at first use and live until the process ends; the fault plan belongs
 * to the faulty one and holds for all its users until it is replaced.
 */
#include "tests/thorough/ThreadedLibraries.h"

#include "bindings/Loader.h"
#include "support/Failure.h"

#include <dlfcn.h>

namespace threadstest {

Library::Library(const std::string& file) : handle_(bindings::openLibrary(file, "routine library"))
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures())
        routines_.emplace(signature.name, bindings::DynamicCall(
                                              signature, bindings::findSymbol(handle_, signature.name.c_str(), file, "routine")));
}

const bindings::DynamicCall& Library::operator[](std::string_view routine) const
{
    // The map's transparent comparison finds a string_view without making a string of it.
    const auto found = routines_.find(routine);
    if (found == routines_.end())
        throw Failure("no routine " + std::string(routine));
    return found->second;
}

const Library& bundled()
{
    static const Library library(THREADS_TEST_BUNDLED);
    return library;
}

const Library& faulty()
{
    static const Library library(THREADS_TEST_FAULTY);
    return library;
}

void setFaults(const std::string& plan)
{
    using Configure = int (*)(const char*);
    // The lookup goes through the handle of the faulty library, opening it if this is its first
    // use.
    const auto configure = reinterpret_cast<Configure>(dlsym(faulty().handle(), "tarnwell_faults"));
    if (configure == nullptr || configure(plan.c_str()) != 0)
        throw Failure("the fault-injecting library refuses the plan '" + plan + "'");
}

bool keepsProcessState(std::string_view routine)
{
    return routine == "Debug" || routine == "SetDebuggerOutput" || routine == "CloseDebuggerOutput";
}

std::vector<thorough::Input> variedInputs(const bindings::Signature& signature, std::size_t count)
{
    static const char* const Texts[] = {"Hello world", "a", "", "  padded  ", "Mixed case WORDS here", "12345",
                                        "x y z", "Smith", "tab\there", "{1/2/97} + 3"};
    std::vector<thorough::Input> inputs;
    for (std::size_t i = 0; i < count; ++i) {
        thorough::Input input;
        for (std::size_t p = 0; p < signature.parameters.size(); ++p) {
            // The stride differs by parameter: input 1 gives k = 3 for the first and 5 for the
            // second.
            const std::size_t k = i * (p + 3) + p;
            switch (signature.parameters[p].type) {
            case bindings::Type::Text:
                // The index at the end tells texts apart when the table repeats: input 1 starts
                // with "  padded  qqq1".
                input.emplace_back(std::string(Texts[k % std::size(Texts)]) + std::string(k % 7, 'q') + std::to_string(i));
                break;
            case bindings::Type::Double: input.emplace_back(static_cast<double>(k) * 1.25 - 7); break;
            case bindings::Type::Date:
                input.emplace_back(ISC_QUAD{static_cast<int32_t>(40000 + k * 37), static_cast<uint32_t>(k * 1234567u % 864000000u)});
                break;
            // The cast comes before the subtraction, so the values run from -3 to 19 and include
            // negatives.
            default: input.emplace_back(static_cast<int32_t>(k % 23) - 3); break;
            }
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

} // namespace threadstest
