#pragma once
// FLAC files made in code for the reader and browser tests, encoded by
// libsndfile (16-bit), so a test needs no sample file on disk.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

/// The bytes of a FLAC file holding `channels` (equal lengths, samples in
/// -1..1) at `rate`; empty when the library cannot encode FLAC.
std::string flac_bytes(const std::vector<std::vector<float>>& channels, uint32_t rate);

} // namespace testsupport
