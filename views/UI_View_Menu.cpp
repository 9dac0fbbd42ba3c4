/*
 * Shows a list of texts in a grid of cells, lets the user scroll, hover and pick, and turns a pick
 * into a new value of the slot's parameter. Two links tie the lists together: cells maps a cell to
 * an item, and each item remembers its cell, or -1 when it has none. Cells are numbered down the
 * columns, as column * rows + row. Texts arrive through update_items and set_items, which rebuild
 * the map; bind_cells then writes the links back and resets the cell states. After the map
 * changes, that order must be kept: clear the items' cells, map, bind, then mark the selection.
 */
#include "views/UI_View_Menu.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Param_Table.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {
namespace {

/// Rows one wheel notch scrolls a list.
constexpr float k_wheel_rows = 3.0f;

} // namespace

UI_View_Menu::UI_View_Menu(View_Host* w) : UI_View_TextBox(w) {
    type_id = k_view_menu;
    enable_all_mouse_events();
}

// Columns first, then rows. A missing table reads as an empty grid, so callers test for positive
// counts before dividing by them.
std::pair<int32_t, int32_t> UI_View_Menu::grid() const {
    const auto it = containers.find(std::string_view(k_grid));
    if (it == containers.end()) return {0, 0};
    return {it->second.nx, it->second.ny};
}

void UI_View_Menu::resize_grid(int32_t nx, int32_t ny) {
    // Keeps the table's own settings (instance placement) when it exists.
    const auto it = containers.find(std::string_view(k_grid));
    if (it == containers.end()) add_container(k_grid, nx, ny);
    else it->second.set_size(nx, ny);
}

// An unmapped cell gives 0 here, the same as the first item; use item_at_cell where the difference
// matters.
int32_t UI_View_Menu::item_of_cell(int32_t k) const {
    const auto it = cells.find(k);
    return it == cells.end() ? 0 : it->second;
}

int32_t UI_View_Menu::item_at_cell(int32_t k) const {
    const auto it = cells.find(k);
    // The range test also drops map entries that point past the end of a list that has become
    // shorter.
    if (it == cells.end() || it->second < 0 || it->second >= static_cast<int32_t>(items.size())) return -1;
    return it->second;
}

// Only a fixed grid scrolls. A grid of 1 by 10 holds 10 items without scrolling and starts to
// scroll with the eleventh.
bool UI_View_Menu::scrolls() const {
    const auto [nx, ny] = grid();
    return autoresize == 0 && nx > 0 && ny > 0 && static_cast<int32_t>(items.size()) > nx * ny;
}

// A scrolling list gives up its last cell for the range text: 10 cells show 9 items. A grid of a
// single cell keeps it for the item.
int32_t UI_View_Menu::item_cells() const {
    const auto [nx, ny] = grid();
    const int32_t all = std::max(0, nx * ny);
    return scrolls() && all > 1 ? all - 1 : all;
}

void UI_View_Menu::map_scrolled_cells() {
    const int32_t n = static_cast<int32_t>(items.size());
    const int32_t shown = item_cells();
    // Keeps the last page full: with 25 items and 9 cells for them, first_ can reach 16, which
    // shows items 16 to 24. Callers may therefore pass any position.
    first_ = std::clamp(first_, 0, std::max(0, n - shown));
    cells.clear();
    for (int32_t k = 0; k < shown && first_ + k < n; ++k) cells[k] = first_ + k;
}

// Works for a fixed grid only. first may lie out of range, as the mapping clamps it.
void UI_View_Menu::scroll_to(int32_t first) {
    if (autoresize != 0) return;
    first_ = first;
    // Items that leave the view must lose their old cell, or item_state would return a cell that
    // now shows another item.
    for (MENU_ITEM& it : items) it.cell = -1;
    map_scrolled_cells();
    bind_cells();
    // Has to come after bind_cells, which clears the selected state of every cell.
    mark_selection(sel_);
}

