// ValidateNameFormat and GenerateFormattedName on one format and five fields.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <algorithm>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string format = in.text();
    const std::string fields[5] = {in.text(), in.text(), in.text(), in.text(), in.text()};

    const int32_t valid = ValidateNameFormat(format.c_str());
    expect(valid == 0 || valid == 1, "ValidateNameFormat", "neither 0 nor 1");

    // Each field reference costs two characters of the format and writes at
    // most the longest field, besides the format's own characters.
    size_t longest = 0;
    for (const std::string& f : fields)
        longest = std::max(longest, f.size());
    const size_t bound = format.size() + (format.size() / 2) * longest;
    const std::string_view name =
        resultText(GenerateFormattedName(format.c_str(), fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                         fields[3].c_str(), fields[4].c_str()),
                   bound, "GenerateFormattedName");

    if (!valid)
        expect(name.empty(), "GenerateFormattedName", "an invalid format gave a name");
    if (format.find('\\') == std::string::npos) {
        expect(valid == 1, "ValidateNameFormat", "a format of plain characters is invalid");
        expect(name == format, "GenerateFormattedName", "plain characters not written as they stand");
    }
    return 0;
}
