// The blocks of this process's own ib_util_malloc, which the programs that
// call functions export in place of the client's (and which takes its
// blocks from the client's): a FREE_IT result is freed only when it is one
// of them, as the server checks, and a new block is filled with a pattern
// so that bytes a function leaves unwritten show.
#pragma once

#include <cstddef>

extern "C" void* ib_util_malloc(long size);

namespace thorough::resultblocks {

// Whether `address` is the start of a block not yet freed.
bool owned(const void* address);
// Frees a block of ours; false (nothing freed) for any other address.
bool release(void* address);
// The byte new blocks are filled with.
void fillWith(unsigned char pattern);

} // namespace thorough::resultblocks
