// The menu: fill order down the columns, autoresize modes with hidden
// items, clicks selecting items, reselecting, unchanged items, cell hit
// tests at the grid's edges and at tiny scales, scrolling of a long list
// (on the recording host).

#include "Pointer_Records.h"
#include "Recording_Host.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View_Menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace QEV::UI;
using QEV::PRM::Param;

// A menu on the recording host bound to the list `list` ("A" .. "D"):
// what it asks of its window is the test's record.
class Menu : public testing::Test {
protected:
    viewtest::Recording_Host host{2, 1, 0};
    const int32_t list = 2;
    UI_View_Menu* menu = nullptr;
    uint64_t now = 1000;

    void SetUp() override {
        Param& l = p(list);
        for (const char* label : {"A", "B", "C", "D"}) l.add_item(static_cast<float>(l.get_item_count()), label, label);
        l.select_item(0);
    }
    Param& p(int32_t i) { return host.p(i); }
    void make(int32_t autoresize, int32_t nx, int32_t ny, std::array<float, 2> item_size = {0, 0}) {
        menu = host.add(std::make_unique<UI_View_Menu>(&host), "menu", {list}, {0, 0}, {200, 200});
        menu->autoresize = autoresize;
        menu->item_size = item_size;
        menu->add_container(UI_View_Menu::k_grid, nx, ny);
        host.build();
        menu->update_items();
        menu->set_sel(p(list).cur.list_index);
    }
    float s() { return host.get_ui_scale(0); }
    void move(float x, float y) { host.mouse(viewtest::mouse_record(Mouse_Type::move, x, y, now)); }
    void press(float x, float y, bool down) { host.mouse(viewtest::button_record(x, y, down, now)); }
    void wheel(float x, float y, float delta) { host.mouse(viewtest::wheel_record(x, y, delta, now)); }
    void key(Key_Kind kind, int32_t code) {
        UI_Key_Event e;
        e.kind = kind;
        e.code = code;
        e.pressed = 1;
        host.key(e);
    }
    /// Sets the list as a change from elsewhere would, out of the record.
    void set_index(int32_t k) {
        host.set_param_index(list, k);
        host.calls.clear();
    }
    /// How many of the recorded calls begin with `head`.
    long count(std::string_view head) const {
        return std::count_if(host.calls.begin(), host.calls.end(),
                             [&](const sz::string& c) { return ::as_view(c).substr(0, head.size()) == head; });
    }
    /// The recorded undo steps and list changes, in order.
    std::vector<sz::string> edits() const {
        std::vector<sz::string> out;
        for (const sz::string& c : host.calls)
            if (::as_view(c).substr(0, 5) == "undo " || ::as_view(c).substr(0, 6) == "index ") out.push_back(c);
        return out;
    }
    /// Clicks the middle of cell (c, r).
    void click_cell(int32_t c, int32_t r) {
        now += 1000;
        const float x = (static_cast<float>(c) + 0.5f) * menu->cell_size[0] * s();
        const float y = (static_cast<float>(r) + 0.5f) * menu->cell_size[1] * s();
        press(x, y, true);
        press(x, y, false);
    }
    int32_t flag(int32_t c, int32_t r, int32_t f) { return menu->get_cell_state(UI_View_Menu::k_grid, c, r)->get(f); }
    std::string cell_text(int32_t c, int32_t r) {
        RV_Text rv;
        RV_Prop_Text t;
        Render_Ctx ctx;
        ctx.elem[0] = &t;
        ctx.item = &menu->containers.at(UI_View_Menu::k_grid);
        ctx.col = c;
        ctx.row = r;
        menu->update_render_view(&rv, ctx);
        return std::string(t.text.data(), t.text.size());
    }
};

TEST_F(Menu, FixedGridFillsDownEachColumnAndSelectsOnClick) {
    make(0, 2, 2);
    EXPECT_EQ(cell_text(0, 0), "A");
    EXPECT_EQ(cell_text(0, 1), "B");
    EXPECT_EQ(cell_text(1, 0), "C");
    EXPECT_EQ(cell_text(1, 1), "D");
    EXPECT_EQ(flag(0, 0, UI_State::selected), 1);
    EXPECT_EQ(flag(1, 0, UI_State::col_mask), 2);
    EXPECT_EQ(flag(0, 1, UI_State::row_mask), 2);
    EXPECT_EQ(flag(1, 1, UI_State::cell_mask), 1);

    click_cell(1, 0);
    EXPECT_EQ(p(list).cur.list_index, 2);
    EXPECT_EQ(flag(1, 0, UI_State::selected), 1);
    EXPECT_EQ(flag(0, 0, UI_State::selected), 0);
    EXPECT_EQ(flag(1, 0, UI_State::clicked), 1);
    // The choice is one undo step taken before the change.
    EXPECT_EQ(edits(), (std::vector<sz::string>{"undo 2", "index 2 2"}));

    // Reselecting the selected item sends nothing.
    set_index(2);
    click_cell(1, 0);
    EXPECT_EQ(p(list).cur.list_index, 2);
    EXPECT_EQ(count("index") + count("again") + count("undo"), 0);
    EXPECT_EQ(flag(1, 0, UI_State::clicked), 1);

    // Unchanged texts and shown flags rebuild nothing.
    EXPECT_FALSE(menu->set_items({"A", "B", "C", "D"}, {1, 1, 1, 1}));
    EXPECT_TRUE(menu->set_items({"A", "B", "C", "E"}, {1, 1, 1, 1}));
}

