// The skin checker over the small skin and over broken variants.

#include "ui/Skin_Check.h"
#include "ui/Skin_Fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;

namespace {

// A row's change runs on a finished base skin, so it may add a file, write over a base file such
// as views/main.yaml, or remove one.
struct Check_Case {
    const char* name;
    std::function<void(const Temp_Dir&)> change;
    // Warnings do not count here: stray_file is clean although its warning line must still be
    // found.
    bool clean;       // no error
    // Matched as a substring of the whole log, so it may be part of a line or run over several,
    // with "\n\t" between them. "{dir}" stands for the temporary folder, whose path is known only
    // at run time.
    const char* line; // a line the check prints
};

const Check_Case k_checks[] = {
    {"base_skin", [](const Temp_Dir&) {}, true, "skin check: 0 errors"},
    {"broken_load", [](const Temp_Dir& d) { d.write("views/main.yaml", "a: {\n"); }, false,
     "error: the UI definition did not load"},
    {"unknown_template", [](const Temp_Dir& d) { d.write("views/x.yaml", "v:\n  template: nowhere\n"); }, false,
     "v/template: nowhere"},
    {"variable_not_evaluated", [](const Temp_Dir& d) { d.write("var/more.yaml", "k: 2 * 3\n"); }, false,
     "error: variable did not evaluate"},
    {"expression_not_compiled", [](const Temp_Dir& d) { d.write("var/more.yaml", "k: w +* 2\n"); }, false,
     "error: expression did not compile"},
    {"unsafe_format", [](const Temp_Dir& d) { d.write("lang/de/val/v.yaml", "audio.io.info.plg: \"%s Hz %d\"\n"); },
     false, "error: unsafe format"},
    {"stray_file", [](const Temp_Dir& d) { d.write("views/notes.txt", "x"); }, true,
     "warning: skipped a file that is not a .yaml file"},
    {"broken_event_file", [](const Temp_Dir& d) { d.write("events.yaml", "page:\n  branch:\n    a: b: c\n"); }, false,
     "error: file does not parse as YAML"},
    {"missing_font_file", [](const Temp_Dir& d) { std::filesystem::remove(d / "res/font/DejaVuSans-Bold"); }, false,
     "main: value -> "},
    {"view_warp_not_inverted", [](const Temp_Dir& d) { d.write("views/x.yaml", "v:\n  warp: \"x * x | x * x\"\n"); },
     false, "v/warp: warp not inverted by its drag expression"},
    {"axis_warp_in_a_template", [](const Temp_Dir& d) {
         // No view of the base skin names this template, so the finding has to come from reading
         // the template itself. With d above 0.5 the warp is log(x), which runs to minus infinity
         // as x nears 0.
         d.write("tpl/plot.yaml", "axis(X):\n  freq:\n    fn_warp: \"d > 0.5 ? log(x) : exp(x)\"\n");
     }, false, "axis(X)/freq/fn_warp: axis warp not finite"},
    {"unsafe_display_format", [](const Temp_Dir& d) {
         d.write("views/x.yaml", "v:\n  split_line(text.format): \"%s Hz\"\n");
     }, false, "display format refused: %s Hz"},
    // A list where the loader reads one value: an error with the file (the
    // folder, for a language folder read as one text) and the key.
    {"list_value_in_var_file", [](const Temp_Dir& d) { d.write("var/more.yaml", "k: [a]\n"); }, false,
     "var/more.yaml]\n\t[/k]"},
    {"list_value_in_language_param_file", [](const Temp_Dir& d) { d.write("lang/de/param/more.yaml", "k: [a]\n"); },
     false, "lang/de/param]\n\t[/k]"},
    // Page files: every view of a file that holds a page's views needs a
    // page, its own or the file's "~page" map's; otherwise it would show on
    // every page.
    {"page_view_without_page", [](const Temp_Dir& d) {
         // root carries its own viewset and leak has none, so the expected finding names leak.
         d.write("views/p.yaml", "root:\n  type: box\n  viewset: \"view_page(content)(fx)\"\nleak:\n  type: box\n");
     }, false, "views/p.yaml]\n\t[leak]"},
    {"page_map_gives_every_view_its_page", [](const Temp_Dir& d) {
         // Neither root nor v has a viewset of its own; both pass through the one in "~page". The
         // parent, root, is a view of this same file, as the map requires.
         d.write("views/p.yaml", "~page:\n  viewset: \"view_page(content)(fx)\"\n  layout:\n    parent: root\n"
                                 "root:\n  type: box\nv:\n  type: box\n");
     }, true, "skin check: 0 errors"},
    {"page_map_without_viewset", [](const Temp_Dir& d) {
         // The map is there but holds no viewset, so it gives root no page and root is reported as
         // if there were no map.
         d.write("views/p.yaml", "~page:\n  layout:\n    parent: root\nroot:\n  type: box\n");
     }, false, "views/p.yaml]\n\t[root]"},
    {"page_map_parent_elsewhere", [](const Temp_Dir& d) {
         // The base skin does have a view named a, but in views/main.yaml. Existing somewhere in
         // the skin is not enough for a "~page" parent.
         d.write("views/p.yaml", "~page:\n  viewset: \"view_page(content)(fx)\"\n  layout:\n    parent: a\nv:\n  type: box\n");
     }, false, "error: ~page parent is no view of its file"},
    {"page_map_key_views_do_not_take", [](const Temp_Dir& d) {
         d.write("views/p.yaml", "~page:\n  viewset: \"view_page(content)(fx)\"\n  level: 3\nv:\n  type: box\n");
     }, false, "views/p.yaml]\n\t[level]"},
    // A view name defined twice where one build loads both: an error naming
    // both files ({dir}: the skin folder). Nodes of different builds share
    // a name freely.
    {"view_name_in_two_files", [](const Temp_Dir& d) { d.write("views/x.yaml", "fx_knob:\n  template: knob\n"); },
     false, "[fx_knob]\n\t[{dir}/views/panels/fx.yaml]\n\t[{dir}/views/x.yaml]"},
    {"view_name_twice_in_one_file", [](const Temp_Dir& d) {
         // Both definitions sit in one file, so the finding lists the same path twice. The view w
         // between them shows that the two need not be neighbours.
         d.write("views/x.yaml", "v:\n  type: box\nw:\n  type: box\nv:\n  type: knob\n");
     }, false, "[v]\n\t[{dir}/views/x.yaml]\n\t[{dir}/views/x.yaml]"},
    {"view_name_per_build", [](const Temp_Dir& d) {
         d.write("views/x.yaml", "v:\n  type: box\n  valid: APP\n");
         d.write("views/y.yaml", "v:\n  type: box\n  valid: PLG\n");
     }, true, "skin check: 0 errors"},
    {"missing_text_in_one_language", [](const Temp_Dir& d) { d.write("lang/de/ui/more.yaml", "extra: x\n"); }, true,
     "warning: ui text missing in a language"},
};

class Skin_Check : public testing::TestWithParam<Check_Case> {};

// Writes the base skin, applies the row's change, runs the checker and compares two things
// separately: whether the error count is zero, and whether the expected text was logged. A row
// fails if either one is off.
TEST_P(Skin_Check, ReportsProblems) {
    const Check_Case& c = GetParam();
    Temp_Dir d;
    uitest::write_base_skin(d);
    c.change(d);
    // Must be constructed before check_skin, since only output printed after this point is
    // captured. The skin files are written earlier and add nothing to the log.
    Log_Capture log;
    const Skin_Check_Result r = check_skin(sz::string(d.path()));
    EXPECT_EQ(r.errors == 0, c.clean) << log.text();
    std::string line = c.line;
    // Replaces each "{dir}", five characters long, with the folder path. The search resumes at the
    // start of the inserted path, so the loop ends only because that path does not itself contain
    // "{dir}".
    for (std::size_t at = line.find("{dir}"); at != std::string::npos; at = line.find("{dir}", at))
        line.replace(at, 5, d.path());
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Skin_Check, testing::ValuesIn(k_checks),
                         [](const auto& info) { return std::string(info.param.name); });

struct Warp_Case {
    const char* name;
    bool axis;        // an axis "fn_warp" (x, w, d) or a view "warp" (display | drag)
    // An axis text is one expression that picks its direction by testing d; a view text holds both
    // directions, separated by "|".
    const char* text;
    const char* why;  // empty: passes; else a piece of the finding
};

const Warp_Case k_warps[] = {
    {"axis_power_pair", true, "d > 0.5 ? x ^ (2 ^ (2 * w)) : x ^ (1 / (2 ^ (2 * w)))", ""},
    {"axis_log_like", true,
     "d > 0.5 ? log(1 + (exp(3 * (w + 1)) - 1 + 0.01) * x) / log(1 + exp(3 * (w + 1)) - 1 + 0.01) : "
     "(exp(x * log(1 + exp(3 * (w + 1)) - 1 + 0.01)) - 1) / (exp(3 * (w + 1)) - 1 + 0.01)", ""},
    {"axis_same_both_ways", true, "x ^ (1 + w * w)", "not invertible at w = -1"},
    {"axis_infinite_at_w_0", true, "d > 0.5 ? x * w : x / w", "not finite"},
    {"axis_not_compiled", true, "x +* w", "does not compile"},
    {"view_square_and_root", false, "x ^ 2 | sqrt(x)", ""},
    {"view_one_expression", false, "x ^ 2", "two expressions"},
    {"view_not_inverse", false, "x | x * 2", "x = 0.025 -> 0.025 -> 0.05"},
};

class Warp_Check : public testing::TestWithParam<Warp_Case> {};

// The checkers report through why: it starts empty, stays empty for a warp that passes, and
// otherwise holds the finding.
TEST_P(Warp_Check, RoundTripOverTheGrid) {
    const Warp_Case& c = GetParam();
    sz::string why;
    testing::internal::CaptureStdout();  // a failed compile prints its lines
    if (c.axis) check_axis_warp(c.text, why);
    else check_view_warp(c.text, why);
    // Ends the capture and drops its text before the expectations run, so that their failure
    // messages reach the real output.
    testing::internal::GetCapturedStdout();
    // Tests the first character: an empty string means the warp must pass without a finding.
    if (*c.why == 0) EXPECT_TRUE(why.empty()) << why.c_str();
    else EXPECT_NE(std::string(why.c_str()).find(c.why), std::string::npos) << why.c_str();
}

INSTANTIATE_TEST_SUITE_P(Cases, Warp_Check, testing::ValuesIn(k_warps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
