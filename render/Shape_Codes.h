#pragma once
// The numbers the box render view writes into the shape programs' uniforms
// and "shape.frag" reads back: the element quantities an argument refers
// to, how an argument travels in a float, paint functions, paint
// operations with their short paths, shapes, how an element is blended
// over those before it, and the value range of the owner view. They are defined here
// once: the shader library writes each under its GLSL name as a #define
// line into the program text (`shape_code_defines`), so the shader names
// them as this file does. [any-thread]

#include "foundation/Str.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace QEV::UI {

/// The element quantities a shape, paint function or operation argument
/// refers to ("x.s", "y.e", "f0", ...), in the order of the skin's words.
enum Shape_Quantity : int32_t {
    k_q_x_s = 0, k_q_x_w, k_q_x_v, k_q_x_e, k_q_y_s, k_q_y_w, k_q_y_v, k_q_y_e, k_q_s,
    k_q_f0, k_q_f1, k_q_f2, k_q_f3, k_q_v0, k_q_v1, k_q_v2, k_q_v3, k_q_t, k_q_tr,
    k_q_count
};

/// An argument in a float uniform: a number as itself, an unset one as
/// `k_arg_unset`, a reference as `k_arg_ref` + a code: a quantity below
/// `k_arg_color`, colour c at `k_arg_color` + c, the result of paint
/// operation r at `k_arg_result` + r.
enum Shape_Arg : int32_t {
    k_arg_unset = -1000000,
    k_arg_ref = 1000000,
    k_arg_color = 100,
    k_arg_result = 200,
};

/// Paint function numbers (the skin's words in `paint_fn_names`).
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

/// Paint operation numbers: the two operations a skin writes, and the
/// short paths the box render view uploads instead of one operation alone:
/// colour 0 as it is, or the gradient from colour 0 to colour 1 by one
/// quantity (`k_gradient_by`).
enum Paint_Op : int32_t {
    k_op_none = -1,
    k_op_color = 0,
    k_op_color_gradient = 1,
    k_op_plain_color = 100,
    k_op_gradient_x = 200,
    k_op_gradient_y = 201,
    k_op_gradient_s = 202,
    k_op_gradient_f0 = 203,
    k_op_gradient_v0 = 204,
    k_op_gradient_t = 205,
    k_op_gradient_y_e = 206,
};

/// The quantity each gradient short path mixes by, from `k_op_gradient_x` on.
inline constexpr std::array<Shape_Quantity, 7> k_gradient_by = {k_q_x_v, k_q_y_v, k_q_s, k_q_f0,
                                                                 k_q_v0,  k_q_t,   k_q_y_e};
static_assert(k_op_gradient_x + static_cast<int32_t>(k_gradient_by.size()) - 1 == k_op_gradient_y_e);

/// The shape of an element.
enum Shape_Kind : int32_t { k_shape_none = 0, k_rect = 1, k_circle = 2, k_ring = 3, k_eqltriangle = 4 };

/// How an element's colour is put over the elements before it (the render
/// property's "blend"; premultiplied colours): over them, added to them,
/// multiplying them by its colour, or erasing them where it covers.
enum Blend_Mode : int32_t { k_blend_over = 0, k_blend_add = 1, k_blend_multiply = 2, k_blend_erase = 3 };

/// The owner view's value range: values from the low end, or from the
/// middle both ways (a bipolar view's "/val_range_mode").
enum Value_Range : int32_t { k_range_unipolar = 0, k_range_bipolar = 1 };

/// A paint function's word in a skin and its name in the shape programs.
struct Paint_Fn_Name {
    std::string_view word;
    std::string_view glsl;
    Paint_Fn id;
};
/// Every paint function.
std::span<const Paint_Fn_Name> paint_fn_names() noexcept;

/// One code under its name in the shape programs.
struct Shape_Code {
    std::string_view glsl;
    int32_t value;
};
/// Every other code above that the shape programs read, under its GLSL
/// name, and `Q_COUNT`, the number of quantities.
std::span<const Shape_Code> shape_codes() noexcept;
/// One "#define NAME value" line per code of `shape_codes` and
/// `paint_fn_names`, for the program text.
sz::string shape_code_defines();

} // namespace QEV::UI
