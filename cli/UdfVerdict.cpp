#include "cli/UdfVerdict.h"

namespace cli {

ExitCode udfExitCode(const std::vector<declarations::Problem>& problems, const UdfTally& tally)
{
    if (tally.faulty > 0)
        return ExitCode::Fault;
    if (!problems.empty() || tally.unbound > 0 || tally.called == 0)
        return ExitCode::Unusable;
    return ExitCode::Pass;
}

} // namespace cli
