/*
 * Converts normalised effect values (0..1) to display text and typed text back to values.
 * fx_conv_for picks a conversion from two indices, fx_format and fx_parse each switch on it, and
 * setup_fx_param_text wraps the pair in callables and sets them on a parameter. Curves in the one
 * switch are undone by constants in the other, so a range changed in one place needs changing in
 * both. Formatting clamps x before use; parsing clamps what it computes and leaves x alone when it
 * returns false.
 */
#include "foundation/Fx_Converters.h"

#include "foundation/Format.h"
#include "foundation/Number_Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace QEV::PRM {

namespace {

// At or below this x, the conversions that have a key for their zero end show the key instead of a
// number.
constexpr float k_key_threshold = 0.0001f;
// The three-way modes split at these two limits: their parsers write 0, 0.5 and 1 for the words,
// one inside each third. fx_linear_cubic uses only the lower limit.
constexpr float k_mode_low = 0.333f;
constexpr float k_mode_high = 0.666f;
constexpr float k_octave_48 = 0.020833334f; // 1/48

// fx_format returns these keys as they stand. They also parse back, because each contains a word
// its own parser looks for: the key for off contains "off", the one ending in mag_minph contains
// "min".
const char* const k_off = "cnv.val.fx.off";
const char* const k_no_lim = "cnv.val.fx.no_lim";
const char* const k_auto = "cnv.val.fx.auto";
const char* const k_linear = "cnv.val.fx.linear";
const char* const k_cubic = "cnv.val.fx.cubic";
const char* const k_rs_complex = "cnv.val.fx.rs.complex";
const char* const k_rs_mag_ph = "cnv.val.fx.rs.mag_ph";
const char* const k_rs_mag_minph = "cnv.val.fx.rs.mag_minph";

float clamp01(float x) {
    // NaN compares false with both limits, so it is tested by name; casting it to int in
    // print_round would be undefined.
    if (std::isnan(x) || x < 0.0f) return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

sz::string print(const char* format, float q) { return format_str(format, static_cast<double>(q)); }

// Whole number with halves rounded away from zero.
sz::string print_round(float q) { return format_str("%d", static_cast<int>(std::round(q))); }

sz::string freq_text(float hz) {
    sz::string out;
    format_freq_text(out, hz);
    return out;
}

struct Keyword {
    const char* word;
    float x;
};

std::string lower_copy(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

template <std::size_t N>
bool match_keyword(const std::string& lower, const Keyword (&words)[N], float& x) {
    // The first table word found anywhere in the text wins, so the order of a table matters when a
    // text can contain two of its words. Without a match x is untouched.
    for (const Keyword& k : words) {
        if (contains(lower, k.word)) {
            x = k.x;
            return true;
        }
    }
    return false;
}

// A number v read as a percentage (v > 1 or a "%" in the text) or as the
// normalised value itself.
float percent_reading(float v, const std::string& lower) {
    // "50" and "50%" give 0.5, "0.5" gives 0.5 as it stands, and "0.5%" gives 0.005.
    if (v > 1.0f || contains(lower, "%")) v = 0.01f * v;
    return clamp01(v);
}

// A count n in display units when v > 1 or the text has "%", else v is the
// normalised value; n is rounded and limited to lo..hi, then mapped.
template <class Map>
float count_reading(float v, const std::string& lower, float lo, float hi, Map map) {
    if (v > 1.0f || contains(lower, "%")) {
        // With lo 1 and hi 33, "17" maps to 0.03125 * 16 = 0.5, and "50" is held at 33 and maps to
        // 1.
        const float n = std::round(clampf(v, lo - 1.0f, hi + 1.0f));
        return clamp01(map(clampf(n, lo, hi)));
    }
    return clamp01(v);
}

// Octave width: "a/b" as a quotient, else one number c with 1/c for c > 1;
// limited to lo..hi and mapped linearly (x = a·c + b).
bool fraction_reading(std::string_view text, float lo, float hi, float a, float b, float& x) {
    const std::string lower = lower_copy(text);
    float c = 0.0f;
    bool have = false;
    // "1/3" and "3" both give c = 0.3333; with a = 3.2 and b = -0.0667 that is x = 1.
    const std::size_t slash = lower.find('/');
    if (slash != std::string::npos) {
        float num = 0.0f, den = 0.0f;
        if (parse_number_text(std::string_view(lower).substr(0, slash), num) &&
            parse_number_text(std::string_view(lower).substr(slash + 1), den) && den != 0.0f &&
            std::isfinite(num / den)) {
            c = num / den;
            have = true;
        }
    }
    if (!have) {
        if (!parse_number_text(lower, c)) return false;
        if (!(c <= 1.0f)) c = 1.0f / c;
    }
    x = clamp01(a * clampf(c, lo, hi) + b);
    return true;
}

// Inverse of a log frequency range: x = ln(scale·v)·factor for v > 0, else 0.
bool log_range_reading(std::string_view text, float scale, float factor, float& x) {
    float v = 0.0f;
    if (!parse_number_text(text, v)) return false;
    // scale is one over the lowest frequency and factor is one over ln(highest / lowest). For 80
    // to 8000, "800" gives ln(0.0125 * 800) * 0.21714723 = 0.5. Zero and negative numbers have no
    // logarithm and go to the low end.
    x = v > 0.0f ? clamp01(std::log(scale * v) * factor) : 0.0f;
    return true;
}

bool linear_reading(std::string_view text, float lo, float hi, float a, float b, float& x) {
    float v = 0.0f;
    if (!parse_number_text(text, v)) return false;
    // For the range 0.5 to 2, "1.25" gives 0.6666667 * 1.25 - 0.33333334 = 0.5.
    x = clamp01(a * clampf(v, lo, hi) + b);
    return true;
}

} // namespace

// Keeps only digits, signs, points and the letter e, and reads the number from what is left, so
// units and spaces may stand around it: "-12 dB" becomes "-12". v changes only on success.
bool parse_number_text(std::string_view text, float& v) {
    char buffer[64];
    std::string longer;
    std::size_t n = 0;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e') {
            if (n < sizeof buffer) buffer[n] = c;
            else {
                // Up to 64 kept characters stay on the stack; the next one moves them all to the
                // string, which then holds the whole number.
                if (longer.empty()) longer.assign(buffer, n);
                longer.push_back(c);
            }
            ++n;
        }
    }
    if (n == 0) return false;
    float r = 0.0f;
    std::string_view digits = longer.empty() ? std::string_view(buffer, n) : std::string_view(longer);
    if (!read_float_prefix(digits, r) || !std::isfinite(r)) return false;
    v = r;
    return true;
}

