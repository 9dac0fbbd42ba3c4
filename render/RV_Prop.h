#pragma once
// A render property: the look of one embedded element of a render view in
// one set of view states: size and offsets, alignment, inset, how a value
// drives it, its shape, its paint (numbered paint functions and operations
// for the shape programs) and its colours. The render-list reader creates
// and loads it; the window fills paint and colours when it applies a theme;
// the layout writes the element rectangle every draw. [main-thread]

#include "foundation/Str.h"
#include "render/RV_Text_Util.h"
#include "render/Shape_Codes.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QEV::UI {

class Render_Host;
class UI_View;
struct UI_Def;

/// Hue (turns), saturation, lightness, alpha; each 0..1.
using Color4 = std::array<float, 4>;

/// An encoded argument of a shape, paint function or paint operation.
struct Paint_Arg {
    /// What the argument is; `ref` numbers the quantity (Shape_Quantity),
    /// colour or paint operation result it refers to.
    enum Kind : int32_t { k_number = 0, k_quantity = 1, k_color = 2, k_result = 3 };
    static constexpr float k_unset = static_cast<float>(k_arg_unset);
    float value = k_unset;
    int32_t kind = k_number;
    int32_t ref = 0;
};

/// Numbered paint functions and operations with their encoded arguments.
/// Slots count from 0 up to the first unset one.
struct Paint_Record {
    static constexpr int32_t k_slots = 8;
    static constexpr int32_t k_args = 4;
    using Arg_Floats = std::array<std::array<float, k_args>, k_slots>;
    using Arg_Ints = std::array<std::array<int32_t, k_args>, k_slots>;

    std::array<int32_t, k_slots> fn;
    Arg_Floats fn_val;
    Arg_Ints fn_kind;
    Arg_Ints fn_ref;
    std::array<int32_t, k_slots> op;
    Arg_Floats op_val;
    Arg_Ints op_kind;
    Arg_Ints op_ref;

    Paint_Record() { clear(); }
    /// Every slot unset, every argument unset.
    void clear() noexcept;
};

/// Up to four colours, some tied to a colour-edit group of the core's colour
/// map; `adj` holds what is drawn (the source after the colour preferences).
struct Color_List {
    static constexpr int32_t k_max = 4;
    int32_t count = 0;
    std::array<Color4, k_max> src{};
    std::array<int32_t, k_max> group{};
    std::array<float, k_max> hue_offset{};
    std::array<Color4, k_max> adj{};

    Color_List() {
        for (auto& c : src) c[0] = 1.0f;
        for (auto& c : adj) c[0] = 1.0f;
    }
};

/// Element rectangle in window pixels.
struct Elem_Rect {
    float w = 0.0f;
    float h = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

class RV_Prop {
public:
    static constexpr int32_t k_shape_args = 8;
    static constexpr int32_t k_shape_args_uploaded = 6;
    using Shape = Shape_Kind;
    using enum Shape_Kind;

    RV_Prop() = default;
    virtual ~RV_Prop() = default;
    RV_Prop(const RV_Prop&) = delete;
    RV_Prop& operator=(const RV_Prop&) = delete;

    /// Resolves the paint name through the window's current theme and parses
    /// the definition into `paint` (slots it does not name are kept). False
    /// only for a paint operation name that is not known.
    virtual bool parse_paint(Render_Host& wnd, UI_View& owner);
    /// Resolves the colour name through the current theme into `colors`.
    /// Always true; an unknown name keeps the previous list.
    virtual bool parse_color(Render_Host& wnd, UI_View& owner);
    /// Resolves what the property needs of the window's language (a text
    /// property its font file); true when usable.
    virtual bool resolve_text(Render_Host& /*wnd*/, UI_View& /*view*/) { return true; }
    /// Recomputes the adjusted colours from the source colours: global hue
    /// shift `a` (turns), saturation `b` and lightness `c` adjusts, and per
    /// colour-edit group hue (degrees), saturation and lightness adjusts
    /// (`groups` entries each; a group outside them is logged and left
    /// unadjusted by its group).
    virtual void apply_color_adjust(float a, float b, float c, const float* group_hue, const float* group_sat,
                                    const float* group_light, int32_t groups);
    /// Reads the element's keys under `path` of view file `file_key`; keys
    /// that are absent leave their fields, so a later path overrides an
    /// earlier one key by key. True.
    virtual bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                      Render_Host& wnd);

