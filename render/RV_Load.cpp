// What the render views and render properties read of their own nodes.

#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Def.h"
#include "ui/Skin_Node.h"

namespace QEV::UI {

namespace {

// Reads level, tag, size, value, text and font from the node at a path below a view file's root.
// An unknown file key gives an empty node, and the reads go on with it instead of failing, so
// these loaders always return true.
Skin_Node file_root(const UI_Def& def, std::string_view key) {
    const auto it = def.view_roots.find(key);
    return it == def.view_roots.end() ? Skin_Node() : it->second;
}

sz::string join(std::string_view a, const char* b) {
    sz::string s(a);
    s += b;
    return s;
}

} // namespace

bool RenderView::load(const UI_Def& def, std::string_view file_key, std::string_view path) {
    const Skin_Node root = file_root(def, file_key);
    level = read_val1_def<int32_t>(def, root, join(path, "/level"), -1);
    tag = read_val1<sz::string>(def, root, join(path, "/tag"));
    const std::vector<float> s = read_seq<float>(def, root, join(path, "/size"));
    // A single number sets the first size only, and numbers past the second are ignored.
    for (std::size_t i = 0; i < 2 && i < s.size(); ++i) own_size[i] = s[i];
    return true;
}

bool RV_Prop::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View&, UI_Wnd&) {
    const Skin_Node root = file_root(def, file_key);
    const sz::string at = join(path, "/value");
    // Checked first so that a node without a value keeps the one already set.
    if (is_valid_data_loc(def, root, at)) value = read_val1<float>(def, root, at);
    return true;
}

bool RV_Prop_Text::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                        UI_Wnd& wnd) {
    RV_Prop::load(def, file_key, path, view, wnd);
    const Skin_Node root = file_root(def, file_key);
    // An empty text or font keeps the earlier setting, so a skin cannot blank a text this way.
    if (sz::string t = read_val1<sz::string>(def, root, join(path, "/text")); !t.empty()) text = std::move(t);
    if (sz::string f = read_val1<sz::string>(def, root, join(path, "/font")); !f.empty()) font = std::move(f);
    return true;
}

} // namespace QEV::UI
