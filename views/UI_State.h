#pragma once
// A named set of 18 view-state flags. As a state each value is a flag; as a
// render condition -1 means "any value".

#include "foundation/Str.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace QEV::UI {

/// Transparent ordering for ordered maps keyed by program strings.
struct Str_Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
};

struct UI_State {
    enum Flag : int32_t {
        mouseover = 0, focused, dragging, tracking, editbox, clicked, selected, enabled, param_locked, clipped,
        val_int, color, band, split, col_mask, row_mask, cell_mask, grid_line_on,
        k_flag_count
    };

    sz::string name;   ///< first name: the state key ("view", a container name, ...)
    sz::string name2;  ///< second name: the owner (view name, "view(prop)")
    std::array<int32_t, k_flag_count> values{};

    /// The flag's name ("mouseover" ...), "" outside 0..17.
    static const char* flag_name(int32_t index) noexcept;
    /// The index of a flag name, -1 when none.
    static int32_t find_flag(std::string_view name) noexcept;

    /// True when the first names are equal and every condition value is -1
    /// or equal to the state's.
    static bool match(const UI_State& condition, const UI_State& state) noexcept;
    /// The flag test of `match` alone (cells carry their own names).
    static bool match_values(const UI_State& condition, const UI_State& state) noexcept;

    /// Stores flag `index` (ignored outside 0..17); logs under "UI.STATE.SET".
    /// Returns true when the index was valid.
    bool set_state(int32_t index, int32_t value);
    int32_t get(int32_t index) const noexcept { return index >= 0 && index < k_flag_count ? values[index] : 0; }
    void set_any() noexcept { values.fill(-1); }
    /// All flags 0 except "enabled" 1.
    void clear_flags() noexcept {
        values.fill(0);
        values[enabled] = 1;
    }
    /// "name=int, name=int": stops with false at the first unknown name or
    /// a value that is not a decimal integer.
    bool parse_condition(std::string_view text);
};

} // namespace QEV::UI
