// The view definition reader: layout, parameter lists, warps, instance
// tables, mouse areas, events and variable bindings, viewsets, and the keys
// whose breakage fails the load.

#include "../core/Core_Fixture.h"
#include "ui/Skin_Fixture.h"
#include "ui/UI_Fakes.h"
#include "ui/UI_Var_Set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uitest;

/// Loads the view "v" of a one-file definition with the given body.
struct Def_Load {
    Test_Wnd wnd;
    // Kept as a member because def.view_roots goes on holding the root of this document after
    // load() returns.
    std::unique_ptr<Yaml_Root> yaml;
    UI_Def def;
    // Takes the address of wnd, so it must stay declared below it: the window is then built first
    // and destroyed last.
    Rec_View view{&wnd};
    bool ok = false;
    std::string log;

    /// `head`: keys of the file before the view's (a page map).
    bool load(const std::string& body, const char* key = "v", const std::string& head = "") {
        // The body is pasted under the key line, so its lines need two blanks of indentation to
        // belong to the view, and both head and body must end with a line break or the text that
        // follows would join their last line.
        yaml = std::make_unique<Yaml_Root>(head + key + ":\n" + body + k_render);
        def.view_roots["f"] = yaml->root;
        // Capturing starts after the YAML text is parsed, so log holds what view.load writes and
        // nothing from the parser.
        Log_Capture capture;
        ok = view.load(def, "f", key);
        log = capture.text();
        return ok;
    }
};

// Turns the list into standard strings so that the tests can compare it with brace-written
// vectors.
std::vector<std::string> strs(const Str_List& l) {
    std::vector<std::string> out;
    for (const auto& s : l) out.emplace_back(s.c_str());
    return out;
}