void format_freq_text(sz::string& out, float hz) {
    // Written as a negated test so that NaN also prints as "0".
    if (!(hz > 0.0f)) {
        out = "0";
        return;
    }
    // The decimals shrink as the number grows: 440 prints "440", 1234 prints "1.23K" and 12345
    // prints "12.3K".
    if (hz >= 1000.0f) {
        const float k = hz * 0.001f;
        const char* f = k >= 100.0f ? "%0.0fK" : (k >= 10.0f ? "%0.1fK" : "%0.2fK");
        out = format_str(f, static_cast<double>(k));
        return;
    }
    const char* f = hz >= 100.0f ? "%0.0f" : (hz >= 10.0f ? "%0.1f" : "%0.2f");
    out = format_str(f, static_cast<double>(hz));
}

Fx_Conv fx_conv_for(int32_t t, int32_t j) noexcept {
    using C = Fx_Conv;
    // Indices 6 and 7 mean the same for each t, even one outside the table, so they are answered
    // before the range test that guards the lookup.
    if (j == 6) return C::fx_freq_20_2k_off;
    if (j == 7) return C::fx_freq_2k_25k_off;
    if (j < 0 || j > 5 || t < 0 || t > 5) return C::fx_none;
    // Rows are t, columns are j. A cell of fx_none leaves the parameter without converters.
    static constexpr C table[6][6] = {
        {C::fx_none, C::fx_none, C::fx_no_limit_0_100, C::fx_off_m200_m40, C::fx_none, C::fx_pct_then_m},
        {C::fx_ratio, C::fx_freq_80_8k, C::fx_lin_05_2, C::fx_oct_48_3, C::fx_linear_cubic, C::fx_rs_mode},
        {C::fx_int_0_100, C::fx_count_1_33, C::fx_int_0_999, C::fx_int_0_100, C::fx_ms_0_50, C::fx_auto_0_100},
        {C::fx_int_0_100, C::fx_freq_80_8k, C::fx_signed_12, C::fx_oct_48_1, C::fx_lin_05_2, C::fx_rs_mode_alt},
        {C::fx_int_0_100, C::fx_freq_80_8k, C::fx_oct_005_2, C::fx_lin_05_4, C::fx_ms_0_30, C::fx_int_0_100},
        {C::fx_int_0_100, C::fx_ms_0_08, C::fx_db_0_12, C::fx_freq_200_2k, C::fx_db_0_12, C::fx_freq_2k_12k},
    };
    return table[t][j];
}