// With first_ at 9, 9 item cells and 25 items, the text is "10-18 of 25". It is empty when the
// list doesn't scroll.
sz::string UI_View_Menu::range_text() const {
    if (!scrolls()) return {};
    const int32_t n = static_cast<int32_t>(items.size());
    const int32_t last = std::min(n, first_ + item_cells());
    constexpr std::string_view key = "list.range";
    // A lookup that returns the key itself counts as no translation, and the built-in text below
    // is used.
    if (wnd && ::as_view(wnd->def_tables().langs.get_lang_text(key, lang_index)) != key)
        return wnd->def_tables().langs.get_lang_text_fmt(key, lang_index, "ddd", first_ + 1, last, n);
    return format_str("%d-%d of %d", first_ + 1, last, n);
}

// Null when the index is out of range or the item has no cell, so every caller tests the result.
// Cell 6 in a grid of 4 rows is column 1, row 2.
UI_State* UI_View_Menu::item_state(int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(items.size())) return nullptr;
    const int32_t k = items[static_cast<std::size_t>(i)].cell;
    const auto [nx, ny] = grid();
    if (k < 0 || ny <= 0) return nullptr;
    return get_cell_state(k_grid, k / ny, k % ny);
}

bool UI_View_Menu::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    // The shared keys come first because the grid read there is needed below.
    if (!UI_View_TextBox::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    // 0 keeps the grid as defined, 1 gives every item a row, and 2 gives a row only to items
    // flagged as shown; set_items acts on these values.
    const auto ar = read_seq<int32_t>(def, root, ::as_view(node_path(node, "/autoresize")));
    autoresize = ar.empty() ? 0 : ar[0];
    const auto again = read_seq<int32_t>(def, root, ::as_view(node_path(node, "/choose_again")));
    choose_again = !again.empty() && again[0] == 1;
    const auto sizes = read_seq<sz::string>(def, root, ::as_view(node_path(node, "/item_size")));
    // Zero means no fixed size: on_layout_begin then divides the layout size by the cell count.
    item_size = {0.0f, 0.0f};
    for (std::size_t i = 0; i < sizes.size() && i < 2; ++i) {
        float v = 0.0f;
        if (!skin_text_to_float(::as_view(sizes[i]), v) && wnd)
            v = parse_var_float(wnd->def_tables().vars, ::as_view(sizes[i]));
        item_size[i] = v;
    }
    if (autoresize > 0) {
        const auto [nx, ny] = grid();
        if (nx > 0 || ny > 0) {
            // A self-sizing menu with a predefined grid starts with one blank item per cell, bound
            // one to one, until the real list arrives.
            items.assign(static_cast<std::size_t>(std::max(0, nx * ny)), MENU_ITEM{});
            for (int32_t k = 0; k < static_cast<int32_t>(items.size()); ++k) cells[k] = k;
            bind_cells();
        }
    }
    return true;
}

void UI_View_Menu::update_items() {
    const PRM::Param_Table* table = wnd ? wnd->params() : nullptr;
    // Without a parameter, a table or a valid id the present list stays as it is.
    if (param_ids.empty() || !table) return;
    const int32_t id = get_slot_param_id();
    auto& params = *table;
    if (id < 0 || id >= params.size()) return;
    const PRM::Param& p = params.at(static_cast<uint32_t>(id));
    const Str_List texts = p.list_item_texts(param_ui);
    std::vector<int32_t> shown;
    shown.reserve(p.items.size());
    for (const PRM::Param_Item& it : p.items) shown.push_back(it.flags[1]);
    // The texts can differ in number from the parameter's items, so the flags are cut or padded
    // with 1 to match them.
    shown.resize(texts.size(), 1);
    set_items(texts, shown);
}

