// Splitting a declaration script into its code and its comments, and
// finding the DECLARE EXTERNAL FUNCTION (or CREATE FUNCTION) statements in
// them with the terminator and dialect in force at each.
#pragma once

#include "declarations/Declarations.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace declarations {

// Two copies of the script, each as long as it and with its line breaks:
// the code with every comment blanked, and the comments' text with the code
// and the comment marks blanked (including a leading "*" on a line inside a
// block comment). Offsets, and so lines, are the script's own.
struct Views {
    std::string code;
    std::string comments;
    std::vector<Problem> problems; // a block comment never closed
};

// The line of any offset of one text, each found in logarithmic time.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    int lineAt(std::size_t offset) const; // 1-based
private:
    std::vector<std::size_t> breaks_; // the offsets of the text's line feeds
};

Views split(std::string_view script, const LineIndex& lines);

// A declaration found at `offset` of its view, ending at `end` (npos: the
// view ends first, so it is unfinished).
struct Found {
    std::size_t offset;
    std::size_t end;
    int dialect;
    bool inComment;
};

// The declarations of the code, and with `commented` those inside comments
// too, in the order they stand: the statements that begin as `statements`
// says (for routines, every CREATE FUNCTION; the reader passes over those
// that are not external).
std::vector<Found> findDeclarations(const Views& views, bool commented, Statements statements = Statements::ExternalFunctions);

} // namespace declarations
