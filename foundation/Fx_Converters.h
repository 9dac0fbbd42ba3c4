#pragma once
// Value formatters and parsers of the convolution transform parameters:
// 6 transform types (0 INVERT, 1 RESAMPLE, 2 DIFFUSE, 3 TILT, 4 GDELAY,
// 5 HRTF) by 8 parameter indices, each a normalised value x in 0..1 shown as
// the quantity the transform applies (a frequency, time, level, ratio,
// octave width, count or mode) and read back from typed text.
//
// Every formatter clamps x to 0..1 first (NaN counts as 0) and never fails.
// Every parser returns true and writes x (clamped to 0..1), or returns false
// and leaves x alone. Display texts that begin with "cnv.val." are language
// keys the UI shows translated. The converters keep no state: any thread may
// call them at the same time.

#include "foundation/Param.h"
#include "foundation/Str.h"

#include <cstdint>
#include <string_view>

namespace QEV::PRM {

/// The converter pairs, by the quantity they show.
enum class Fx_Conv : int32_t {
    fx_none,
    fx_no_limit_0_100,   ///< INVERT 2: "no limit" key or 100x
    fx_off_m200_m40,     ///< INVERT 3: off key or -200..-40 dB
    fx_pct_then_m,       ///< INVERT 5: 0..100% then 0..100M
    fx_ratio,            ///< RESAMPLE 0: 16x .. 1/16x
    fx_freq_80_8k,       ///< RESAMPLE/TILT/GDELAY 1
    fx_lin_05_2,         ///< RESAMPLE 2, TILT 4
    fx_oct_48_3,         ///< RESAMPLE 3: 1/48 .. 1/3 octave
    fx_linear_cubic,     ///< RESAMPLE 4
    fx_rs_mode,          ///< RESAMPLE 5
    fx_rs_mode_alt,      ///< TILT 5: same texts, other typed words
    fx_int_0_100,        ///< DIFFUSE 0, 3, TILT 0, GDELAY 0, 5, HRTF 0
    fx_count_1_33,       ///< DIFFUSE 1
    fx_int_0_999,        ///< DIFFUSE 2
    fx_ms_0_50,          ///< DIFFUSE 4
    fx_auto_0_100,       ///< DIFFUSE 5
    fx_signed_12,        ///< TILT 2
    fx_oct_48_1,         ///< TILT 3: 1/48 .. 1 octave
    fx_oct_005_2,        ///< GDELAY 2
    fx_lin_05_4,         ///< GDELAY 3
    fx_ms_0_30,          ///< GDELAY 4
    fx_ms_0_08,          ///< HRTF 1
    fx_db_0_12,          ///< HRTF 2, 4
    fx_freq_200_2k,      ///< HRTF 3
    fx_freq_2k_12k,      ///< HRTF 5
    fx_freq_20_2k_off,   ///< index 6 of every type
    fx_freq_2k_25k_off,  ///< index 7 of every type
};

/// The converter of a transform type and parameter index; fx_none for
/// INVERT 0, 1 and 4 (which keep the percent display) and for indices
/// outside 0..7. A type outside 0..5 has only indices 6 and 7.
Fx_Conv fx_conv_for(int32_t transform_type, int32_t index) noexcept;
/// The unit text that goes with it: "dB", "Hz", "ms" or "".
const char* fx_unit_for(Fx_Conv conv) noexcept;

/// The display text of x. [any-thread]
sz::string fx_format(Fx_Conv conv, float x);
/// Reads typed text into x; false (x unchanged) when not understood.
/// [any-thread]
bool fx_parse(Fx_Conv conv, std::string_view text, float& x);

Value_Formatter make_fx_formatter(Fx_Conv conv);
Value_Parser make_fx_parser(Fx_Conv conv);

/// Installs the converter pair of (type, index) on a parameter with its unit
/// text and text scale 0; false and nothing changed when there is none.
bool setup_fx_param_text(Param& param, int32_t transform_type, int32_t index);

/// The number in a text: its characters 0-9 + - . E e, in order, read as a
/// float ("-12 dB" gives -12, "1/3" gives 13). False when there are none,
/// they do not start a number, or the number is out of range or not finite.
bool parse_number_text(std::string_view text, float& v);

/// Frequency text without unit: "0" at or below 0, "%0.2f" / "%0.1f" /
/// "%0.0f" below 1000 Hz by size, then the same in kHz with a "K".
void format_freq_text(sz::string& out, float hz);

} // namespace QEV::PRM
