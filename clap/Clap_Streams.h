#pragma once
// Reading and writing a host's state streams. A host stream may move fewer
// bytes per call than asked (down to one); these helpers loop until done.

#include "clap/clap_abi.h"

#include <cstdint>

namespace QEV::CLAP {

/// Writes all `size` bytes; false when the stream reports an error or stops
/// taking bytes (a write of 0).
[[nodiscard]] bool write_all(const clap_ostream_t* stream, const void* data, uint64_t size) noexcept;

/// Result of `read_exact`.
enum class Read_Result { ok, ended_early, stream_error };

/// Reads exactly `size` bytes into `data`: `ended_early` when the stream
/// ends first (a read of 0), `stream_error` on a read error or a count the
/// stream cannot have given.
[[nodiscard]] Read_Result read_exact(const clap_istream_t* stream, void* data, uint64_t size) noexcept;

} // namespace QEV::CLAP
