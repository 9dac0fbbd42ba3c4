// Text render views: the text property's keys, font resolution, text
// operations, measuring, and drawing the text with the edit cursor: as one
// line, or fitted to its element (wrapped, or cut with an ellipsis).

#include "render/RV_Paint.h"
#include "render/RV_Text_Util.h"
#include "render/RenderView.h"

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {

namespace {

/// The UI preference clamped: above the maximum the maximum, else below the
/// minimum the minimum (so the maximum wins when the bounds cross).
float clamp_pref(float v, float lo, float hi) {
    // The upper bound is tested first, so crossed bounds have a defined result: with lo 2 and hi
    // 1, a value of 1.5 gives 1.
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}

} // namespace

// Reads the text keys on top of those RV_Prop::load has read. A key that is absent or empty leaves
// its field as it was, so defaults and values set earlier survive. A property that is not present
// returns the base result before any text key is read.
bool RV_Prop_Text::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                        Render_Host& wnd) {
    const bool base = RV_Prop::load(def, file_key, path, view, wnd);
    if (!base) return false;
    if (!present) return base;
    const Skin_Node root = def.view_root(file_key);
    auto str = [&](const char* key) { return read_val1<sz::string>(def, root, node_path(path, key)); };
    // A source that is already set wins over both keys. The codepoint form is tried only when
    // /text gives nothing, and it clears text_src_is_key so that resolve_text does not look it up
    // as a language key.
    if (text_src.empty()) {
        text_src = str("/text");
        if (text_src.empty()) {
            text_src = str("/text(codepoint)");
            if (!text_src.empty()) text_src_is_key = false;
        }
    }
    if (const sz::string v = str("/text.value.source"); !v.empty()) {
        // The word before the brackets picks the owner and the word inside picks the kind, both
        // kept as token positions: "view(static)" gives owner 0 and kind 1, and kind 1 is what
        // resolve_text tests for.
        const auto [head, inner] = split_at_brackets(v, "()");
        value_src_owner = find_token_index(head, "view|rv|prop", cs_bar);
        value_src_kind = find_token_index(inner, "value|static", cs_bar);
    }
    // The whole list is replaced at once: entry 0 is the operation and the entries after it are
    // its arguments, as apply_text_ops reads them.
    if (Str_List ops = read_seq<sz::string>(def, root, node_path(path, "/text.op")); !ops.empty()) text_ops = std::move(ops);
    if (const sz::string f = str("/font"); !f.empty()) {
        // The form is a name with the size in brackets, such as "title(24)". The name is taken
        // over even when the size cannot be read; the size then keeps its earlier value and the
        // problem is printed.
        const auto [head, inner] = split_at_brackets(f, "()");
        font = sz::string(trim_view(head, cs_whitespace));
        Str_List pieces;
        split_trim(pieces, inner, cs_comma, cs_whitespace);
        bool ok = false;
        const float sz_px = pieces.empty() ? 0.0f : parse_c_float(pieces[0], &ok);
        if (ok) font_size = sz_px;
        else print_line(0, "font size missing, kept %g: %s", static_cast<double>(font_size), f.c_str());
    }
    if (const auto l = read_seq<float>(def, root, node_path(path, "/font.size.min")); !l.empty()) {
        // Zero is accepted and means no shrinking: render_nvg then uses the normal size as the
        // minimum.
        if (l[0] >= 0.0f && std::isfinite(l[0])) font_size_min = l[0];
        else print_line(0, "warning: font.size.min is not a size, kept %g", static_cast<double>(font_size_min));
    }
    // A single number sets the lower bound only.
    if (const auto l = read_seq<float>(def, root, node_path(path, "/font.size.adjust")); !l.empty()) {
        size_adjust_min = l[0];
        if (l.size() > 1) size_adjust_max = l[1];
    }
    if (const auto l = read_seq<float>(def, root, node_path(path, "/font.spacing")); !l.empty()) {
        spacing_min = l[0];
        if (l.size() > 1) spacing_max = l[1];
    }
    if (const auto l = read_seq<float>(def, root, node_path(path, "/text.fx.blur")); !l.empty()) blur = l[0];
    if (const sz::string a = str("/align.text"); !a.empty()) {
        for (const auto& [key, value] : key_value_list(a, cs_comma)) {
            if (key == "x") {
                // The same value is searched twice, once for the alignment and once for the
                // anchor. A missing anchor is raised to 0, the near side; the alignment needs no
                // such step because place_text treats -1 like 0.
                text_align[0] = find_contained_token(value, "left|right|center", cs_bar);
                text_anchor[0] = std::max(0, find_contained_token(value, "left.side|right.side|size", cs_bar));
            } else if (key == "y") {
                text_align[1] = find_contained_token(value, "top|bottom|center", cs_bar);
                text_anchor[1] = std::max(0, find_contained_token(value, "top.side|bottom.side|size", cs_bar));
            }
        }
    }
    if (const sz::string f = str("/text.fit"); !f.empty()) {
        // The token order must match the values of Text_Fit, since the position found is cast
        // straight to the enum.
        const int32_t k = find_token_index(trim_view(as_view(f), cs_whitespace), "none|wrap|ellipsis", cs_bar);
        if (k >= 0) fit = static_cast<Text_Fit>(k);
        else print_line(0, "warning: unknown text fit [%s], kept", f.c_str());
    }
    return base;
}

