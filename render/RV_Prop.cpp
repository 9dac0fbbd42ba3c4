// Reading a render property's keys and decoding the argument texts of
// shapes, paint functions and paint operations.

#include "render/RV_Prop.h"

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "render/RV_Text_Util.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "views/UI_View.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cstdlib>

namespace QEV::UI {

// An unset argument has kind 0, the same as k_number, so only the value k_unset tells it from a
// real number.
void Paint_Record::clear() noexcept {
    fn.fill(-1);
    op.fill(-1);
    for (auto* v : {&fn_val, &op_val})
        for (auto& a : *v) a.fill(Paint_Arg::k_unset);
    for (auto* v : {&fn_kind, &fn_ref, &op_kind, &op_ref})
        for (auto& a : *v) a.fill(0);
}

namespace {

// One known argument word with the kind and reference number it stands for.
struct Arg_Word {
    std::string_view text;
    int32_t kind;
    int32_t ref;
};

constexpr int32_t Q = Paint_Arg::k_quantity;
// Words are compared as whole texts. Some are aliases: "x" and "y" mean the same as "x.v" and
// "y.v", and "sdf" the same as "s". For colours and results the reference is the digit in the
// word.
constexpr Arg_Word k_arg_words[] = {
    {"x.s", Q, k_q_x_s}, {"x.w", Q, k_q_x_w}, {"x.v", Q, k_q_x_v}, {"x", Q, k_q_x_v},   {"x.e", Q, k_q_x_e},
    {"y.s", Q, k_q_y_s}, {"y.w", Q, k_q_y_w}, {"y.v", Q, k_q_y_v}, {"y", Q, k_q_y_v},   {"y.e", Q, k_q_y_e},
    {"s", Q, k_q_s},     {"sdf", Q, k_q_s},   {"f0", Q, k_q_f0},   {"f1", Q, k_q_f1},   {"f2", Q, k_q_f2},
    {"f3", Q, k_q_f3},   {"v0", Q, k_q_v0},   {"v1", Q, k_q_v1},   {"v2", Q, k_q_v2},   {"v3", Q, k_q_v3},
    {"t", Q, k_q_t},     {"tr", Q, k_q_tr},
    {"c0", Paint_Arg::k_color, 0},  {"c1", Paint_Arg::k_color, 1},  {"c2", Paint_Arg::k_color, 2},
    {"c3", Paint_Arg::k_color, 3},  {"r0", Paint_Arg::k_result, 0}, {"r1", Paint_Arg::k_result, 1},
    {"r2", Paint_Arg::k_result, 2}, {"r3", Paint_Arg::k_result, 3},
};

/// The first two numbers of a list into `out` (a shorter list sets what it has).
void set_pair(Render_Host& wnd, const std::vector<sz::string>& list, std::array<float, 2>& out) {
    // Entries beyond the list are left alone, so an absent key keeps the pair from an earlier
    // path. Each text passes through the UI variables.
    for (std::size_t i = 0; i < 2 && i < list.size(); ++i) out[i] = parse_var_float(wnd.def_tables().vars, list[i]);
}

} // namespace

// The outputs are set to the number 0 first, so every return leaves them defined. "c1" gives kind
// k_color with ref 1 and value 0; "0.25" gives kind k_number with value 0.25.
bool decode_paint_arg(std::string_view text, float& value, int32_t& kind, int32_t& ref) {
    value = 0.0f;
    kind = Paint_Arg::k_number;
    ref = 0;
    for (const Arg_Word& w : k_arg_words) {
        if (w.text == text) {
            kind = w.kind;
            ref = w.ref;
            return true;
        }
    }
    // Empty text is neither a word nor a number, so it ends in the message below and counts as 0,
    // not as k_unset.
    if (!text.empty() && is_number_text(text)) {
        value = parse_c_float(text);
        return true;
    }
    const sz::string t(text);
    print_line(0, "unknown arg: %s", t.c_str());
    return false;
}

bool decode_paint_arg(std::string_view text, Paint_Arg& out) {
    return decode_paint_arg(text, out.value, out.kind, out.ref);
}

// The result has the same length and order as the input, so argument positions are kept.
Str_List resolve_arg_list(Render_Host& wnd, const Str_List& texts) {
    Str_List out;
    out.reserve(texts.size());
    for (const sz::string& t : texts) out.push_back(ui_var_text(wnd.def_tables().vars, t));
    return out;
}

// Keys are read one by one into the fields. Paint and colour are stored only as names here;
// parse_paint and parse_color resolve them against the theme, so a change of theme needs no new
// load.
bool RV_Prop::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View&, Render_Host& wnd) {
    const Skin_Node root = def.view_root(file_key);
    present = is_valid_loc(def, root, path);
    // A missing element is not an error: the fields keep their values and `present` tells the
    // difference.
    if (!present) return true;
    auto seq = [&](const char* key) { return read_seq<sz::string>(def, root, node_path(path, key)); };
    auto str = [&](const char* key) { return read_val1<sz::string>(def, root, node_path(path, key)); };
    auto num = [&](std::string_view t) { return parse_var_float(wnd.def_tables().vars, t); };

    set_pair(wnd, seq("/pos"), pos);
    set_pair(wnd, seq("/size"), size);
    set_pair(wnd, seq("/elem_pos"), elem_pos);
    set_pair(wnd, seq("/elem_size"), elem_size);
    // Unlike the pairs above, a single number sets the second inset to 0 instead of keeping the
    // earlier one.
    if (const auto l = seq("/size(offset)"); !l.empty()) {
        inset[0] = num(l[0]);
        inset[1] = l.size() > 1 ? num(l[1]) : 0.0f;
    }
    if (const sz::string a = str("/align"); !a.empty()) {
        for (const auto& [key, value] : key_value_list(a, cs_comma)) {
            if (key == "x") {
                // The same text is searched twice, once for the alignment and once for the side it
                // is anchored to. The stored number is the position in the bar-separated list, so
                // the order of the words there must match the codes documented on the fields.
                align[0] = find_contained_token(value, "left|right|center", cs_bar);
                anchor[0] = find_contained_token(value, "left.side|right.side|size", cs_bar);
            } else if (key == "y") {
                align[1] = find_contained_token(value, "top|bottom|center", cs_bar);
                anchor[1] = find_contained_token(value, "top.side|bottom.side|size", cs_bar);
            }
        }
    }
    if (const sz::string at = node_path(path, "/paint"); is_valid_data_loc(def, root, at)) {
        paint_name = read_val1<sz::string>(def, root, at);
        // An empty name is logged but still replaces the earlier one.
        if (paint_name.empty()) {
            const sz::string fk(file_key), p(path);
            print_line(0, "vfn = %s loc = %s", fk.c_str(), p.c_str());
        }
    }
    if (const sz::string v = str("/value"); !v.empty()) {
        for (const auto& [key, value] : key_value_list(v, cs_comma)) {
            const auto [head, inner] = split_at_brackets(value, "()");
            // The bracket number goes to value_args[0] whichever key carries it, so with several
            // bracketed numbers the last one stays.
            if (!inner.empty()) {
                // A text that is not a number keeps the earlier argument.
                const std::string_view in = trim_view(inner, cs_whitespace);
                if (!in.empty() && is_number_text(in)) value_args[0] = parse_c_float(in);
            }
            const std::string_view h = trim_view(head, cs_whitespace);
            // Any mode other than "size" sets 0, so a later path can switch the size mode off
            // again.
            if (key == "mode") value_modes[0] = h == "size" ? 1 : 0;
            else if (key == "layout") value_modes[1] = find_token_index(h, "left|right|top|bottom", cs_bar);
        }
    }
    if (const sz::string at = node_path(path, "/blend"); is_valid_loc(def, root, at))
        blend = read_val1_def<int32_t>(def, root, at, 0);
    if (const sz::string a = str("/alpha"); !a.empty()) alpha = num(a);
    if (const sz::string at = node_path(path, "/embed(stop)"); is_valid_loc(def, root, at))
        embed_stop = read_val1_def<int32_t>(def, root, at, -1);
    if (const sz::string s = str("/shape"); !s.empty()) {
        const auto [head, inner] = split_at_brackets(s, "()");
        // A new shape must not inherit arguments from an earlier path, so the uploaded ones go
        // back to k_unset first. With no UI variables of these names, "ring(x.s, 0.4)" then gives
        // k_ring, argument 0 as quantity k_q_x_s, argument 1 as 0.4, and the other uploaded ones
        // unset.
        for (int32_t i = 0; i < k_shape_args_uploaded; ++i) shape_args[static_cast<std::size_t>(i)] = Paint_Arg{};
        const std::string_view h = trim_view(head, cs_whitespace);
        // An unknown shape name becomes k_shape_none without a message, and its arguments are
        // still decoded.
        shape = h == "rect" ? k_rect : h == "circle" ? k_circle : h == "ring" ? k_ring
              : h == "eqltriangle" ? k_eqltriangle : k_shape_none;
        Str_List pieces;
        split_trim(pieces, inner, cs_comma, cs_whitespace);
        // Variables must be replaced before decoding, because decode_paint_arg knows only its
        // fixed words and plain numbers. Paint definitions do not take this step, so a variable
        // name works in a shape but not in a paint.
        pieces = resolve_arg_list(wnd, pieces);
        if (pieces.size() > static_cast<std::size_t>(k_shape_args)) {
            print_line(0, "shape has more than %d arguments, the rest ignored: %s", k_shape_args, s.c_str());
            // Cutting the list keeps the loop below within the k_shape_args entries of shape_args.
            pieces.resize(static_cast<std::size_t>(k_shape_args));
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) decode_paint_arg(pieces[i], shape_args[i]);
    }
    if (const sz::string at = node_path(path, "/overlap"); is_valid_loc(def, root, at)) {
        // These are read directly as floats, without UI variables. A list shorter than four
        // changes only the entries it has.
        const std::vector<float> o = read_seq<float>(def, root, at);
        for (std::size_t i = 0; i < 4 && i < o.size(); ++i) overlap[i] = o[i];
    }
    if (const sz::string at = node_path(path, "/color"); is_valid_data_loc(def, root, at))
        color_name = read_val1<sz::string>(def, root, at);
    return true;
}

} // namespace QEV::UI