// Returns false when nothing changed, which leaves the cells, the scroll position and the layout
// alone; true means the list was rebuilt.
bool UI_View_Menu::set_items(const Str_List& texts, const std::vector<int32_t>& shown) {
    const int32_t n = static_cast<int32_t>(texts.size());
    auto shown_at = [&](int32_t i) { return i < static_cast<int32_t>(shown.size()) ? shown[static_cast<std::size_t>(i)] : 1; };
    if (n == static_cast<int32_t>(items.size())) {
        bool same = true;
        for (int32_t i = 0; i < n && same; ++i) {
            const UI_State* s = item_state(i);
            // An item scrolled out of view has no cell to compare.
            const bool state_same = s ? s->get(UI_State::enabled) == shown_at(i)
                                      : autoresize == 0 && items[static_cast<std::size_t>(i)].cell < 0;
            same = items[static_cast<std::size_t>(i)].text == texts[static_cast<std::size_t>(i)] && state_same;
        }
        if (same) return false;
    }
    // The same list grown or shrunk keeps its scroll position; another list
    // starts at its top, and its selection is brought into view again.
    const bool same_list = first_ < n && first_ < static_cast<int32_t>(items.size()) &&
                           items[static_cast<std::size_t>(first_)].text == texts[static_cast<std::size_t>(first_)];
    if (!same_list) {
        first_ = 0;
        // -2 matches neither an item index nor the -1 that stands for no selection, so the next
        // set_sel takes its scrolling branch.
        scrolled_sel_ = -2;
    }
    items.resize(static_cast<std::size_t>(n));
    for (MENU_ITEM& it : items) it.cell = -1;  // every binding renews the cells
    if (autoresize == 0) {
        map_scrolled_cells();
    } else if (autoresize == 1) {
        resize_grid(1, n);
        for (int32_t w = 0; w < n; ++w) cells[w] = w;
    } else if (autoresize == 2) {
        int32_t w = 0;
        // w advances only past shown items, so a hidden item's entry is overwritten by the next
        // one: flags 1, 0, 1 map cell 0 to item 0 and cell 1 to item 2, with 2 rows. An entry left
        // by a hidden last item lies outside the grid, where bind_cells doesn't look.
        for (int32_t k = 0; k < n; ++k) {
            cells[w] = k;
            if (shown_at(k) == 1) ++w;
        }
        resize_grid(1, w);
    }
    // Needs the final grid and map, so it follows the resizing in each branch.
    bind_cells();
    // Every item keeps its text, shown or scrolled out of view.
    for (int32_t i = 0; i < n; ++i) items[static_cast<std::size_t>(i)].text = texts[static_cast<std::size_t>(i)];
    // The row count may have changed, so the layout is marked as not done before it is updated.
    layout_done = 0;
    update_layout(0);
    return true;
}

// Resets every cell's state and writes each mapped item's cell number back. It does not clear the
// cells of unmapped items; set_items and scroll_to do that first.
void UI_View_Menu::bind_cells() {
    const auto [nx, ny] = grid();
    for (int32_t c = 0; c < nx; ++c)
        for (int32_t r = 0; r < ny; ++r) {
            UI_State* s = get_cell_state(k_grid, c, r);
            if (!s) continue;
            s->label = format_str("menu_item(%d,%d)", c, r);
            for (int32_t f : {UI_State::mouseover, UI_State::focused, UI_State::tracking, UI_State::editbox,
                              UI_State::clicked, UI_State::selected})
                s->set_state(f, 0);
            s->set_state(UI_State::enabled, 1);
            // The first position gets 1, the last 2 and those between 0: four rows give 1, 0, 0,
            // 2. A single row or column counts as first.
            const auto mask = [](int32_t i, int32_t count) { return i == 0 ? 1 : (i == count - 1 ? 2 : 0); };
            s->set_state(UI_State::col_mask, mask(c, nx));
            s->set_state(UI_State::row_mask, mask(r, ny));
            // Marks the corner cells of the whole grid.
            s->set_state(UI_State::cell_mask, (c == 0 || c == nx - 1) && (r == 0 || r == ny - 1) ? 1 : 0);
            const int32_t i = item_at_cell(c * ny + r);
            if (i >= 0) items[static_cast<std::size_t>(i)].cell = c * ny + r;
        }
    // The range cell of a scrolling list is no item: drawn faint, never picked.
    const int32_t range_cell = nx * ny - 1;
    if (scrolls() && range_cell > 0)
        if (UI_State* s = get_cell_state(k_grid, range_cell / ny, range_cell % ny)) s->set_state(UI_State::enabled, 0);
}

