// The process-wide start-up of an engine test executable: a private
// temporary directory as TMPDIR, then the harness's own start-up bound to
// the library under test (CATALOGUE_TEST_LIBRARY).
#pragma once

#include <string>
#include <vector>

namespace enginetest {

// The private temporary directory, with its trailing "/".
const std::string& privateTempDir();

// Names in the private directory that begin with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& prefix);

} // namespace enginetest