TEST(ViewDef, DefaultsAndIdentity) {
    Def_Load d;
    // With no name, str_id or label in the body, the key "v" has to supply all three. Without a
    // warp, warp_value hands 0.25 back unchanged.
    ASSERT_TRUE(d.load("  type: box\n"));
    EXPECT_EQ(d.view.name, "v");
    EXPECT_EQ(d.view.str_id, "v");
    EXPECT_EQ(d.view.states.at("view").label, "v");
    EXPECT_EQ(d.view.modal, 0);
    EXPECT_FLOAT_EQ(d.view.alpha, 1.0f);
    EXPECT_TRUE(d.view.param_names.empty());
    EXPECT_FLOAT_EQ(d.view.warp_value(0.25f, 0), 0.25f);

    Def_Load e;
    // One body sets many keys at once, in a form that differs from the default of each, so a key
    // that was skipped shows up as a default value below.
    ASSERT_TRUE(e.load("  name: knobA\n  str_id: [ID_A, other]\n  mode: modal\n  modal: owner\n  level: 3\n"
                       "  alpha: 0.5\n  param(ui): [1]\n  tooltip:\n    text: tip.key\n  val_range_mode: bipolar\n"
                       "  mouse:\n    enable:\n      global: [0]\n  tag: a, ,b\n  layout:\n    parent: P\n"));
    EXPECT_EQ(e.view.name, "knobA");
    // Of the list [ID_A, other] the first item becomes the id.
    EXPECT_EQ(e.view.str_id, "ID_A");
    // This flag comes from "mode: modal", while the key "modal" names the owner checked on the
    // next line. The two keys look alike but fill different fields.
    EXPECT_EQ(e.view.modal, 1);
    EXPECT_EQ(e.view.modal_owner, "owner");
    EXPECT_EQ(e.view.level, 3);
    EXPECT_FLOAT_EQ(e.view.alpha, 0.5f);
    EXPECT_EQ(e.view.param_ui, 1);
    EXPECT_EQ(e.view.tooltip_key, "tip.key");
    EXPECT_EQ(e.view.bipolar, 1);
    EXPECT_FALSE(e.view.mouse_on);
    // The blank item in "a, ,b" is dropped instead of becoming an empty tag.
    EXPECT_EQ(strs(e.view.tags), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(e.view.parent_name, "P");
}

struct Align_Case {
    const char* label;
    const char* text;
    // Expected align_mode: the cases use 0 for left, 1 for right or bottom, 2 for center and -1
    // for a word that is not known.
    int32_t mode;
    const char* ref;
};

class ViewDefAlign : public testing::TestWithParam<Align_Case> {};

TEST_P(ViewDefAlign, WordAndReference) {
    const Align_Case& c = GetParam();
    Def_Load d;
    UI_Var v;
    v.text = "left";
    // Must be in the window's table before the load, since the reader replaces the word align_var
    // by this variable's text: "left" then gives mode 0.
    d.wnd.tables.vars.vars["align_var"] = v;
    // The y axis always gets bottom(Q), so the checks also show that each axis keeps its own mode
    // and reference, whatever the x text is.
    ASSERT_TRUE(d.load(std::string("  layout:\n    align(x): \"") + c.text + "\"\n    align(y): bottom(Q)\n"));
    EXPECT_EQ(d.view.align_mode[0], c.mode);
    EXPECT_EQ(d.view.align_ref_name[0], c.ref);
    EXPECT_EQ(d.view.align_mode[1], 1);
    EXPECT_EQ(d.view.align_ref_name[1], "Q");
}

// In "middle(P)" the unknown word gives mode -1, yet the reference P is still stored: word and
// bracket are read separately.
INSTANTIATE_TEST_SUITE_P(Cases, ViewDefAlign,
                         testing::Values(Align_Case{"right_ref", "right(P)", 1, "P"},
                                         Align_Case{"center_alone", "center", 2, ""},
                                         Align_Case{"other_word", "middle(P)", -1, "P"},
                                         Align_Case{"ui_variable", "align_var", 0, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

struct List_Case {
    const char* label;
    const char* value;
    std::vector<std::string> keys;
    bool refused;  // a "skin" line says why nothing was bound
};

class ViewDefParamList : public testing::TestWithParam<List_Case> {};

TEST_P(ViewDefParamList, Binds) {
    const List_Case& c = GetParam();
    Log_Capture capture;
    // These forms spell out their names or bounds themselves, so no parameter table is passed.
    const Str_List got = make_param_names(c.value, nullptr);
    const std::string log = capture.text();
    EXPECT_EQ(strs(got), c.keys);
    // An empty result alone is ambiguous: the range 4 to 2 is valid and yields no names without a
    // log line, while a refused text also yields none but must be logged.
    EXPECT_EQ(log.find("make_list") != std::string::npos, c.refused) << log;
}

// Both bounds are included, so 2 to 4 gives three names, and with two pairs the last index runs
// fastest: cell_0_0, cell_0_1, cell_1_0, cell_1_1. The format has to hold one %d for each pair of
// bounds. Other conversions are refused because formatting an integer through %s, %n or %f is
// undefined, and a range of two billion is refused before its names are built.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewDefParamList,
    testing::Values(List_Case{"plain_list", " a, ,b ,c", {"a", "b", "c"}, false},
                    List_Case{"one_index", "make_list(band_%d, 2, 4)", {"band_2", "band_3", "band_4"}, false},
                    List_Case{"two_indexes", "make_list(cell_%d_%d,0,1,0,1)",
                              {"cell_0_0", "cell_0_1", "cell_1_0", "cell_1_1"}, false},
                    List_Case{"bracketed_format", "make_list(p(%d), 0, 1)", {"p(0)", "p(1)"}, false},
                    List_Case{"a_above_b", "make_list(band_%d, 4, 2)", {}, false},
                    List_Case{"text_conversion", "make_list(%s, 0, 1)", {}, true},
                    List_Case{"store_conversion", "make_list(x%n, 0, 1)", {}, true},
                    List_Case{"float_conversion", "make_list(x%f, 0, 1)", {}, true},
                    List_Case{"too_few_conversions", "make_list(x_%d, 0, 1, 0, 1)", {}, true},
                    List_Case{"no_conversion", "make_list(x, 0, 1)", {}, true},
                    List_Case{"four_items", "make_list(x%d, 0, 1, 2)", {}, true},
                    List_Case{"bound_not_integer", "make_list(x%d, 0, z)", {}, true},
                    List_Case{"range_too_large", "make_list(x%d, 0, 2000000000)", {}, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ViewDef, ParamListByBaseIdUsesTheTable) {
    coretest::Started_Core sc;
    auto& t = sc.core->params();
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            // Gives each of the 2 by 3 entries its own index pair, the one that its expected name
            // repeats, as in clr(1.2) for i = 1 and j = 2.
            QEV::PRM::Param& p = t.get_param(coretest::k_grp_ui_sh_clr, i, j);
            p.group_indices[0] = i;
            p.group_indices[1] = j;
        }
    EXPECT_EQ(strs(make_param_names("make_list_by_base_id(clr)", &t)),
              (std::vector<std::string>{"clr(0.0)", "clr(0.1)", "clr(0.2)", "clr(1.0)", "clr(1.1)", "clr(1.2)"}));
    // A star leaves its index free and a number fixes it, so "*, 2" keeps the two of the six
    // entries whose second index is 2.
    EXPECT_EQ(strs(make_param_names("make_list_by_base_id(clr, *, 2)", &t)),
              (std::vector<std::string>{"clr(0.2)", "clr(1.2)"}));
    // An index that is neither a star nor a number gives an empty list, not an unfiltered one.
    EXPECT_TRUE(make_param_names("make_list_by_base_id(clr, x)", &t).empty());
}

TEST(ViewDef, WarpsNeedTwoCompilingExpressions) {
    Def_Load two;
    // The bar separates warp 0 from warp 1. Here they undo each other: 0.5 * 0.5 = 0.25 forwards,
    // and sqrt(0.25) = 0.5 back. Index 2 names no warp and returns its input.
    ASSERT_TRUE(two.load("  warp: \"x*x | sqrt(x)\"\n"));
    EXPECT_FLOAT_EQ(two.view.warp_value(0.5f, 0), 0.25f);
    EXPECT_FLOAT_EQ(two.view.warp_value(0.25f, 1), 0.5f);
    EXPECT_FLOAT_EQ(two.view.warp_value(0.25f, 2), 0.25f);

    Def_Load one;
    // A single expression still loads but is not used: warp 0 of 0.5 stays 0.5, where x*x would
    // have given 0.25.
    ASSERT_TRUE(one.load("  warp: \"x*x\"\n"));
    EXPECT_FLOAT_EQ(one.view.warp_value(0.5f, 0), 0.5f);
    EXPECT_FLOAT_EQ(one.view.warp_value(0.5f, 1), 0.5f);

    // A broken expression fails the load before the later keys are read.
    Def_Load bad;
    EXPECT_FALSE(bad.load("  warp: \"x* | x\"\n  name: later\n"));
    EXPECT_NE(bad.log.find("failed to compile warp"), std::string::npos);
    // Not even the default name taken from the key is there, so the load stopped before the view
    // got any name.
    EXPECT_TRUE(bad.view.name.empty());
}

TEST(ViewDef, InstanceTablesAndMouseAreas) {
    Def_Load d;
    ASSERT_TRUE(d.load(R"Y(  container:
    band:
      size: [3.7, 2]
      layout: "pos_x=custom, size_x=elem, size_y=custom, pos_y = custom, other=x"
    plain:
      size: [4]
  mouse_area:
    hit: rect(1, 2, 30, 40)
)Y"));
    const Render_Item& band = d.view.containers.at("band");
    // The count 3.7 is cut to 3, not rounded to 4, which makes 3 * 2 = 6 instances.
    EXPECT_EQ(band.nx, 3);
    EXPECT_EQ(band.ny, 2);
    EXPECT_EQ(band.states.size(), 6u);
    // The same word has different numbers by field: "custom" is 1 for a position but 2 for a size,
    // where 1 means "elem".
    EXPECT_EQ(band.pos_x_mode, 1);
    EXPECT_EQ(band.pos_y_mode, 0);  // "pos_y " is no item name
    EXPECT_EQ(band.size_x_mode, 1);
    EXPECT_EQ(band.size_y_mode, 2);
    // Lists of factors exist for the custom fields, one number for each of the six instances.
    EXPECT_EQ(band.inst_x.size(), 6u);
    EXPECT_EQ(band.inst_h.size(), 6u);
    EXPECT_EQ(band.states[5].name, "band");
    EXPECT_EQ(d.view.containers.at("plain").count, 0);  // one number: nx 4, ny 0
    EXPECT_EQ(d.view.mouse_areas.at("hit").rect, (std::vector<float>{1, 2, 30, 40}));

    Def_Load empty_area;
    // The tooltip in this body is valid. That its key stays empty shows the load ended at the
    // mouse area.
    EXPECT_FALSE(empty_area.load("  mouse_area:\n    hit: \"\"\n  tooltip:\n    text: t\n"));
    EXPECT_NE(empty_area.log.find("empty mouse area"), std::string::npos);
    EXPECT_TRUE(empty_area.view.tooltip_key.empty());
}

TEST(ViewDef, EventsKeptApartByQualifier) {
    Def_Load d;
    // The value carries stray blanks and a doubled semicolon on purpose. Blanks are trimmed and
    // the empty piece between the semicolons is dropped, which leaves three commands.
    ASSERT_TRUE(d.load(R"Y(  event:
    mouse.button.left.clicked: " open_modal(panel) ; cmd(reset, a) ;; x = 1 "
    button.list.val(0): assign(mode, off)
    button.list.val(1): "assign(mode, on); open_editbox()"
)Y"));
    const View_Event* click = d.view.find_event("mouse.button.left.clicked");
    ASSERT_NE(click, nullptr);
    ASSERT_EQ(click->commands.size(), 3u);
    EXPECT_EQ(click->commands[0].word, "open_modal");
    EXPECT_EQ(strs(click->commands[0].args), std::vector<std::string>{"panel"});
    EXPECT_EQ(strs(click->commands[1].args), (std::vector<std::string>{"reset", "a"}));
    // The short form "x = 1" is stored as the command assign with the arguments x and 1, so
    // whatever runs commands needs no second form.
    EXPECT_EQ(click->commands[2].word, "assign");
    EXPECT_EQ(strs(click->commands[2].args), (std::vector<std::string>{"x", "1"}));
    // The bracket at the end of the key is not part of the event name but a qualifier, passed
    // separately when looking the event up.
    const View_Event* v0 = d.view.find_event("button.list.val", "0");
    const View_Event* v1 = d.view.find_event("button.list.val", "1");
    ASSERT_TRUE(v0 && v1);
    EXPECT_NE(v0, v1);
    ASSERT_EQ(v0->commands.size(), 1u);
    EXPECT_EQ(strs(v0->commands[0].args), (std::vector<std::string>{"mode", "off"}));
    ASSERT_EQ(v1->commands.size(), 2u);
    EXPECT_TRUE(v1->commands[1].args.empty());  // empty brackets: no arguments
    // A qualifier that was not defined finds nothing; there is no fallback to another event of the
    // same name.
    EXPECT_EQ(d.view.find_event("button.list.val", "2"), nullptr);

    Def_Load bad;
    EXPECT_FALSE(bad.load("  event:\n    mouse.button.left.clicked: \"\"\n"));
    EXPECT_NE(bad.log.find("error: failed read event"), std::string::npos);
}

TEST(ViewDef, VariableBindingsShowTheViewWhileTheTextMatches) {
    Def_Load d;
    ASSERT_TRUE(d.load(R"Y(  str_id: ID
  on_var:
    mode:
      val: 1
      cmd_t: set_visible(1)
      cmd_f: set_visible(0)
    other:
      val: x
      cmd_t: set_visible(zz)
)Y"));
    auto& values = d.wnd.tables.ui_values;
    d.view.on_var_changed("");  // nothing assigned yet: nothing runs
    EXPECT_TRUE(d.view.visible);
    // The view is visible by default, so visibility alone would prove little. The missing vote
    // shows that neither command ran.
    EXPECT_EQ(d.view.visibility.count("cmd(ID)"), 0u);
    struct Step {
        const char* text;
        bool visible;
    };
    // Values are compared as text, not as numbers: "1.0" does not match "1", so cmd_f runs and
    // hides the view.
    for (const Step& s : {Step{"1", true}, Step{"1.0", false}, Step{"0", false}, Step{"1", true}}) {
        values["mode"] = s.text;
        d.view.on_var_changed("mode");
        EXPECT_EQ(d.view.visible, s.visible) << s.text;
    }
    // An empty name runs every binding with its own variable; a binding
    // command without a number is ignored.
    values["mode"] = "0";
    values["other"] = "x";
    d.view.on_var_changed("");
    EXPECT_FALSE(d.view.visible);
    // The command votes under "cmd" with the view's str_id in brackets, so it has an entry of its
    // own among the visibility votes.
    EXPECT_EQ(d.view.visibility.at("cmd(ID)"), 0);

    Def_Load bad;
    // The missing val is what fails here. Leaving out cmd_f is allowed, as the binding "other"
    // above does so and loads.
    EXPECT_FALSE(bad.load("  on_var:\n    mode:\n      cmd_t: set_visible(1)\n"));
    EXPECT_NE(bad.log.find("error: failed read on_var"), std::string::npos);
}

TEST(ViewDef, ViewsetEntriesJoinTheWindowTable) {
    Def_Load d;
    d.wnd.tables.viewsets["pages"].items = {"a", "b"};
    // The last bracket holds the item and all before it is the set name, so
    // "view_page(content)(main)" is the item main of the set "view_page(content)", which is
    // created on the way. "a|b" stays one key and is not split. The malformed third entry is
    // logged without failing the load.
    ASSERT_TRUE(d.load("  viewset: \"pages(a|b), view_page(content)(main), broken\"\n"));
    EXPECT_EQ(d.wnd.tables.viewsets.at("pages").entries.at("a|b"), std::vector<UI_View*>{&d.view});
    EXPECT_EQ(d.wnd.tables.viewsets.at("view_page(content)").entries.at("main"), std::vector<UI_View*>{&d.view});
    EXPECT_NE(d.log.find("viewset entry is not set(item)"), std::string::npos);
}

// A view file's page map gives the page's viewset and parent to every view
// that sets none; a view's own value wins, and the parent view does not sit
// in itself.
TEST(ViewDef, ViewsOfAPageFileTakeThePageUnlessTheySetTheirOwn) {
    const std::string page = "~page:\n  viewset: \"pages(a)\"\n  layout:\n    parent: root\n";
    struct Case {
        const char* key;
        const char* body;
        const char* parent;
        const char* item;
    };
    // In the second case the view is itself the page's parent, root, so it gets no parent but
    // still joins the page's viewset.
    const Case cases[] = {
        {"v", "  type: box\n", "root", "a"},
        {"root", "  type: box\n", "", "a"},
        {"v", "  viewset: \"pages(b)\"\n  layout:\n    parent: own\n", "own", "b"},
    };
    for (const Case& c : cases) {
        Def_Load d;
        ASSERT_TRUE(d.load(c.body, c.key, page)) << c.key;
        EXPECT_EQ(d.view.parent_name, c.parent) << c.key;
        const auto& entries = d.wnd.tables.viewsets.at("pages").entries;
        // One entry means that a view's own viewset replaces the page's: the view in the third
        // case is listed under b and not under a as well.
        EXPECT_EQ(entries.size(), 1u) << c.key;
        EXPECT_EQ(entries.at(c.item), std::vector<UI_View*>{&d.view}) << c.key;
    }
}

TEST(ViewDef, ParameterSlots) {
    UI_View v(nullptr);
    // A view without parameters has no id to give and answers -1.
    EXPECT_EQ(v.get_slot_param_id(), -1);
    v.param_names = {"a", "b"};
    v.param_ids = {7, 9};
    // Two parameters make 0 and 1 the valid slots; 2 and -1 lie just outside, and the slot ends at
    // 0.
    v.set_param_slot(2);
    v.set_param_slot(-1);
    EXPECT_EQ(v.param_slot, 0);
    v.set_param_slot(1);
    // param_ids runs parallel to param_names, so slot 1 stands for both "b" and the id 9.
    EXPECT_EQ(v.get_slot_param_id(), 9);
    EXPECT_EQ(v.find_param_slot("b"), 1);
    EXPECT_EQ(v.find_param_slot("c"), -1);
}

TEST(ViewDef, SplitTopLevel) {
    // Commas inside brackets do not split, at any depth, so c(x,(y,z)) stays whole. The empty
    // piece between the two commas is dropped, and the last argument lists the characters trimmed
    // from each piece.
    EXPECT_EQ(strs(split_top_level(" a(1,2) , b ,, c(x,(y,z)) ", ",", "()", " ")),
              (std::vector<std::string>{"a(1,2)", "b", "c(x,(y,z))"}));
    // A closing bracket without an opening one does not upset the depth count, so the comma after
    // it still splits.
    EXPECT_EQ(strs(split_top_level("a),b", ",", "()", "")), (std::vector<std::string>{"a)", "b"}));
    // The bracket argument must hold an opening and a closing character; with just one of them the
    // result is empty.
    EXPECT_TRUE(split_top_level("a,b", ",", "(", "").empty());
}

} // namespace