void UI_View_Menu::set_sel(int32_t index) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.MENU.SET.SEL", 1);
    const int32_t n = static_cast<int32_t>(items.size());
    if (trace) {
        log.print(0, "UI_View_Menu::set_sel()");
        log.print(1, "[%s] sel = %d, NE = %d", name.c_str(), index, n);
    }
    // An index past the end is ignored, but a negative one goes through: -1 clears the selection.
    if (index >= n) return;
    const auto [nx, ny] = grid();
    if (trace) log.print(1, "CN[%d] = [%d][%d]", nx * ny, nx, ny);
    if (nx <= 0 || ny <= 0) return;
    // Stored before any scrolling, because scroll_to marks the item held in sel_.
    sel_ = index;
    // A selection made elsewhere (a "next file" step) is scrolled into view
    // once; the user may scroll away from it afterwards.
    if (index != scrolled_sel_) {
        scrolled_sel_ = index;
        if (index >= 0 && scrolls()) {
            // Scrolls just far enough: an item above the view becomes the first, one below it the
            // last. With 9 item cells, index 20 gives a first item of 12, so 12 to 20 are shown.
            if (index < first_) scroll_to(index);
            else if (index >= first_ + item_cells()) scroll_to(index - item_cells() + 1);
        }
    }
    mark_selection(index);
}

// Items scrolled out of view are skipped, since they have no state to mark. The clicked mark is
// cleared on the visible ones, whichever index is given.
void UI_View_Menu::mark_selection(int32_t index) {
    for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
        UI_State* s = item_state(i);
        if (!s) continue;
        s->set_state(UI_State::selected, i == index && index != -1 ? 1 : 0);
        s->set_state(UI_State::clicked, 0);
    }
}

void UI_View_Menu::on_layout_begin() {
    const auto [nx, ny] = grid();
    const int32_t counts[2] = {nx, ny};
    for (int32_t a = 0; a < 2; ++a) {
        // A fixed item size wins on its own axis; otherwise the layout size is shared out, so a
        // height of 200 over 8 rows gives 25 each. An axis without cells gets 0.
        if (item_size[a] != 0.0f) cell_size[a] = item_size[a];
        else cell_size[a] = counts[a] > 0 ? layout_size[a] / static_cast<float>(counts[a]) : 0.0f;
    }
    if (nx > 0 && ny > 0) {
        // The view takes the size of its whole grid, cut to whole units, so a fixed item size
        // makes it grow with the number of rows.
        size_override = {std::trunc(cell_size[0] * static_cast<float>(nx)),
                         std::trunc(cell_size[1] * static_cast<float>(ny))};
    }
}

int32_t UI_View_Menu::cell_at(float x, float y) const {
    const auto [nx, ny] = grid();
    // Writing the test as not-at-least-zero refuses NaN along with negative positions.
    if (nx <= 0 || ny <= 0 || !wnd || !(x >= 0.0f) || !(y >= 0.0f)) return -1;
    const float s = wnd->get_ui_scale(0);
    // Small scales can make a cell narrower than a pixel: count it as one.
    const float cw = std::max(1.0f, std::trunc(cell_size[0] * s));
    const float ch = std::max(1.0f, std::trunc(cell_size[1] * s));
    // Cells are cut to whole pixels, which can leave a strip at the far edge: with rows of 33.5
    // cut to 33, y = 99 in a grid of 3 would be row 3 and is limited to 2. Limiting before the
    // cast also keeps huge positions out of the integer conversion.
    const auto col = static_cast<int32_t>(std::min(static_cast<float>(nx - 1), std::trunc(x / cw)));
    const auto row = static_cast<int32_t>(std::min(static_cast<float>(ny - 1), std::trunc(y / ch)));
    return col * ny + row;
}

