// Theme colour maps: macros, colour and paint order, the theme list.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Theme.h"

#include <gtest/gtest.h>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;

namespace {

// Writes small themes into a temporary folder, loads them and checks the merged colours and
// paints, the theme list and the chosen theme. Files and the stored theme name have to be set
// before load(), which reads both. The first test follows the merge order within one theme; the
// second covers the choice between themes, a repeated load into the same tables and a root without
// themes.
std::vector<std::string> strs(const Str_List& l) { return {l.begin(), l.end()}; }

struct Theme_Skin {
    Temp_Dir dir;
    UI_Def def;
    UI_Def_Tables t;

    bool load() {
        Log_Capture quiet;
        return t.theme_table.load_theme_color_map(def, sz::string(dir.path() + "/theme"));
    }
};

TEST(Load_Theme, MacrosColoursAndPaints) {
    Theme_Skin s;
    s.dir.write("theme/t/info.yaml", "info:\n  name: [Dark, Night]\n");
    // ".macro" of a later file still overrides a colour of an earlier one.
    s.dir.write("theme/t/color/a.yaml", "bg: \"RGB(0, 0, 0)\"\nfg: \"RGB(1, 1, 1)\"\nline: \"RGB(5, 5, 5)\"\n");
    s.dir.write("theme/t/color/b.yaml",
                ".macro:\n  line: [\"HSL(1, 2, 3)\", \"HSL(4, 5, 6)\"]\nfg: \"RGB(2, 2, 2)\"\n");
    // This name sorts before "shared", so plain name order would have let late_code win.
    s.dir.write("theme/t/paint/a_first.yaml", "p:\n  code: late_code\n  assign: [e1]\nq:\n  assign: e3\n");
    s.dir.write("theme/t/paint/shared.yaml", "p:\n  code: shared_code\n  assign: [e1, e2]\nq:\n  assign: e1\n");
    ASSERT_TRUE(s.load());
    const Theme_Color_Map& t = s.t.theme_table.themes.at("t");
    EXPECT_EQ(t.name, "Dark");
    EXPECT_EQ(t.name2, "Night");
    EXPECT_EQ(strs(t.colors.at("bg")), (std::vector<std::string>{"RGB(0, 0, 0)"}));
    EXPECT_EQ(strs(t.colors.at("fg")), (std::vector<std::string>{"RGB(2, 2, 2)"}));
    EXPECT_EQ(strs(t.colors.at("line")), (std::vector<std::string>{"HSL(1, 2, 3)", "HSL(4, 5, 6)"}));
    EXPECT_FALSE(t.colors.contains(".macro"));
    // "shared" is read first: its code stays; later assigns are appended and
    // take the bindings over.
    EXPECT_EQ(t.paints.at("p").code, "shared_code");
    EXPECT_EQ(strs(t.paints.at("p").assign), (std::vector<std::string>{"e1", "e2", "e1"}));
    EXPECT_EQ(t.paints.at("q").code, "");
    EXPECT_EQ(strs(t.paints.at("q").assign), (std::vector<std::string>{"e1", "e3"}));
    // Traced through: shared.yaml lists e1 under both p and q, then a_first.yaml assigns it to p
    // again, so p ends up with the binding. The list of q still names e1, so only the assign map
    // tells which paint an element uses.
    EXPECT_EQ(t.assign.at("e1"), "p");
    EXPECT_EQ(t.assign.at("e3"), "q");
    // The item's value is the number of colour files read.
    ASSERT_EQ(s.t.pref_theme.items.size(), 1u);
    EXPECT_EQ(s.t.pref_theme.items[0].value, 2.0f);
    EXPECT_EQ(s.t.theme_table.get_theme_color_map().id, "t");
}

TEST(Load_Theme, SelectionAndEmptyRoot) {
    Theme_Skin s;
    // Created in reverse, so that "a" coming first is the result of sorting. Empty colour and
    // paint folders are enough for a theme to load.
    for (const char* id : {"b", "a"}) {
        s.dir.write(std::string("theme/") + id + "/info.yaml", "info:\n  name: x\n");
        s.dir.mkdir(std::string("theme/") + id + "/color");
        s.dir.mkdir(std::string("theme/") + id + "/paint");
    }
    s.t.pref_theme.cur.text = "b";
    ASSERT_TRUE(s.load());
    EXPECT_EQ(s.t.pref_theme.items[0].label, "a");
    EXPECT_EQ(s.t.theme_table.get_theme_color_map().id, "b");
    // A name that matches no theme falls back to the first one, even though "b" was selected by
    // the load before.
    s.t.pref_theme.cur.text = "zz";
    ASSERT_TRUE(s.load());
    EXPECT_EQ(s.t.theme_table.get_theme_color_map().id, "a");

    Theme_Skin empty;
    empty.dir.mkdir("theme");
    // Having no themes is not a failure: the list stays empty and the lookup still returns a map,
    // one without colours.
    ASSERT_TRUE(empty.load());
    EXPECT_TRUE(empty.t.pref_theme.items.empty());
    EXPECT_TRUE(empty.t.theme_table.get_theme_color_map().colors.empty());
}

} // namespace
