// The editor's pure rules: the sizes a host may set, key records from X
// keys, and the cursor table.

#include "plugin/Editor_Rules.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace plugintest {
namespace {

using namespace QEV::PLUG;

// One size request and the size it must become. The request is 64 bits wide so that rows can hold
// numbers past the 32-bit range of the result.
struct Size_Case {
    const char* name;
    int64_t w, h;
    double scale;
    int32_t want_w, want_h;
};

class Editor_Size_Test : public ::testing::TestWithParam<Size_Case> {};

// The results keep the ratio 1000 to 621 and, at scale 1, stay between 333x207 and 3000x1863.
TEST_P(Editor_Size_Test, KeepsLimitsAndAspect) {
    const Size_Case& c = GetParam();
    const Editor_Size s = constrain_editor_size(c.w, c.h, c.scale);
    EXPECT_EQ(s.width, c.want_w);
    EXPECT_EQ(s.height, c.want_h);
}

// A request with both sides takes the smaller fit: 2000x621 would allow a width of 2000, but the
// height allows 1000, so 1000x621 results. A side of 0 is derived from the other: 1500 * 0.621 =
// 931.5, rounded to 932. The scale multiplies the minimum, so 333x207 becomes 666x414 at 2.0.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Editor_Size_Test,
    ::testing::Values(Size_Case{"Default", 1000, 621, 1.0, 1000, 621},
                      Size_Case{"ZeroByZeroGivesMinimum", 0, 0, 1.0, 333, 207},
                      Size_Case{"NegativeGivesMinimum", -5, -5, 1.0, 333, 207},
                      Size_Case{"HugeGivesMaximum", int64_t{1} << 40, int64_t{1} << 40, 1.0, 3000, 1863},
                      Size_Case{"Uint32MaxGivesMaximum", std::numeric_limits<uint32_t>::max(),
                                std::numeric_limits<uint32_t>::max(), 1.0, 3000, 1863},
                      Size_Case{"TooWideFitsTheHeight", 2000, 621, 1.0, 1000, 621},
                      Size_Case{"TooTallFitsTheWidth", 1000, 2000, 1.0, 1000, 621},
                      Size_Case{"OnlyWidth", 1500, 0, 1.0, 1500, 932},
                      Size_Case{"OnlyHeight", 0, 932, 1.0, 1500, 932},
                      Size_Case{"ScaledMinimum", 10, 10, 2.0, 666, 414},
                      Size_Case{"ScaleNaNCountsAsOne", 0, 0, std::numeric_limits<double>::quiet_NaN(), 333, 207}),
    [](const ::testing::TestParamInfo<Size_Case>& i) { return std::string(i.param.name); });

