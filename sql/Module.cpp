/*
 * Bridges the runner to the loadable module. Both runModule and askEngine open the library, look
 * up one C entry point by name and hand over a struct of borrowed pointers. They differ in how
 * results return: runModule streams text through a callback and passes on the exit code, while
 * askEngine has the module fill a local result or a reason.
 */
#include "sql/Module.h"

#include "bindings/Loader.h"
#include "sql/DeclaredCalls.h"
#include "sql/ModuleInterface.h"
#include "support/Failure.h"
#include "support/Whereabouts.h"

#include <cstdlib>
#include <memory>
#include <ostream>

namespace sqlcheck {

std::string engineLibraryPath(const std::string& boundFile)
{
    // With a null buffer realpath allocates the result by malloc, so free must release it.
    const std::unique_ptr<char, void (*)(void*)> canonical(realpath(boundFile.c_str(), nullptr), std::free);
    return canonical ? std::string(canonical.get()) : boundFile;
}

int runModule(const Options& options, std::ostream& out, const std::string& moduleFile)
{
    void* module = bindings::openLibrary(moduleFile, "engine-backed run module");
    const auto run = reinterpret_cast<TarnwellSqlRun>(
        bindings::findSymbol(module, TarnwellSqlEntryPoint, moduleFile, "entry point"));
    const TarnwellSqlOptions passed{options.library.c_str(), options.threads, options.seconds,
                                    options.engineRoot.c_str(), supervisor::Whereabouts::current()};
    // Without captures the lambda converts to a C function pointer, so the stream has to travel as
    // the sink.
    const TarnwellSqlWrite write = [](void* sink, const char* data, std::size_t size) {
        static_cast<std::ostream*>(sink)->write(data, static_cast<std::streamsize>(size)).flush();
    };
    return run(&passed, write, &out);
}

EngineRun askEngine(const std::string& udfDirectory, const std::vector<std::string>& declarations,
                    const std::vector<EngineQuery>& queries)
{
    void* module = bindings::openLibrary(ModuleFile, "engine-backed run module");
    const auto ask = reinterpret_cast<TarnwellSqlAskEngine>(
        bindings::findSymbol(module, TarnwellSqlAskEntryPoint, ModuleFile, "entry point"));
    EngineRun run;
    std::string why;
    const TarnwellSqlAsk passed{&udfDirectory, &declarations, &queries, &run, &why};
    // The reason comes back as text and becomes a Failure again here.
    if (ask(&passed) != 0)
        throw Failure(why);
    return run;
}

} // namespace sqlcheck
