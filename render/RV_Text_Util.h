#pragma once
// Small text helpers the render views share: numbers in the "C" locale,
// key=value lists trimmed on both sides, UI variable texts, and fitting a
// text into the width and lines of its element.

#include "foundation/Str.h"

#include <cstdint>
#include <functional>
#include <string>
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

/// How a text wider than its element is shown: as it is (drawn past the
/// element), broken into lines, or cut to one line ending in an ellipsis.
enum class Text_Fit : int32_t { none = 0, wrap = 1, ellipsis = 2 };

/// The lines a text is shown in, and whether some of it had to be left out.
struct Fitted_Text {
    std::vector<std::string> lines;
    bool cut = false;
};

/// Breaks `text` into lines no wider than `width` as `measure` tells the
/// width of a piece: at line feeds, else after the last blank that fits,
/// else (a word wider than the line) between two UTF-8 characters. Blanks
/// at a break are dropped. At most `max_lines` lines (at least one): when
/// the text needs more, the last line keeps what fits before an ellipsis
/// ("\u2026") and `cut` is set. An empty text gives one empty line. With
/// `keep_end` (a text being typed, whose end is where the cursor is) a
/// text cut to one line keeps its end instead: the ellipsis, then as much
/// of the end as fits.
Fitted_Text fit_text(std::string_view text, float width, int32_t max_lines,
                     const std::function<float(std::string_view)>& measure, bool keep_end = false);

} // namespace QEV::UI
