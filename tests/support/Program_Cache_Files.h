#pragma once
// Damaged versions of a program cache file (as vg::GL_Program_Cache writes
// it: a 32-byte head of magic, format, length, key and payload hash, then
// the driver's binary), for the tests of every user of that cache.

#include <string>
#include <vector>

namespace testsupport {

struct Named_Bytes {
    const char* name;
    std::string bytes;
};

/// Versions of the good file `good` that a cache must ignore (and replace):
/// empty, cut in the head, cut in the payload, a byte changed in each head
/// field and in the payload, a longer file, garbage, and a payload the
/// driver is handed but must refuse (garbage that passes the file's own
/// checks).
std::vector<Named_Bytes> damaged_program_cache_files(const std::string& good);

} // namespace testsupport