    std::array<float, 2> size{};
    std::array<float, 2> pos{};
    std::array<float, 2> elem_size{};
    std::array<float, 2> elem_pos{};
    Elem_Rect rect;
    std::array<float, 2> inset{};
    std::array<int32_t, 2> align{-1, -1};   ///< x: 0 left 1 right 2 center; y: 0 top 1 bottom 2 center
    std::array<int32_t, 2> anchor{-1, -1};  ///< 0 near side, 1 far side, 2 "size"
    bool present = false;
    std::array<float, 4> values{};  ///< values[0] is the owning view's value
    Paint_Record paint;
    sz::string paint_name;
    Color_List colors;
    sz::string color_name;
    int32_t blend = 0;
    int32_t embed_stop = -1;
    int32_t shape = k_shape_none;
    std::array<Paint_Arg, k_shape_args> shape_args{};
    std::array<float, 4> overlap{};
    float alpha = 1.0f;
    std::array<int32_t, 4> value_modes{};  ///< [0] 1 for mode "size"; [1] layout 0 left 1 right 2 top 3 bottom
    std::array<float, 4> value_args{};
    sz::string name;
};

/// The element of a box render view: the base keys, then "/val_dir"
/// ("vertical" or not) and "/val" ("static(v)" or "dynamic"). The drawing
/// does not depend on these three fields.
class RV_Prop_Box : public RV_Prop {
public:
    bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
              Render_Host& wnd) override;

    int32_t vertical = 0;
    int32_t value_source = 0;  ///< 0 static, 1 dynamic
    float static_value = 0.0f;
};

