// ValidateNameFormat and GenerateFormattedName on one format and five fields.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <algorithm>
#include <string>

namespace {

struct Name {
    std::string fields[5];

    std::string generate(const std::string& format, size_t bound) const
    {
        return std::string(resultText(GenerateFormattedName(format.c_str(), fields[0].c_str(), fields[1].c_str(),
                                                            fields[2].c_str(), fields[3].c_str(), fields[4].c_str()),
                                      bound, "GenerateFormattedName"));
    }
};

// A valid format leaves nothing pending at its end, so whatever follows it
// is written after its own output: itself again, or one more field with a
// conditional text on either side.
void checkAppending(const Name& n, const std::string& format, const std::string& name, size_t bound)
{
    const char* routine = "GenerateFormattedName";
    expect(n.generate(format + format, 2 * bound) == name + name, routine, "a format twice is not its name twice");
    const std::string& last = n.fields[3];
    expect(n.generate(format + "\\\\~a\\L", bound + last.size() + 2) == name + (last.empty() ? "" : last + "~a"),
           routine, "a text after the last name is misplaced");
    expect(n.generate(format + "\\#b\\\\L", bound + last.size() + 2) == name + (last.empty() ? "" : "#b" + last),
           routine, "a text before the last name is misplaced");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string format = in.text();
    Name n;
    for (std::string& f : n.fields)
        f = in.text();

    const int32_t valid = ValidateNameFormat(format.c_str());
    expect(valid == 0 || valid == 1, "ValidateNameFormat", "neither 0 nor 1");

    // Each field reference costs two characters of the format and writes at
    // most the longest field, besides the format's own characters.
    size_t longest = 0;
    for (const std::string& f : n.fields)
        longest = std::max(longest, f.size());
    const size_t bound = format.size() + (format.size() / 2) * longest;
    const std::string name = n.generate(format, bound);

    if (!valid)
        expect(name.empty(), "GenerateFormattedName", "an invalid format gave a name");
    if (format.find('\\') == std::string::npos) {
        expect(valid == 1, "ValidateNameFormat", "a format of plain characters is invalid");
        expect(name == format, "GenerateFormattedName", "plain characters not written as they stand");
    }
    if (valid)
        checkAppending(n, format, name, bound);
    return 0;
}