struct Resize_Case {
    const char* label;
    int32_t autoresize;
    std::vector<int32_t> shown;  ///< shown flag per item
    int32_t rows;
    std::vector<const char*> texts;  ///< text per row of the single column
};

TEST_F(Menu, AutoresizeModes) {
    const Resize_Case cases[] = {
        {"one_row_per_item", 1, {1, 1, 1, 1}, 4, {"A", "B", "C", "D"}},
        {"hidden_item_kept_in_mode_1", 1, {1, 0, 1, 1}, 4, {"A", "B", "C", "D"}},
        {"hidden_item_skipped_in_mode_2", 2, {1, 0, 1, 1}, 3, {"A", "C", "D"}},
        {"hidden_last_item_in_mode_2", 2, {1, 1, 1, 0}, 3, {"A", "B", "C"}},
    };
    make(1, 1, 1, {0, 20});
    for (const Resize_Case& c : cases) {
        menu->autoresize = c.autoresize;
        menu->set_items({"x"}, {1});  // a different list first: a full rebuild
        EXPECT_TRUE(menu->set_items({"A", "B", "C", "D"}, c.shown)) << c.label;
        const Render_Item& g = menu->containers.at(UI_View_Menu::k_grid);
        EXPECT_EQ(g.nx, 1) << c.label;
        EXPECT_EQ(g.ny, c.rows) << c.label;
        EXPECT_FLOAT_EQ(menu->size_override[1], 20.0f * static_cast<float>(c.rows)) << c.label;
        for (int32_t r = 0; r < c.rows; ++r) EXPECT_EQ(cell_text(0, r), c.texts[static_cast<std::size_t>(r)]) << c.label;
    }
    // Mode 2 with item 1 hidden: the second row is item 2.
    menu->set_items({"A", "B", "C", "D"}, {1, 0, 1, 1});
    click_cell(0, 1);
    EXPECT_EQ(p(list).cur.list_index, 2);
}

TEST_F(Menu, CellHitTestAtEdgesAndTinyScales) {
    make(0, 2, 2);
    const float w = menu->cell_size[0] * s(), h = menu->cell_size[1] * s();
    EXPECT_EQ(menu->cell_at(0, 0), 0);
    EXPECT_EQ(menu->cell_at(2 * w, 2 * h), 3);  // the far edge picks the last cell
    EXPECT_EQ(menu->cell_at(2 * w + 50, 0), 2);
    EXPECT_EQ(menu->cell_at(-1, 0), -1);
    menu->cell_size = {0.001f, 0.001f};  // less than a pixel at any scale
    EXPECT_EQ(menu->cell_at(0, 0), 0);
    EXPECT_EQ(menu->cell_at(5, 5), 3);
}

TEST_F(Menu, DisabledCellsAndOtherButtonsDoNothing) {
    make(0, 2, 2);
    menu->get_cell_state(UI_View_Menu::k_grid, 1, 1)->set_state(UI_State::enabled, 0);
    click_cell(1, 1);
    EXPECT_EQ(p(list).cur.list_index, 0);
    now += 1000;
    UI_Mouse_Event e = viewtest::mouse_record(Mouse_Type::button, menu->cell_size[0] * s() * 1.5f, 1, now);
    e.button = 1;
    e.pressed = 1;
    host.mouse(e);
    EXPECT_EQ(p(list).cur.list_index, 0);
    EXPECT_EQ(count("index"), 0);
    move(menu->cell_size[0] * s() * 0.5f, menu->cell_size[1] * s() * 1.5f);
    EXPECT_EQ(flag(0, 1, UI_State::mouseover), 1);
    EXPECT_EQ(flag(0, 0, UI_State::mouseover), 0);
}

