// Building a window from a small skin: the factory, "/valid", registration,
// levels, layout references, render lists, and the views of a failed build.

#include "Skin_Fixture.h"
#include "UI_Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using namespace uitest;

/// The base skin with its view folder replaced by `views` (file -> text).
void write_skin(const testsupport::Temp_Dir& dir, const std::vector<std::pair<std::string, std::string>>& views) {
    write_base_skin(dir);
    // The order matters: the base skin brings view files of its own, which would join the build if
    // the folder were cleared before they were written.
    std::filesystem::remove_all(dir / "views");
    for (const auto& [file, text] : views) dir.write("views/" + file, text);
}

// The least render part a view can have here. A view without a render list and an item without a
// pattern both stop the build, as the broken cases "no_render" and "no_pattern" show, so box()
// appends this text to every view it makes.
const char* k_box_render = R"Y(
  render:
    bg:
      type: shape(round_rect)
      prop:
        p0:
          pattern: "view(enabled=1)"
)Y";

// `extra` is pasted between the type and the render part, so it must be whole lines indented by
// two spaces and ending in a line break, such as "  level: 1\n"; an empty text is fine.
std::string box(const std::string& name, const std::string& extra) {
    return name + ":\n  type: box\n" + extra + k_box_render;
}

// A window whose factory knows the two types "box" and "knob", both made as recording views;
// another type name, such as "wheel" in the broken cases, is unknown to it. The counter behind
// `deleted` is handed to each view and so must outlive the window.
class Built_Wnd : public Test_Wnd {
public:
    explicit Built_Wnd(int* deleted) {
        for (const char* type : {"box", "knob"})
            factory().add(type, [deleted](View_Host* w) {
                auto v = std::make_unique<Rec_View>(w);
                v->deleted = deleted;
                return v;
            });
    }
    /// "L: name name" per non-empty level.
    std::string levels() const {
        std::ostringstream out;
        for (int32_t l = 0; l < k_levels; ++l) {
            // Empty levels are left out, so the expected texts name only the levels in use, for
            // example "0: panel tip\n2: knob1\n9: menu1\n".
            if (get_level_views(l).empty()) continue;
            out << l << ":";
            for (UI_View* v : get_level_views(l)) out << " " << v->name.c_str();
            out << "\n";
        }
        return out.str();
    }
};

class UiBuild : public testing::Test {
protected:
    testsupport::Temp_Dir dir;
    // Declared before `wnd`, and therefore destroyed after it: the views hold a pointer to this
    // counter until the window is gone.
    int deleted = 0;
    std::unique_ptr<Built_Wnd> wnd = std::make_unique<Built_Wnd>(&deleted);
    std::string log;

    void build(const std::vector<std::pair<std::string, std::string>>& views) {
        write_skin(dir, views);
        wnd->skin_folder = dir.path();
        // The capture has to exist before the window is created, since the messages the tests look
        // for are written while the skin loads and the views are built.
        Log_Capture capture;
        wnd->create_window();
        wnd->on_wnd_resized(false);
        log = capture.text();
    }
};

