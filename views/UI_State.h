#pragma once
// The view state record: 18 named integer flags of one view (or of one
// instance of an instance table) and, in its second role, a render
// condition in which -1 means "any value". Also the instance table
// (`Render_Item`) whose per-instance states and placement factors a view
// keeps to draw one render element many times.
//
// Threads: states and conditions are created, read and written on the UI
// thread only. The "view" state of every view exists from construction, so
// no caller ever inserts into a view's state table while it is drawn.

#include "foundation/Str.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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

    sz::string name;   ///< state: key in the state table / table name; condition: the state it tests
    sz::string label;  ///< trace text only: owner view name, "cnt(i,j)", "view(prop)"
    std::array<int32_t, k_flag_count> flags{};

    /// The flag's name ("mouseover" ...), "" outside 0..17.
    static const char* flag_name(int32_t index) noexcept;
    /// The index of the flag named exactly `text` (case-sensitive), -1 when none.
    static int32_t get_state_index(std::string_view text) noexcept;
    static int32_t find_flag(std::string_view text) noexcept { return get_state_index(text); }

    /// Called on a condition: the names are equal byte for byte and every
    /// flag of the condition is -1 or equal to the state's.
    bool match(const UI_State& state) const noexcept;
    static bool match(const UI_State& condition, const UI_State& state) noexcept { return condition.match(state); }
    /// The flag test of `match` alone.
    static bool match_values(const UI_State& condition, const UI_State& state) noexcept;

    /// Stores flag `index` (ignored outside 0..17); traces under
    /// "UI.STATE.SET" first. True when the index was valid.
    bool set_state(int32_t index, int32_t value);
    int32_t get(int32_t index) const noexcept { return index >= 0 && index < k_flag_count ? flags[index] : 0; }
    /// Every flag -1 (a condition that matches any state of its name).
    void set_any() noexcept { flags.fill(-1); }
    /// Every flag 0 except "enabled" 1.
    void clear_flags() noexcept {
        flags.fill(0);
        flags[enabled] = 1;
    }
    /// Fills a condition from "name=int, name=int": items split at ",",
    /// trimmed at their ends, empty ones dropped; each split at its first
    /// "=" (the flag name is not trimmed again, so "mouseover = 1" names the
    /// unknown flag "mouseover "); a later item of the same name wins. False
    /// at an unknown name or a value that does not begin with a decimal
    /// integer (leading blanks and a sign allowed); the entries applied
    /// before it keep their values.
    bool parse_condition(std::string_view text);
};

/// An instance table: nx x ny instances, instance (i, j) at i + j x nx.
struct Render_Item {
    /// Largest instance count a table takes; larger sizes are clamped.
    static constexpr int32_t k_max_count = 1 << 16;

    sz::string name;
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t count = 0;
    int32_t pos_x_mode = 0;   ///< 0 grid, 1 custom (`inst_x`)
    int32_t pos_y_mode = 0;   ///< 0 grid, 1 custom (`inst_y`)
    int32_t size_x_mode = 0;  ///< 0 grid cell, 1 element size ("elem"), 2 custom (`inst_w`)
    int32_t size_y_mode = 0;  ///< 0 grid cell, 1 element size ("elem"), 2 custom (`inst_h`)
    std::vector<UI_State> states;
    std::vector<float> inst_x, inst_y, inst_w, inst_h;

    /// Takes over everything of `other` (used to reset to a fresh table).
    void move_assign(Render_Item&& other) noexcept;
    /// nx, ny (negative counts become 0, the product is clamped to
    /// `k_max_count` by shrinking ny, then nx), count, then `resize`.
    void set_size(int32_t nx, int32_t ny);
    /// Rebuilds the states for `count` (each cleared, named after the table,
    /// labelled "cnt(i,j)") and sizes the custom factor lists, keeping the
    /// factors that existed.
    void resize();
    /// The state of instance (i, j); null outside the table.
    UI_State* at(int32_t i, int32_t j) noexcept;
};

} // namespace QEV::UI
