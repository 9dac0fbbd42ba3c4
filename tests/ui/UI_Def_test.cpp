// The UI definition loader over small skins written by the tests: the record
// it fills, the event records, the view-name rules and every broken-skin case.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"

#include "foundation/Files.h"
#include "foundation/YAML_File_Cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;
using uitest::write_base_skin;

namespace {

// Copies the list into a standard vector, so that it can be compared with a literal list and
// printed when a check fails.
std::vector<std::string> strs(const Str_List& l) { return {l.begin(), l.end()}; }

// One complete load, done by the constructor: it writes the base skin, applies the test's change,
// loads, and keeps the result, the record, the tables and the log for the checks. Each object has
// its own folder, so no test sees another's changes. `dir` comes first and is destroyed last,
// which keeps the files on disk for as long as the record lives.
struct Loaded {
    Temp_Dir dir;
    UI_Def def;
    UI_Def_Tables tables;
    bool ok = false;
    std::string log;

    explicit Loaded(const std::function<void(const Temp_Dir&)>& change = {}) {
        write_base_skin(dir);
        // The default argument is an empty function, and calling that would throw, so an unchanged
        // skin skips the step. The change has to run after the base skin is written, because it
        // edits or removes those files.
        if (change) change(dir);
        // Only text logged after this point is captured, so it must come before the load.
        Log_Capture cap;
        ok = load_ui_definition(def, sz::string(dir.path()), tables);
        log = cap.text();
    }
};

TEST(Load_UI_Definition, FillsTheRecordFromACompleteSkin) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.log;
    EXPECT_EQ(l.def.config_name, "main");
    EXPECT_EQ(l.def.template_folder, "tpl");
    EXPECT_EQ(l.def.layout_name, "wide");
    EXPECT_EQ(l.def.color_name, "colors.yaml");
    EXPECT_EQ(l.def.var_path, sz::string(l.dir.path() + "/var"));
    // Templates by relative and bare name; views in relative-name order.
    EXPECT_TRUE(l.def.template_roots_rel.contains("panels/panel"));
    EXPECT_TRUE(l.def.template_roots.contains("panel"));
    // The order follows the path below the view folder and not the bare name: "fx" lies in
    // "panels", and "main" sorts before "panels/fx", although "fx" would come before "main".
    EXPECT_EQ(strs(l.def.view_files), (std::vector<std::string>{"main", "fx"}));
    // The names are listed file by file, first those of "main" and then those of "fx".
    EXPECT_EQ(strs(l.def.view_names), (std::vector<std::string>{"a", "c", "fx_panel", "fx_knob"}));
    EXPECT_EQ(strs(l.def.view_names_by_file["main"]), (std::vector<std::string>{"a", "c"}));
    // The view roots stay usable after the load, with their templates.
    EXPECT_EQ(read_val1<int32_t>(l.def, l.def.view_roots["fx"], "fx_knob/size"), 40);
    EXPECT_EQ(read_val1<sz::string>(l.def, l.def.view_roots["fx"], "fx_panel/type"), "box");
    // The transient roots are gone; the other parts were loaded.
    EXPECT_FALSE(l.def.ui_root.valid());
    EXPECT_FALSE(l.def.viewset_root.valid());
    EXPECT_EQ(l.tables.langs.lang_map.size(), 2u);
    EXPECT_EQ(l.tables.theme_table.themes.size(), 2u);
    // The knob in UI_Build_test.cpp takes its height from this same variable, so another value in
    // the base skin has to be followed in both tests.
    EXPECT_FLOAT_EQ(parse_var_float(l.tables.vars, "w_half"), 400.0f);
    // The unchanged skin must load without a complaint. The broken cases search the log for a
    // single line, which would prove nothing if the base skin wrote it as well.
    EXPECT_EQ(l.def.warnings, 0) << l.log;
    EXPECT_EQ(l.log.find("error"), std::string::npos) << l.log;
}

