#pragma once
// Paint definitions and colour entries of a theme turned into a property's
// paint record and colour list, the colour preferences applied to them, and
// HSL to RGB for the vector-graphics paths. [main-thread]

#include "render/RV_Prop.h"
#include "render/Shape_Codes.h"

#include <functional>
#include <string_view>

namespace QEV::UI {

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
