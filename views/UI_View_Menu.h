#pragma once
// The menu: the items of its bound list parameter as the cells of the
// instance table "cn_item" (numbered down each column, then across), with
// hover, selection and a click that selects the item and runs the
// "item.selected.changed" commands (closing a drop-down, switching a page).
//
// A list of fixed size (autoresize 0) with more items than cells scrolls:
// the wheel and the arrow, page, Home and End keys (while the pointer is over
// it) move the items through the cells, a newly selected item is scrolled
// into view, and the last cell shows which items are in view ("11-19 of 25",
// the language text "list.range") instead of an item.
// [main-thread]

#include "views/UI_View_TextBox.h"

#include <unordered_map>

namespace QEV::UI {

struct MENU_ITEM {
    int32_t cell = -1;  ///< cell number of the item's cell, -1 when it has none
    sz::string text;
};

class UI_View_Menu : public UI_View_TextBox {
public:
    static constexpr const char* k_grid = "cn_item";

    explicit UI_View_Menu(View_Host* w);

    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    void update_items() override;
    void set_sel(int32_t index) override;
    /// Replaces the items; false when texts and shown flags are unchanged.
    bool set_items(const Str_List& texts, const std::vector<int32_t>& shown);
    /// Labels and flags every cell and attaches the cells to their items.
    void bind_cells();
    /// Cell number at a point in pixels from the view's corner; -1 outside
    /// the grid. A cell narrower than a pixel counts as one pixel, and the
    /// far edge belongs to the last cell.
    int32_t cell_at(float x, float y) const;
    /// The cell state of item i; null when it has no cell.
    UI_State* item_state(int32_t i);
    /// The item a cell shows (cells without an entry show item 0).
    int32_t item_of_cell(int32_t k) const;
    /// Number of cells that show items: every cell, or one less while the
    /// list scrolls (the last cell shows the range).
    int32_t item_cells() const;
    /// True when a fixed-size list holds more items than it shows.
    bool scrolls() const;
    /// Shows the items from `first` on (clamped so the cells stay full).
    /// [main-thread]
    void scroll_to(int32_t first);
    /// The first item shown.
    int32_t first_shown() const { return first_; }
    /// The range cell's text ("11-19 of 25"); empty while the list does not
    /// scroll.
    sz::string range_text() const;

    void on_layout_begin() override;
    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
    void onMouseMotion() override;
    void onMouseExit() override;
    void onMouseClickedDown(int32_t count) override;
    void onMouseWheel() override;
    /// Scrolls on Up, Down, Page Up, Page Down, Home and End while the list
    /// scrolls; an open edit box takes the keys first.
    bool on_key_event() override;

    std::vector<MENU_ITEM> items;
    std::unordered_map<int32_t, int32_t> cells;  ///< cell number -> item index
    std::array<float, 2> cell_size{};
    std::array<float, 2> item_size{};
    int32_t autoresize = 0;
    /// "choose_again: 1": a click on the selected item applies it again (a
    /// browser's file list loads the file again).
    bool choose_again = false;

private:
    /// Columns and rows of the grid (0, 0 without one).
    std::pair<int32_t, int32_t> grid() const;
    int32_t mouse_cell() const;
    void resize_grid(int32_t nx, int32_t ny);
    bool param_on(std::string_view key) const;
    /// Attaches the items from `first_` on to the cells of a fixed-size list.
    void map_scrolled_cells();
    /// The item cell k shows; -1 when it shows none.
    int32_t item_at_cell(int32_t k) const;
    /// Sets the "selected" state of item `index`'s cell and clears the others.
    void mark_selection(int32_t index);

    int32_t first_ = 0;         ///< first item shown (fixed-size lists)
    int32_t sel_ = -1;          ///< the selection last shown
    int32_t scrolled_sel_ = -2; ///< the selection last scrolled into view
    float wheel_rows_ = 0.0f;   ///< wheel movement not yet a whole row
};

} // namespace QEV::UI
