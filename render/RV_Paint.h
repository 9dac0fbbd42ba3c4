#pragma once
// Paint definitions and colour entries of a theme turned into a property's
// paint record and colour list, the colour preferences applied to them, and
// HSL to RGB for the vector-graphics paths. [main-thread]

#include "render/RV_Prop.h"

#include <functional>
#include <string_view>

namespace QEV::UI {

/// Paint function numbers the shape programs receive.
enum Paint_Fn : int32_t {
    k_fn_none = -1,
    k_fn_inv = 0, k_fn_lin = 100, k_fn_tri = 101, k_fn_seg = 102, k_fn_step = 200, k_fn_softstep = 201,
    k_fn_pulse = 202, k_fn_softpulse = 203, k_fn_pow = 300, k_fn_powmix = 301, k_fn_sin = 400, k_fn_hsin = 401,
    k_fn_noise = 500, k_fn_cnoise = 501, k_fn_vnoise = 502, k_fn_angle = 600, k_fn_distance = 700,
    k_fn_clamp = 800, k_fn_clampinv = 801, k_fn_remap = 802, k_fn_blend = 900, k_fn_mix = 901, k_fn_mul = 902,
    k_fn_add = 903, k_fn_sub = 904, k_fn_madd = 905, k_fn_msub = 906, k_fn_stepsmooth = 1000,
    k_fn_stepseat = 1001, k_fn_stepsig = 1002, k_fn_quadbezier = 1030, k_fn_shift = 1100, k_fn_fm = 1101,
    k_fn_bitmask = 2000,
};

/// Paint operation numbers.
enum Paint_Op : int32_t { k_op_none = -1, k_op_color = 0, k_op_color_gradient = 1 };

/// Finds the colour-edit group of a group name (the core's colour map): true
/// and its index, or false for a name without a group.
using Color_Group_Find = std::function<bool(std::string_view name, int32_t& group_index)>;

/// The number of a paint function name, -1 for any other name.
int32_t paint_fn_id(std::string_view name) noexcept;
/// Parses "f0=lin(x.v); r0=color(c0)" into `rec`. False at an unknown paint
/// operation (slots set so far stay). Slots it does not name are kept.
bool paint_name_to_id(Paint_Record& rec, std::string_view text);
/// A component text: divided by `scale` unless it contains "0." or "1.".
float parse_color_component(std::string_view text, float scale);
/// Parses colour texts ("RGB(255, 0, 0)", "HSL(120, 100, 50)",
/// "HSL(accent-30, 80, 50)") into `c`, at most four; a hue by group name needs
/// `groups`. False at the first text it cannot read (the colours parsed so far
/// stay, with their count).
bool parse_color_entry(Color_List& c, const Str_List& texts, const Color_Group_Find& groups);
/// Hue, saturation, lightness to red, green, blue; alpha copied.
void hsl_to_rgb(Color4& out, const Color4& in) noexcept;

} // namespace QEV::UI
