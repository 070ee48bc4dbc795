// The libraries the tests of the threaded, leak and speed parts call: the
// bundled one and the fault-injecting wrapper, both opened by full path and
// called by signature alone, as the thorough run calls any library.
#pragma once

#include "bindings/DynamicCall.h"
#include "thorough/Threaded.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace threadstest {

class Library {
public:
    explicit Library(const std::string& file);

    const bindings::DynamicCall& operator[](std::string_view routine) const;
    void* handle() const { return handle_; }

private:
    void* handle_;
    std::map<std::string, bindings::DynamicCall, std::less<>> routines_;
};

const Library& bundled();
const Library& faulty();

// Replaces the wrapper's fault plan ("" for none).
void setFaults(const std::string& plan);

// The routines whose answers depend on what other calls did: the debug output.
bool keepsProcessState(std::string_view routine);

// `count` inputs of the signature's kinds, each different from the others.
std::vector<thorough::Input> variedInputs(const bindings::Signature& signature, std::size_t count);

} // namespace threadstest
