#pragma once
// Small text helpers the render views share: numbers in the "C" locale,
// key=value lists trimmed on both sides, and UI variable texts.

#include "foundation/Str.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace QEV::UI {

class UI_Var_Set;

/// A decimal number ("C" locale, an optional leading "+"); 0 when the text
/// does not start with one. `ok` is false then, or when the value is not finite.
float parse_c_float(std::string_view text, bool* ok = nullptr) noexcept;

/// Items split at `delims`, each split at its first "=" into key and value,
/// both trimmed of blanks, tabs and line ends; empty items dropped; text order.
std::vector<std::pair<sz::string, sz::string>> key_value_list(std::string_view text, const sz::byteset& delims);

/// Left (top) position of a text of length `len` placed on an element edge
/// `edge` of length `span`: anchor 0 near side, 1 far side, 2 inside ("size");
/// align 0 (or -1) left/top, 1 right/bottom, 2 center.
float place_text(int32_t anchor, int32_t align, float edge, float span, float len) noexcept;

/// The text of the UI variable `name` (its computed text for numbers and
/// expressions), else `name` itself.
sz::string ui_var_text(const UI_Var_Set& set, std::string_view name);

} // namespace QEV::UI