// Grows the drawn box to the union of all boxes noted so far, each as left, top, right, bottom:
// {10, 10, 50, 20} and then {5, 15, 40, 30} give {5, 10, 50, 30}. The first box is copied, so the
// initial content of drawn does not count.
void RV_Prop_Text::note_drawn(const std::array<float, 4>& box) {
    if (!drawn_any) {
        drawn = box;
        drawn_any = true;
        return;
    }
    drawn = {std::min(drawn[0], box[0]), std::min(drawn[1], box[1]), std::max(drawn[2], box[2]),
             std::max(drawn[3], box[3])};
}

// Returns the lines from the cache while text and request are unchanged, else fits them anew. The
// reference points into the cache, so the next call with other input overwrites what it refers to.
const Fitted_Text& RV_Prop_Text::fitted_lines(const sz::string& shown, const Fit_Request& req,
                                              const std::function<float(float)>& line_height_at,
                                              const std::function<float(std::string_view)>& measure) {
    Fit_Cache& c = fit_cache_;
    // A hit calls neither callback, so the font size of the drawing context is left alone; the
    // caller has to set it from fitted_px() afterwards.
    if (c.req == req && c.text == shown) return c.result;
    c.text = shown;
    c.req = req;
    auto fit_at = [&](float px) {
        c.font_px = px;
        // The height callback must run before fit_text, because in render_nvg it also sets the
        // font size that measure then uses. The floor of one pixel keeps the division below away
        // from zero.
        c.line_h = std::max(line_height_at(px), 1.0f);
        // Half a pixel of tolerance keeps rounding from costing a line: a height of 59.6 with
        // lines of 20 gives 60.1 / 20, so three lines rather than two.
        const int32_t lines =
            req.wrap ? std::max(1, static_cast<int32_t>(std::floor((req.height + 0.5f) / c.line_h))) : 1;
        c.result = fit_text(as_view(shown), req.width, lines, measure, req.keep_end);
    };
    // The requested size comes first, even when it is fractional. If wrapped text is cut at 20.5
    // with a minimum of 18, the sizes 20, 19 and 18 follow until one fits; at the minimum the cut
    // result stays.
    fit_at(req.font_px);
    // Smaller by whole pixels while some is cut (a text being typed keeps
    // its size: its end is in view anyway).
    if (req.wrap && !req.keep_end)
        for (float px = std::ceil(req.font_px) - 1.0f; c.result.cut && px >= req.min_font_px; px -= 1.0f) fit_at(px);
    return c.result;
}

