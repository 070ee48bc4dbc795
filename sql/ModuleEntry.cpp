// The module's entry point: the C options and writer turned into the run's.
#include "sql/ModuleInterface.h"
#include "sql/DeclaredCalls.h"
#include "sql/SqlCheck.h"
#include "support/Whereabouts.h"

#include <exception>
#include <ostream>
#include <streambuf>

namespace {

// Unbuffered: every piece reaches the runner as it is written.
class WriterBuffer : public std::streambuf {
public:
    // No put area is set, so the stream has nowhere to hold characters and must call overflow or
    // xsputn for its output.
    WriterBuffer(TarnwellSqlWrite write, void* sink) : write_(write), sink_(sink) {}

protected:
    int_type overflow(int_type c) override
    {
        // An end-of-file argument carries no character to write; the answer must differ from eof,
        // which would signal failure.
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        write_(sink_, &byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        // The callback returns nothing, so the full size is reported; a smaller count would set
        // the stream's badbit.
        write_(sink_, data, static_cast<std::size_t>(size));
        return size;
    }

private:
    TarnwellSqlWrite write_;
    void* sink_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) int tarnwell_sql_run(const TarnwellSqlOptions* options,
                                                                       TarnwellSqlWrite write, void* sink)
{
    // This has to come before the run: SharedEntry picks up the current page when constructed and
    // otherwise makes its own, which the runner would not be watching.
    if (options->whereabouts != nullptr)
        static_cast<supervisor::Whereabouts*>(options->whereabouts)->makeCurrent();
    WriterBuffer buffer(write, sink);
    std::ostream out(&buffer);
    try {
        sqlcheck::Options run;
        run.library = options->library;
        run.threads = options->threads;
        run.seconds = options->seconds;
        run.engineRoot = options->engineRoot;
        return sqlcheck::run(run, out);
    } catch (const std::exception& error) {
        // No exception crosses the C entry point.
        out << error.what() << '\n';
        return 2;
    }
}

// The run's result is assigned only once askEngine has returned, so when it throws, the caller's
// result is not assigned and the reason is set instead.
extern "C" __attribute__((visibility("default"))) int tarnwell_sql_ask_engine(const TarnwellSqlAsk* ask)
{
    try {
        *ask->run = sqlcheck::askEngine(*ask->udfDirectory, *ask->declarations, *ask->queries);
        return 0;
    } catch (const std::exception& error) {
        *ask->why = error.what();
        return 2;
    }
}