TEST_F(UiBuild, SmallSkinBuildsViewsPerLevel) {
    // One skin with many rules at once: "knob1" is defined in both files, "plg_only" is valid only
    // for PLG, "menu1" asks for a level that does not exist, and "tip" names no level.
    build({{"a.yaml", box("panel", "  level: 0\n  layout:\n    pos: [10, 20]\n    size: [400, 300]\n") +
                          R"Y(knob1:
  type: knob
  level: 2
  tag: gain, big
  param: in_gain
  layout:
    parent: panel
    pos: [5, 5]
    size: [100, w_half]
    align(x): center(parent)
  mouse_area:
    ring: rect(0, 0, 10, 10)
    bad: rect(1, 2)
  render:
    label:
      type: text
      prop:
        t:
          font: label(12)
          pattern:
            view: mouseover=1
    ring:
      type: shape(knob_ring)
      prop(*):
        pattern: "view(enabled=1)"
      prop:
        a:
          embed: 1
        b:
          embed: 2
          pattern: "view(enabled=0)"
)Y" + box("plg_only", "  valid: PLG\n") +
                          box("menu1", "  level: 12\n  mode: modal\n")},
           {"b.yaml", box("knob1", "  level: 1\n") + box("tip", "  str_id: TOOLTIP_DISPLAY\n")}});

    // "tip" lands on the default level 0, and "menu1" with level 12 is brought down to the last
    // level, 9. "plg_only" is not built. "knob1" sits on level 2, as a.yaml says, and not on level
    // 1 from b.yaml.
    EXPECT_EQ(wnd->levels(), "0: panel tip\n2: knob1\n9: menu1\n");
    EXPECT_EQ(deleted, 0);  // the second "knob1" was dropped before it was made
    EXPECT_EQ(wnd->phase.load(), 2);
    EXPECT_EQ(wnd->tooltip_view, nullptr);  // a box is no text box
    EXPECT_NE(log.find("view level outside 0..9"), std::string::npos);
    EXPECT_NE(log.find("mouse area needs four numbers"), std::string::npos);

    UI_View* k = wnd->find_view("knob1");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->parent, wnd->find_view("panel"));
    // The parent's x of 10, the knob's own offset of 5 and half of the free width, (400 - 100) / 2
    // = 150, add up to 165. Only x is aligned, so y is just 20 + 5 = 25.
    EXPECT_FLOAT_EQ(k->pos[0], 10 + 5 + (400 - 100) * 0.5f);
    EXPECT_FLOAT_EQ(k->pos[1], 25);
    EXPECT_FLOAT_EQ(k->size[1], 400);  // "w_half" from the variable set
    EXPECT_EQ(k->tags, (Str_List{"gain", "big"}));
    EXPECT_EQ(k->param_ids, std::vector<int32_t>{-1});  // no core: no parameter
    // The area with too few numbers is logged but stays in the map with the two it has, so code
    // that uses an area must look at the size before it reads four values.
    EXPECT_EQ(k->mouse_areas.at("bad").rect.size(), 2u);
    // Neither item names a level, so they take their slots in file order: the label first, then
    // the ring.
    ASSERT_EQ(k->render_list.size(), 2u);
    EXPECT_EQ(k->render_list[0].rv->type_id, RenderView::k_text);
    EXPECT_EQ(k->render_list[1].rv->shape_hint, 1);
    const auto& ring = k->render_list[1].props;
    // "prop(*)" is no property of its own; it only supplies the pattern to "a" and "b", which
    // leaves two entries.
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].conditions.at("view").get(UI_State::enabled), 1);  // common pattern
    EXPECT_EQ(ring[1].conditions.at("view").get(UI_State::enabled), 0);  // own pattern replaces it
    EXPECT_EQ(ring[1].embed, 2);
    UI_View* menu = wnd->find_view("menu1");
    EXPECT_FALSE(menu->visible);  // a modal view starts hidden
    // All of the above was copied from the view documents, which are gone.
    EXPECT_TRUE(wnd->ui_def.view_docs.empty());
    EXPECT_TRUE(wnd->ui_def.view_roots.empty());
    EXPECT_TRUE(wnd->ui_def.template_docs.empty());
}

// A view file copied under another name in a user's skin defines its views
// twice: the later node is dropped (with both files in the log) before it
// joins a viewset, so switching the page reaches only built views.
TEST_F(UiBuild, SecondNodeOfAViewNameIsDroppedBeforeItJoinsAViewset) {
    build({{"a.yaml", box("page", "  viewset: \"view_page(content)(main)\"\n")},
           {"b.yaml", box("page", "  viewset: \"view_page(content)(fx)\"\n") + box("other", "")}});
    EXPECT_NE(log.find("view name defined twice, the later view dropped\n\t[page]\n\tkept: [" + dir / "views/a.yaml" +
                       "]\n\tdropped: [" + dir / "views/b.yaml" + "]"),
              std::string::npos)
        << log;
    EXPECT_EQ(wnd->levels(), "0: page other\n");
    const std::vector<UI_View*>& built = wnd->get_views();
    // Switching a page goes through these member lists, so a pointer to a view that was never
    // added to the window must not be found in any of them.
    for (const auto& [set, record] : wnd->tables.viewsets)
        for (const auto& [pattern, members] : record.entries)
            for (UI_View* v : members)
                EXPECT_NE(std::find(built.begin(), built.end(), v), built.end()) << set.c_str() << " " << pattern.c_str();
    UI_View* page = wnd->find_view("page");
    ASSERT_NE(page, nullptr);
    // Only the dropped node named "fx". Had it joined the viewset, "page" would count as a member
    // of that item and the checks below would no longer tell the two definitions apart.
    wnd->set_viewset_item("view_page(content)", "fx");
    EXPECT_FALSE(page->visible);
    wnd->set_viewset_item("view_page(content)", "main");
    EXPECT_TRUE(page->visible);
}

