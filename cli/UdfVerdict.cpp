#include "cli/UdfVerdict.h"

namespace cli {

int udfExitCode(const std::vector<declarations::Problem>& problems, const UdfTally& tally)
{
    if (tally.faulty > 0)
        return 1;
    if (!problems.empty() || tally.unbound > 0 || tally.called == 0)
        return 2;
    return 0;
}

} // namespace cli
