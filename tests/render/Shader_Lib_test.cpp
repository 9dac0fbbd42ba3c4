// The shader library on Mesa under Xvfb: building the programs, failures
// that leave the box views on their fallback, uniform upload, the GL state
// around a draw, and what the programs draw, probed pixel by pixel.

#include "Shader_Fixture.h"

#include "foundation/Debug_Log.h"
#include "render/Shape_Codes.h"
#include "support/Program_Cache_Files.h"
#include "support/Temp_Dir.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

using namespace rendertest;
using testsupport::Temp_Dir;

std::string captured_log(const std::function<void()>& f) {
    dlog().set_echo("shader", true);
    testing::internal::CaptureStdout();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    dlog().set_echo("shader", false);
    return out;
}

std::string shader_file(const char* name) { return testsupport::read_all(std::string(ORVA_TEST_SHADER_DIR) + "/" + name); }

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- building --------------------------------------------------------------

using Shader_Lib_Build = Shader_Fixture;

TEST_F(Shader_Lib_Build, EveryProgramCompilesAndLinksAndIsDeletedWithTheLibrary) {
    std::string log;
    const std::string out = captured_log([&] { EXPECT_TRUE(wnd.load_shader_lib()); });
    EXPECT_NE(out.find("total shader compilation time:"), std::string::npos);
    EXPECT_NE(out.find("total shader setup time:"), std::string::npos);
    ASSERT_TRUE(wnd.shader_lib.build_all());
    std::vector<Shader> copies;
    for (const Shader& s : wnd.shader_lib.table) {
        SCOPED_TRACE(s.name.c_str());
        ASSERT_NE(s.program, 0u);
        GLint linked = GL_FALSE;
        glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_TRUE(glIsVertexArray(s.vao));
        EXPECT_TRUE(glIsBuffer(s.vbo));
    }
    std::vector<GLuint> programs, arrays, buffers;
    for (const Shader& s : wnd.shader_lib.table) {
        programs.push_back(s.program);
        arrays.push_back(s.vao);
        buffers.push_back(s.vbo);
    }
    wnd.release_gl();
    for (size_t i = 0; i < programs.size(); ++i) {
        EXPECT_FALSE(glIsProgram(programs[i]));
        EXPECT_FALSE(glIsVertexArray(arrays[i]));
        EXPECT_FALSE(glIsBuffer(buffers[i]));
    }
    EXPECT_EQ(wnd.shader_lib.vertex_shader, 0u);
}

TEST_F(Shader_Lib_Build, TheTableNamesAndSizesEveryEntry) {
    SHADER_LIB& lib = wnd.shader_lib;
    lib.shader_folder = "/x";
    lib.init_table();
    const char* names[SHADER_LIB::k_entries] = {
        "shape_hint_panel", "shape_hint_ring", "shape_hint_dual_ring", "shape_hint_round_rect",
        "shape_hint_round_dual_rect", "shape_E1_FN0", "shape_E1_FN1", "shape_E1_FN2", "shape_E1_FN4",
        "shape_E2_FN0", "shape_E2_FN1", "shape_E2_FN2", "shape_E2_FN4", "shape_E4_FN0", "shape_E4_FN1",
        "shape_E4_FN2", "shape_E4_FN4", "shape_plain"};
    for (int32_t i = 0; i < SHADER_LIB::k_entries; ++i) {
        const Shader& s = lib.table[static_cast<size_t>(i)];
        EXPECT_EQ(s.name, names[i]);
        EXPECT_EQ(s.folder, "/x");
        EXPECT_EQ(s.frag_file, "shape.frag");
        EXPECT_EQ(s.hint, i < 5 ? i : (i == SHADER_LIB::k_plain_entry ? SHADER_LIB::k_plain_hint : -1));
    }
}

TEST_F(Shader_Lib_Build, AMissingFragmentFileBuildsNoProgram) {
    Temp_Dir dir;
    dir.write("box2d.vert", shader_file("box2d.vert"));
    wnd.shader_dir = dir.path();
    const std::string out = captured_log([&] { EXPECT_FALSE(wnd.load_shader_lib()); });
    EXPECT_NE(out.find("failed to load fragment shader code"), std::string::npos);
    for (const Shader& s : wnd.shader_lib.table) {
        EXPECT_EQ(s.program, 0u) << s.name.c_str();
        EXPECT_EQ(s.vao, 0u) << s.name.c_str();
    }
    EXPECT_FALSE(wnd.shader_lib_ready());
}

TEST_F(Shader_Lib_Build, UnusableShaderFoldersFailWithALogLine) {
    for (const std::string& folder : {std::string(), std::string("/nonexistent/orva-shaders"), std::string(5000, 'a')}) {
        SHADER_LIB lib;
        lib.shader_folder = folder;
        lib.init_table();
        for (int32_t i = 0; i < 17; ++i) lib.set_enabled(i, true);
        const std::string out = captured_log([&] { EXPECT_FALSE(lib.load()); });
        EXPECT_NE(out.find("shader folder not usable"), std::string::npos);
        EXPECT_NE(out.find("failed to load vertex shader"), std::string::npos);
    }
}

TEST_F(Shader_Lib_Build, AFragmentThatDoesNotCompileLogsAndTheBoxFallsBack) {
    Temp_Dir dir;
    dir.write("box2d.vert", shader_file("box2d.vert"));
    dir.write("shape.frag", "#version 330 core\nout vec4 c;\nvoid main() { c = undeclared; }\n");
    wnd.shader_dir = dir.path();
    const std::string out = captured_log([&] { EXPECT_FALSE(wnd.load_shader_lib()); });
    EXPECT_NE(out.find("[shape.frag] shader["), std::string::npos);
    EXPECT_NE(out.find("] compilation error:"), std::string::npos);
    EXPECT_NE(out.find("undeclared"), std::string::npos);  // the compiler's own text
    for (const Shader& s : wnd.shader_lib.table) EXPECT_EQ(s.frag, 0u);
    // No vector context here: the fallback reports false, nothing is drawn.
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    scene.box.render_shader(scene.ctx);
    EXPECT_EQ(alpha_of(gl.read_pixels()[30 * W + 30]), 0);
}

TEST_F(Shader_Lib_Build, ProgramsAreBuiltOnFirstUse) {
    ASSERT_TRUE(wnd.load_shader_lib());
    SHADER_LIB& lib = wnd.shader_lib;
    // Load proves the texts with the plain program only.
    for (int32_t i = 0; i < SHADER_LIB::k_entries; ++i)
        EXPECT_EQ(lib.table[static_cast<size_t>(i)].built(), i == SHADER_LIB::k_plain_entry) << i;
    // A box of two elements draws with its own program, built now.
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    scene.add(60, 10, 40, 40, {0.33f, 1.0f, 0.5f, 1.0f});
    ASSERT_TRUE(scene.draw());
    ASSERT_EQ(scene.box.last_entry, 9);
    EXPECT_TRUE(lib.table[9].built());
    EXPECT_EQ(lib.build_stats.compiled, 2);
    const auto px = gl.read_pixels();
    EXPECT_TRUE(is_colour(pixel(px, 30, 30), rgb8({0.0f, 1.0f, 0.5f, 1.0f})));
    EXPECT_TRUE(is_colour(pixel(px, 80, 30), rgb8({0.33f, 1.0f, 0.5f, 1.0f})));
}

