/*
 * Stores text as a length-prefixed chunk and finds it again: `append_chunk` writes the count
 * through `append_i32`, and `read_chunk` gets it back through `read_i32` before measuring it
 * against the bytes left.
 */
#include "plugin/State_Chunk.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QEV::PLUG {

void append_i32(Byte_Buffer& buf, int32_t v) {
    // Unsigned shifts fix the byte order on any machine: 258 becomes 02 01 00 00.
    const auto u = static_cast<uint32_t>(v);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
    buf.insert(buf.end(), bytes, bytes + 4);
}

bool read_i32(const uint8_t* data, std::size_t size, int64_t pos, int32_t& out) noexcept {
    // `pos` is checked against `size` first, so the unsigned subtraction cannot wrap; of 10 bytes,
    // position 6 passes and 7 fails.
    if (!data || pos < 0 || static_cast<uint64_t>(pos) > size || size - static_cast<std::size_t>(pos) < 4) return false;
    const uint8_t* p = data + pos;
    out = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    return true;
}

bool append_chunk(Byte_Buffer& buf, std::string_view text) {
    // Without a zero byte `find` gives `npos`, the largest value, so the minimum is the whole
    // size.
    const std::size_t n = std::min(text.size(), text.find('\0'));
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    append_i32(buf, static_cast<int32_t>(n));
    buf.insert(buf.end(), text.data(), text.data() + n);
    return true;
}

Chunk_View read_chunk(const uint8_t* data, std::size_t size, int64_t pos) noexcept {
    Chunk_View v;
    int32_t n = 0;
    if (!read_i32(data, size, pos, n) || n < 0) return v;
    const int64_t start = pos + 4;
    // `read_i32` succeeded, so `start` is at most `size`; a zero count ending the data passes.
    if (static_cast<uint64_t>(n) > size - static_cast<uint64_t>(start)) return v;
    v.end = start + n;
    const char* text = reinterpret_cast<const char*>(data + start);
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(n));
    // The view borrows `data`, so it must not outlive those bytes.
    v.text = std::string_view(text, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                                         : static_cast<std::size_t>(n));
    return v;
}

} // namespace QEV::PLUG