int32_t UI_View_Menu::mouse_cell() const {
    if (!wnd) return -1;
    const float s = wnd->get_ui_scale(0);
    const UI_Mouse_Event& m = wnd->mouse_event();
    // The view's position is unscaled while the mouse is in scaled units, so the position is
    // multiplied by the scale before subtracting.
    return cell_at(m.x - pos[0] * s, m.y - pos[1] * s);
}

void UI_View_Menu::onMouseMotion() {
    const int32_t k = mouse_cell();
    for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i)
        if (UI_State* s = item_state(i)) s->set_state(UI_State::mouseover, 0);
    // A position outside the grid, or on a cell without an item, yields -1 and then a null state,
    // so nothing is highlighted.
    if (UI_State* s = item_state(item_at_cell(k))) s->set_state(UI_State::mouseover, 1);
}

void UI_View_Menu::onMouseExit() {
    for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i)
        if (UI_State* s = item_state(i)) s->set_state(UI_State::mouseover, 0);
}

// On means a number of exactly 1 or a list at index 1. An unknown key, a missing table or another
// parameter type counts as off.
bool UI_View_Menu::param_on(std::string_view key) const {
    const PRM::Param_Table* table = wnd ? wnd->params() : nullptr;
    if (!table) return false;
    auto& params = *table;
    const int32_t id = params.find_index(key, false);
    if (id < 0 || id >= params.size()) return false;
    const PRM::Param& p = params.at(static_cast<uint32_t>(id));
    if (p.type == PRM::Param::k_float) return p.cur.value == 1.0f;
    if (p.type == PRM::Param::k_list) return p.cur.list_index == 1;
    return false;
}

void UI_View_Menu::onMouseClickedDown(int32_t count) {
    if (count != 1 || !wnd || wnd->mouse_event().button != UI_Mouse_Event::k_left_button || items.empty() ||
        cells.empty())
        return;
    const int32_t i = item_at_cell(mouse_cell());
    UI_State* s = item_state(i);
    if (!s || s->get(UI_State::enabled) == 0) return;
    const int32_t id = get_slot_param_id();
    if (const PRM::Param_Table* params = wnd->params(); params && id >= 0 && id < params->size()) {
        const PRM::Param& p = params->at(static_cast<uint32_t>(id));
        // Parameters that are not lists count as standing at item 0, so picking item 0 there is
        // treated as no change.
        const int32_t current = p.type == PRM::Param::k_list ? p.cur.list_index : 0;
        if (i != current) {
            // Called before the new value is set, while the parameter still holds the old one.
            wnd->push_undo(id);
            wnd->set_param_index(id, i);
        } else if (choose_again) {
            wnd->choose_param_index_again(id);
        }
    }
    // Looked up again instead of reusing s, so that it holds even if the choice has rebuilt the
    // cells.
    if (UI_State* after = item_state(i)) after->set_state(UI_State::clicked, 1);
    // A choice the core refused (a preset that cannot be read) keeps the
    // page that shows why.
    if (wnd->choice_refused(id)) return;
    // Reached also when the picked item was already the current one, so a repeated pick still runs
    // the view's commands.
    const View_Event* ev = find_event("item.selected.changed");
    if (!ev) return;
    for (const UI_Event_Cmd& c : ev->commands) {
        // A missing argument reads as empty text instead of going past the end.
        auto arg = [&](std::size_t j) { return j < c.args.size() ? c.args[j] : sz::string(); };
        if (c.word == "close_top_modal") {
            // With a parameter named, the panel stays open while that parameter is on; without one
            // it closes at once.
            const sz::string key = arg(0);
            if (key.empty() || !param_on(::as_view(key))) wnd->close_top_modal();
        } else if (c.word == "set_view_page_if") {
            // The page changes only while the parameter named third is off.
            if (!param_on(::as_view(arg(2)))) wnd->show_view_page(arg(0), arg(1), sz::string());
        } else if (c.word == "set_view_page") {
            wnd->show_view_page(arg(0), arg(1), arg(2));
        }
    }
}

