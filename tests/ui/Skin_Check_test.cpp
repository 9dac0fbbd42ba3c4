// The skin checker over the small skin and over broken variants.

#include "ui/Skin_Check.h"
#include "ui/Skin_Fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;

namespace {

struct Check_Case {
    const char* name;
    std::function<void(const Temp_Dir&)> change;
    bool clean;       // no error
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
    {"missing_text_in_one_language", [](const Temp_Dir& d) { d.write("lang/de/ui/more.yaml", "extra: x\n"); }, true,
     "warning: ui text missing in a language"},
};

class Skin_Check : public testing::TestWithParam<Check_Case> {};

TEST_P(Skin_Check, ReportsProblems) {
    const Check_Case& c = GetParam();
    Temp_Dir d;
    uitest::write_base_skin(d);
    c.change(d);
    Log_Capture log;
    const Skin_Check_Result r = check_skin(sz::string(d.path()));
    EXPECT_EQ(r.errors == 0, c.clean) << log.text();
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, Skin_Check, testing::ValuesIn(k_checks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
