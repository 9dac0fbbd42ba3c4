// The skin checker's product part: a skin built on a started product core
// is compared with the names the product looks up and the parameters a user
// sets; missing ones are errors only when strict.

#include "ui/Skin_Fixture.h"
#include "render/tools/Skin_Check_Product.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace QEV::UI;
using testsupport::Temp_Dir;

struct Product_Run {
    Skin_Check_Result r;
    std::string log;
};

Product_Run run(const Temp_Dir& d, bool strict) {
    Product_Run out;
    Product_Check_Options o;
    o.strict = strict;
    uitest::Log_Capture log;
    check_skin_with_product(sz::string(d.path()), o, out.r);
    out.log = log.text();
    return out;
}

TEST(Skin_Check_Product, MissingNamesAndUnboundParametersFailOnlyWhenStrict) {
    Temp_Dir d;
    uitest::write_base_skin(d);
    // Views that build: a panel and one knob on a user parameter (it is not
    // listed as unbound, the others are).
    std::filesystem::remove_all(d / "views");
    const std::string render = "  render:\n    bg:\n      type: shape(round_rect)\n      prop:\n        p0:\n"
                               "          pattern: \"view(enabled=1)\"\n";
    d.write("views/limiter.yaml", "panel:\n  type: box\n" + render + "drive:\n  type: knob\n  param: lim_drive\n" + render);
    // Standalone-only pages: one marked as such, one built in the plug-in too.
    d.write("views/app.yaml", "page_bottom_io:\n  type: box\n  valid: APP\n" + render + "page_content_audio:\n  type: box\n" + render);
    const Product_Run strict = run(d, true);
    EXPECT_GT(strict.r.errors, 0);
    for (const char* line : {"error: data view the product looks up is missing\n\t[HC_DATA_VIEW_DISPLAY]",
                             "error: band editor the product looks up is missing\n\t[CR_BANDS(MBE)]",
                             "error: tooltip view missing", "error: page tab missing\n\t[tab_content_correct]",
                             "error: page root view missing\n\t[page_bottom_msg]",
                             "error: page root view is not shown with its page\n\t[page_content_audio]",
                             "error: a standalone-only page is built in the plug-in\n\t[page_content_audio]",
                             "parameters a user sets that no view binds:",
                             "error: parameter not bound to any view\n\t[lim_character]\n\t[limiter]",
                             "error: parameter not bound to any view\n\t[ui_audio_driver_type]\n\t[audio]"})
        EXPECT_NE(strict.log.find(line), std::string::npos) << line << "\n" << strict.log;
    EXPECT_EQ(strict.log.find("[lim_drive]"), std::string::npos) << strict.log;
    for (const char* line : {"missing\n\t[page_bottom_io]", "plug-in\n\t[page_bottom_io]"})
        EXPECT_EQ(strict.log.find(line), std::string::npos) << line << "\n" << strict.log;
    // Every base key of the coverage list is one the product has.
    EXPECT_EQ(strict.log.find("coverage list names a parameter"), std::string::npos) << strict.log;

    // Not strict: missing names are warnings; a standalone-only page in the
    // plug-in stays an error.
    const Product_Run lax = run(d, false);
    EXPECT_EQ(lax.r.errors, 1) << lax.log;
    EXPECT_EQ(lax.r.warnings + lax.r.errors, strict.r.errors);

    // An error line of the build fails the check even when not strict.
    std::filesystem::remove(d / "views/app.yaml");
    d.write("views/broken.yaml", "odd:\n  type: box\n  render:\n    bg:\n      type: no_such_render_view\n");
    const Product_Run broken = run(d, false);
    EXPECT_GT(broken.r.errors, 0);
    EXPECT_NE(broken.log.find("error lines (above)"), std::string::npos) << broken.log;

    // So does a view placed in a page's view that belongs to no page itself:
    // it would show on every page.
    std::filesystem::remove(d / "views/broken.yaml");
    d.write("views/page.yaml", "page_content_fx:\n  type: box\n  viewset: \"view_page(content)(fx)\"\n" + render +
                                   "stray:\n  type: box\n  layout:\n    parent: page_content_fx\n" + render);
    const Product_Run leak = run(d, false);
    EXPECT_EQ(leak.r.errors, 1) << leak.log;
    EXPECT_NE(leak.log.find("error: view sits in a view of a page but belongs to no page (no viewset)\n\t[stray]\n\t"
                            "[page_content_fx]"),
              std::string::npos)
        << leak.log;
}

} // namespace