TEST(Load_UI_Definition, ParsesEvents) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.log;
    const UI_Event& ev = l.tables.event_map["page"];
    EXPECT_EQ(ev.trigger, "param_value");
    // The brackets inside "view_page(content)" belong to the argument; only the comma outside them
    // separates it from "gain".
    EXPECT_EQ(strs(ev.trigger_args), (std::vector<std::string>{"view_page(content)", "gain"}));
    ASSERT_EQ(ev.branches.size(), 2u);

    const UI_Event_Branch& b0 = ev.branches[0];
    EXPECT_EQ(b0.conditions.at("view_page(content)"), "1");
    // A condition has two entries under the same key: the value to compare with, kept as text, and
    // the index of the parameter, which is -1 when none is found.
    EXPECT_EQ(b0.param_index.at("view_page(content)"), -1); // no parameter table
    ASSERT_EQ(b0.match_cmds.size(), 2u);
    EXPECT_EQ(b0.match_cmds[0].word, "set_viewset_item");
    EXPECT_EQ(strs(b0.match_cmds[0].args), (std::vector<std::string>{"content", "fx"}));
    // A command written as "key=value" gets the word "assign", with the left and the right side as
    // its two arguments.
    EXPECT_EQ(b0.match_cmds[1].word, "assign");
    EXPECT_EQ(strs(b0.match_cmds[1].args), (std::vector<std::string>{"x.pos", "2"}));
    EXPECT_TRUE(b0.else_cmds.empty());

    // Blanks around "=" stay in key and value; the third text is ignored.
    const UI_Event_Branch& b1 = ev.branches[1];
    EXPECT_EQ(b1.conditions.at("gain"), "2");
    EXPECT_EQ(b1.conditions.at("mode "), " on");
    // The commands for the case that the conditions fail come from the branch's second text; the
    // first branch has none, so its list is empty.
    ASSERT_EQ(b1.else_cmds.size(), 1u);
    EXPECT_EQ(strs(b1.else_cmds[0].args), (std::vector<std::string>{"a", "b"}));

    const UI_Event& bare = l.tables.event_map["bare"];
    EXPECT_EQ(bare.trigger, "param_value");
    // A trigger without brackets is valid and simply has no arguments.
    EXPECT_TRUE(bare.trigger_args.empty());
    EXPECT_EQ(bare.branches[0].match_cmds[0].word, "single");
}

