#pragma once
// The VST3 identity of the plug-in class. The class id is four 32-bit words:
// two fixed words of the product, the manufacturer code 'VntV' and the
// plug-in code 'OrvO'; its 16 bytes are laid out in the byte order VST3
// uses for class ids on Windows (first word and the halves of the second
// little-endian, the rest big-endian), on every platform, so a project saved
// on one system finds the plug-in on another. Hosts store this id in their
// projects: the words never change.

#include "plugin/Plugin_Config.h"

#include <array>
#include <cstdint>

namespace QEV::PLUG::VST3 {

inline constexpr uint32_t k_cid_word0 = 0x7A3C91E4;
inline constexpr uint32_t k_cid_word1 = 0x5D0B62F8;
inline constexpr uint32_t k_cid_word2 = k_orva_config.manufacturer_id; // 'VntV'
inline constexpr uint32_t k_cid_word3 = k_orva_config.unique_id;       // 'OrvO'

/// The 16 bytes of a class id from its four words, in Windows order.
constexpr std::array<uint8_t, 16> class_id_bytes(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) noexcept {
    return {static_cast<uint8_t>(l1),       static_cast<uint8_t>(l1 >> 8),  static_cast<uint8_t>(l1 >> 16),
            static_cast<uint8_t>(l1 >> 24), static_cast<uint8_t>(l2 >> 16), static_cast<uint8_t>(l2 >> 24),
            static_cast<uint8_t>(l2),       static_cast<uint8_t>(l2 >> 8),  static_cast<uint8_t>(l3 >> 24),
            static_cast<uint8_t>(l3 >> 16), static_cast<uint8_t>(l3 >> 8),  static_cast<uint8_t>(l3),
            static_cast<uint8_t>(l4 >> 24), static_cast<uint8_t>(l4 >> 16), static_cast<uint8_t>(l4 >> 8),
            static_cast<uint8_t>(l4)};
}

inline constexpr std::array<uint8_t, 16> k_class_id = class_id_bytes(k_cid_word0, k_cid_word1, k_cid_word2, k_cid_word3);

/// Parameter id of the host bypass switch ('byps'), outside the ids 0..627
/// of the mirrored core parameters.
inline constexpr uint32_t k_bypass_param_id = four_cc("byps");

} // namespace QEV::PLUG::VST3
