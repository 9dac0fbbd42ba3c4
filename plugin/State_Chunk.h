#pragma once
// The plug-in state chunk in a byte buffer: a signed 32-bit little-endian
// byte count N, then N bytes of the core's state document (YAML text, no
// terminating zero). Length arithmetic is 64-bit: a negative count, or one
// larger than the bytes that follow, refuses the chunk.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QEV::PLUG {

using Byte_Buffer = std::vector<uint8_t>;

/// The largest state a host may hand over (VST3 stream, CLAP `state.load`);
/// a longer one is refused before it is read into memory.
inline constexpr int64_t k_max_state_bytes = int64_t{64} << 20;

/// Appends a 32-bit little-endian value.
void append_i32(Byte_Buffer& buf, int32_t v);
/// Reads a 32-bit little-endian value at `pos`; false when it does not fit.
[[nodiscard]] bool read_i32(const uint8_t* data, std::size_t size, int64_t pos, int32_t& out) noexcept;
/// Appends N and the text up to its first zero byte; false (nothing
/// appended) when the text does not fit a 32-bit count.
[[nodiscard]] bool append_chunk(Byte_Buffer& buf, std::string_view text);

struct Chunk_View {
    /// Position just after the chunk; -1 when the chunk is refused (position
    /// negative, count missing, negative or beyond the data).
    int64_t end = -1;
    /// The text, cut at its first zero byte (the end still covers all N).
    std::string_view text;
};

/// The chunk starting at `pos` of `data` (`size` bytes). [any-thread]
Chunk_View read_chunk(const uint8_t* data, std::size_t size, int64_t pos) noexcept;

} // namespace QEV::PLUG