TEST_F(UiBuild, RenderSlotsFromLevelsAndTheCounter) {
    // "a" takes slot 0 from the counter, "b" asks for level 0 and replaces it, and "c" gets slot
    // 1, because an item with its own level does not move the counter on.
    build({{"a.yaml", R"Y(v:
  type: box
  render:
    a:
      type: shape
      prop: {p: {pattern: "view(enabled=1)"}}
    b:
      type: shape
      level: 0
      prop: {p: {pattern: "view(enabled=1)"}}
    c:
      type: shape
      prop: {p: {pattern: "view(enabled=1)"}}
)Y"}});
    UI_View* v = wnd->find_view("v");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->render_list.size(), 3u);
    EXPECT_EQ(std::string(v->render_list[0].rv->name.c_str()), "b");  // b took a's slot; a was freed
    EXPECT_EQ(std::string(v->render_list[1].rv->name.c_str()), "c");
    // The list has one slot for each item of the file, so two items on one level leave a slot
    // empty. Code that walks the list must expect a null `rv`.
    EXPECT_EQ(v->render_list[2].rv, nullptr);
    EXPECT_NE(log.find("render level used twice"), std::string::npos);
}

// The anonymous namespace keeps this type apart from the Broken_Case in UI_Def_test.cpp, which has
// other members.
struct Broken_Case {
    const char* name;
    std::string view_text;
    const char* message;
    // "good" is made first. A fault in the type stops the build before "bad" exists, giving 1; a
    // fault in the render part is found once "bad" has been made, giving the usual 2.
    int made = 2;  ///< views created before the build stopped (all freed)
};

class UiBuildBroken : public UiBuild, public testing::WithParamInterface<Broken_Case> {};

TEST_P(UiBuildBroken, LogsAndLeavesAnEmptyWindowWithoutLeaks) {
    const Broken_Case& c = GetParam();
    // The broken view stands between two good ones, so the test also shows that views made before
    // the fault are freed and that "later" in the second file is never made.
    build({{"a.yaml", box("good", "") + c.view_text}, {"b.yaml", box("later", "")}});
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(log.find("error: failed to load views from ui config"), std::string::npos);
    EXPECT_TRUE(wnd->get_views().empty());
    // Checked while the window still lives: the failed build itself must free its views, not the
    // window's destructor.
    EXPECT_EQ(deleted, c.made);
    // Drawing and mouse input must still work on a window that has no views.
    wnd->render_ui();
    EXPECT_FALSE(wnd->on_mouse_event(button(5, 5, true)));
}

// Six spaces of indentation put the property under a render item that is itself indented by four.
const std::string k_prop = "      prop: {p: {pattern: \"view(enabled=1)\"}}\n";

// The last argument turns each case's name into the test's name, so the names must be unique and
// hold only letters, digits and underscores. In "level_outside" the list has a single item, which
// leaves no slot for level 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiBuildBroken,
    testing::Values(
        Broken_Case{"unknown_type", "bad:\n  type: wheel\n", "error: unknown view type id", 1},
        Broken_Case{"no_type", "bad:\n  level: 1\n", "failed to read view: type", 1},
        Broken_Case{"no_render", "bad:\n  type: box\n", "empty render list"},
        Broken_Case{"embed_outside", "bad:\n  type: box\n  render:\n    r:\n      type: shape\n      prop: {p: {embed: 12, pattern: \"view(enabled=1)\"}}\n",
                    "error: embed slot outside 0..9"},
        Broken_Case{"level_outside", "bad:\n  type: box\n  render:\n    r:\n      type: shape\n      level: 1\n" + k_prop,
                    "error: incorrect render level"},
        Broken_Case{"text_without_font", "bad:\n  type: box\n  render:\n    r:\n      type: text\n" + k_prop,
                    "error: text prop. no font file"},
        Broken_Case{"no_pattern", "bad:\n  type: box\n  render:\n    r:\n      type: shape\n      prop: {p: {embed: 0}}\n",
                    "error: no pattern found in"},
        Broken_Case{"hint_only", "bad:\n  type: box\n  render:\n    r:\n      type: (panel)\n" + k_prop,
                    "error: failed parse type id"},
        Broken_Case{"unknown_render_type", "bad:\n  type: box\n  render:\n    r:\n      type: blob\n" + k_prop,
                    "error: unknown render view type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiBuild, MissingSkinLeavesAnEmptyWindow) {
    wnd->skin_folder = dir / "nothing";
    Log_Capture capture;
    wnd->create_window();
    EXPECT_NE(capture.text().find("error: failed to load skin file"), std::string::npos);
    EXPECT_TRUE(wnd->get_views().empty());
    // Phase 2 is also reached when no skin was found, so it tells that the creation has ended, not
    // that it succeeded.
    EXPECT_EQ(wnd->phase.load(), 2);
}

} // namespace
