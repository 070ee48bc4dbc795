#include "tests/udr/modules/PortCalls.h"

#include "tarnwell/tarnwell.h"

namespace port {

std::string left(const std::string& s, int32_t n) { return ::Left(s.c_str(), &n); }
std::string properCase(const std::string& s) { return ::ProperCase(s.c_str()); }
int32_t stringLength(const std::string& s) { return ::StringLength(s.c_str()); }
int32_t subStr(const std::string& sub, const std::string& s) { return ::SubStr(sub.c_str(), s.c_str()); }

int32_t modulo(int32_t a, int32_t b)
{
#ifdef PORT_CHANGED_ANSWER
    // The changed build: one answer differs from the library's, 100 mod 7.
    if (a == 100 && b == 7)
        return 3;
#endif
    return ::Modulo(&a, &b);
}

std::string fixedPoint(double v, int32_t decimals) { return ::FixedPoint(&v, &decimals); }

} // namespace port