void UI_View_Menu::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    if (!rv || rv->type_id != RenderView::k_text || !ctx.item) return;
    const auto it = containers.find(std::string_view(k_grid));
    // Compares addresses, so only the menu's own grid is filled and other tables of the view are
    // left alone.
    if (it == containers.end() || ctx.item != &it->second) return;
    const int32_t k = ctx.col * it->second.ny + ctx.row;
    const int32_t i = item_at_cell(k);
    const bool range_cell = i < 0 && scrolls() && k == it->second.nx * it->second.ny - 1 && k > 0;
    for (RV_Prop* base : ctx.elem) {
        auto* p = dynamic_cast<RV_Prop_Text*>(base);
        if (!p) continue;
        // Cleared first, so that a cell with neither an item nor the range text keeps no earlier
        // text.
        p->text.clear();
        if (i >= 0) p->text = items[static_cast<std::size_t>(i)].text;
        else if (range_cell) p->text = range_text();
    }
}

void UI_View_Menu::onMouseWheel() {
    if (!wnd || !scrolls()) return;
    const UI_Mouse_Event& m = wnd->mouse_event();
    const float amount = m.wheel_y != 0.0f ? m.wheel_y : m.wheel;
    // An infinite or NaN amount would spoil the running sum.
    if (!std::isfinite(amount)) return;
    // Up (a positive amount) shows earlier items; a touchpad's small steps
    // add up to whole rows, until the direction turns.
    const float rows_moved = -std::clamp(amount, -100.0f, 100.0f) * k_wheel_rows;
    // Turning the other way drops the collected fraction, so the new direction responds without
    // first working it off.
    if ((rows_moved > 0.0f) != (wheel_rows_ > 0.0f)) wheel_rows_ = 0.0f;
    wheel_rows_ += rows_moved;
    const auto rows = static_cast<int32_t>(std::trunc(wheel_rows_));
    if (rows == 0) return;
    // Keeps the fraction for the next event: two steps of 0.25 upwards collect -1.5 rows, scroll
    // one row and leave -0.5.
    wheel_rows_ -= static_cast<float>(rows);
    scroll_to(first_ + rows);
}

bool UI_View_Menu::on_key_event() {
    // The text box gets the key first; the list scrolls only with keys it did not use.
    if (UI_View_TextBox::on_key_event()) return true;
    if (!wnd || !scrolls()) return false;
    const UI_Key_Event& k = wnd->key_event();
    if (k.kind != Key_Kind::key || k.pressed != 1) return false;
    const int32_t page = std::max(1, item_cells());
    switch (k.code) {
    case UI_Key_Event::k_up: scroll_to(first_ - 1); break;
    case UI_Key_Event::k_down: scroll_to(first_ + 1); break;
    case UI_Key_Event::k_page_up: scroll_to(first_ - page); break;
    case UI_Key_Event::k_page_down: scroll_to(first_ + page); break;
    case UI_Key_Event::k_home: scroll_to(0); break;
    // One past the last item is clamped to the last full page. Likewise, a step up from the top
    // gives -1 and stays at 0, and the key still counts as handled.
    case UI_Key_Event::k_end: scroll_to(static_cast<int32_t>(items.size())); break;
    default: return false;
    }
    return true;
}

} // namespace QEV::UI
