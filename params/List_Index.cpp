/*
 * Turns the index or value stored in a parameter into one its reader can use: the list readers
 * hand their bounds to clamped_list_index, which turns away other types and empty ranges before it
 * clamps, while the switch and number readers branch on the type themselves.
 */
#include "params/List_Index.h"

#include "params/ORVA_Params.h"

#include <algorithm>

namespace QEV::CORE::IMPL {

int32_t clamped_list_index(const PRM::Param& p, int32_t lo, int32_t hi, int32_t fallback) noexcept {
    // The interval test has to come before the clamp, since std::clamp is undefined when lo > hi.
    if (p.type != PRM::Param::k_list || lo > hi) return fallback;
    return std::clamp(p.cur.list_index, lo, hi);
}

int32_t clamped_item_index(const PRM::Param& p) noexcept {
    // Without items hi is -1, below lo, so the fallback comes out; with 3 items a stored 100000
    // gives 2.
    return clamped_list_index(p, 0, p.get_item_count() - 1, -1);
}

int32_t read_fir_size_index(const PRM::Param& p) noexcept {
    return clamped_list_index(p, 0, static_cast<int32_t>(std::size(k_fir_lengths)) - 1, 0);
}

int32_t read_fir_length(const PRM::Param& p) noexcept { return k_fir_lengths[read_fir_size_index(p)]; }

int32_t read_band_count(const PRM::Param& p) noexcept { return clamped_list_index(p, k_min_bands, k_max_bands, 0); }

int32_t read_transform_type(const PRM::Param& p) noexcept {
    return clamped_list_index(p, 0, k_transform_type_count - 1, 0);
}

int32_t read_sub_profile_index(const PRM::Param& p, int32_t count) noexcept {
    if (count <= 0) return -1;
    return clamped_list_index(p, 0, count - 1, 0);
}

bool read_switch(const PRM::Param& p) noexcept {
    if (p.type == PRM::Param::k_list) return p.cur.list_index == 1;
    if (p.type == PRM::Param::k_float) return p.cur.value == 1.0f;
    return false;
}

float read_number(const PRM::Param& p) noexcept {
    if (p.type == PRM::Param::k_float) return p.cur.value;
    if (p.type == PRM::Param::k_list) {
        const int32_t i = p.cur.list_index;
        return i >= 0 && i < p.get_item_count() ? p.items[static_cast<std::size_t>(i)].value : 0.0f;
    }
    return 0.0f;
}

} // namespace QEV::CORE::IMPL
