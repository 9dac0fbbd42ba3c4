// Reading a view node: the keys the window, the layout and the mouse
// processing use. View classes read their own keys in their overrides.

#include "views/UI_View.h"

#include "foundation/Debug_Log.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Var_Set.h"
#include "ui/UI_Wnd.h"

namespace QEV::UI {

namespace {

const sz::byteset k_comma{','};

sz::string at(std::string_view node, const char* key) {
    sz::string s(node);
    s += key;
    return s;
}

/// "word(arg)" -> word and arg (both trimmed); no brackets: the whole text.
void split_call(std::string_view text, std::string_view& word, std::string_view& arg) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        word = text;
        arg = {};
    } else {
        word = text.substr(0, open);
        arg = text.substr(open + 1, close - open - 1);
    }
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    word = trim(word);
    arg = trim(arg);
}

} // namespace

bool UI_View::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    const auto root_it = def.view_roots.find(file_key);
    const Skin_Node root = root_it == def.view_roots.end() ? Skin_Node() : root_it->second;
    UI_Var_Set* vars = wnd ? &wnd->tables.vars : nullptr;
    auto number = [&](std::string_view text) {
        float v = 0.0f;
        if (skin_text_to_float(text, v) || !vars) return v;
        return parse_var_float(*vars, text);
    };
    auto pair = [&](const char* key, std::array<float, 2>& out) {
        const Str_List texts = read_seq<sz::string>(def, root, at(node, key));
        for (std::size_t i = 0; i < 2 && i < texts.size(); ++i) out[i] = number(texts[i]);
    };

    name = read_val1<sz::string>(def, root, at(node, "/name"));
    if (name.empty()) name = sz::string(node);
    str_id = read_val1<sz::string>(def, root, at(node, "/str_id"));
    if (str_id.empty()) str_id = sz::string(node);
    tags = split_list(read_val1<sz::string>(def, root, at(node, "/tag")), k_comma, cs_skin_val_trim);
    level = read_val1_def<int32_t>(def, root, at(node, "/level"), 0);
    alpha = read_val1_def<float>(def, root, at(node, "/alpha"), 1.0f);
    pair("/layout/pos", layout_pos);
    pair("/layout/size", layout_size);
    const char* align_keys[2] = {"/layout/align(x)", "/layout/align(y)"};
    for (std::size_t i = 0; i < 2; ++i) {
        const sz::string text = read_val1<sz::string>(def, root, at(node, align_keys[i]));
        std::string_view word, ref;
        split_call(text, word, ref);
        align_mode[i] = (word == "right" || word == "bottom") ? 1 : (word == "center" ? 2 : 0);
        align_ref_name[i] = sz::string(ref);
    }
    parent_name = read_val1<sz::string>(def, root, at(node, "/layout/parent"));
    param_names = read_seq<sz::string>(def, root, at(node, "/param"));
    const std::vector<int32_t> pui = read_seq<int32_t>(def, root, at(node, "/param(ui)"));
    param_ui = pui.empty() ? 0 : pui[0];
    const Str_List mode = read_seq<sz::string>(def, root, at(node, "/mode"));
    modal = !mode.empty() && mode[0] == "modal" ? 1 : 0;
    modal_owner = read_val1<sz::string>(def, root, at(node, "/modal"));
    bipolar = read_val1<sz::string>(def, root, at(node, "/val_range_mode")) == "bipolar" ? 1 : 0;
    const std::vector<int32_t> global = read_seq<int32_t>(def, root, at(node, "/mouse/enable/global"));
    if (!global.empty()) mouse_on = global[0] == 1;
    tooltip_key = read_val1<sz::string>(def, root, at(node, "/tooltip/text"));

    for (const sz::string& area : get_sub_node_list(def, root, at(node, "/mouse_area"), false)) {
        sz::string path = at(node, "/mouse_area/");
        path += area;
        const sz::string text = read_val1<sz::string>(def, root, path);
        std::string_view word, args;
        split_call(text, word, args);
        Mouse_Area& a = mouse_areas[area];
        a.shape = word == "rect" ? 0 : 1;
        a.rect.clear();
        for (const sz::string& n : split_list(args, k_comma, cs_skin_val_trim)) a.rect.push_back(number(n));
        if (a.shape == 0 && a.rect.size() < 4) {
            dlog().print_tag("skin", 0, "attention: mouse area needs four numbers, never hit");
            dlog().print_tag("skin", 1, "[%s][%s]", name.c_str(), area.c_str());
        }
    }
    for (const sz::string& cname : get_sub_node_list(def, root, at(node, "/container"), false)) {
        sz::string path = at(node, "/container/");
        path += cname;
        path += "/grid";
        const std::vector<int32_t> grid = read_seq<int32_t>(def, root, path);
        add_container(cname, grid.size() > 0 ? grid[0] : 1, grid.size() > 1 ? grid[1] : 1);
    }

    if (!load_render_list(def, file_key, node)) {
        auto& log = dlog();
        log.print_tag("skin", 0, "error: failed read render config");
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(file_key.size()), file_key.data());
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(node.size()), node.data());
        return false;
    }
    return true;
}

} // namespace QEV::UI
