/*
 * Builds broken variants of a cache file by cutting, extending or altering a good one, plus one
 * whose hash is recomputed to match its garbage payload.
 */
#include "support/Program_Cache_Files.h"

#include <cstdint>
#include <cstring>

namespace testsupport {

std::vector<Named_Bytes> damaged_program_cache_files(const std::string& good) {
    constexpr size_t head = 32;  // magic, format, length, key, payload hash
    constexpr size_t hash_at = 24;
    // An offset past the end returns an unchanged copy. That covers an empty input too, where
    // size() - 1 wraps to a huge value.
    auto flipped = [&](size_t at) {
        std::string b = good;
        if (at < b.size()) b[at] = static_cast<char>(b[at] ^ 0x5a);
        return b;
    };
    std::string refused;
    if (good.size() > head) {
        // The head and the payload's length are kept, so only the hash needs renewing. An input of
        // 32 bytes or fewer leaves this variant empty.
        refused = good.substr(0, head) + std::string(good.size() - head, '\x17');
        uint64_t h = 14695981039346656037ull;  // FNV-1a of the payload
        for (size_t i = head; i < refused.size(); ++i) {
            h ^= static_cast<uint8_t>(refused[i]);
            h *= 1099511628211ull;
        }
        std::memcpy(refused.data() + hash_at, &h, sizeof h);
    }
    return {
        {"empty", ""},
        {"head_only_cut", good.substr(0, 10)},
        {"payload_cut", good.substr(0, good.size() / 2)},
        {"magic", flipped(0)},
        {"format", flipped(8)},
        {"length", flipped(12)},
        {"key", flipped(16)},
        {"payload_byte", flipped(good.size() - 1)},
        {"longer", good + "tail"},
        {"garbage", std::string(4096, '\xff')},
        {"refused_by_driver", refused},
    };
}

} // namespace testsupport