TEST_F(Shader_Lib_Build, GeneralEntriesShareTheWidestProgram) {
    ASSERT_TRUE(wnd.load_shader_lib());
    SHADER_LIB& lib = wnd.shader_lib;
    // Triangles (no plain program draws them) of one, two and four
    // elements, drawn in that order: one general program is compiled, and
    // every box shows its own colours.
    const Color4 colours[4] = {{0.0f, 1.0f, 0.5f, 1.0f}, {0.33f, 1.0f, 0.5f, 1.0f}, {0.66f, 1.0f, 0.5f, 1.0f},
                               {0.15f, 1.0f, 0.5f, 1.0f}};
    for (const int32_t n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        gl.clear(0, 0, 0, 0);
        Box_Scene scene(wnd);
        for (int32_t e = 0; e < n; ++e) scene.add(10 + 50 * e, 10, 40, 40, colours[e]).shape = RV_Prop::k_eqltriangle;
        ASSERT_TRUE(scene.draw());
        const Shader& used = lib.table[static_cast<size_t>(scene.box.last_entry)];
        EXPECT_EQ(used.program, lib.table[SHADER_LIB::k_general_entry].program);
        const auto px = gl.read_pixels();
        for (int32_t e = 0; e < n; ++e) EXPECT_TRUE(is_colour(pixel(px, 30 + 50 * e, 30), rgb8(colours[e]))) << e;
    }
    EXPECT_EQ(lib.build_stats.compiled, 2);  // the plain program at load, the general one
    // Releasing deletes the shared program once and leaves no entry holding it.
    wnd.release_gl();
    for (const Shader& s : lib.table) EXPECT_EQ(s.program, 0u) << s.name.c_str();
}

TEST_F(Shader_Lib_Build, CompilingAheadLeavesTheContextAndTheLibraryAsTheyWere) {
    ASSERT_TRUE(wnd.load_shader_lib());
    SHADER_LIB& lib = wnd.shader_lib;
    const SHADER_LIB::Ahead_Texts texts = lib.ahead_texts();
    ASSERT_EQ(texts.fragments.size(), 1u);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(lib.table[SHADER_LIB::k_plain_entry].program);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 5, 6);
    auto state = [] {
        GLint v[7] = {};
        glGetIntegerv(GL_CURRENT_PROGRAM, &v[0]);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v[1]);
        glGetIntegerv(GL_SCISSOR_BOX, &v[2]);
        v[6] = glIsEnabled(GL_BLEND) * 2 + glIsEnabled(GL_SCISSOR_TEST);
        return std::vector<GLint>(v, v + 7);
    };
    const auto before = state();
    const auto pixels = gl.read_pixels();
    EXPECT_TRUE(SHADER_LIB::compile_ahead(texts, 0));
    SHADER_LIB::Ahead_Texts broken = texts;
    broken.fragments[0] = "#version 330 core\nvoid main() { undeclared; }\n";
    EXPECT_FALSE(SHADER_LIB::compile_ahead(broken, 0));
    EXPECT_FALSE(SHADER_LIB::compile_ahead(texts, 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(gl.read_pixels(), pixels);  // the one pixel drawn is transparent
    EXPECT_EQ(lib.build_stats.compiled, 1);
    EXPECT_FALSE(lib.table[SHADER_LIB::k_general_entry].built());
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(Shader_Lib_Build, TextsReadBeforeTheLibraryLoadsAreTheOnesItBuilds) {
    // What a helper reads before the window's library exists primes the
    // very program (same text, same cache file) the library builds later.
    const SHADER_LIB::Ahead_Texts early = SHADER_LIB::read_ahead_texts(wnd.shader_dir, wnd.shader_cache_dir);
    ASSERT_TRUE(wnd.load_shader_lib());
    const SHADER_LIB::Ahead_Texts texts = wnd.shader_lib.ahead_texts();
    ASSERT_EQ(early.fragments.size(), 1u);
    EXPECT_EQ(early.vertex, texts.vertex);
    EXPECT_EQ(early.fragments, texts.fragments);
    EXPECT_EQ(early.cache_files, texts.cache_files);
    EXPECT_TRUE(SHADER_LIB::read_ahead_texts(wnd.shader_dir + "/missing", wnd.shader_cache_dir).fragments.empty());
    wnd.release_gl();
}

TEST_F(Shader_Lib_Build, CompilingAheadLoadsTheCachedProgramAndLeavesABadFileToTheLibrary) {
    SHADER_LIB& lib = wnd.shader_lib;
    ASSERT_TRUE(wnd.load_shader_lib());
    if (lib.binary_formats() == 0) GTEST_SKIP() << "the driver offers no program binary format";
    {
        Box_Scene scene(wnd);
        scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f}).shape = RV_Prop::k_eqltriangle;
        ASSERT_TRUE(scene.draw());  // the general program, stored
    }
    wnd.release_gl();
    ASSERT_TRUE(wnd.load_shader_lib());
    const SHADER_LIB::Ahead_Texts texts = lib.ahead_texts();
    ASSERT_EQ(texts.cache_files.size(), 1u);
    const std::string good = testsupport::read_all(texts.cache_files[0]);
    ASSERT_FALSE(good.empty());
    std::string out = captured_log([&] { EXPECT_TRUE(SHADER_LIB::compile_ahead(texts, 0)); });
    EXPECT_EQ(out.find("not usable"), std::string::npos) << out;
    // A damaged file: compiled from the texts instead; the file is the
    // library's to replace.
    Temp_Dir::write_abs(texts.cache_files[0], "damaged");
    out = captured_log([&] { EXPECT_TRUE(SHADER_LIB::compile_ahead(texts, 0)); });
    EXPECT_NE(out.find("[ahead] cached program not usable"), std::string::npos) << out;
    EXPECT_EQ(testsupport::read_all(texts.cache_files[0]), "damaged");
    EXPECT_EQ(lib.build_stats.compiled, 0);
}

TEST_F(Shader_Lib_Build, BoxesDrawWhetherOrNotTheHelperThreadGotAContext) {
    // Started before the library is loaded (as the standalone starts it,
    // before its window exists), with a helper that gets no context: the
    // general program is built here, as without a helper, once the helper
    // thread finished; a second start is not made.
    std::atomic<int> binds{0};
    wnd.compile_programs_ahead([&] { return ++binds, false; }, [] {});
    ASSERT_TRUE(wnd.load_shader_lib());
    wnd.compile_programs_ahead([&] { return ++binds, false; }, [] {});
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f}).shape = RV_Prop::k_eqltriangle;
    ASSERT_TRUE(scene.draw());
    EXPECT_EQ(scene.box.last_entry, 5);
    EXPECT_TRUE(is_colour(pixel(gl.read_pixels(), 30, 30), rgb8({0.0f, 1.0f, 0.5f, 1.0f})));
    EXPECT_TRUE(wnd.programs_ahead_done());
    EXPECT_EQ(binds.load(), 1);
    EXPECT_FALSE(wnd.shader_lib.ahead.valid());
    wnd.release_gl();
}

