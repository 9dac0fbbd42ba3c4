#include "views/UI_State.h"

#include "foundation/Debug_Log.h"

#include <charconv>

namespace QEV::UI {

namespace {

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

} // namespace

const char* UI_State::flag_name(int32_t index) noexcept {
    return index >= 0 && index < k_flag_count ? k_names[index] : "";
}

int32_t UI_State::find_flag(std::string_view n) noexcept {
    for (int32_t i = 0; i < k_flag_count; ++i)
        if (n == k_names[i]) return i;
    return -1;
}

bool UI_State::match(const UI_State& c, const UI_State& s) noexcept {
    return c.name == s.name && match_values(c, s);
}

bool UI_State::match_values(const UI_State& c, const UI_State& s) noexcept {
    for (int32_t i = 0; i < k_flag_count; ++i)
        if (c.values[i] != -1 && c.values[i] != s.values[i]) return false;
    return true;
}

bool UI_State::set_state(int32_t index, int32_t value) {
    if (index < 0 || index >= k_flag_count) return false;
    values[index] = value;
    auto& log = dlog();
    if (log.is_enabled("UI.STATE.SET", 1)) {
        log.print(0, "UI_State::set_state()");
        log.print(1, "[%s][%s]", name2.c_str(), name.c_str());
        log.print(1, "[%d][%s] = %d", index, k_names[index], value);
    }
    return true;
}

bool UI_State::parse_condition(std::string_view text) {
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const auto eq = pair.find('=');
        const std::string_view key = trim(pair.substr(0, eq));
        if (key.empty() && eq == std::string_view::npos) continue;
        const int32_t index = find_flag(key);
        if (index < 0 || eq == std::string_view::npos) return false;
        const std::string_view v = trim(pair.substr(eq + 1));
        int32_t value = 0;
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        if (ec != std::errc() || p != v.data() + v.size()) return false;
        values[index] = value;
    }
    return true;
}

} // namespace QEV::UI
