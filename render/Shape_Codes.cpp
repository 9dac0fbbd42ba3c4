// The codes shared with the shape programs under their GLSL names.

#include "render/Shape_Codes.h"

#include "foundation/Format.h"

namespace QEV::UI {

namespace {

// One row per paint function, in rising order of number; k_fn_none has no row because it marks the
// absence of a function. The compiler does not tie the rows to the enum: a Paint_Fn added without
// a row here still builds, but its word is missing from paint_fn_names and shader text that uses
// its FN_ name finds no #define.
constexpr Paint_Fn_Name k_fn_names[] = {
    {"inv", "FN_INV", k_fn_inv},
    {"lin", "FN_LIN", k_fn_lin},
    {"tri", "FN_TRI", k_fn_tri},
    {"seg", "FN_SEG", k_fn_seg},
    {"step", "FN_STEP", k_fn_step},
    {"softstep", "FN_SOFTSTEP", k_fn_softstep},
    {"pulse", "FN_PULSE", k_fn_pulse},
    {"softpulse", "FN_SOFTPULSE", k_fn_softpulse},
    {"pow", "FN_POW", k_fn_pow},
    {"powmix", "FN_POWMIX", k_fn_powmix},
    {"sin", "FN_SIN", k_fn_sin},
    {"hsin", "FN_HSIN", k_fn_hsin},
    {"noise", "FN_NOISE", k_fn_noise},
    {"cnoise", "FN_CNOISE", k_fn_cnoise},
    {"vnoise", "FN_VNOISE", k_fn_vnoise},
    {"angle", "FN_ANGLE", k_fn_angle},
    {"distance", "FN_DISTANCE", k_fn_distance},
    {"clamp", "FN_CLAMP", k_fn_clamp},
    {"clampinv", "FN_CLAMPINV", k_fn_clampinv},
    {"remap", "FN_REMAP", k_fn_remap},
    {"blend", "FN_BLEND", k_fn_blend},
    {"mix", "FN_MIX", k_fn_mix},
    {"mul", "FN_MUL", k_fn_mul},
    {"add", "FN_ADD", k_fn_add},
    {"sub", "FN_SUB", k_fn_sub},
    {"madd", "FN_MADD", k_fn_madd},
    {"msub", "FN_MSUB", k_fn_msub},
    {"stepsmooth", "FN_STEPSMOOTH", k_fn_stepsmooth},
    {"stepseat", "FN_STEPSEAT", k_fn_stepseat},
    {"stepsig", "FN_STEPSIG", k_fn_stepsig},
    {"quadbezier", "FN_QUADBEZIER", k_fn_quadbezier},
    {"shift", "FN_SHIFT", k_fn_shift},
    {"fm", "FN_FM", k_fn_fm},
    {"bitmask", "FN_BITMASK", k_fn_bitmask},
};

// These names and the FN_ names end up in one program text, so a name must be unique across both
// tables, while values may repeat between groups: ARG_COLOR and OP_PLAIN_COLOR are both 100.
// Q_COUNT is 19, which keeps every quantity below ARG_COLOR. A reference to colour 1 is 1000000 +
// 100 + 1 = 1000101, a whole number a 32-bit float still holds exactly.
constexpr Shape_Code k_codes[] = {
    {"Q_X_S", k_q_x_s},
    {"Q_X_W", k_q_x_w},
    {"Q_X_V", k_q_x_v},
    {"Q_X_E", k_q_x_e},
    {"Q_Y_S", k_q_y_s},
    {"Q_Y_W", k_q_y_w},
    {"Q_Y_V", k_q_y_v},
    {"Q_Y_E", k_q_y_e},
    {"Q_S", k_q_s},
    {"Q_F0", k_q_f0},
    {"Q_F1", k_q_f1},
    {"Q_F2", k_q_f2},
    {"Q_F3", k_q_f3},
    {"Q_V0", k_q_v0},
    {"Q_V1", k_q_v1},
    {"Q_V2", k_q_v2},
    {"Q_V3", k_q_v3},
    {"Q_T", k_q_t},
    {"Q_TR", k_q_tr},
    {"Q_COUNT", k_q_count},
    {"ARG_UNSET", k_arg_unset},
    {"ARG_REF", k_arg_ref},
    {"ARG_COLOR", k_arg_color},
    {"ARG_RESULT", k_arg_result},
    {"OP_COLOR", k_op_color},
    {"OP_COLOR_GRADIENT", k_op_color_gradient},
    {"OP_PLAIN_COLOR", k_op_plain_color},
    {"OP_GRADIENT_X", k_op_gradient_x},
    {"OP_GRADIENT_Y", k_op_gradient_y},
    {"OP_GRADIENT_S", k_op_gradient_s},
    {"OP_GRADIENT_F0", k_op_gradient_f0},
    {"OP_GRADIENT_V0", k_op_gradient_v0},
    {"OP_GRADIENT_T", k_op_gradient_t},
    {"OP_GRADIENT_Y_E", k_op_gradient_y_e},
    {"SHAPE_NONE", k_shape_none},
    {"SHAPE_RECT", k_rect},
    {"SHAPE_CIRCLE", k_circle},
    {"SHAPE_RING", k_ring},
    {"SHAPE_EQLTRIANGLE", k_eqltriangle},
    {"BLEND_OVER", k_blend_over},
    {"BLEND_ADD", k_blend_add},
    {"BLEND_MULTIPLY", k_blend_multiply},
    {"BLEND_ERASE", k_blend_erase},
    {"RANGE_UNIPOLAR", k_range_unipolar},
    {"RANGE_BIPOLAR", k_range_bipolar},
};

// Appends one full line, newline included, so calls can follow each other: Q_X_W gives "#define
// Q_X_W 1" and ARG_UNSET gives "#define ARG_UNSET (-1000000)". The name goes in with its length
// because a string_view need not end in a null character.
void add_define(sz::string& out, std::string_view name, int32_t value) {
    // A negative value in brackets, so "x-ARG_UNSET" stays a subtraction.
    out += format_str(value < 0 ? "#define %.*s (%d)\n" : "#define %.*s %d\n", static_cast<int>(name.size()),
                      name.data(), value);
}

} // namespace

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const Paint_Fn_Name> paint_fn_names() noexcept { return k_fn_names; }

std::span<const Shape_Code> shape_codes() noexcept { return k_codes; }

// The order of the two loops does not matter to the shader, since no value refers to another name.
sz::string shape_code_defines() {
    sz::string out;
    for (const Shape_Code& c : k_codes) add_define(out, c.glsl, c.value);
    for (const Paint_Fn_Name& f : k_fn_names) add_define(out, f.glsl, f.id);
    return out;
}

} // namespace QEV::UI