/// The element of a text render view: font, size and spacing bounds, blur,
/// placement of the text in or around the element rectangle, and the text
/// operations applied at every draw.
class RV_Prop_Text : public RV_Prop {
public:
    /// The base keys, then "/text" (only while no path gave a text yet),
    /// "/text.value.source", "/text.op", "/font", "/font.size.adjust",
    /// "/font.spacing", "/text.fx.blur", "/align.text", "/text.fit"
    /// ("none", "wrap" or "ellipsis") and "/font.size.min".
    bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
              Render_Host& wnd) override;
    /// The font file from the font key through the language's font set (the
    /// key itself when the set lacks it); false without a font key.
    bool resolve_text(Render_Host& wnd, UI_View& view) override;
    /// Width and height in pixels of `text` in this font, size and spacing;
    /// unchanged when the font cannot be had.
    void measure_text(Render_Host& wnd, std::string_view text, float& width, float& height);
    /// The text after the text operations.
    sz::string apply_text_ops(std::string_view in) const;
    /// The font handle, -1 (reported once per font file) when missing.
    int32_t font_handle(Render_Host& wnd);

    sz::string font_file;
    sz::string font;  ///< the font key from "/font"
    float font_size = 15.0f;
    /// A wrapped text that needs more lines than its element holds is drawn
    /// smaller, down to this size (units, as `font_size`), before any of it
    /// is cut; 0 (or not below `font_size`) keeps `font_size`.
    float font_size_min = 0.0f;
    float size_adjust_min = -0.2f;
    float size_adjust_max = 0.2f;
    float spacing_min = 0.0f;
    float spacing_max = 5.0f;
    float blur = 0.0f;
    std::array<int32_t, 2> text_align{};   ///< 0 left/top, 1 right/bottom, 2 center, -1 none
    std::array<int32_t, 2> text_anchor{};  ///< 0 near side, 1 far side, 2 "size"
    sz::string text;
    sz::string text_src;
    sz::string display_text;
    bool text_src_is_key = true;
    Str_List text_ops;
    int32_t value_src_owner = 0;  ///< 0 "view", 1 "rv", 2 "prop", -1 other
    int32_t value_src_kind = 0;   ///< 0 "value", 1 "static", -1 other
    /// Wrapped: as many lines as the element's height holds; cut to one
    /// line: ends in an ellipsis where the width ends.
    Text_Fit fit = Text_Fit::none;

    // What the draws showed (written by the text render view). `drawn` grows
    // over every draw (each cell of a list) until a checker clears
    // `drawn_any`, draws a frame and reads it.
    bool cut = false;                    ///< the last draw left part of the text out
    std::array<float, 4> drawn{};        ///< xmin, ymin, xmax, ymax in window pixels
    bool drawn_any = false;              ///< `drawn` holds drawn text
    /// Takes a drawn text's box into `drawn`.
    void note_drawn(const std::array<float, 4>& box);

    /// What a fitted draw asks of `fitted_lines`: the room in pixels, the
    /// font size in pixels and the smallest it may become (`min_font_px` at
    /// or above `font_px`: none smaller), the spacing, wrapped or one line,
    /// and whether the text's end stays in view (a text being typed).
    struct Fit_Request {
        float width = 0.0f;
        float height = 0.0f;
        float font_px = 0.0f;
        float min_font_px = 0.0f;
        float spacing = 0.0f;
        bool wrap = false;
        bool keep_end = false;
        bool operator==(const Fit_Request&) const = default;
    };
    /// `fit_text` of `shown` for the request: at `font_px` when the text fits,
    /// else at the largest whole pixel size down to `min_font_px` at which
    /// it fits, else cut at the smallest. `line_height_at` sets the size
    /// (`measure` then measures in it) and returns its line height. The
    /// result is kept while the text and the request stay the same (a text
    /// measures only when it changes); `fitted_px` and `fitted_line_h` tell
    /// the size chosen. [main-thread]
    const Fitted_Text& fitted_lines(const sz::string& shown, const Fit_Request& req,
                                    const std::function<float(float)>& line_height_at,
                                    const std::function<float(std::string_view)>& measure);
    float fitted_px() const { return fit_cache_.font_px; }
    float fitted_line_h() const { return fit_cache_.line_h; }

private:
    sz::string missing_font_;  ///< the font file last reported missing
    struct Fit_Cache {
        sz::string text;
        Fit_Request req{.width = -1.0f};
        float font_px = 0.0f;  ///< the size the lines were fitted at
        float line_h = 1.0f;
        Fitted_Text result;
    } fit_cache_;
};

/// One drawing entry of a data element: curve 0, fill 1, bar 2, shape 3.
struct Data_Draw_Entry {
    enum Kind : int32_t { k_curve = 0, k_fill = 1, k_bar = 2, k_shape = 3 };
    int32_t kind = k_curve;
    std::vector<float> args;
};

/// The element of a data render view: bipolar scale and the drawing entries.
class RV_Prop_Data : public RV_Prop {
public:
    /// The base keys, then "/bipolar" and "/draw" (entries accumulate over
    /// paths). False at an unknown "/draw" word (an empty curve entry stays)
    /// or an argument that is not a number (the list ends there).
    bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
              Render_Host& wnd) override;

    int32_t bipolar = 0;
    std::vector<Data_Draw_Entry> draw;
};

/// Decodes an argument text ("x.v", "c1", "0.25", ...). False, with a console
/// line, for a text that is neither a known word nor a number (value 0).
bool decode_paint_arg(std::string_view text, float& value, int32_t& kind, int32_t& ref);
bool decode_paint_arg(std::string_view text, Paint_Arg& out);
/// Each text replaced by the text of the UI variable of that name, if any.
Str_List resolve_arg_list(Render_Host& wnd, const Str_List& texts);

} // namespace QEV::UI
