/*
 * Implements the flag record, used both as live state and as a condition, and the instance table
 * that holds one such record per cell. Condition text is cut into items, each name is looked up
 * and each value read as an integer before it reaches the flag array; matching then compares that
 * array with a state's and skips entries of -1. The lookup, the parser and the trace share one
 * name table, so its order decides which flag a text means. An instance table rebuilds its records
 * whenever it is sized, so flags set on them do not survive a resize.
 */
#include "views/UI_State.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cstdio>

namespace QEV::UI {

namespace {

// The order must follow the enumerators of `UI_State::Flag`, because a position found here is used
// directly as an index into `flags`. An enumerator added without a name here would leave a null
// pointer in the table.
constexpr const char* k_names[UI_State::k_flag_count] = {
    "mouseover", "focused", "dragging", "tracking", "editbox", "clicked", "selected", "enabled", "param_locked",
    "clipped", "val_int", "color", "band", "split", "col_mask", "row_mask", "cell_mask", "grid_line_on"};

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

/// A decimal integer at the start of `v` (leading blanks, a sign); the
/// conversion stops at the first non-digit. False without a digit or when
/// the number leaves the 32-bit range.
bool leading_int(std::string_view v, int32_t& out) {
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool neg = false;
    // Takes one sign at most: "+-5" meets no digit after the "+" and fails.
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    int64_t n = 0;
    std::size_t digits = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
        n = n * 10 + (v[i] - '0');
        // Tested after each digit, so `n` never passes 2^31 before the next multiplication and the
        // 64-bit sum cannot overflow. 2^31 itself gets through because "-2147483648" is valid; the
        // range test after the loop refuses it without the minus.
        if (n > (int64_t{1} << 31)) return false;
    }
    if (digits == 0) return false;
    n = neg ? -n : n;
    if (n > INT32_MAX || n < INT32_MIN) return false;
    out = static_cast<int32_t>(n);
    return true;
}

} // namespace

const char* UI_State::flag_name(int32_t index) noexcept {
    return index >= 0 && index < k_flag_count ? k_names[index] : "";
}

int32_t UI_State::get_state_index(std::string_view n) noexcept {
    for (int32_t i = 0; i < k_flag_count; ++i)
        if (n == k_names[i]) return i;
    return -1;
}

bool UI_State::match(const UI_State& s) const noexcept { return name == s.name && match_values(*this, s); }

bool UI_State::match_values(const UI_State& c, const UI_State& s) noexcept {
    // Only the condition's -1 is a wildcard; a -1 in the state is compared like any other value.
    for (int32_t i = 0; i < k_flag_count; ++i)
        if (c.flags[i] != -1 && c.flags[i] != s.flags[i]) return false;
    return true;
}

bool UI_State::set_state(int32_t index, int32_t value) {
    if (index < 0 || index >= k_flag_count) return false;
    auto& log = dlog();
    if (log.is_enabled("UI.STATE.SET", 1)) {
        log.print(0, "UI_State::set_state()");
        log.print(1, "[%s][%s]", label.c_str(), name.c_str());
        log.print(1, "[%d][%s] = %d", index, k_names[index], value);
    }
    flags[index] = value;
    return true;
}

// Works in two passes so that only the last value of a name counts: "color=x, color=2" succeeds
// with 2. Flags the text does not name keep their values, so a caller that wants them to match
// anything runs `set_any` first.
bool UI_State::parse_condition(std::string_view text) {
    // name -> value text, a later item replacing an earlier one.
    std::vector<std::pair<std::string_view, std::string_view>> items;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        if (!item.empty()) {
            const auto eq = item.find('=');
            const std::string_view key = item.substr(0, eq);
            // An item without "=" gets an empty value, which `leading_int` refuses, so a bare flag
            // name makes the parse fail.
            const std::string_view val = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
            const auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.first == key; });
            if (it != items.end()) it->second = val;
            else items.emplace_back(key, val);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    for (const auto& [key, val] : items) {
        const int32_t index = get_state_index(key);
        int32_t value = 0;
        if (index < 0 || !leading_int(val, value)) return false;
        flags[static_cast<std::size_t>(index)] = value;
    }
    return true;
}

void Render_Item::move_assign(Render_Item&& o) noexcept {
    name = std::move(o.name);
    nx = o.nx;
    ny = o.ny;
    count = o.count;
    pos_x_mode = o.pos_x_mode;
    pos_y_mode = o.pos_y_mode;
    size_x_mode = o.size_x_mode;
    size_y_mode = o.size_y_mode;
    states = std::move(o.states);
    inst_x = std::move(o.inst_x);
    inst_y = std::move(o.inst_y);
    inst_w = std::move(o.inst_w);
    inst_h = std::move(o.inst_h);
}

void Render_Item::set_size(int32_t x, int32_t y) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Dividing instead of multiplying keeps the test clear of 32-bit overflow. For 300 x 300 the
    // limit is 65536 / 300 = 218, which gives 300 x 218 = 65400 instances.
    if (x > 0 && y > k_max_count / x) y = k_max_count / x;
    if (x > k_max_count) x = k_max_count;
    nx = x;
    ny = y;
    count = nx * ny;
    resize();
}

void Render_Item::resize() {
    if (count < 0 || count > k_max_count || (nx > 0 && ny > 0 && count != nx * ny)) {
        // Counts set by hand that cannot be valid: an empty table.
        nx = ny = count = 0;
    }
    const auto n = static_cast<std::size_t>(count);
    states.resize(n);
    if (nx > 0 && ny > 0) {
        char buf[40];
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                UI_State& s = states[static_cast<std::size_t>(i + j * nx)];
                // Records kept from an earlier size may now stand for another (i, j), so each one
                // is reset, not just the new ones.
                s.clear_flags();
                s.name = name;
                std::snprintf(buf, sizeof buf, "cnt(%d,%d)", i, j);
                s.label = buf;
            }
    }
    // A factor list is sized only if its mode is already custom; after switching a mode, call
    // `resize` again. New factors start at 0.
    if (size_x_mode == 2) inst_w.resize(n, 0.0f);
    if (size_y_mode == 2) inst_h.resize(n, 0.0f);
    if (pos_x_mode == 1) inst_x.resize(n, 0.0f);
    if (pos_y_mode == 1) inst_y.resize(n, 0.0f);
}

UI_State* Render_Item::at(int32_t i, int32_t j) noexcept {
    if (i < 0 || j < 0 || i >= nx || j >= ny) return nullptr;
    const auto k = static_cast<std::size_t>(i + j * nx);
    // Also covers counts that were changed by hand without a `resize`. The pointer is good only
    // until the table is next resized.
    return k < states.size() ? &states[k] : nullptr;
}

} // namespace QEV::UI