// Conversions that write their own mark into the text (%, M, x, O) or have no unit get an empty
// string, never null.
const char* fx_unit_for(Fx_Conv c) noexcept {
    switch (c) {
    case Fx_Conv::fx_no_limit_0_100:
    case Fx_Conv::fx_off_m200_m40:
    case Fx_Conv::fx_db_0_12: return "dB";
    case Fx_Conv::fx_freq_80_8k:
    case Fx_Conv::fx_freq_200_2k:
    case Fx_Conv::fx_freq_2k_12k:
    case Fx_Conv::fx_freq_20_2k_off:
    case Fx_Conv::fx_freq_2k_25k_off: return "Hz";
    case Fx_Conv::fx_ms_0_50:
    case Fx_Conv::fx_ms_0_30:
    case Fx_Conv::fx_ms_0_08: return "ms";
    default: return "";
    }
}

sz::string fx_format(Fx_Conv c, float x) {
    // Needed before the curves: it bounds the whole numbers printed below to 0..999 and keeps the
    // powers of two in range.
    x = clamp01(x);
    switch (c) {
    case Fx_Conv::fx_no_limit_0_100:
        return x <= k_key_threshold ? sz::string(k_no_lim) : print("%0.0f", 100.0f * x);
    case Fx_Conv::fx_off_m200_m40:
        return x <= k_key_threshold ? sz::string(k_off) : print("%0.0f", 160.0f * x - 200.0f);
    case Fx_Conv::fx_pct_then_m: {
        // The lower half runs from 0 to 100 %, the upper half from 0 to 100 M: 0.25 prints "50%",
        // 0.525 prints "5.0M" and 0.75 prints "50M".
        if (x <= 0.5f) return print("%0.0f%%", 200.0f * x);
        const float m = clampf(100.0f * (2.0f * x - 1.0f), 0.0f, 100.0f);
        if (m >= 99.95f) return sz::string("100M");
        return print(m >= 10.0f ? "%0.0fM" : "%0.1fM", m);
    }
    // The ratio is 16 at x = 0, 1 at 0.5 and 1/16 at x = 1, the last shown as "0.06x".
    case Fx_Conv::fx_ratio: return print("%1.2fx", std::exp2(4.0f - 8.0f * x));
    // The exponent is log2(8000 / 80), so x = 1 ends at 8000 and x = 0.5 lies at 800, the middle
    // by ratio. The other frequency cases are built alike.
    case Fx_Conv::fx_freq_80_8k: return freq_text(80.0f * std::exp2(6.643856f * x));
    case Fx_Conv::fx_lin_05_2: return print("%0.2f", 0.5f + 1.5f * x);
    case Fx_Conv::fx_oct_48_3: return print("%0.2fO", k_octave_48 + 0.3125f * x);
    case Fx_Conv::fx_linear_cubic: return sz::string(x >= k_mode_low ? k_cubic : k_linear);
    case Fx_Conv::fx_rs_mode:
    case Fx_Conv::fx_rs_mode_alt:
        return sz::string(x < k_mode_low ? k_rs_complex : (x >= k_mode_high ? k_rs_mag_minph : k_rs_mag_ph));
    case Fx_Conv::fx_int_0_100: return print_round(100.0f * x);
    // 33 counts need 32 steps; the 1 is added after rounding, so x = 0.5 prints 17.
    case Fx_Conv::fx_count_1_33: return format_str("%d", static_cast<int>(std::round(32.0f * x)) + 1);
    case Fx_Conv::fx_int_0_999: return print_round(999.0f * x);
    case Fx_Conv::fx_ms_0_50: return print("%0.1f", 50.0f * x);
    case Fx_Conv::fx_auto_0_100: return x <= k_key_threshold ? sz::string(k_auto) : print_round(100.0f * x);
    case Fx_Conv::fx_signed_12: return print("%+0.1f", 24.0f * x - 12.0f);
    case Fx_Conv::fx_oct_48_1: return print("%0.2fO", k_octave_48 + 0.9791667f * x);
    case Fx_Conv::fx_oct_005_2: return print("%0.2fO", 0.05f + 1.95f * x);
    case Fx_Conv::fx_lin_05_4: return print("%0.2f", 0.5f + 3.5f * x);
    case Fx_Conv::fx_ms_0_30: return print("%0.1f", 30.0f * x);
    case Fx_Conv::fx_ms_0_08: return print("%0.2f", 0.8f * x);
    case Fx_Conv::fx_db_0_12: return print("%0.1f", 12.0f * x);
    case Fx_Conv::fx_freq_200_2k: return freq_text(200.0f * std::exp2(3.321928f * x));
    case Fx_Conv::fx_freq_2k_12k: return freq_text(2000.0f * std::exp2(2.5849624f * x));
    case Fx_Conv::fx_freq_20_2k_off:
        return x <= k_key_threshold ? sz::string(k_off) : freq_text(20.0f * std::exp2(6.643856f * x));
    case Fx_Conv::fx_freq_2k_25k_off:
        return x <= k_key_threshold ? sz::string(k_off) : freq_text(2000.0f * std::exp2(3.643856f * x));
    case Fx_Conv::fx_none: break;
    }
    return sz::string();
}