// The range is 0.5 to 4. Zero, negative and infinite values count as no scale and give 1.0, not
// the nearest limit: 0.1 becomes 0.5, but 0.0 becomes 1.0.
TEST(Editor_Rules, ContentScaleIsClamped) {
    EXPECT_EQ(clamp_content_scale(1.5), 1.5);
    EXPECT_EQ(clamp_content_scale(0.1), 0.5);
    EXPECT_EQ(clamp_content_scale(100.0), 4.0);
    EXPECT_EQ(clamp_content_scale(0.0), 1.0);
    EXPECT_EQ(clamp_content_scale(-2.0), 1.0);
    EXPECT_EQ(clamp_content_scale(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(Editor_Rules, Utf8CodePoints) {
    // The length is in bytes. For C3 A9 the lead gives 3 and the second byte 41, so 3 * 64 + 41 =
    // 233. Empty text, a sequence cut short, a lone continuation byte (80) and an invalid lead
    // (F8) give 0.
    const struct {
        const char* text;
        std::size_t n;
        uint32_t want;
    } cases[] = {
        {"", 0, 0},           {"A", 1, 'A'},          {"\xC3\xA9", 2, 233},   {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600}, {"\xC3", 1, 0}, {"\xE2\x82", 2, 0}, {"\xF8\x80", 2, 0}, {"\x80", 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_code_point(c.text, c.n), c.want) << "case " << c.want;
    // A null pointer gives 0 even when the length claims three bytes.
    EXPECT_EQ(utf8_code_point(nullptr, 3), 0u);
}

TEST(Editor_Rules, KeyRecords) {
    constexpr QEV::UI::Key_Kind k_char = QEV::UI::Key_Kind::character, k_key = QEV::UI::Key_Kind::key;
    // Characters carry their code point in code and no scancode. Keys that produce text, such as
    // return, keep that text as code, and the scancode may differ from it: delete has 46 and 127.
    // Up, down, paging, home and end have no text, so their code is a named constant.
    const struct {
        const char* name;
        unsigned long keysym;
        uint32_t text;
        QEV::UI::Key_Kind kind;
        int32_t scancode, code;
    } cases[] = {
        {"letter", XK_a, 'a', k_char, 0, 'a'},
        {"e acute", XK_eacute, 233, k_char, 0, 233},
        {"euro", XK_EuroSign, 0x20AC, k_char, 0, 0x20AC},
        {"backspace", XK_BackSpace, 8, k_key, 8, 8},
        {"tab", XK_Tab, 9, k_key, 9, 9},
        {"return", XK_Return, 13, k_key, 13, 13},
        {"keypad enter", XK_KP_Enter, 13, k_key, 13, 13},
        {"escape", XK_Escape, 27, k_key, 27, 27},
        {"delete", XK_Delete, 127, k_key, 46, 127},
        {"arrow (no text)", XK_Left, 0, k_key, 0, 0},
        {"arrow up", XK_Up, 0, k_key, 38, QEV::UI::UI_Key_Event::k_up},
        {"keypad down", XK_KP_Down, 0, k_key, 40, QEV::UI::UI_Key_Event::k_down},
        {"page up", XK_Prior, 0, k_key, 33, QEV::UI::UI_Key_Event::k_page_up},
        {"page down", XK_Next, 0, k_key, 34, QEV::UI::UI_Key_Event::k_page_down},
        {"home", XK_Home, 0, k_key, 36, QEV::UI::UI_Key_Event::k_home},
        {"end", XK_End, 0, k_key, 35, QEV::UI::UI_Key_Event::k_end},
    };
    for (const auto& c : cases) {
        // Ctrl is the one modifier passed as off, so exchanging it with shift or alt in the
        // argument order would fail the check below.
        const QEV::UI::UI_Key_Event k = key_input(c.keysym, c.text, true, true, false, true);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.scancode, c.scancode) << c.name;
        EXPECT_EQ(k.code, c.code) << c.name;
        EXPECT_TRUE(k.pressed && k.shift && !k.ctrl && k.alt && !k.super) << c.name;
        EXPECT_EQ(k.time_ms, 0u) << c.name;
    }
    // The same key as a release, with no modifiers held.
    EXPECT_FALSE(key_input(XK_a, 'a', false, false, false, false).pressed);
}

TEST(Editor_Rules, CursorTable) {
    // The position in this array is the cursor id. Ids 0 and 9 both give the left pointer, which
    // is also the answer for an id below the table.
    const uint32_t want[] = {XC_left_ptr,          XC_xterm,             XC_crosshair,
                             XC_hand2,             XC_X_cursor,          XC_sb_h_double_arrow,
                             XC_sb_v_double_arrow, XC_bottom_right_corner, XC_bottom_left_corner,
                             XC_left_ptr};
    for (int32_t id = 0; id <= 9; ++id) EXPECT_EQ(x_cursor_shape(id), want[id]) << "id " << id;
    EXPECT_EQ(x_cursor_shape(-1), static_cast<uint32_t>(XC_left_ptr));
}

} // namespace
} // namespace plugintest
