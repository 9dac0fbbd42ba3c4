#include "render/RV_Text_Util.h"

#include "foundation/Text.h"
#include "ui/UI_Var_Set.h"

#include <charconv>
#include <cmath>

namespace QEV::UI {

float parse_c_float(std::string_view text, bool* ok) noexcept {
    text = trim_view(text, cs_whitespace);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    const bool good = ec == std::errc() && std::isfinite(v);
    if (!good) v = 0.0f;
    if (ok) *ok = good && end == text.data() + text.size();
    return v;
}

std::vector<std::pair<sz::string, sz::string>> key_value_list(std::string_view text, const sz::byteset& delims) {
    std::vector<std::pair<sz::string, sz::string>> out;
    Str_List items;
    split_trim(items, text, delims, cs_whitespace);
    for (const sz::string& it : items) {
        const std::string_view s(it);
        const auto p = s.find('=');
        const std::string_view k = p == std::string_view::npos ? s : s.substr(0, p);
        const std::string_view v = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
        out.emplace_back(sz::string(trim_view(k, cs_whitespace)), sz::string(trim_view(v, cs_whitespace)));
    }
    return out;
}

float place_text(int32_t anchor, int32_t align, float edge, float span, float len) noexcept {
    if (anchor == 2) {
        if (align == 1) return edge + (span - len);
        if (align == 2) return static_cast<float>(edge + static_cast<double>(span - len) / 2.0);
        return edge;
    }
    const float base = anchor == 1 ? edge + span : edge;
    if (align == 1) return base - len;
    if (align == 2) return static_cast<float>(base - static_cast<double>(len) / 2.0);
    return base;
}

sz::string ui_var_text(const UI_Var_Set& set, std::string_view name) {
    const auto it = set.vars.find(name);
    if (it == set.vars.end()) return sz::string(name);
    const UI_Var& v = it->second;
    if (v.type != UI_Var::k_text && v.evaluated) return v.value_text;
    return v.text;
}

} // namespace QEV::UI