TEST(Event_Text, CommandsAndIntegers) {
    std::vector<UI_Event_Cmd> cmds;
    // The text is cut at the semicolons. The empty piece between the two in a row is dropped,
    // which leaves three commands.
    parse_event_cmds(cmds, " show (a, ,b) ;; word ; k=v(1) ");
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].word, "show "); // a blank before "(" belongs to the word
    // The blank argument between the commas is dropped and not kept as an empty one, so "b" moves
    // up to index 1.
    EXPECT_EQ(strs(cmds[0].args), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cmds[1].word, "word");
    EXPECT_EQ(cmds[2].word, "assign");
    // The equals sign is looked at before the brackets: "k=v(1)" is an assignment of "v(1)" to
    // "k", not a call with the argument 1.
    EXPECT_EQ(strs(cmds[2].args), (std::vector<std::string>{"k", "v(1)"}));

    struct Int_Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // An integer is read from the start of the text and what follows is ignored, so "1.5" gives 1
    // and "+7x" gives 7. Text without a digit after at most one sign is refused, and so is a
    // number outside the 32-bit range. The lowest value is written as -2147483647 - 1 because
    // 2147483648 on its own does not fit an int.
    for (const Int_Case& c : {Int_Case{"3", true, 3}, Int_Case{" -2", true, -2}, Int_Case{"1.5", true, 1},
                              Int_Case{"+7x", true, 7}, Int_Case{"", false, 0}, Int_Case{"+", false, 0},
                              Int_Case{".", false, 0}, Int_Case{"+-1", false, 0}, Int_Case{"2147483648", false, 0},
                              Int_Case{"-2147483648", true, -2147483647 - 1}}) {
        int32_t v = 0;
        EXPECT_EQ(event_text_to_int(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(Load_UI_Definition, DebugListsFilterViewNames) {
    Loaded l([](const Temp_Dir& d) {
        // The added line joins the last block of ui.yaml, so that file has to end with the
        // configuration's entries, indented by four spaces, and a line break.
        d.write("ui.yaml", testsupport::read_all(d / "ui.yaml") + "    debug: debug.yaml\n");
        d.write("debug.yaml", "view:\n  include: a, c, fx_knob\n  exclude: c\nstartup:\n  open_panel: fx\n");
    });
    ASSERT_TRUE(l.ok) << l.log;
    // The include list keeps "a", "c" and "fx_knob" of the four names, which drops "fx_panel"; the
    // exclude list then takes "c" away.
    EXPECT_EQ(strs(l.def.view_names), (std::vector<std::string>{"a", "fx_knob"}));
    EXPECT_EQ(l.def.startup_open_panel, "fx");
}

// Neither clash stops the load, but they end differently. Both templates can still be reached by
// their relative names, while the earlier view file is left out, and its views "a" and "c" with
// it.
TEST(Load_UI_Definition, SameBareNameInTwoFolders) {
    Loaded l([](const Temp_Dir& d) {
        d.write("tpl/alt/knob.yaml", "type: alt_knob\n");
        d.write("views/more/main.yaml", "z: {type: box}\n");
    });
    ASSERT_TRUE(l.ok) << l.log;
    // Each template file keeps its own document; the bare name serves the
    // later one in relative-name order ("alt/knob" < "knob").
    EXPECT_EQ(read_val1<sz::string>(l.def, l.def.template_roots_rel["alt/knob"], "type"), "alt_knob");
    EXPECT_EQ(read_val1<sz::string>(l.def, l.def.template_roots_rel["knob"], "type"), "knob");
    EXPECT_EQ(read_val1<sz::string>(l.def, l.def.template_roots["knob"], "type"), "knob");
    EXPECT_NE(l.log.find("attention: two templates with one bare name"), std::string::npos);
    // Of two view files "main" only the later one ("more/main") loads.
    EXPECT_EQ(strs(l.def.view_names_by_file["main"]), (std::vector<std::string>{"z"}));
    EXPECT_NE(l.log.find("attention: two view files with one bare name"), std::string::npos);
}

// Every broken skin: the line the load writes and whether it goes on.
struct Broken_Case {
    const char* name;
    // Applied to a complete base skin, so that each case differs from a working skin in one point
    // only.
    std::function<void(const Temp_Dir&)> change;
    // The expected result of the load. It does not follow from the word in the log line:
    // "var_file_malformed" writes an error, yet the load goes on.
    bool loads;
    // A part of the expected log text; it is searched for, so paths and details after it may vary.
    const char* line;
};

// Replaces the first occurrence only. If `from` is not in the file, the check fails the running
// test and leaves the file as it was, so an edit of the base skin cannot quietly turn a case into
// a load of the unchanged skin. ASSERT returns from the function without a value, which is why
// this one has to return void.
void replace_in(const Temp_Dir& d, const std::string& file, const std::string& from, const std::string& to) {
    std::string text = testsupport::read_all(d / file);
    const std::size_t pos = text.find(from);
    ASSERT_NE(pos, std::string::npos) << from;
    text.replace(pos, from.size(), to);
    d.write(file, text);
}

// Works for a single file and for a whole folder. A path that does not exist is no error for
// remove_all, so the paths in the cases must follow the base skin when its layout changes.
void remove_path(const Temp_Dir& d, const std::string& rel) { std::filesystem::remove_all(d / rel); }

// Well-formed YAML nested as deep as asked: deep_yaml(2) gives "a: [[]]". With 300 levels the text
// is refused for its depth alone, not for its syntax.
std::string deep_yaml(int levels) {
    std::string s = "a: ";
    for (int i = 0; i < levels; ++i) s += "[";
    for (int i = 0; i < levels; ++i) s += "]";
    return s + "\n";
}

// Missing event, debug, variable, template, view, font, color and paint parts are logged and the
// load goes on; a missing language or theme folder, or its info.yaml, ends it. Malformed files end
// it too, except in the variable folder. Stray files are skipped by their ending before they are
// parsed, which is why "view_bak_file" loads although its text is malformed. In
// "event_condition_not_integer" the value "+" has a sign but no digit.
const Broken_Case k_broken[] = {
    {"ui_yaml_missing", [](const Temp_Dir& d) { remove_path(d, "ui.yaml"); }, false, "error: ui.yaml not found at:"},
    {"ui_yaml_malformed", [](const Temp_Dir& d) { d.write("ui.yaml", "config: [\n"); }, false,
     "error: failed to load ui.yaml"},
    {"ui_yaml_empty", [](const Temp_Dir& d) { d.write("ui.yaml", ""); }, false, "error: failed to load ui.yaml"},
    {"no_viewset_named", [](const Temp_Dir& d) { replace_in(d, "ui.yaml", "    viewset: viewsets.yaml\n", ""); },
     false, "attention: no viewset file found at"},
    {"event_file_missing", [](const Temp_Dir& d) { remove_path(d, "events.yaml"); }, true,
     "attention: failed to load event.yaml"},
    {"debug_file_missing", [](const Temp_Dir& d) { replace_in(d, "ui.yaml", "    layout:", "    debug: nope.yaml\n    layout:"); },
     true, "attention: failed to load debug.yaml"},
    {"event_without_value", [](const Temp_Dir& d) { d.write("events.yaml", "e:\n  branch: {a: b}\n"); }, false,
     "error: failed read event"},
    {"event_condition_not_integer",
     [](const Temp_Dir& d) { d.write("events.yaml", "e:\n  event: param_value(p)\n  branch:\n    p=+: x\n    q: y\n"); },
     true, "attention: event condition value is not an integer"},
    {"language_folder_missing", [](const Temp_Dir& d) { remove_path(d, "lang"); }, false,
     "error: language folder not found"},
    {"language_info_missing", [](const Temp_Dir& d) { remove_path(d, "lang/en/info.yaml"); }, false,
     "error: failed to load file"},
    {"language_stray_file", [](const Temp_Dir& d) { d.write("lang/readme.txt", "notes"); }, true,
     "warning: skipped a language entry that is not a folder"},
    {"fontset_bak_file", [](const Temp_Dir& d) { d.write("lang/en/font/main/fonts.yaml.bak", "x: y\n"); }, true,
     "warning: skipped a file that is not a .yaml file"},
    {"fontset_file_malformed", [](const Temp_Dir& d) { d.write("lang/en/font/main/fonts.yaml", "a: [\n"); }, false,
     "error: failed to load fontset file"},
    {"font_folder_missing", [](const Temp_Dir& d) { remove_path(d, "lang/de/font"); }, true,
     "attention: language without a font folder"},
    {"ui_texts_unquoted_at", [](const Temp_Dir& d) { d.write("lang/en/ui/u.yaml", "title: @{x}\n"); }, false,
     "error: failed to parse folder"},
    {"ui_texts_missing", [](const Temp_Dir& d) { remove_path(d, "lang/en/ui"); }, false, "error: failed to folder"},
    {"param_texts_empty", [](const Temp_Dir& d) { d.write("lang/en/param/p.yaml", ""); }, false,
     "error: failed to parse folder"},
    {"val_texts_malformed", [](const Temp_Dir& d) { d.write("lang/en/val/v.yaml", "a: [\n"); }, false,
     "error: failed to parse val folder"},
    {"theme_root_missing", [](const Temp_Dir& d) { remove_path(d, "theme"); }, false, "error: theme folder not found"},
    {"theme_info_missing", [](const Temp_Dir& d) { remove_path(d, "theme/dark/info.yaml"); }, false,
     "error: failed to load file"},
    {"theme_stray_file", [](const Temp_Dir& d) { d.write("theme/notes.txt", "x"); }, true,
     "warning: skipped a theme entry that is not a folder"},
    {"color_file_malformed", [](const Temp_Dir& d) { d.write("theme/dark/color/base.yaml", "a: [\n"); }, false,
     "error: failed to parse folder"},
    {"color_stray_file", [](const Temp_Dir& d) { d.write("theme/dark/color/base.yaml.bak", "a: b\n"); }, true,
     "warning: skipped a file that is not a .yaml file"},
    {"color_folder_missing", [](const Temp_Dir& d) { remove_path(d, "theme/dark/color"); }, true,
     "attention: color folder not found"},
    {"paint_folder_missing", [](const Temp_Dir& d) { remove_path(d, "theme/light/paint"); }, true,
     "attention: paint folder not found"},
    {"paint_stray_file", [](const Temp_Dir& d) { d.write("theme/dark/paint/readme.md", "x"); }, true,
     "warning: skipped a paint entry that is not a .yaml file"},
    {"var_folder_missing", [](const Temp_Dir& d) { remove_path(d, "var"); }, true, "attention: var folder not found"},
    {"var_file_malformed", [](const Temp_Dir& d) { d.write("var/layout.yaml", "a: [\n"); }, true,
     "error: failed to var set"},
    {"var_stray_file", [](const Temp_Dir& d) { d.write("var/notes.txt", "x"); }, true,
     "warning: skipped a file that is not a .yaml file"},
    {"template_folder_missing", [](const Temp_Dir& d) { remove_path(d, "tpl"); }, true,
     "attention: template folder not found"},
    {"template_malformed", [](const Temp_Dir& d) { d.write("tpl/knob.yaml", "a: [\n"); }, false,
     "error: failed to load template:"},
    {"template_too_deep", [](const Temp_Dir& d) { d.write("tpl/knob.yaml", deep_yaml(300)); }, false,
     "error: failed to load template:"},
    {"view_folder_missing", [](const Temp_Dir& d) { remove_path(d, "views"); }, true,
     "attention: view folder not found"},
    {"view_folder_not_named", [](const Temp_Dir& d) { replace_in(d, "ui.yaml", "    view: views\n", ""); }, true,
     "attention: ui.yaml names no view folder"},
    {"template_folder_not_named", [](const Temp_Dir& d) { replace_in(d, "ui.yaml", "    template: tpl\n", ""); }, true,
     "attention: ui.yaml names no template folder"},
    {"view_malformed", [](const Temp_Dir& d) { d.write("views/main.yaml", "a: {\n"); }, false,
     "error: failed to load view:"},
    {"view_bak_file", [](const Temp_Dir& d) { d.write("views/main.yaml.bak", "a: {\n"); }, true,
     "warning: skipped a file that is not a .yaml file"},
    {"view_file_binary", [](const Temp_Dir& d) { d.write("views/blob.yaml", std::string("a: \x01\x02", 5)); }, false,
     "error: failed to load view:"},
};

// Runs the table above with one test and one fresh skin folder for each row.
class Broken_Skin : public testing::TestWithParam<Broken_Case> {};

TEST_P(Broken_Skin, LogsAndEndsAsStated) {
    const Broken_Case& c = GetParam();
    Loaded l(c.change);
    // Both checks are needed: the result alone would not show that the load stopped, or went on,
    // for the reason the case is about.
    EXPECT_EQ(l.ok, c.loads) << l.log;
    EXPECT_NE(l.log.find(c.line), std::string::npos) << l.log;
}

// The rows' names become the test names, so a new row needs a name of its own made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Broken_Skin, testing::ValuesIn(k_broken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Load_UI_Definition, ReloadEmptiesTheRecord) {
    Loaded l;
    ASSERT_TRUE(l.ok);
    remove_path(l.dir, "views/panels");
    Log_Capture cap;
    // Loads into the record that is already filled. Without emptying it first, the views of the
    // removed folder would stay and those of "main" would be listed twice.
    ASSERT_TRUE(load_ui_definition(l.def, sz::string(l.dir.path()), l.tables));
    EXPECT_EQ(strs(l.def.view_names), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(l.def.view_docs.contains("fx"));
}

// Every file of the definition is parsed once per process: a second load
// (a second editor) parses none again and gives the same record, and a file
// changed on disk is parsed again and read as it is now.
TEST(Load_UI_Definition, ASecondLoadParsesOnlyWhatChanged) {
    Loaded first;
    ASSERT_TRUE(first.ok) << first.log;
    // The count belongs to the whole process and includes the loads of earlier tests, so only the
    // difference from this value means anything.
    const std::size_t parses = yaml_file_cache_parses();
    UI_Def again;
    UI_Def_Tables tables;
    ASSERT_TRUE(load_ui_definition(again, sz::string(first.dir.path()), tables));
    // An equal count shows that the second load took every file from the cache, although it fills
    // a separate record and separate tables.
    EXPECT_EQ(yaml_file_cache_parses(), parses);
    EXPECT_EQ(strs(again.view_names), strs(first.def.view_names));
    EXPECT_EQ(strs(again.view_files), strs(first.def.view_files));
    EXPECT_EQ(again.template_roots.size(), first.def.template_roots.size());

    // Drops view "c" and adds "z", so the new record and the first one can be told apart by their
    // names.
    first.dir.write("views/main.yaml", "a:\n  template: knob\n  param: gain\nz:\n  type: box\n");
    UI_Def changed;
    ASSERT_TRUE(load_ui_definition(changed, sz::string(first.dir.path()), tables));
    EXPECT_EQ(yaml_file_cache_parses(), parses + 1) << "only the changed file";
    EXPECT_EQ(strs(changed.view_names_by_file["main"]), (std::vector<std::string>{"a", "z"}));
    // The first record still reads the file as it was when it loaded.
    EXPECT_EQ(strs(first.def.view_names_by_file["main"]), (std::vector<std::string>{"a", "c"}));
    // A changed file has to become a new document. If the one the first record uses were rewritten
    // in place, "c" would vanish from a window that is still open.
    EXPECT_TRUE(first.def.view_root("main").find_child("c").valid());
}

} // namespace