// Fills text and font_file for the later measuring and drawing. The result tells only whether a
// font file name was found, and font_file keeps its earlier value when it is false.
bool RV_Prop_Text::resolve_text(Render_Host& wnd, UI_View& view) {
    // A static label (no parameter, or a "static" value source) shows the
    // current language's ui text of its key; a key the language lacks shows
    // as itself, so a missing text is visible rather than blank.
    if (!text_src.empty() && text_src_is_key && (view.param_names.empty() || value_src_kind == 1)) {
        UI_Lang_Tables& langs = wnd.def_tables().langs;
        const auto lang = langs.lang_map.find(langs.get_cur_lang());
        // An unknown current language gives an empty text here, which the next step replaces by
        // the key, just as for a key without a translation.
        text = lang == langs.lang_map.end() ? sz::string()
                                            : find_lang_text(lang->second.ui_texts, ::as_view(text_src), view.lang_index);
        if (text.empty()) text = text_src;
    }
    const FONT_SET& set = wnd.def_tables().langs.get_lang_fontset();
    // The font name is first looked up in the font set of the language, so one name can stand for
    // different files. A name not in the set is itself used as the file name.
    if (const auto it = set.find(font); it != set.end()) {
        font_file = it->second;
        return true;
    }
    if (font.empty()) return false;
    font_file = font;
    return true;
}

int32_t RV_Prop_Text::font_handle(Render_Host& wnd) {
    const int32_t id = wnd.get_font_id(font_file);
    if (id == -1) {
        // Looked for again at every draw, but reported once per font file.
        if (missing_font_ != font_file) {
            print_line(0, "font file not found: %s", font_file.c_str());
            missing_font_ = font_file;
        }
    } else if (!missing_font_.empty()) {
        // Once the font is found the memory of the report is dropped, so a later failure of the
        // same file is printed again.
        missing_font_.clear();
    }
    return id;
}

// Applies the one operation held in text_ops and leaves the stored text untouched. No operation
// returns the input as it is, and a missing argument counts as an empty string.
sz::string RV_Prop_Text::apply_text_ops(std::string_view in) const {
    if (text_ops.empty()) return sz::string(in);
    const std::string_view op(text_ops[0]);
    auto arg = [&](std::size_t i) { return i < text_ops.size() ? std::string_view(text_ops[i]) : std::string_view(); };
    sz::string out;
    if (op == "append") {
        out = sz::string(in);
        out += arg(1);
    } else if (op == "prepend") {
        out = sz::string(arg(1));
        out += in;
    } else if (op == "replace") {
        // The input is dropped here; only the argument is shown.
        out = sz::string(arg(1));
    } else if (op == "enclose") {
        if (text_ops.size() >= 3) {
            out = sz::string(arg(1));
            out += in;
            out += arg(2);
        } else {
            // With a single argument its first byte goes before the text and its second after it:
            // "[]" around "abc" gives "[abc]". A one-byte argument adds only the opening mark.
            const std::string_view a = arg(1);
            out = sz::string(a.substr(0, 1));
            out += in;
            out += a.size() > 1 ? a.substr(1, 1) : std::string_view();
        }
    }
    return out;
}

// Measures the given text as one line, without applying text_ops. Width and height are written
// only when there is a drawing context and the font is found, so the caller must give them a
// starting value. The context state is saved and restored around the work.
void RV_Prop_Text::measure_text(Render_Host& wnd, std::string_view t, float& width, float& height) {
    const View_Frame& frame = wnd.frame();
    NVGcontext* vg = frame.vg;
    if (!vg) return;
    const int32_t id = font_handle(wnd);
    if (id == -1) return;
    nvgSave(vg);
    // The preference is a relative change, held within the limits of this property: 0.1 makes the
    // font ten percent larger.
    const float adjust = clamp_pref(frame.font_size_adjust, size_adjust_min, size_adjust_max);
    nvgFontFaceId(vg, id);
    nvgFontSize(vg, frame.window_scale * font_size * (1.0f + adjust));
    nvgTextLetterSpacing(vg, clamp_pref(frame.font_spacing, spacing_min, spacing_max));
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    // The null end pointer below makes NanoVG read up to the terminator, which a string_view need
    // not have, hence the copy.
    const sz::string s(t);
    float b[4] = {0, 0, 0, 0};
    nvgTextBounds(vg, 0.0f, 0.0f, s.c_str(), nullptr, b);
    width = b[2] - b[0];
    height = b[3] - b[1];
    nvgRestore(vg);
}