// A fixed list with more items than rows scrolls; its last row says which
// items are in view.
class Long_Menu : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        Param& l = p(list);
        l.items.clear();
        for (int i = 0; i < 25; ++i) {
            const std::string name = "item " + std::to_string(i);
            l.add_item(static_cast<float>(i), name, name);
        }
        l.select_item(0);
        make(0, 1, 10);
    }
    std::string row(int32_t r) { return cell_text(0, r); }
    /// Moves the pointer over the list (or away from it) and presses a key.
    void press_key(int32_t code, bool over = true) {
        move(over ? 10.0f : 900.0f, over ? 10.0f : 900.0f);
        key(Key_Kind::key, code);
    }
};

TEST_F(Long_Menu, ScrollsByWheelAndKeysAndShowsTheRange) {
    EXPECT_EQ(row(0), "item 0");
    EXPECT_EQ(row(8), "item 8");
    EXPECT_EQ(row(9), "1-9 of 25");
    EXPECT_EQ(flag(0, 9, UI_State::enabled), 0); // the range row is no item
    const struct {
        const char* what;
        std::function<void()> act;
        int32_t first;
    } steps[] = {
        {"wheel down one notch", [&] { wheel(10, 10, -1.0f); }, 3},
        {"small touchpad steps add up", [&] { for (int i = 0; i < 3; ++i) wheel(10, 10, -0.2f); }, 4},
        {"down", [&] { press_key(UI_Key_Event::k_down); }, 5},
        {"page down", [&] { press_key(UI_Key_Event::k_page_down); }, 14},
        {"page down stops at the last page", [&] { press_key(UI_Key_Event::k_page_down); }, 16},
        {"a key with the pointer elsewhere", [&] { press_key(UI_Key_Event::k_home, false); }, 16},
        {"home", [&] { press_key(UI_Key_Event::k_home); }, 0},
        {"up stops at the top", [&] { press_key(UI_Key_Event::k_up); }, 0},
        {"end", [&] { press_key(UI_Key_Event::k_end); }, 16},
        {"page up", [&] { press_key(UI_Key_Event::k_page_up); }, 7},
        {"wheel up", [&] { wheel(10, 10, 2.0f); }, 1},
    };
    for (const auto& st : steps) {
        st.act();
        EXPECT_EQ(menu->first_shown(), st.first) << st.what;
        EXPECT_EQ(row(0), "item " + std::to_string(st.first)) << st.what;
        EXPECT_EQ(row(9), std::to_string(st.first + 1) + "-" + std::to_string(st.first + 9) + " of 25") << st.what;
    }
    // A click picks the item its row shows; the range row picks nothing.
    click_cell(0, 2);
    EXPECT_EQ(p(list).cur.list_index, 3);
    EXPECT_EQ(flag(0, 2, UI_State::selected), 1);
    click_cell(0, 9);
    EXPECT_EQ(p(list).cur.list_index, 3);
}

TEST_F(Long_Menu, ANewSelectionComesIntoViewOnce) {
    set_index(20); // a "next file" step elsewhere
    EXPECT_EQ(menu->first_shown(), 12);
    EXPECT_EQ(flag(0, 8, UI_State::selected), 1);
    wheel(10, 10, 3.0f); // the user scrolls away ...
    EXPECT_EQ(menu->first_shown(), 3);
    host.refresh(list); // ... and a refresh does not pull it back
    EXPECT_EQ(menu->first_shown(), 3);
    // The same list grown keeps its place; another list starts at the top.
    Str_List texts;
    for (int i = 0; i < 30; ++i) texts.push_back(sz::string("item " + std::to_string(i)));
    EXPECT_TRUE(menu->set_items(texts, {}));
    EXPECT_EQ(menu->first_shown(), 3);
    for (auto& t : texts) t = sz::string("other");
    texts[0] = sz::string("first");
    EXPECT_TRUE(menu->set_items(texts, {}));
    EXPECT_EQ(menu->first_shown(), 0);
    // A list that fits scrolls not and has no range row.
    EXPECT_TRUE(menu->set_items({"a", "b"}, {}));
    EXPECT_FALSE(menu->scrolls());
    EXPECT_EQ(row(9), "");
    wheel(10, 10, -1.0f);
    EXPECT_EQ(menu->first_shown(), 0);
}

// A list that chooses again: a click on the chosen item flushes it again
// (a browser reloads its file); without it, nothing is sent.
TEST_F(Menu, ChoosingTheChosenItemAgain) {
    make(0, 2, 2);
    for (bool again : {false, true}) {
        menu->choose_again = again;
        host.calls.clear();
        click_cell(0, 0); // item 0, the chosen one
        EXPECT_EQ(p(list).cur.list_index, 0);
        EXPECT_EQ(count("again 2"), again ? 1 : 0) << again;
        EXPECT_EQ(count("index"), 0) << again;
    }
}

TEST(MenuFactory, MadeByTypeName) {
    UI_Wnd w;
    auto v = w.factory().make("menu", &w);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_id, k_view_menu);
}

} // namespace