bool fx_parse(Fx_Conv c, std::string_view text, float& x) {
    // Words are searched for in this lowered copy before a number is read, so a text such as "off"
    // needs no digits.
    const std::string lower = lower_copy(text);
    float v = 0.0f;
    switch (c) {
    case Fx_Conv::fx_no_limit_0_100: {
        static constexpr Keyword words[] = {{"no", 0.0f}, {"inf", 0.0f}, {"lim", 0.0f}, {"off", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        if (contains(lower, "db")) {
            const float w = std::max(v, 0.0f);
            x = w >= 100.0f ? 0.0f : clamp01(1.0f - 0.01f * w);
        } else {
            x = percent_reading(v, lower);
        }
        return true;
    }
    case Fx_Conv::fx_off_m200_m40: {
        static constexpr Keyword words[] = {{"off", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        // "-120" gives -0.75 + 1.25 = 0.5, and -200 or below gives 0, which fx_format shows as
        // off.
        x = clamp01(0.00625f * v + 1.25f);
        return true;
    }
    case Fx_Conv::fx_pct_then_m: {
        // "min" must be tested first, since it also contains the "m" that selects the upper half
        // below.
        static constexpr Keyword words[] = {{"min", 1.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (contains(lower, "m")) {
            // "50M" gives 0.5 + 0.5 * 0.5 = 0.75; an "m" without a number means the top end.
            x = parse_number_text(text, v) ? clamp01(0.5f + 0.5f * percent_reading(v, lower)) : 1.0f;
            return true;
        }
        if (!parse_number_text(text, v)) return false;
        x = clamp01(0.5f * percent_reading(v, lower));
        return true;
    }
    case Fx_Conv::fx_ratio:
        // log2 needs a positive ratio. "4x" gives 0.5 - 0.125 * 2 = 0.25.
        if (!parse_number_text(text, v) || !(v > 0.0f)) return false;
        x = clamp01(0.5f - 0.125f * std::log2(v));
        return true;
    case Fx_Conv::fx_freq_80_8k: return log_range_reading(text, 0.0125f, 0.21714723f, x);
    case Fx_Conv::fx_lin_05_2: return linear_reading(text, 0.5f, 2.0f, 0.6666667f, -0.33333334f, x);
    case Fx_Conv::fx_oct_48_3: return fraction_reading(text, k_octave_48, 0.33333334f, 3.2f, -0.06666667f, x);
    case Fx_Conv::fx_linear_cubic: {
        static constexpr Keyword words[] = {{"cub", 1.0f}, {"lin", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        x = clamp01(v);
        return true;
    }
    case Fx_Conv::fx_rs_mode: {
        // "min" stands before "mag" so that a text with both, such as "mag_minph", reads as 1.
        static constexpr Keyword words[] = {{"min", 1.0f}, {"mag", 0.5f}, {"complex", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        x = clamp01(v);
        return true;
    }
    case Fx_Conv::fx_rs_mode_alt: {
        // "complex" is tested first: it contains "mp", which means min-phase.
        static constexpr Keyword words[] = {{"complex", 0.0f}, {"mp", 1.0f},  {"min", 1.0f}, {"m+ph", 0.5f},
                                            {"mag", 0.5f},     {"cmp", 0.0f}, {"cpx", 0.0f}, {"com", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        // Here the number is read from the text itself, without dropping letters first as
        // parse_number_text does.
        if (!read_float_prefix(text, v) || !std::isfinite(v)) return false;
        x = clamp01(v);
        return true;
    }
    case Fx_Conv::fx_int_0_100:
        if (!parse_number_text(text, v)) return false;
        x = percent_reading(v, lower);
        return true;
    case Fx_Conv::fx_count_1_33:
        if (!parse_number_text(text, v)) return false;
        x = count_reading(v, lower, 1.0f, 33.0f, [](float n) { return 0.03125f * (n - 1.0f); });
        return true;
    case Fx_Conv::fx_int_0_999:
        if (!parse_number_text(text, v)) return false;
        x = count_reading(v, lower, 0.0f, 999.0f, [](float n) { return 0.001001001f * n; });
        return true;
    case Fx_Conv::fx_ms_0_50: {
        static constexpr Keyword words[] = {{"off", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        x = clamp01(0.02f * v);
        return true;
    }
    case Fx_Conv::fx_auto_0_100: {
        static constexpr Keyword words[] = {{"auto", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        if (!parse_number_text(text, v)) return false;
        x = percent_reading(v, lower);
        return true;
    }
    case Fx_Conv::fx_signed_12: return linear_reading(text, -12.0f, 12.0f, 0.041666668f, 0.5f, x);
    case Fx_Conv::fx_oct_48_1: return fraction_reading(text, k_octave_48, 1.0f, 1.0212766f, -0.021276597f, x);
    case Fx_Conv::fx_oct_005_2: return linear_reading(text, 0.05f, 2.0f, 0.5128205f, -0.025641024f, x);
    case Fx_Conv::fx_lin_05_4: return linear_reading(text, 0.5f, 4.0f, 0.2857143f, -0.14285715f, x);
    case Fx_Conv::fx_ms_0_30: return linear_reading(text, 0.0f, 30.0f, 0.033333335f, 0.0f, x);
    case Fx_Conv::fx_ms_0_08: return linear_reading(text, 0.0f, 0.8f, 1.25f, 0.0f, x);
    case Fx_Conv::fx_db_0_12: return linear_reading(text, 0.0f, 12.0f, 0.083333336f, 0.0f, x);
    case Fx_Conv::fx_freq_200_2k: return log_range_reading(text, 0.005f, 0.43429446f, x);
    case Fx_Conv::fx_freq_2k_12k: return log_range_reading(text, 0.0005f, 0.5581106f, x);
    case Fx_Conv::fx_freq_20_2k_off: {
        static constexpr Keyword words[] = {{"off", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        // "20" or less gives 0, the same as the word, so fx_format shows it as off.
        return log_range_reading(text, 0.05f, 0.21714723f, x);
    }
    case Fx_Conv::fx_freq_2k_25k_off: {
        static constexpr Keyword words[] = {{"off", 0.0f}};
        if (match_keyword(lower, words, x)) return true;
        return log_range_reading(text, 0.0005f, 0.39592534f, x);
    }
    case Fx_Conv::fx_none: break;
    }
    return false;
}

Value_Formatter make_fx_formatter(Fx_Conv c) {
    // c is captured by value, so the callable needs nothing from this call once it has returned.
    return [c](float x) { return fx_format(c, x); };
}

Value_Parser make_fx_parser(Fx_Conv c) {
    return [c](const sz::string& text, float& x) { return fx_parse(c, as_view(text), x); };
}

bool setup_fx_param_text(Param& param, int32_t transform_type, int32_t index) {
    const Fx_Conv c = fx_conv_for(transform_type, index);
    // Checked first, so a parameter without a conversion keeps its unit, scale and converters.
    if (c == Fx_Conv::fx_none) return false;
    param.unit = fx_unit_for(c);
    param.text_scale = Param::k_scale_rules;
    param.set_text_converters(make_fx_formatter(c), make_fx_parser(c));
    return true;
}

} // namespace QEV::PRM