// What a box of two elements draws, with the library built from the cache
// folder as it stands.
std::vector<uint32_t> draw_two(Shader_Fixture& f) {
    f.gl.clear(0, 0, 0, 0);
    Box_Scene scene(f.wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    scene.add(60, 10, 40, 40, {0.33f, 1.0f, 0.5f, 1.0f}, {0.66f, 1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(scene.draw());
    return f.gl.read_pixels();
}

TEST_F(Shader_Lib_Build, LinkedProgramsAreCachedAndLoadedAgain) {
    SHADER_LIB& lib = wnd.shader_lib;
    ASSERT_TRUE(wnd.load_shader_lib());
    if (lib.binary_formats() == 0) GTEST_SKIP() << "the driver offers no program binary format";
    const auto compiled = draw_two(*this);
    EXPECT_EQ(lib.build_stats.compiled, 2);
    EXPECT_EQ(lib.build_stats.cache_written, 2);
    // Compiled programs are swapped for their binaries read back (to leave
    // the compiler's state behind); they still count as compiled.
    EXPECT_EQ(lib.build_stats.from_cache, 0);
    EXPECT_FALSE(lib.table[9].from_cache);
    // The two-element box drew with the shared general program.
    const std::string file = std::string(lib.cache_file(lib.table[SHADER_LIB::k_general_entry]));
    EXPECT_EQ(file.rfind(cache.path() + "/shape_E4_FN4-", 0), 0u) << file;
    EXPECT_FALSE(testsupport::read_all(file).empty());
    wnd.release_gl();
    // The next window: both programs from the cache, nothing compiled, the
    // same pixels.
    ASSERT_TRUE(wnd.load_shader_lib());
    const auto cached = draw_two(*this);
    EXPECT_EQ(lib.build_stats.from_cache, 2);
    EXPECT_EQ(lib.build_stats.compiled, 0);
    EXPECT_EQ(lib.shader_folder, ORVA_TEST_SHADER_DIR);
    EXPECT_TRUE(lib.table[9].from_cache);
    EXPECT_EQ(cached, compiled);
    // Another fragment text is another program: its file has another name.
    Temp_Dir dir;
    dir.write("box2d.vert", shader_file("box2d.vert"));
    dir.write("shape.frag", shader_file("shape.frag") + "\n// changed\n");
    wnd.release_gl();
    wnd.shader_dir = dir.path();
    ASSERT_TRUE(wnd.load_shader_lib());
    EXPECT_NE(std::string(lib.cache_file(lib.table[9])), file);
    EXPECT_EQ(lib.build_stats.from_cache, 0);
}

// The window hands its cache folder to its vector context: the compositing
// program is kept beside the shape programs and the next window loads it.
TEST_F(Shader_Lib_Build, TheVectorContextKeepsItsProgramInTheSameCacheFolder) {
    ASSERT_TRUE(wnd.load_shader_lib());
    if (wnd.shader_lib.binary_formats() == 0) GTEST_SKIP() << "the driver offers no program binary format";
    wnd.release_gl();
    const auto frame = [&] {
        NVGcontext* vg = nvgCreateGL3(NVG_ANTIALIAS);
        EXPECT_NE(vg, nullptr);
        wnd.vg = vg;
        EXPECT_TRUE(wnd.load_shader_lib());
        nvgBeginFrame(vg, W, H, 1);
        nvgBeginPath(vg);
        nvgRect(vg, 10, 10, 20, 20);
        nvgFill(vg);
        nvgEndFrame(vg);
        const vg::Program_Origin origin = vg::program_origin(vg);
        wnd.release_gl();
        wnd.vg = nullptr;
        nvgDeleteGL3(vg);
        return origin;
    };
    EXPECT_EQ(frame(), vg::Program_Origin::k_compiled);
    bool kept = false;
    for (const auto& e : std::filesystem::directory_iterator(cache.path()))
        kept = kept || e.path().filename().string().starts_with("vg_composite-");
    EXPECT_TRUE(kept);
    EXPECT_EQ(frame(), vg::Program_Origin::k_from_cache);
}

TEST_F(Shader_Lib_Build, ADamagedCacheFileIsIgnoredAndReplaced) {
    SHADER_LIB& lib = wnd.shader_lib;
    ASSERT_TRUE(wnd.load_shader_lib());
    if (lib.binary_formats() == 0) GTEST_SKIP() << "the driver offers no program binary format";
    const auto good_pixels = draw_two(*this);
    const std::string file = std::string(lib.cache_file(lib.table[SHADER_LIB::k_general_entry]));
    const std::string good = testsupport::read_all(file);
    ASSERT_GT(good.size(), 64u);
    wnd.release_gl();
    for (const testsupport::Named_Bytes& c : testsupport::damaged_program_cache_files(good)) {
        SCOPED_TRACE(c.name);
        Temp_Dir::write_abs(file, c.bytes);
        std::string out;
        out = captured_log([&] { ASSERT_TRUE(wnd.load_shader_lib()); });
        const auto px = draw_two(*this);
        EXPECT_EQ(px, good_pixels);
        EXPECT_EQ(lib.build_stats.cache_refused, 1);
        EXPECT_TRUE(lib.table[9].built());
        EXPECT_FALSE(lib.table[9].from_cache);
        // The file holds a good binary again.
        EXPECT_EQ(testsupport::read_all(file).size(), good.size());
        wnd.release_gl();
    }
    // A cache folder that cannot be written only costs the cache.
    wnd.shader_cache_dir = "/proc/orva-no-such-folder";
    ASSERT_TRUE(wnd.load_shader_lib());
    EXPECT_EQ(draw_two(*this), good_pixels);
    EXPECT_EQ(lib.build_stats.cache_written, 0);
}

TEST(Shader_Lib_Text, PlaceholderLinesAreReplacedAtTheirFirstWholeLineOnly) {
    struct Case {
        const char* name;
        std::string in;
        int32_t hint, emb, fn;
        std::string out;
    };
    const Case cases[] = {
        {"all_lines",
         "#define SHADER_HINT kShaderHint_None\n#define MAX_NUM_EMB 1\n#define MAX_NUM_CLR 1\n#define MAX_NUM_PAINT_FN 1\n"
         "#define MAX_NUM_PAINT_FN_ARG 1\n#define MAX_NUM_PAINT_OP 1\n#define MAX_NUM_PAINT_OP_ARG 1\n"
         "#define MAX_NUM_PAINT_SH_ARG 6\n",
         2, 4, 2,
         "#define SHADER_HINT kShaderHint_KnobDualRing\n#define MAX_NUM_EMB 4\n#define MAX_NUM_CLR 4\n"
         "#define MAX_NUM_PAINT_FN 2\n#define MAX_NUM_PAINT_FN_ARG 4\n#define MAX_NUM_PAINT_OP 4\n"
         "#define MAX_NUM_PAINT_OP_ARG 4\n#define MAX_NUM_PAINT_SH_ARG 6\n"},
        {"twice_first_only", "#define MAX_NUM_EMB 1\n#define MAX_NUM_EMB 1\n", -1, 2, 0,
         "#define MAX_NUM_EMB 2\n#define MAX_NUM_EMB 1\n"},
        {"missing_left_alone", "void main() {}\n", 0, 1, 0, "void main() {}\n"},
        {"fn_line_not_fn_arg_line", "#define MAX_NUM_PAINT_FN_ARG 1\n#define MAX_NUM_PAINT_FN 1", -1, 1, 1,
         "#define MAX_NUM_PAINT_FN_ARG 4\n#define MAX_NUM_PAINT_FN 1"},
        {"no_hint_name", "#define SHADER_HINT kShaderHint_None\r\n", -1, 1, 0, "#define SHADER_HINT kShaderHint_None\r\n"},
    };
    // The shape codes come first in a text without a "#version" line.
    const std::string codes = std::string(shape_code_defines()) + "#line 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(SHADER_LIB::specialise(c.in, c.hint, c.emb, c.fn)), codes + c.out);
    }
}

TEST(Shader_Lib_Text, TheShapeCodesFollowTheVersionLine) {
    const std::string out(SHADER_LIB::specialise("#version 330 core\nvoid main() {}\n", -1, 1, 0));
    EXPECT_EQ(out, "#version 330 core\n" + std::string(shape_code_defines()) + "#line 2\nvoid main() {}\n");
    EXPECT_NE(out.find("\n#define OP_GRADIENT_X 200\n"), std::string::npos);
    EXPECT_NE(out.find("\n#define ARG_UNSET (-1000000)\n"), std::string::npos) << "a negative value in brackets";
}

TEST(Shader_Lib_Text, EntryChoice) {
    struct Case {
        int32_t hint, elems, fns, entry;
    };
    const Case cases[] = {
        {1, 4, 6, 1}, {0, 1, 0, 0}, {4, 0, 0, 4}, {-1, 0, 0, 5}, {-1, 1, 0, 5}, {-1, 1, 3, 8}, {-1, 2, 2, 11},
        {-1, 3, 1, 14}, {-1, 4, 6, 16}, {-1, 4, 0, 13}, {7, 2, 1, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SHADER_LIB::choose_entry(c.hint, c.elems, c.fns), c.entry)
            << "hint " << c.hint << " E " << c.elems << " FN " << c.fns;
    EXPECT_STREQ(SHADER_LIB::gl_error_name(0x0502), "GL_INVALID_OPERATION");
    EXPECT_STREQ(SHADER_LIB::gl_error_name(0x0506), "GL_INVALID_FRAMEBUFFER_OPERATION");
    EXPECT_STREQ(SHADER_LIB::gl_error_name(0x1234), "Unknown OpenGL error");
}

// ---- upload and draw ------------------------------------------------------------

using Shader_Lib_Draw = Shader_Fixture;

TEST_F(Shader_Lib_Draw, AnUndeclaredUniformIsReportedOncePerProgramAndTolerated) {
    ASSERT_TRUE(wnd.load_shader_lib());
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    scene.box.layout(scene.ctx);
    scene.box.fill_shader_vars(scene.ctx);
    Shader& s = wnd.shader_lib.table[5];
    Shader_Var_List extra;
    extra.add("no_such_uniform", Shader_Var::k_float, 1, 1)->floats()[0] = 1.0f;
    ASSERT_TRUE(s.attach());
    std::string out = captured_log([&] { EXPECT_TRUE(s.commit_var_list(extra, "owner_view")); });
    EXPECT_NE(out.find("-[owner_view] SHA[no_such_uniform] = [-1] program = "), std::string::npos);
    EXPECT_NE(out.find("var[no_such_uniform] address = -1"), std::string::npos);
    out = captured_log([&] { EXPECT_TRUE(s.commit_var_list(extra, "owner_view")); });
    EXPECT_EQ(out.find("no_such_uniform"), std::string::npos) << out;
    EXPECT_TRUE(s.detach());
    // Another program looks it up (and reports it) for itself.
    Shader& other = wnd.shader_lib.table[0];
    ASSERT_TRUE(other.attach());
    out = captured_log([&] { EXPECT_TRUE(other.commit_var_list(extra, "owner_view")); });
    EXPECT_EQ(count_of(out, "var[no_such_uniform] address = -1"), 1u);
    other.detach();
    // The render view's own list: S_W is not read by the programs.
    ASSERT_TRUE(s.attach());
    out = captured_log([&] { EXPECT_TRUE(s.commit_var_list(scene.box.var_list(), "box")); });
    EXPECT_NE(out.find("SHA[S_W]"), std::string::npos);
    // A second view of the same program looks it up for itself but is not
    // reported again.
    Box_Scene second(wnd);
    second.add(60, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    second.box.layout(second.ctx);
    second.box.fill_shader_vars(second.ctx);
    out = captured_log([&] { EXPECT_TRUE(s.commit_var_list(second.box.var_list(), "second")); });
    EXPECT_EQ(out.find("SHA[S_W]"), std::string::npos) << out;
    s.detach();
}

TEST_F(Shader_Lib_Draw, LocationsAreCachedPerProgram) {
    ASSERT_TRUE(wnd.load_shader_lib());
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    ASSERT_TRUE(scene.draw());
    // One flat rectangle: the plain program.
    constexpr size_t plain = SHADER_LIB::k_plain_entry;
    ASSERT_EQ(scene.box.last_entry, SHADER_LIB::k_plain_entry);
    int32_t loc_plain = -2;
    ASSERT_TRUE(wnd.shader_lib.table[plain].cached_location("alpha", loc_plain));
    EXPECT_EQ(loc_plain, glGetUniformLocation(wnd.shader_lib.table[plain].program, "alpha"));
    // A second element switches the view to another program: its own
    // location is looked up and the draw still lands.
    scene.add(60, 10, 40, 40, {0.33f, 1.0f, 0.5f, 1.0f});
    gl.clear(0, 0, 0, 0);
    ASSERT_TRUE(scene.draw());
    ASSERT_EQ(scene.box.last_entry, 9);
    int32_t loc9 = -2;
    ASSERT_TRUE(wnd.shader_lib.table[9].cached_location("alpha", loc9));
    EXPECT_EQ(loc9, glGetUniformLocation(wnd.shader_lib.table[9].program, "alpha"));
    const auto px = gl.read_pixels();
    EXPECT_TRUE(is_colour(pixel(px, 30, 30), rgb8({0.0f, 1.0f, 0.5f, 1.0f})));
    EXPECT_TRUE(is_colour(pixel(px, 80, 30), rgb8({0.33f, 1.0f, 0.5f, 1.0f})));
    // Another view of the same program finds every location the first
    // looked up (one lookup per program and name), and draws its own colour.
    const size_t looked_up = wnd.shader_lib.table[9].locations.size();
    Box_Scene other(wnd);
    other.add(10, 60, 40, 40, {0.66f, 1.0f, 0.5f, 1.0f});
    other.add(60, 60, 40, 40, {0.15f, 1.0f, 0.5f, 1.0f});
    ASSERT_TRUE(other.draw());
    ASSERT_EQ(other.box.last_entry, 9);
    EXPECT_EQ(wnd.shader_lib.table[9].locations.size(), looked_up);
    const auto px2 = gl.read_pixels();
    EXPECT_TRUE(is_colour(pixel(px2, 30, 80), rgb8({0.66f, 1.0f, 0.5f, 1.0f})));
    EXPECT_TRUE(is_colour(pixel(px2, 80, 80), rgb8({0.15f, 1.0f, 0.5f, 1.0f})));
    // A rebuilt library looks them up again.
    wnd.release_gl();
    EXPECT_TRUE(wnd.shader_lib.table[9].locations.empty());
}

TEST_F(Shader_Lib_Draw, RenderRestoresTheStateAroundTheDraw) {
    ASSERT_TRUE(wnd.load_shader_lib());
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    scene.box.layout(scene.ctx);
    scene.box.fill_shader_vars(scene.ctx);
    GLuint other_vao = 0;
    glGenVertexArrays(1, &other_vao);
    ASSERT_TRUE(wnd.shader_lib.build_all());
    Shader& other = wnd.shader_lib.table[3];
    Shader& s = wnd.shader_lib.table[5];
    const GLenum caps[4] = {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND};
    // Every combination of the four enables, with a program, a vertex array
    // and a viewport of someone else's bound.
    for (int32_t mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        for (int32_t i = 0; i < 4; ++i) (mask >> i & 1) ? glEnable(caps[i]) : glDisable(caps[i]);
        glBindVertexArray(mask & 1 ? other_vao : 0);
        glUseProgram(mask & 2 ? other.program : 0);
        glViewport(mask, 2, W - 7, H - 3);
        glUseProgram(s.program);
        ASSERT_TRUE(s.commit_var_list(scene.box.var_list(), "box"));
        glUseProgram(mask & 2 ? other.program : 0);
        ASSERT_TRUE(s.render());
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(glIsEnabled(caps[i]), (mask >> i & 1) ? GL_TRUE : GL_FALSE) << i;
        GLint prog = -1, vao = -1, vp[4] = {};
        glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(static_cast<GLuint>(prog), mask & 2 ? other.program : 0u);
        EXPECT_EQ(static_cast<GLuint>(vao), mask & 1 ? other_vao : 0u);
        EXPECT_EQ(vp[0], mask);
        EXPECT_EQ(vp[2], W - 7);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteVertexArrays(1, &other_vao);
    // An entry without a program refuses and changes nothing.
    Shader none;
    none.name = "none";
    glEnable(GL_DEPTH_TEST);
    const std::string out = captured_log([&] { EXPECT_FALSE(none.render()); });
    EXPECT_NE(out.find("Shader::render: program == 0 (name=none)"), std::string::npos);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
}

TEST_F(Shader_Lib_Draw, AFailedAttachFallsBackForThatFrameAndTheNextFrameTriesAgain) {
    ASSERT_TRUE(wnd.load_shader_lib());
    Box_Scene scene(wnd);
    scene.add(10, 10, 40, 40, {0.0f, 1.0f, 0.5f, 1.0f});
    Shader& s = wnd.shader_lib.table[SHADER_LIB::k_plain_entry];  // a flat rectangle's program
    const uint32_t real = s.program;
    s.program = 0x7fffff;  // not a program: glUseProgram fails
    std::string out = captured_log([&] { scene.draw(); });
    EXPECT_NE(out.find("RV_Box: attach failed, fallback to NVG (iSH=17)"), std::string::npos);
    EXPECT_EQ(alpha_of(gl.read_pixels()[30 * W + 30]), 0);  // no vector context: nothing drawn
    out = captured_log([&] { scene.draw(); });
    EXPECT_NE(out.find("attach failed"), std::string::npos);
    s.program = real;
    out = captured_log([&] { EXPECT_TRUE(scene.draw()); });
    EXPECT_EQ(out.find("fallback"), std::string::npos);
    EXPECT_TRUE(is_colour(gl.read_pixels()[30 * W + 30], rgb8({0.0f, 1.0f, 0.5f, 1.0f})));
}

TEST_F(Shader_Lib_Draw, AThreeElementViewAfterAFourElementViewShowsNoFourthElement) {
    ASSERT_TRUE(wnd.load_shader_lib());
    const Color4 red{0.0f, 1.0f, 0.5f, 1.0f}, green{0.33f, 1.0f, 0.5f, 1.0f};
    Box_Scene four(wnd), three(wnd);
    for (int32_t i = 0; i < 4; ++i) four.add(10.0f + 70.0f * static_cast<float>(i), 20, 50, 50, red);
    for (int32_t i = 0; i < 3; ++i) three.add(10.0f + 70.0f * static_cast<float>(i), 100, 50, 50, green);
    // The fourth element of the first view sits where a ghost of it would
    // show in the second view's program run: move it to the second row.
    four.props[3]->pos = {220, 100};
    ASSERT_TRUE(four.draw());
    gl.clear(0, 0, 0, 0);
    ASSERT_TRUE(three.draw());
    ASSERT_EQ(four.box.last_entry, three.box.last_entry);  // one program for both
    const auto px = gl.read_pixels();
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(is_colour(pixel(px, 35 + 70 * i, 125), rgb8(green))) << i;
    EXPECT_EQ(alpha_of(pixel(px, 245, 125)), 0) << "a fourth element from the earlier view";
    EXPECT_EQ(alpha_of(pixel(px, 35, 45)), 0);
}

// A theme colour's own alpha reaches the shape programs (the general one and
// a hint program), as it already does the vector-graphics fallback: pure red
// at half alpha, blended over a clear frame, leaves half the red.
TEST_F(Shader_Lib_Draw, AColoursOwnAlphaMakesTheShapeTranslucent) {
    ASSERT_TRUE(wnd.load_shader_lib());
    for (const int32_t hint : {-1, 0}) {
        gl.clear(0, 0, 0, 0);
        Box_Scene scene(wnd);
        RV_Prop_Box& e = scene.add(10, 10, 60, 60, {0.0f, 1.0f, 0.5f, 0.5f});
        e.shape = 1;  // a rectangle
        scene.box.shape_hint = hint;
        ASSERT_TRUE(scene.draw()) << hint;
        EXPECT_NEAR(chan(gl.read_pixels()[40 * W + 40], 0), 128, 4) << "hint " << hint;
    }
}

// ---- pixel probes: shapes of the general programs and the hint programs -------

struct Probe {
    const char* name;
    int32_t hint;  ///< -1: the general program, shape below
    int32_t shape;
    std::vector<float> shape_args;
    float value;
    int32_t in_x, in_y, in_colour;  ///< colour index, or -2: the vertical mix of colours 0 and 1
    int32_t out_x, out_y;           ///< outside; the straight line between the two crosses the edge
};

class Shader_Probe : public Shader_Fixture, public testing::WithParamInterface<Probe> {};

// The element: 100 x 80 at (100.5, 60.5), so its edges and round shapes of
// whole radii pass through pixel centres; centre (150.5, 100.5), the centre
// of pixel (150, 100). Round shapes have a radius of 40 (half the smaller side).
constexpr float k_x = 100.5f, k_y = 60.5f, k_w = 100.0f, k_h = 80.0f;

TEST_P(Shader_Probe, CentreColourOutsideClearEdgeAntiAliased) {
    const Probe& p = GetParam();
    ASSERT_TRUE(wnd.load_shader_lib());
    const Color4 c0{0.6f, 0.8f, 0.45f, 1.0f}, c1{0.08f, 0.9f, 0.55f, 1.0f};
    Box_Scene scene(wnd);
    RV_Prop_Box& e = scene.add(k_x, k_y, k_w, k_h, c0, c1);
    scene.box.shape_hint = p.hint;
    e.shape = p.shape;
    for (size_t i = 0; i < p.shape_args.size(); ++i) e.shape_args[i].value = p.shape_args[i];
    e.values[0] = p.value;
    ASSERT_TRUE(scene.draw());
    // A rectangle or a disc of one colour is a plain element: the plain program.
    const int32_t entry = p.hint >= 0 ? p.hint : (p.shape == 1 || p.shape == 2 ? SHADER_LIB::k_plain_entry : 5);
    EXPECT_EQ(scene.box.last_entry, entry);
    const auto px = gl.read_pixels();
    std::array<int32_t, 3> want;
    if (p.in_colour == -2) {
        Color4 a, b;
        hsl_to_rgb(a, c0);
        hsl_to_rgb(b, c1);
        const float t = (static_cast<float>(p.in_y) + 0.5f - k_y) / k_h;
        for (size_t k = 0; k < 3; ++k) want[k] = static_cast<int32_t>((a[k] + (b[k] - a[k]) * t) * 255.0f + 0.5f);
    } else {
        want = rgb8(p.in_colour == 0 ? c0 : c1);
    }
    EXPECT_TRUE(is_colour(pixel(px, p.in_x, p.in_y), want, 4));
    EXPECT_EQ(alpha_of(pixel(px, p.out_x, p.out_y)), 0);
    // Between the two a pixel partly covered: the edge is anti-aliased.
    const int32_t steps = std::max(std::abs(p.out_x - p.in_x), std::abs(p.out_y - p.in_y));
    bool partial = false;
    for (int32_t s = 0; s <= steps && !partial; ++s) {
        const int32_t x = p.in_x + (p.out_x - p.in_x) * s / steps, y = p.in_y + (p.out_y - p.in_y) * s / steps;
        const int32_t a = alpha_of(pixel(px, x, y));
        partial = a > 0 && a < 255;
    }
    EXPECT_TRUE(partial);
    // Nothing beyond the element and its margin.
    EXPECT_EQ(alpha_of(pixel(px, 20, 20)), 0);
    EXPECT_EQ(alpha_of(pixel(px, 300, 180)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Shader_Probe,
    testing::Values(
        // rect with corners of radius 10: the corner pixel is cut.
        Probe{"rect", -1, 1, {10}, 0, 150, 100, 0, 101, 61},
        Probe{"circle", -1, 2, {}, 0, 150, 100, 0, 195, 100},
        // ring, band from radius 30 to 40: the band filled, the centre clear.
        Probe{"ring", -1, 3, {1.0f, 0.25f}, 0, 150, 65, 0, 150, 100},
        // half a ring from the top clockwise: the right side drawn, the left not.
        Probe{"ring_arc", -1, 3, {1.0f, 0.25f, 0.0f, 0.5f}, 0, 185, 100, 0, 115, 100},
        // triangle pointing up, circumradius 40: base at y 120.5.
        Probe{"eqltriangle", -1, 4, {}, 0, 150, 105, 0, 150, 130},
        // panel: the vertical gradient, a rounded corner.
        Probe{"panel", 0, 0, {}, 0, 150, 100, -2, 100, 60},
        // knob ring at full value: the top of the ring has colour 1; the
        // sector at the bottom (outside the sweep) is clear.
        Probe{"knob_ring", 1, 0, {}, 1.0f, 150, 63, 1, 150, 137},
        // dual ring at 0: the outer track at the top has colour 0.
        Probe{"knob_dual_ring", 2, 0, {}, 0.0f, 150, 63, 0, 150, 137},
        Probe{"round_rect", 3, 0, {}, 0, 150, 100, -2, 100, 60},
        // a bar at 0.5: the left half has colour 1.
        Probe{"round_dual_rect", 4, 0, {}, 0.5f, 130, 100, 1, 99, 100}),
    [](const testing::TestParamInfo<Probe>& info) { return std::string(info.param.name); });


// ---- the plain program ---------------------------------------------------------------

/// Gives a box the shape, overlap, opacity and paint of a case: the colour
/// as it is (gradient_ref -1), no paint operation (-2) or a colour gradient
/// over the quantity gradient_ref.
template <class Case> void shape_box(RV_Prop_Box& e, const Case& c) {
    e.shape = c.shape;
    e.shape_args[0].value = c.arg0;
    e.overlap = c.overlap;
    e.alpha = c.alpha;
    if (c.gradient_ref == -2) {
        e.paint.op[0] = k_op_none;
    } else if (c.gradient_ref >= 0) {
        e.paint.op[0] = k_op_color_gradient;
        e.paint.op_val[0][2] = 0.0f;
        e.paint.op_kind[0][2] = 1;
        e.paint.op_ref[0][2] = c.gradient_ref;
    }
}

// A plain element draws the same picture through the plain program as
// through a general program. The general draw carries a second element,
// invisible (alpha 0) and inside the first, so that the box view takes the
// two-element program while the quad and the view box stay the same.
struct Plain_Case {
    const char* name;
    int32_t shape;
    float arg0;
    int32_t colours;            ///< 1 or 2
    int32_t gradient_ref;       ///< -1: "color(c0)"; -2: no operation; else color_gradient(c0, c1, quantity)
    std::array<float, 4> overlap;
    float alpha;
    int32_t blend;
};

class Plain_Program : public Shader_Fixture, public testing::WithParamInterface<Plain_Case> {
protected:
    std::vector<uint32_t> draw(bool general, int32_t& entry) {
        const Plain_Case& c = GetParam();
        gl.clear(0.2f, 0.3f, 0.4f, 1.0f);  // blending over a colour shows the alpha
        Box_Scene scene(wnd);
        RV_Prop_Box& e = scene.add(40.5f, 30.25f, 180.0f, 110.0f, {0.6f, 0.8f, 0.45f, 1.0f},
                                   c.colours == 2 ? Color4{0.08f, 0.9f, 0.55f, 1.0f} : Color4{-1, 0, 0, 0});
        shape_box(e, c);
        e.blend = c.blend;
        if (general) scene.add(100.0f, 60.0f, 20.0f, 20.0f, {0.3f, 0.5f, 0.5f, 1.0f}).alpha = 0.0f;
        EXPECT_TRUE(scene.draw());
        entry = scene.box.last_entry;
        return gl.read_pixels();
    }
};

TEST_P(Plain_Program, DrawsWhatTheGeneralProgramDraws) {
    ASSERT_TRUE(wnd.load_shader_lib());
    int32_t plain_entry = -1, general_entry = -1;
    const std::vector<uint32_t> plain = draw(false, plain_entry);
    const std::vector<uint32_t> general = draw(true, general_entry);
    EXPECT_EQ(plain_entry, SHADER_LIB::k_plain_entry);
    EXPECT_EQ(general_entry, 9);
    int32_t worst = 0, at = -1;
    for (size_t i = 0; i < plain.size(); ++i)
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t d = std::abs(static_cast<int32_t>((plain[i] >> (8 * k)) & 0xff) -
                                       static_cast<int32_t>((general[i] >> (8 * k)) & 0xff));
            if (d > worst) {
                worst = d;
                at = static_cast<int32_t>(i);
            }
        }
    EXPECT_LE(worst, 2) << "at pixel " << at % W << ", " << at / W;
}

INSTANTIATE_TEST_SUITE_P(
    Elements, Plain_Program,
    testing::Values(Plain_Case{"flat_rect", 0, Paint_Arg::k_unset, 1, -1, {0, 0, 0, 0}, 1.0f, 0},
                    Plain_Case{"round_rect_gradient_y_e", 1, 12.0f, 2, 7, {0, 0, 0, 0}, 1.0f, 0},
                    Plain_Case{"two_colours_no_operation", 1, 3.0f, 2, -2, {0, 0, 0, 0}, 1.0f, 0},
                    Plain_Case{"gradient_by_x_half_alpha", 1, 0.0f, 2, 2, {0, 0, 0, 0}, 0.5f, 0},
                    Plain_Case{"gradient_by_depth", 2, 0.8f, 2, 8, {0, 0, 0, 0}, 1.0f, 0},
                    Plain_Case{"outline", 1, 6.0f, 1, -1, {1.5f, 0, 3.0f, 0}, 1.0f, 0},
                    Plain_Case{"grown_soft_disc_added", 2, 0.5f, 1, -1, {1.0f, 2.0f, 0, 8.0f}, 0.7f, 1}),
    [](const testing::TestParamInfo<Plain_Case>& info) { return std::string(info.param.name); });

// A flat opaque rectangle over the whole window (a backdrop) is cleared to
// its colour instead of shaded: the same bytes as the shaded draw (an
// element grown a quarter pixel inward is shaded and covers the same inner
// pixels), for a colour changed between frames too, over any background,
// with the scissor left as it was.
TEST_F(Shader_Lib_Draw, AWindowBackdropClearsToTheBytesItsDrawWrites) {
    ASSERT_TRUE(wnd.load_shader_lib());
    const Color4 colours[] = {{0.6f, 0.8f, 0.45f, 1.0f}, {0.08f, 0.37f, 0.13f, 1.0f}, {0.6f, 0.8f, 0.45f, 1.0f}};
    Box_Scene backdrop(wnd);  // one view across the colours, as a theme change sees it
    backdrop.box.transition_time = 0;  // a new colour shows at once
    RV_Prop_Box& element = backdrop.add(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), colours[0]);
    auto draw = [&](Box_Scene& scene, int64_t& shaded) {
        gl.clear(0.9f, 0.1f, 0.3f, 0.5f);
        glEnable(GL_SCISSOR_TEST);
        glScissor(3, 4, 5, 6);
        const int64_t before = wnd.shader_lib.stats.draws;
        EXPECT_TRUE(scene.draw());
        shaded = wnd.shader_lib.stats.draws - before;
        EXPECT_EQ(scene.box.last_entry, SHADER_LIB::k_plain_entry);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 3 + 4 + 5 + 6);
        glDisable(GL_SCISSOR_TEST);
        return gl.read_pixels();
    };
    for (const Color4& c : colours) {
        element.colors.adj[0] = c;
        Box_Scene inset(wnd);
        inset.add(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), c).overlap = {0, -0.25f, 0, 0};
        int64_t cleared_draws = -1, shaded_draws = -1;
        const std::vector<uint32_t> cleared = draw(backdrop, cleared_draws);
        const std::vector<uint32_t> shaded = draw(inset, shaded_draws);
        EXPECT_EQ(cleared_draws, 0);
        EXPECT_EQ(shaded_draws, 1);
        const uint32_t first = pixel(cleared, 0, 0);
        EXPECT_EQ(alpha_of(first), 255);
        int32_t differing = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const bool inner = x > 0 && y > 0 && x < W - 1 && y < H - 1;
                differing += pixel(cleared, x, y) != first || (inner && pixel(shaded, x, y) != first) ? 1 : 0;
            }
        EXPECT_EQ(differing, 0) << "first pixel " << std::hex << first << ", shaded " << pixel(shaded, 5, 5);
    }
}

// A large opaque panel or plain rectangle is shaded only near its edges: its
// inside is cleared row by row to the bytes the program writes there (an
// outline's inside is left alone). The picture is byte-identical to the
// draw that shades every pixel, over a translucent background and after a
// colour change (the rows are read again); draws that do not qualify
// (translucent, a gradient across a row) shade as before.
struct Inner_Case {
    const char* name;
    int32_t hint;
    int32_t shape;
    float arg0;
    int32_t colours;       ///< 1, 2 or 3
    int32_t gradient_ref;  ///< as Plain_Case
    std::array<float, 4> overlap;
    float alpha;
    bool filled;  ///< the inside is not shaded
};

class Inner_Fill : public Shader_Fixture, public testing::WithParamInterface<Inner_Case> {};

TEST_P(Inner_Fill, LeavesTheBytesOfTheShadedDraw) {
    const Inner_Case& c = GetParam();
    ASSERT_TRUE(wnd.load_shader_lib());
    const Color4 first[3] = {{0.6f, 0.8f, 0.45f, 1.0f}, {0.08f, 0.9f, 0.55f, 1.0f}, {0.3f, 0.2f, 0.8f, 1.0f}};
    const Color4 second[3] = {{0.61f, 0.14f, 0.16f, 1.0f}, {0.61f, 0.14f, 0.12f, 1.0f}, {0.6f, 0.12f, 0.22f, 1.0f}};
    Box_Scene scene(wnd);
    scene.box.shape_hint = c.hint;
    scene.box.transition_time = 0;
    RV_Prop_Box& e = scene.add(40.5f, 30.25f, 250.0f, 140.0f, first[0], c.colours >= 2 ? first[1] : Color4{-1, 0, 0, 0});
    e.colors.count = c.colours;
    e.colors.adj[2] = first[2];
    shape_box(e, c);
    for (const Color4* colours : {first, second}) {
        for (int32_t i = 0; i < 3; ++i) e.colors.adj[static_cast<std::size_t>(i)] = colours[i];
        std::vector<uint32_t> px[2];
        double shaded[2] = {};
        for (int32_t fill = 0; fill < 2; ++fill) {
            scene.box.fill_inner = fill == 1;
            gl.clear(0.9f, 0.1f, 0.3f, 0.5f);
            const double before = wnd.shader_lib.stats.pixels;
            EXPECT_TRUE(scene.draw());
            shaded[fill] = wnd.shader_lib.stats.pixels - before;
            px[fill] = gl.read_pixels();
        }
        int32_t differing = 0, at = -1;
        for (std::size_t i = 0; i < px[0].size(); ++i)
            if (px[0][i] != px[1][i]) {
                ++differing;
                if (at < 0) at = static_cast<int32_t>(i);
            }
        EXPECT_EQ(differing, 0) << "first at " << at % W << ", " << at / W;
        if (c.filled) EXPECT_LT(shaded[1], shaded[0]);
        else EXPECT_EQ(shaded[1], shaded[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, Inner_Fill,
    testing::Values(Inner_Case{"panel", 0, 0, Paint_Arg::k_unset, 3, -1, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"round_rect_hint", 3, 0, Paint_Arg::k_unset, 2, -1, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"translucent_panel", 0, 0, Paint_Arg::k_unset, 3, -1, {0, 0, 0, 0}, 0.6f, false},
                    Inner_Case{"flat_round_rect", -1, 1, 3.0f, 1, -1, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"gradient_y_e", -1, 1, 12.0f, 2, 7, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"gradient_y_of_view", -1, 0, Paint_Arg::k_unset, 2, 6, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"two_colours_no_operation", -1, 1, 4.0f, 2, -2, {0, 0, 0, 0}, 1.0f, true},
                    Inner_Case{"grown_soft_edge", -1, 1, 6.0f, 1, -1, {1.0f, 2.0f, 0, 8.0f}, 1.0f, true},
                    Inner_Case{"outline", -1, 1, 6.0f, 1, -1, {1.5f, 0, 3.0f, 0}, 0.8f, true},
                    Inner_Case{"gradient_by_x", -1, 1, 0.0f, 2, 2, {0, 0, 0, 0}, 1.0f, false}),
    [](const testing::TestParamInfo<Inner_Case>& info) { return std::string(info.param.name); });

TEST(Shader_Lib_Text, OnlyPlainElementsTakeThePlainProgram) {
    struct Case {
        const char* name;
        int32_t elems, shape, shape_arg_kind, op, op_kind2, op_ref2, blend;
        bool plain;
    };
    const Case cases[] = {
        {"flat_rect", 1, 1, 0, k_op_color, 0, 0, 0, true},
        {"gradient_by_v0", 1, 0, 0, k_op_color_gradient, 1, 13, 0, true},
        {"no_operation_added", 1, 2, 0, k_op_none, 0, 0, 1, true},
        {"two_elements", 2, 1, 0, k_op_color, 0, 0, 0, false},
        {"ring", 1, 3, 0, k_op_color, 0, 0, 0, false},
        {"triangle", 1, 4, 0, k_op_color, 0, 0, 0, false},
        {"radius_from_a_value", 1, 1, 1, k_op_color, 0, 0, 0, false},
        {"gradient_by_f0", 1, 1, 0, k_op_color_gradient, 1, 9, 0, false},
        {"gradient_by_number", 1, 1, 0, k_op_color_gradient, 0, 0, 0, false},
        {"multiply", 1, 1, 0, k_op_color, 0, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Box box;
        std::array<RV_Prop_Box, 2> props;
        Render_Ctx ctx;
        for (int32_t i = 0; i < c.elems; ++i) {
            RV_Prop_Box& p = props[static_cast<size_t>(i)];
            p.colors.count = 2;
            p.shape = c.shape;
            p.shape_args[0] = {4.0f, c.shape_arg_kind, 13};
            p.paint.op[0] = c.op;
            p.paint.op_val[0][2] = c.op_kind2 == 1 || c.op == k_op_color_gradient ? 0.5f : Paint_Arg::k_unset;
            p.paint.op_kind[0][2] = c.op_kind2;
            p.paint.op_ref[0][2] = c.op_ref2;
            p.blend = c.blend;
            ctx.elem[static_cast<size_t>(i)] = &p;
        }
        box.fill_shader_vars(ctx);
        EXPECT_EQ(box.plain_element(), c.plain);
    }
}

TEST_F(Shader_Lib_Draw, AnEmptyElementDrawsNothingUnlessItGrowsOrGlows) {
    ASSERT_TRUE(wnd.load_shader_lib());
    for (const std::array<float, 4> overlap : {std::array<float, 4>{0, 0, 0, 0}, std::array<float, 4>{0, 0, 0, 6}}) {
        const bool glows = overlap[3] > 0.0f;
        SCOPED_TRACE(glows ? "soft edge" : "plain");
        gl.clear(0, 0, 0, 0);
        Box_Scene scene(wnd);
        RV_Prop_Box& e = scene.add(100.3f, 40.0f, 0.0f, 60.0f, {0.6f, 0.8f, 0.45f, 1.0f});  // a value bar at 0
        e.overlap = overlap;
        ASSERT_TRUE(scene.draw());
        EXPECT_EQ(scene.box.last_entry, glows ? SHADER_LIB::k_plain_entry : -1);
        const auto px = gl.read_pixels();
        EXPECT_EQ(alpha_of(pixel(px, 100, 70)) > 0, glows);
    }
}
} // namespace

// ---- a picture to look at ------------------------------------------------------------

#include <cairo.h>

namespace {

using namespace rendertest;

// Knob rings (plain, bipolar and dual), rounded rectangles (a button and a
// value bar) and a panel on a dark background, written to
// "shader_shapes.png" in the build folder. The test checks only that the
// file was written; the picture is for people.
TEST_F(Shader_Fixture, DrawsASheetOfBoxViewsToAPicture) {
    ASSERT_TRUE(wnd.load_shader_lib());
    gl.clear(0.09f, 0.10f, 0.11f, 1.0f);
    std::vector<std::unique_ptr<Box_Scene>> scenes;
    auto add = [&](int32_t hint, float x, float y, float w, float h, Color4 c0, Color4 c1, float v, int32_t bipolar = 0) {
        scenes.push_back(std::make_unique<Box_Scene>(wnd));
        Box_Scene& s = *scenes.back();
        s.view.bipolar = bipolar;
        s.box.shape_hint = hint;
        RV_Prop_Box& e = s.add(x, y, w, h, c0, c1);
        e.values[0] = v;
        e.values[1] = 1.0f - v;
        if (hint == 2) {
            e.colors.count = 3;
            e.colors.adj[2] = {0.12f, 0.9f, 0.55f, 1.0f};
        }
        return &s;
    };
    const Color4 track{0.58f, 0.12f, 0.24f, 1.0f}, accent{0.55f, 0.85f, 0.55f, 1.0f};
    add(0, 8, 8, 304, 184, {0.6f, 0.10f, 0.20f, 1.0f}, {0.6f, 0.12f, 0.14f, 1.0f}, 0);
    add(1, 20, 20, 64, 64, track, accent, 0.7f);
    add(1, 96, 20, 64, 64, track, {0.08f, 0.9f, 0.55f, 1.0f}, 0.3f, 1);
    add(2, 172, 20, 64, 64, track, accent, 0.6f);
    add(1, 248, 32, 40, 40, track, accent, 1.0f);
    add(3, 20, 104, 90, 28, {0.58f, 0.20f, 0.36f, 1.0f}, {0.58f, 0.20f, 0.26f, 1.0f}, 0);
    add(4, 124, 108, 176, 20, track, accent, 0.62f);
    add(4, 20, 146, 280, 12, track, {0.33f, 0.75f, 0.45f, 1.0f}, 0.35f, 1);
    add(4, 20, 168, 280, 12, track, {0.02f, 0.85f, 0.55f, 1.0f}, 0.9f);
    for (auto& s : scenes) ASSERT_TRUE(s->draw());
    std::vector<uint32_t> px = gl.read_pixels();
    cairo_surface_t* img = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                               CAIRO_FORMAT_ARGB32, W, H, W * 4);
    const std::string path = std::string(ORVA_TEST_OUTPUT_DIR) + "/shader_shapes.png";
    EXPECT_EQ(cairo_surface_write_to_png(img, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(img);
    EXPECT_TRUE(is_colour(pixel(px, 52, 21), rgb8(accent), 12));  // the top of the first ring
}

} // namespace
