// Paint definitions, colour entries and colour preferences.

#include "render/RV_Paint.h"

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "render/RV_Text_Util.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Theme.h"
#include "views/UI_View.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {

namespace {

/// Decodes the bracket text of a function or operation into slot `d`.
void decode_args(std::string_view inner, std::string_view entry, std::array<float, 4>& val,
                 std::array<int32_t, 4>& kind, std::array<int32_t, 4>& ref) {
    // Pieces are handled by position, so piece i fills index i of the slot's three arrays.
    // Positions past the last piece are not written: on a cleared record they stay at k_unset, and
    // on a reused record they keep what they held.
    Str_List pieces;
    split_trim(pieces, inner, cs_comma, cs_whitespace);
    if (pieces.size() > static_cast<std::size_t>(Paint_Record::k_args)) {
        const sz::string e(entry);
        print_line(0, "paint entry has more than %d arguments, the rest ignored: %s", Paint_Record::k_args,
                   e.c_str());
        // The arrays hold k_args entries, so the list must be cut before the loop below indexes
        // them by piece number.
        pieces.resize(static_cast<std::size_t>(Paint_Record::k_args));
    }
    // The result is ignored on purpose of the loop: decode_paint_arg has already logged an
    // unreadable text and stored the number 0, so the later arguments still land in their own
    // positions.
    for (std::size_t i = 0; i < pieces.size(); ++i) decode_paint_arg(pieces[i], val[i], kind[i], ref[i]);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

// Exact, case-sensitive match by linear search. An unknown name gives k_fn_none without a message,
// and paint_name_to_id stores that value in the slot like any other number.
int32_t paint_fn_id(std::string_view name) noexcept {
    for (const Paint_Fn_Name& f : paint_fn_names())
        if (f.word == name) return f.id;
    return k_fn_none;
}

// Entries apply in text order, so a later entry for the same slot overwrites its number and the
// arguments it lists. A bad key or slot is logged and skipped, while an unknown operation ends the
// parse. For "f0=lin(x.v); r0=color(c0)", fn[0] gets the number of "lin" with argument 0 as
// quantity k_q_x_v, and op[0] becomes k_op_color with argument 0 as colour 0.
bool paint_name_to_id(Paint_Record& rec, std::string_view text) {
    for (const auto& [key, value] : key_value_list(text, cs_semicolon)) {
        const auto [head, inner] = split_at_brackets(value, "()");
        const sz::string name(trim_view(head, cs_whitespace));
        const bool fn = !key.empty() && key[0] == 'f';
        const bool op = !key.empty() && key[0] == 'r';
        if (!fn && !op) {
            print_line(0, "unknown paint op: %s", name.c_str());
            print_line(1, "[%s] = [%s", key.c_str(), value.c_str());
            continue;
        }
        // One slot digit 0..7 after the letter; anything else names no slot.
        const int32_t d = key.size() == 2 && key[1] >= '0' && key[1] <= '9' ? key[1] - '0' : -1;
        // Digits 8 and 9 pass the character test above, so this range check is what keeps them
        // from indexing past the k_slots entries.
        if (d < 0 || d >= Paint_Record::k_slots) {
            print_line(0, "paint slot outside 0..%d, entry ignored: %s", Paint_Record::k_slots - 1, key.c_str());
            continue;
        }
        const auto s = static_cast<std::size_t>(d);
        if (fn) {
            rec.fn[s] = paint_fn_id(name);
            decode_args(inner, value, rec.fn_val[s], rec.fn_kind[s], rec.fn_ref[s]);
        } else {
            // The slot is unset before the name is compared, so an unknown operation leaves
            // k_op_none here and not the operation of an earlier definition.
            rec.op[s] = k_op_none;
            if (name == "color") rec.op[s] = k_op_color;
            else if (name == "color_gradient") rec.op[s] = k_op_color_gradient;
            else {
                print_line(0, "unknown paint op: %s", name.c_str());
                return false;
            }
            decode_args(inner, value, rec.op_val[s], rec.op_kind[s], rec.op_ref[s]);
        }
    }
    return true;
}

// The choice depends on how the text is written, not on its value. With scale 255, "128" gives
// about 0.502 and "1" about 0.004, while "0.5" and "1.0" are taken as fractions and come back
// unchanged.
float parse_color_component(std::string_view text, float scale) {
    const float v = parse_c_float(text);
    if (text.find("0.") != std::string_view::npos || text.find("1.") != std::string_view::npos) return v;
    return v / scale;
}

// The list is rebuilt from empty. Index i is the current count, and the count rises only after a
// colour has been read completely, so a failed text never counts even though its group and offset
// were already written.
bool parse_color_entry(Color_List& c, const Str_List& texts, const Color_Group_Find& groups) {
    c.count = 0;
    for (const sz::string& text : texts) {
        if (c.count >= Color_List::k_max) {
            print_line(0, "colour entry has more than %d colours, the rest ignored: %s", Color_List::k_max,
                       text.c_str());
            break;
        }
        const auto i = static_cast<std::size_t>(c.count);
        const auto [head, inner] = split_at_brackets(text, "()");
        Str_List comp;
        split_trim(comp, inner, cs_comma, cs_whitespace);
        const std::string_view name = trim_view(head, cs_whitespace);
        // A missing component reads as empty text instead of indexing past the end of the list.
        auto at = [&](std::size_t k) { return k < comp.size() ? std::string_view(comp[k]) : std::string_view(); };
        // Index -1 means the colour is tied to no group, so apply_color_adjust uses its own source
        // hue. It must be reset because the list may hold a group from an earlier parse.
        c.group[i] = -1;
        c.hue_offset[i] = 0.0f;
        if (name == "RGB") {
            const float r = parse_color_component(at(0), 255.0f);
            const float g = comp.size() > 1 ? parse_color_component(at(1), 255.0f) : 0.0f;
            const float b = comp.size() > 2 ? parse_color_component(at(2), 255.0f) : 0.0f;
            const float a = comp.size() > 3 ? parse_color_component(at(3), 255.0f) : 1.0f;
            // RGB is converted to HSL here because the preferences work on hue, saturation and
            // lightness. RGB(255, 0, 0) has mx 1 and mn 0, which gives lightness 0.5, saturation 1
            // and hue 0.
            const float mx = std::max({r, g, b});
            const float mn = std::min({r, g, b});
            const float l = (mx + mn) / 2.0f;
            float h = 0.0f, s = 0.0f;
            // Equal components are a grey: hue and saturation stay 0, and the divisions by d are
            // avoided.
            if (mx != mn) {
                const float d = mx - mn;
                s = l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
                // Hue is counted in sixths of a turn from the largest component. Adding 6 when g <
                // b keeps it from going negative: RGB(255, 0, 255) gives (-1 + 6) / 6, about
                // 0.833.
                if (mx == r) h = ((g - b) / d + (g < b ? 6.0f : 0.0f)) / 6.0f;
                else if (mx == g) h = ((b - r) / d + 2.0f) / 6.0f;
                else h = ((r - g) / d + 4.0f) / 6.0f;
            }
            c.src[i] = {h, s, l, a};
        } else if (name == "HSL") {
            float h = 0.0f;
            const std::string_view h_text = at(0);
            if (is_number_text(h_text)) {
                h = parse_color_component(h_text, 360.0f);
            } else {
                // A hue that is not a number is a group name with an optional offset in degrees.
                // "accent-30" splits into "accent" and "30", and the offset becomes -30 / 360,
                // about -0.083 turns. The stored source hue stays 0, since apply_color_adjust
                // takes the hue from the group.
                const bool minus = h_text.find('-') != std::string_view::npos;
                Str_List pieces;
                split_trim(pieces, h_text, minus ? cs_minus : cs_plus, cs_whitespace);
                const std::string_view group = pieces.empty() ? std::string_view() : std::string_view(pieces[0]);
                int32_t group_index = 0;
                if (!groups || !groups(group, group_index)) {
                    const sz::string g(group);
                    print_line(0, "failed to find color entry[%s] in %s", g.c_str(), text.c_str());
                    return false;
                }
                c.group[i] = group_index;
                if (pieces.size() == 2) {
                    bool ok = false;
                    const float deg = parse_c_float(pieces[1], &ok);
                    // A fractional or unreadable offset is logged and left at 0, but the colour
                    // itself is still accepted.
                    if (ok && deg == std::trunc(deg)) c.hue_offset[i] = (minus ? -deg : deg) / 360.0f;
                    else print_line(0, "hue offset is not a whole number: %s", text.c_str());
                }
            }
            const float s = comp.size() > 1 ? parse_color_component(at(1), 100.0f) : 0.0f;
            const float l = comp.size() > 2 ? parse_color_component(at(2), 100.0f) : 0.0f;
            const float a = comp.size() > 3 ? parse_color_component(at(3), 100.0f) : 1.0f;
            c.src[i] = {h, s, l, a};
        } else {
            print_line(0, "error parsing color: %s", text.c_str());
            return false;
        }
        // The adjusted colour starts equal to the source, so a freshly parsed list carries no
        // preferences until apply_color_adjust runs.
        c.adj[i] = c.src[i];
        c.count = static_cast<int32_t>(i) + 1;
    }
    return true;
}

// Hue, saturation and lightness are copied before the output is written, so `out` may be the same
// array as `in`. For {0, 1, 0.5}, q is 1 and p is 0, which gives red 1 with green and blue 0.
void hsl_to_rgb(Color4& out, const Color4& in) noexcept {
    const float h = in[0], s = in[1], l = in[2];
    out[3] = in[3];
    if (s == 0.0f) {
        out[0] = out[1] = out[2] = l;
        return;
    }
    const float q = l >= 0.5f ? l + s - l * s : l * (1.0f + s);
    const float p = 2.0f * l - q;
    auto f = [&](float t) {
        // One step each way is enough for a hue within 0..1, because the channels shift it by at
        // most a third of a turn.
        if (t < 0.0f) t += 1.0f;
        if (t > 1.0f) t -= 1.0f;
        if (static_cast<double>(t) < 1.0 / 6.0) return p + (q - p) * 6.0f * t;
        if (t < 0.5f) return q;
        if (static_cast<double>(t) < 2.0 / 3.0) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
        return p;
    };
    out[0] = f(h + 1.0f / 3.0f);
    out[1] = f(h);
    out[2] = f(h - 1.0f / 3.0f);
}

void RV_Prop::apply_color_adjust(float a, float b, float c, const float* group_hue, const float* group_sat,
                                 const float* group_light, int32_t groups) {
    // Each pass starts from src and writes only adj, so repeated calls do not build up. Group
    // adjustments come first and the global ones work on their result.
    for (int32_t k = 0; k < colors.count && k < Color_List::k_max; ++k) {
        const auto i = static_cast<std::size_t>(k);
        float h = colors.src[i][0], s = colors.src[i][1], l = colors.src[i][2];
        const int32_t g = colors.group[i];
        if (g >= 0 && g < groups && group_hue && group_sat && group_light) {
            // The group's hue replaces the source hue, and the colour's own offset is added to it.
            h = static_cast<float>(static_cast<double>(group_hue[g]) / 360.0 + colors.hue_offset[i]);
            const float gs = group_sat[g], gl = group_light[g];
            // At or below zero the adjust scales saturation down, reaching 0 at -1. Above zero it
            // closes the gap to 1 by a squared curve that is full at 0.95: 0.5 gives t of about
            // 0.526, so a saturation of 0.4 rises to about 0.566.
            if (gs <= 0.0f) s = (gs + 1.0f) * s;
            else {
                const float t = clamp01(1.0526316f * gs);
                s = s + (1.0f - s) * t * t;
            }
            if (gl <= 0.0f) l = (gl + 1.0f) * l;
            else {
                // Lightness uses a cubed curve, gentler near zero, which reaches full effect at
                // 0.8.
                const float t = clamp01(1.25f * gl);
                l = l + (1.0f - l) * t * t * t;
            }
        } else if (g >= 0) {
            print_line(0, "colour-edit group %d outside the table of %d [%s]", g, groups, name.c_str());
        }
        // Subtracting the floor wraps the hue into one turn, also for negative sums: -0.083
        // becomes 0.917.
        h = (h + a) - std::floor(h + a);
        if (b > 0.0f) {
            const float t = clamp01(1.25f * b);
            s = s + (1.0f - s) * t * t;
        } else {
            s = s * (1.0f + b);
        }
        if (c > 0.0f) {
            // The global lightness adjust is already full at 0.5. A value of 0.25 gives t = 0.5
            // and closes an eighth of the gap, so 0.4 becomes 0.475.
            const float t = clamp01(2.0f * c);
            l = l + (1.0f - l) * t * t * t;
        } else {
            l = l * (1.0f + c);
        }
        // Lightness is held at 0.01 or above, so no adjusted colour becomes fully black. Alpha
        // comes straight from the source.
        colors.adj[i] = {h, std::clamp(s, 0.0f, 1.0f), std::clamp(l, 0.01f, 1.0f), colors.src[i][3]};
    }
}

bool RV_Prop::parse_paint(Render_Host& wnd, UI_View& owner) {
    // "none" leaves the paint record as it is; it does not clear it.
    if (paint_name == "none") return true;
    const Theme_Color_Map& theme = wnd.def_tables().theme_table.get_theme_color_map();
    // The lookup takes two steps, from name to assigned paint and from there to its code. The text
    // starts as the name itself, so when either step finds nothing, the name is parsed as a
    // definition.
    sz::string def_text = paint_name;
    const auto named = theme.assign.find(paint_name);
    if (named != theme.assign.end()) {
        if (const auto e = theme.paints.find(named->second); e != theme.paints.end()) def_text = e->second.code;
    } else {
        print_line(0, "---paint entry not found in the map");
        print_line(1, "[%s]", name.c_str());
        print_line(1, "[%s]", owner.name.c_str());
        print_line(1, "[%s]", paint_name.c_str());
    }
    if (def_text.empty()) {
        print_line(0, "empty parsing paint");
        print_line(1, "[%s]", name.c_str());
        print_line(1, "[%s]", owner.name.c_str());
        return true;
    }
    if (!paint_name_to_id(paint, def_text)) {
        print_line(0, "error parsing paint: %s", def_text.c_str());
        return false;
    }
    return true;
}

bool RV_Prop::parse_color(Render_Host& wnd, UI_View& owner) {
    const Theme_Color_Map& theme = wnd.def_tables().theme_table.get_theme_color_map();
    const auto it = theme.colors.find(color_name);
    if (it == theme.colors.end()) {
        // The previous list stays.
        print_line(0, "failed to parse color entry");
        print_line(1, "[%s]", owner.name.c_str());
        print_line(1, "[%s]", color_name.c_str());
        return true;
    }
    // The result is not passed on: an unreadable text has been logged and leaves a shorter list.
    // Since this resets adj to the source colours, apply_color_adjust has to run afterwards for
    // the preferences to show.
    parse_color_entry(colors, it->second,
                      [&wnd](std::string_view group, int32_t& index) { return wnd.find_color_group(group, index); });
    return true;
}

} // namespace QEV::UI