// The cursor is hidden in the first cursor_on_fraction of each period and shown in the rest: with
// a period of 1 s and a fraction of 0.4 it shows from just after 0.4 s. The period is tested
// before fmod divides by it.
bool RV_Text::cursor_visible(double now) const noexcept {
    return cursor_on && cursor_period_s > 0.0 && std::fmod(now, cursor_period_s) > cursor_period_s * cursor_on_fraction;
}

double RV_Text::cursor_next_blink_s(double now) const noexcept {
    const double phase = std::fmod(now, cursor_period_s);
    const double on_at = cursor_period_s * cursor_on_fraction;
    return phase <= on_at ? on_at - phase : cursor_period_s - phase;
}

// Draws the resolved text of slot 0 and records the box it covers. It relies on layout having set
// the rectangle and on resolve_text having set text and font_file. The result is false when
// nothing is drawn.
bool RV_Text::render_nvg(Render_Ctx& ctx) {
    auto* p = static_cast<RV_Prop_Text*>(ctx.elem[0]);
    if (!p) {
        print_line(0, "text pp = nullptr");
        return false;
    }
    if (!p->present || (p->text.empty() && !cursor_on)) {
        // With nothing to show, a cut text reported by an earlier draw is withdrawn from the view.
        // An empty text with the cursor on does not come here, as its cursor still has to be
        // drawn.
        if (p->cut && owner()) owner()->show_cut_text(false, {});
        p->cut = false;
        return false;
    }
    if (p->font_file.empty()) {
        print_line(0, "font file name is empty");
        return false;
    }
    const View_Frame& frame = frame_of(ctx);
    NVGcontext* vg = frame.vg;
    Render_Host* const wnd = host();
    if (!vg || !wnd) return false;
    // Two strings are kept: result is what gets measured and placed, shown may also carry the
    // cursor. Measuring without the cursor keeps the text from shifting at each blink.
    const sz::string result = p->apply_text_ops(p->text);
    sz::string shown = result;
    const double now = frame.time_s;
    if (cursor_visible(now)) shown += cursor_symbol;
    // A blinking cursor asks for the frame of its next blink (a little
    // after it, so that frame shows the other state).
    if (cursor_on && cursor_period_s > 0.0) wnd->note_change_in(cursor_next_blink_s(now) + 0.002);

    const Color_Transition& t = update_transition(ctx, *p);
    Color4 rgb;
    hsl_to_rgb(rgb, t.get_color(0));
    NVGcolor col = nvgRGBAf(rgb[0], rgb[1], rgb[2], 1.0f);
    // The opacities multiply: a view at 0.5, a render view at 0.5 and a colour at 1 draw at 0.25.
    col.a = (owner() ? owner()->alpha : 1.0f) * alpha * rgb[3];

    const int32_t id = p->font_handle(*wnd);
    if (id == -1) return false;
    const float adjust = clamp_pref(frame.font_size_adjust, p->size_adjust_min, p->size_adjust_max);
    const float px = frame.px_per_unit * p->font_size * (1.0f + adjust);
    const float spacing = clamp_pref(frame.font_spacing * frame.window_scale, p->spacing_min, p->spacing_max);
    nvgFontFaceId(vg, id);
    nvgFontBlur(vg, p->blur);
    nvgFontSize(vg, px);
    nvgFillColor(vg, col);
    nvgTextLetterSpacing(vg, spacing);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float b[4] = {0, 0, 0, 0};
    // An element without width has no room to fit into, so its text is drawn as one line whatever
    // its fit says.
    if (p->fit == Text_Fit::none || p->rect.w <= 0.0f) {
        nvgTextBounds(vg, 0.0f, 0.0f, result.c_str(), nullptr, b);
        const float w = b[2] - b[0];
        const float h = b[3] - b[1];
        const float x = place_text(p->text_anchor[0], p->text_align[0], p->rect.x, p->rect.w, w);
        const float y = place_text(p->text_anchor[1], p->text_align[1], p->rect.y, p->rect.h, h);
        nvgText(vg, x, y, shown.c_str(), nullptr);
        p->cut = false;
        // The bounds were taken at the origin, so adding the drawing position gives the box in
        // place. An empty text, where only the cursor may show, adds no box.
        if (!result.empty()) p->note_drawn({x + b[0], y + b[1], x + b[2], y + b[3]});
        return true;
    }

    // Fitted: the lines as a block placed in the element, each line placed
    // across; the cursor (an edit box) follows the last line, and a text
    // being typed keeps its end in view. An element moved in by its position
    // keeps the same distance from the far side, and the text never passes
    // its view's far side.
    const float scale = frame.px_per_unit;
    // With a position of 5 units at 2 pixels per unit the inset is 10 pixels, and an element 200
    // wide leaves 180 for text. A negative position adds no inset.
    const float inset = std::max(p->pos[0], 0.0f) * scale;
    float room_w = p->rect.w - 2.0f * inset;
    if (UI_View* view = owner()) room_w = std::min(room_w, (view->pos[0] + view->size[0]) * scale - inset - p->rect.x);
    room_w = std::max(room_w, 1.0f);
    // Leaves the font size set in the context, which measure depends on. The empty string gives a
    // height that does not vary with the letters of the text.
    auto line_height_at = [vg](float size_px) {
        nvgFontSize(vg, size_px);
        float lb[4] = {0, 0, 0, 0};
        nvgTextBounds(vg, 0.0f, 0.0f, "", nullptr, lb);
        return lb[3] - lb[1];
    };
    auto measure = [vg](std::string_view piece) {
        const sz::string s(piece);
        float m[4] = {0, 0, 0, 0};
        nvgTextBounds(vg, 0.0f, 0.0f, s.c_str(), nullptr, m);
        return m[2] - m[0];
    };
    // Without a minimum size the limit equals the normal size, so fitted_lines has no smaller size
    // to try. The request below also caps the minimum at the normal size.
    const float min_px = p->font_size_min > 0.0f ? frame.px_per_unit * p->font_size_min * (1.0f + adjust) : px;
    const RV_Prop_Text::Fit_Request req{.width = room_w,
                                        .height = p->rect.h,
                                        .font_px = px,
                                        .min_font_px = std::min(min_px, px),
                                        .spacing = spacing,
                                        .wrap = p->fit == Text_Fit::wrap,
                                        .keep_end = cursor_on};
    const Fitted_Text& fitted = p->fitted_lines(result, req, line_height_at, measure);
    // The size is set again because fitting may have left another one, or, on a cached result, set
    // none at all.
    nvgFontSize(vg, p->fitted_px());
    const float line_h = p->fitted_line_h();
    const float block_h = line_h * static_cast<float>(fitted.lines.size());
    const float y0 = place_text(p->text_anchor[1], p->text_align[1], p->rect.y, p->rect.h, block_h);
    // The box starts inside out so that any real line replaces it. If all lines are empty it stays
    // that way, and the test after the loop then records nothing.
    std::array<float, 4> drawn{1e30f, 1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
        sz::string line(std::string_view(fitted.lines[i]));
        float lb[4] = {0, 0, 0, 0};
        nvgTextBounds(vg, 0.0f, 0.0f, line.c_str(), nullptr, lb);
        // Uses room_w rather than the element width, so centred and right-aligned lines stay
        // within the narrowed room they were fitted to.
        const float x = place_text(p->text_anchor[0], p->text_align[0], p->rect.x, room_w, lb[2] - lb[0]);
        const float y = y0 + line_h * static_cast<float>(i);
        // The cursor is added after the line was measured and placed. The tail of shown past the
        // length of result is exactly the cursor symbol, and it is there only while the cursor is
        // visible.
        if (i + 1 == fitted.lines.size() && shown.size() > result.size()) line += as_view(shown).substr(result.size());
        nvgText(vg, x, y, line.c_str(), nullptr);
        if (fitted.lines[i].empty()) continue;
        drawn = {std::min(drawn[0], x + lb[0]), std::min(drawn[1], y + lb[1]), std::max(drawn[2], x + lb[2]),
                 std::max(drawn[3], y + lb[3])};
    }
    p->cut = fitted.cut;
    // The cells of a list share one property: only a view's own text is its help text.
    if (owner() && !ctx.item) owner()->show_cut_text(fitted.cut, as_view(result));
    if (drawn[2] >= drawn[0]) p->note_drawn(drawn);
    return true;
}

} // namespace QEV::UI
