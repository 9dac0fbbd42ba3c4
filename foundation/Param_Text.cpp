// Value text of parameters: the display text of a value, and typed text
// back to a value. Continuous parameters use, in this order of preference,
// an installed formatter/parser pair, the text scale (percent or decibel),
// or the display rules.

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Number_Text.h"
#include "foundation/Param.h"

#include <algorithm>
#include <cmath>

namespace QEV::PRM {

namespace {

constexpr const char* k_log_tag = "param";

void print_number(sz::string& out, const char* format, float v) { format_number_to(out, format, static_cast<double>(v)); }

// Turns a linear gain into decibel text as 20 * log10(value), so a gain of 0.5 gives about -6.02.
// Decimals drop as the magnitude grows: two below 10, one from 10 to below 100, none above 100.
void format_db(sz::string& out, float value) {
    const float d = 20.0f * std::log10(value);
    const float a = std::fabs(d);
    // A gain of exactly 1 gives 0 dB. A negative gain makes log10 return NaN, which must be caught
    // here because it would fail every comparison below and reach the last print.
    if (d == 0.0f || std::isnan(d)) out = "0";
    else if (a == 100.0f) out = d < 0.0f ? "-100" : "100";
    else if (a > 100.0f) print_number(out, "%3.0f", d);
    else if (a >= 10.0f) print_number(out, "%2.1f", d);
    else if (a >= 1.0f) print_number(out, "%1.2f", d);
    else print_number(out, "%0.2f", d);
}

void format_percent(sz::string& out, float value) {
    const float d = value * 100.0f;
    const float a = std::fabs(d);
    // The three tests within 0.001 of 0, 100 and -100 come before the range tests, so rounding
    // noise such as 99.9995 reads as a plain "100".
    if (a < 0.001f) out = "0";
    else if (std::fabs(d - 100.0f) < 0.001f) out = "100";
    else if (std::fabs(d + 100.0f) < 0.001f) out = "-100";
    else if (a < 10.0f) print_number(out, "%1.2f", d);
    else if (a < 100.0f) print_number(out, "%2.1f", d);
    else print_number(out, "%3.0f", d);
}

} // namespace

// The order of the branches decides the text: a label from `items` wins over a formatter, and a
// formatter over `text_scale`. `out` may be a field of `v` itself, as in `get_display_text`, hence
// the address tests before copying.
void Param::format_value_text_to(sz::string& out, const Param_Value& v, int32_t list) const {
    if (type == k_string) {
        if (&out != &v.text) out = v.text;
        return;
    }
    if (!items.empty()) {
        // An index outside the items, -1 included, gives an empty text.
        if (v.list_index >= 0 && v.list_index < static_cast<int32_t>(items.size()))
            out = items[static_cast<std::size_t>(v.list_index)].label;
        else
            out.clear();
        return;
    }
    if (type == k_list && v.list_index == -1) {
        out = v.text;
        return;
    }
    if (type == k_float && formatter) {
        // The formatter takes a position in 0..1, not the plain value: with min 20 and max 220, 70
        // becomes 0.25. An empty range or a NaN gives 0.
        const float range = max - min;
        float n = range == 0.0f ? 0.0f : (v.value - min) / range;
        if (std::isnan(n)) n = 0.0f;
        out = formatter(std::clamp(n, 0.0f, 1.0f));
        return;
    }
    switch (text_scale) {
    case k_scale_db: format_db(out, v.value); break;
    case k_scale_percent: format_percent(out, v.value); break;
    case k_scale_rules: {
        const Param_Rules& r = (list == 1 && !rules[1].empty()) ? rules[1] : rules[0];
        r.format_to(out, v.value);
        break;
    }
    default:
        if (&out != &v.display_text) out = v.display_text;
        break;
    }
}

// Rewrites the stored display text on every call, so the returned reference shows the latest
// result, not a snapshot.
const sz::string& Param::get_display_text(int32_t list) {
    format_value_text_to(cur.display_text, cur, list);
    return cur.display_text;
}

// Formats a scratch value, so the current one stays untouched. For a list with min 0 and max 4,
// 0.6 gives 2.4 and thus index 2. A string parameter ignores `norm` and returns its current text.
sz::string Param::format_norm_text(float norm, int32_t list) const {
    if (std::isnan(norm)) norm = 0.0f;
    norm = std::clamp(norm, 0.0f, 1.0f);
    Param_Value v;
    v.param_index = flat_index;
    const float plain = min + norm * (max - min);
    if (type == k_float) {
        v.value = plain;
    } else if (type == k_list) {
        v.list_index = trunc_to_i32(std::round(plain));
        v.value = plain;
    }
    sz::string out;
    if (type == k_string) out = cur.text;
    else format_value_text_to(out, v, list);
    return out;
}

void Param::set_from_text(std::string_view text) {
    switch (type) {
    case k_string:
        set_str_val(sz::string(text));
        return;
    case k_list: {
        if (!items.empty()) {
            // A label no item has changes nothing (no silent deselection).
            int32_t i = find_item(text);
            if (i >= 0) set_index(i);
            else if (dlog().is_enabled("PARAM.TEXT", 1))
                dlog().print(0, "[%s] no item labelled [%.*s]", key.c_str(), static_cast<int>(text.size()), text.data());
            return;
        }
        int32_t index = 0;
        // Text with a unit or an exponent, such as "12 dB" or "1e3", is refused whole and changes
        // nothing.
        if (!is_number_text(text) || !read_int_prefix(text, index)) return;
        if (static_cast<float>(index) < min || static_cast<float>(index) > max) {
            dlog().print_tag(k_log_tag, 0, "warning: [%s] index %d outside %g..%g refused", key.c_str(), index,
                             static_cast<double>(min), static_cast<double>(max));
            return;
        }
        set_index(index);
        return;
    }
    case k_float: {
        if (parser && items.empty()) {
            float x = 0.0f;
            if (!parser(sz::string(text), x)) return;
            // std::clamp passes a NaN through, so it is replaced first; the parameter then goes to
            // its maximum.
            if (std::isnan(x)) x = 1.0f;
            set_value(min + std::clamp(x, 0.0f, 1.0f) * (max - min));
            return;
        }
        float v = 0.0f;
        if (!is_number_text(text) || !read_float_prefix(text, v)) return;
        // Inverse of `format_db`: 0.1660964 is log2(10) / 20, so this is 10^(v / 20), and -6 gives
        // about 0.501.
        if (text_scale == k_scale_db) v = std::exp2(v * 0.1660964f);
        else if (text_scale == k_scale_percent) v = v * 0.01f;
        set_value(v); // clamps into [min, max]
        return;
    }
    default:
        return;
    }
}

} // namespace QEV::PRM
