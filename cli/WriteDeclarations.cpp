// tarnwell-declarations OUTPUT: writes the declaration script of the
// bundled library, made from its routine table, for the server and for
// `tarnwell-check udf`. The debug output routines open the file their
// argument names, so they stand inside a comment: the server's
// administrator declares them on purpose, and `udf` reads them only with
// --commented.
#include "bindings/Signature.h"
#include "declarations/Declarations.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool writesFiles(const bindings::Signature& signature)
{
    return signature.name == "SetDebuggerOutput" || signature.name == "CloseDebuggerOutput";
}

std::string script()
{
    std::vector<bindings::Signature> plain, files;
    for (const bindings::Signature& signature : bindings::tarnwellSignatures())
        (writesFiles(signature) ? files : plain).push_back(signature);
    std::string text = "-- The routines of libtarnwell.so as external functions, made from its\n"
                       "-- routine table. MODULE_NAME 'tarnwell' is the library in the server's UDF\n"
                       "-- directory; `tarnwell-check --library FILE udf` calls FILE instead.\n\n";
    text += declarations::declarationScript(plain, "tarnwell");
    text += "\n/* These open the file their argument names, on the server's machine:\n\n";
    text += declarations::declarationScript(files, "tarnwell");
    text += "*/\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string usage = "usage: tarnwell-declarations OUTPUT\n";
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::cout << usage;
        return 0;
    }
    // An option is never taken for the name of the file to write.
    if (argc != 2 || first.empty() || first.starts_with('-')) {
        std::cerr << usage;
        return 2;
    }
    const std::string output = first;
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << script();
        out.close();
        if (!out) {
            std::cerr << "tarnwell-declarations: cannot write " << partial << '\n';
            std::remove(partial.c_str());
            return 2;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::cerr << "tarnwell-declarations: cannot write " << output << ": " << error.message() << '\n';
        std::remove(partial.c_str());
        return 2;
    }
    return 0;
}
