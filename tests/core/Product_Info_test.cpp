/*
 * Checks how three system folders and the product's identity become the full table of folders, and
 * how the version is printed. Both folder tests start from the record made by product(), pass it
 * through compose_folders and read the results back with folder(). Paths are compared as whole
 * strings, which pins nesting, separators and letter case. The fallback test also reads standard
 * output, because a system folder that could not be found is announced there.
 */
#include "core/Product_Info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QEV::CORE;

PRODUCT_INFO product() {
    PRODUCT_INFO info;
    info.company_folder = "Vantrel";
    info.product_folder = "ORVA";
    info.product_name = "Orva";
    info.version_major = 1;
    info.version_patch = 0;
    info.version_build = 632;
    info.release_tag = "R";
    info.build_date = "12JAN26";
    return info;
}

TEST(DataFolders, TableFromSystemFolders) {
    PRODUCT_INFO info = product();
    // The braces hold the data, program and local folders in that order: "/d" becomes root_dir,
    // "/p" program_files_dir and "/l" local_app_dir. The last argument names the skin, so
    // "default" turns up in current_skin_dir and in the folders below it.
    compose_folders(info, {"/d", "/p", "/l"}, "default");
    // Three spellings of the product occur in these rows: "ORVA" in the product tree, "Orva" under
    // the shared presets and "orva" for logs and configuration. A mixed-up spelling therefore
    // fails here even where the file system ignores case.
    struct Row {
        Folder f;
        const char* want;
    } rows[] = {
        {root_dir, "/d"},
        {local_app_dir, "/l"},
        {program_files_dir, "/p"},
        {company_dir, "/d/Vantrel"},
        {shared_dir, "/d/Vantrel/shared"},
        {product_root_dir, "/d/Vantrel/product"},
        {product_dir, "/d/Vantrel/product/ORVA"},
        {app_dir, "/p/Vantrel/product/ORVA"},
        {preset_dir, "/d/Vantrel/shared/preset/Orva"},
        {state_dir, "/d/Vantrel/product/ORVA/state"},
        {res_dir, "/d/Vantrel/product/ORVA/res"},
        {log_dir, "/l/Vantrel/logs/orva"},
        {conf_dir, "/l/Vantrel/conf/orva"},
        {product_debug_dir, "/d/Vantrel/product/ORVA/debug"},
        {dsp_dir, "/d/Vantrel/product/ORVA/dsp"},
        {dsp_lib_path, "/d/Vantrel/product/ORVA/dsp/dsp.lib"},
        {skin_dir, "/d/Vantrel/product/ORVA/skin"},
        {current_skin_dir, "/d/Vantrel/product/ORVA/skin/default"},
        {skin_res_dir, "/d/Vantrel/product/ORVA/skin/default/res"},
        {font_dir, "/d/Vantrel/product/ORVA/skin/default/res/font"},
        {shader_dir, "/d/Vantrel/product/ORVA/skin/default/res/shader"},
        {shared_base_dir, "/d/Vantrel/shared"},
        {shared_shader_dir, "/d/Vantrel/shared/shader"},
        {hrtf_dir, "/d/Vantrel/shared/hrtf"},
    };
    for (const auto& r : rows) EXPECT_EQ(std::string(info.folder(r.f)), r.want) << r.f;
    // These two slots are read straight from the array; composing must leave them empty.
    EXPECT_TRUE(info.folders[3].empty());
    EXPECT_TRUE(info.folders[4].empty());
}

TEST(DataFolders, EmptyProductNameAndFallbacks) {
    PRODUCT_INFO info = product();
    info.product_name = "";
    testing::internal::CaptureStdout();
    // Three empty paths trigger all the fallbacks in one call, and the capture has to be open
    // around it because the messages are printed while composing.
    compose_folders(info, {"", "", ""}, "default");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("failed to retrieve ProgramData path\nusing default location:\n\t["), std::string::npos);
    EXPECT_NE(out.find("failed to retrieve ProgramFiles path"), std::string::npos);
    EXPECT_NE(out.find("failed to retrieve AppDataLocal path"), std::string::npos);
    // Without a product name the presets move from the shared tree into the product's own folder,
    // so no path ends in an empty name.
    EXPECT_EQ(std::string(info.folder(preset_dir)), std::string(info.folder(product_dir)) + "/preset");
    EXPECT_EQ(info.folder(root_dir).c_str()[0], '/'); // still an absolute place
}

TEST(DataFolders, VersionTexts) {
    PRODUCT_INFO info = product();
    // The fixture sets major 1, patch 0 and build 632 but the text has four parts, so one of the
    // two zeros does not come from the fixture.
    EXPECT_EQ(std::string(version_line(info)), "1.0.0.b632 [R] 12JAN26");
    EXPECT_EQ(std::string(product_version(info)), "1.0.0.b632");
}

} // namespace
