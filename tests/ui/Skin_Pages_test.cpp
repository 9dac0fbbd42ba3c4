// The shipped skin built as the standalone builds it, under Xvfb: every
// content and bottom page is shown by a click on its tab, drawn at the
// default size and written to the build folder (skin_pages/<group>_<page>.png)
// for people to look at; each image must show something, the page's title
// must be drawn inside its text view, no shown view may lie outside the
// window (nor a view of the page outside the page's root) and no view of
// another page may be left shown.
//
// The same pages again in a state full of failing and long texts (a broken
// hearing-test file, a missing one, a text file as impulse response, no
// sound card, a preset that cannot be saved, long file and folder names, a
// band split at the axis end), written as skin_pages/failing_<group>_<page>.png:
// every text drawn (labels and values as well as status texts) stays inside
// its own view, a drop-down field's text ends before its arrow,
// the band editor's split labels stay inside the editor and a status line
// cut short shows in full on the Status page's help line when pointed at.

#include "ui/Shipped_UI_Start.h"

#include "core/Core.h"
#include "core/I_AudioIO.h"
#include "foundation/Format.h"
#include "params/ORVA_Params.h"
#include "platform/Platform.h"
#include "render/RV_Prop.h"
#include "render/RV_Text_Util.h"
#include "render/RenderView.h"
#include "ui/UI_Lang.h"
#include "ui/UI_Wnd.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"
#include "views/UI_View_Button.h"
#include "views/UI_View_DataBase.h"
#include "views/UI_View_Menu.h"
#include "views/UI_View_TextBox.h"
#include "views/UI_View_Vum.h"
#include "core/Vum_Ballistics.h"
#include "engine/Wav_Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace {

using namespace QEV;
using uitest::shown;
using uitest::start_quietly;

struct Page_Case {
    const char* group;
    const char* page;
};
void PrintTo(const Page_Case& c, std::ostream* os) { *os << c.group << "/" << c.page; }

// The view pages of the product; `audio` and `io` exist in the standalone only.
const Page_Case k_pages[] = {
    {"content", "about"},   {"content", "preset"},     {"content", "file"},         {"content", "profile"},
    {"content", "correct"}, {"content", "dynamic"},    {"content", "fx"},           {"content", "audio"},
    {"bottom", "help"},     {"bottom", "info"},        {"bottom", "ui"},            {"bottom", "font"},
    {"bottom", "color_edit"}, {"bottom", "color_global"}, {"bottom", "lock"},      {"bottom", "io"},
    {"bottom", "msg"},      {"bottom", "preset"},      {"bottom", "file"},
};

std::string root_name(const std::string& group, const std::string& page) { return "page_" + group + "_" + page; }

/// Pixel rectangle of a view, clipped to nothing.
struct Rect {
    int32_t x0, y0, x1, y1;
};
Rect rect_of(UI::UI_Wnd& w, const UI::UI_View& v) {
    const float s = w.get_ui_scale(0);
    return {static_cast<int32_t>(std::floor(v.pos[0] * s)), static_cast<int32_t>(std::floor(v.pos[1] * s)),
            static_cast<int32_t>(std::ceil((v.pos[0] + v.size[0]) * s)),
            static_cast<int32_t>(std::ceil((v.pos[1] + v.size[1]) * s))};
}

/// Pixels in the rectangle that differ from its most common colour.
int64_t ink_in(const std::vector<uint32_t>& px, int32_t width, int32_t height, Rect r) {
    std::map<uint32_t, int64_t> counts;
    int64_t total = 0;
    for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
        for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x, ++total)
            ++counts[px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 0xFFFFFFu];
    int64_t top = 0;
    for (const auto& [c, n] : counts) top = std::max(top, n);
    return total - top;
}

/// Pixels in the rectangle much brighter than its most common colour (text
/// on a panel, not the panel's own shading).
int64_t text_ink_in(const std::vector<uint32_t>& px, int32_t width, int32_t height, Rect r) {
    auto level = [](uint32_t c) { return std::max({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}); };
    std::map<uint32_t, int64_t> counts;
    for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
        for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x)
            ++counts[px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 0xFFFFFFu];
    uint32_t ground = 0;
    int64_t top = 0;
    for (const auto& [c, n] : counts)
        if (n > top) top = n, ground = c;
    int64_t ink = 0;
    for (const auto& [c, n] : counts)
        if (level(c) > level(ground) + 60u) ink += n;
    return ink;
}

class Skin_Page : public testing::TestWithParam<Page_Case> {};

TEST_P(Skin_Page, ShownByItsTabDrawnAndTitled) {
    const std::string group = GetParam().group, page = GetParam().page;
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();

    // The page list of the product is the one this test walks.
    std::vector<std::string> pages;
    for (const CORE::View_Page_Group& g : ui.session().core().view_page_groups)
        if (g.name == group.c_str())
            for (const sz::string& p : g.pages) pages.push_back(p.c_str());
    ASSERT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << group << " has no page " << page;

    const std::string root_id = root_name(group, page);
    UI::UI_View* root = w.find_view(root_id);
    ASSERT_NE(root, nullptr) << "the skin has no page root [" << root_id << "] for the product's page " << group << "/"
                             << page;
    UI::UI_View* tab = w.find_view("tab_" + group + "_" + page);
    ASSERT_NE(tab, nullptr) << "tab_" << group << "_" << page;

    // Move to another page of the group first when this one is shown.
    ui.frame();
    if (shown(*root)) {
        for (const std::string& other : pages) {
            UI::UI_View* t = w.find_view("tab_" + group + "_" + other);
            UI::UI_View* r = w.find_view(root_name(group, other));
            if (other == page || !t || !r || !shown(*t)) continue;
            ASSERT_TRUE(ui.click_view(*t));
            ui.frame();
            break;
        }
    }
    ASSERT_FALSE(shown(*root)) << "no other page of [" << group << "] could be shown";
    std::string before;
    for (const std::string& other : pages)
        if (UI::UI_View* r = w.find_view(root_name(group, other)); r && shown(*r)) before = other;
    ASSERT_NE(before, "") << "no page of [" << group << "] is shown";

    ASSERT_TRUE(shown(*tab)) << "the tab is not shown";
    ASSERT_TRUE(ui.click_view(*tab));
    const std::vector<uint32_t> px = ui.settled_frame_pixels();
    EXPECT_TRUE(shown(*root)) << "a click on the tab did not show the page";
    EXPECT_FALSE(shown(*w.find_view(root_name(group, before)))) << "the previous page [" << before << "] is still shown";

    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(uitest::write_png(dir + "/" + group + "_" + page + ".png", px, ui.width(), ui.height()));

    // Non-blank: more than a few colours over the window.
    std::set<uint32_t> colours;
    for (uint32_t p : px) {
        colours.insert(p & 0xFFFFFFu);
        if (colours.size() > 16) break;
    }
    EXPECT_GT(colours.size(), 16u) << "the page is (nearly) blank";

    // The title: its text view is shown, inside the window, with ink in it.
    const std::string title_id = "page_title_" + group + "_" + page;
    UI::UI_View* title = w.find_view(title_id);
    ASSERT_NE(title, nullptr) << title_id;
    EXPECT_TRUE(shown(*title)) << title_id << " is not shown";
    const Rect tr = rect_of(w, *title);
    EXPECT_GT(ink_in(px, ui.width(), ui.height(), tr), 20) << title_id << ": no text drawn in its rectangle";

    // Shown views lie inside the window, and those of the page inside its
    // root (a modal drop-down excepted); views of other pages are hidden.
    const Rect rr = rect_of(w, *root);
    std::set<const UI::UI_View*> other_roots;
    for (const std::string& other : pages)
        if (UI::UI_View* r = w.find_view(root_name(group, other)); r && other != page) other_roots.insert(r);
    for (UI::UI_View* v : w.get_views()) {
        if (!v->visible) continue;
        for (const UI::UI_View* p = v; p; p = p->parent)
            if (other_roots.contains(p)) {
                ADD_FAILURE() << "[" << v->name.c_str() << "] of a hidden page is left visible";
                break;
            }
        if (!shown(*v) || v->size[0] <= 0.0f || v->size[1] <= 0.0f) continue;
        const Rect r = rect_of(w, *v);
        EXPECT_TRUE(r.x0 >= -1 && r.y0 >= -1 && r.x1 <= ui.width() + 1 && r.y1 <= ui.height() + 1)
            << "[" << v->name.c_str() << "] lies outside the window: " << r.x0 << "," << r.y0 << " .. " << r.x1 << ","
            << r.y1 << " of " << ui.width() << " x " << ui.height();
        bool in_page = false;
        for (const UI::UI_View* p = v->parent; p && !in_page; p = p->parent) in_page = p == root;
        if (in_page && !v->modal) {
            EXPECT_TRUE(r.x0 >= rr.x0 - 1 && r.y0 >= rr.y0 - 1 && r.x1 <= rr.x1 + 1 && r.y1 <= rr.y1 + 1)
                << "[" << v->name.c_str() << "] reaches outside its page [" << root_id << "]: " << r.x0 << "," << r.y0
                << " .. " << r.x1 << "," << r.y1 << " vs " << rr.x0 << "," << rr.y0 << " .. " << rr.x1 << "," << rr.y1;
        }
    }
}

// The status texts the core asks the window for are the shipped language's,
// and those used as formats take the core's arguments.
TEST(Skin_Texts, TheCoresStatusTextsComeFromTheLanguage) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::I_UI_Wnd& face = ui.wnd();  // what the core holds
    const struct {
        const char* key;
        const char* kinds;  // conversions of a format, "" for plain text
    } keys[] = {{"audio.stream.on", ""},   {"audio.stream.off", ""},         {"audio.io.buf.auto", ""},
                {"audio.io.info.app", "sssfs"}, {"audio.io.info.plg", "fd"}, {"audio.io.wasapi.shared", ""},
                {"audio.io.info.off", ""}, {"audio.error.no_device_other", "ss"},
                {"audio.error.no_input_other", "ss"}, {"audio.error.no_output_other", "ss"},
                {"audio.error.rate", "ss"}};
    for (const auto& k : keys) {
        const sz::string text = face.get_lang_text(k.key);
        EXPECT_NE(std::string(text.c_str()), k.key) << "no text for " << k.key;
        if (k.kinds[0] != '\0') {
            EXPECT_TRUE(format_matches(::as_view(text), k.kinds)) << k.key << ": " << text.c_str();
        }
    }
    EXPECT_EQ(std::string(face.get_lang_text("no.such.key").c_str()), "no.such.key");
}

// Every level meter with signal: the bars end where the levels say and the
// peak-hold mark is a line of its own colour just below the hold level, the
// track showing beyond it (written as skin_pages/meters_playing.png).
TEST(Skin_Meters, BarsAndHoldMarkFollowTheLevels) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    ui.frame();
    CORE::Vum_Report r;
    r.value = r.rms = 0.25;  // -12 dBFS
    r.peak = 0.5;            // -6 dBFS
    r.hold = 0.5011872;      // -6 dBFS
    std::vector<UI::UI_View_Vum*> meters;
    for (UI::UI_View* v : w.get_views())
        if (auto* m = dynamic_cast<UI::UI_View_Vum*>(v); m && shown(*m) && m->size[0] > m->size[1]) {
            m->on_meter_report(r);
            meters.push_back(m);
        }
    ASSERT_FALSE(meters.empty());
    const std::vector<uint32_t> px = ui.settled_frame_pixels();
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(uitest::write_png(dir + "/meters_playing.png", px, ui.width(), ui.height()));

    auto at = [&](float x, float y) {
        return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(ui.width()) + static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    };
    const float s = w.get_ui_scale(0);
    for (UI::UI_View_Vum* m : meters) {
        const float x0 = m->pos[0] * s, len = m->size[0] * s, y = (m->pos[1] + m->size[1] / 2.0f) * s;
        const float hold = m->position(r.hold), peak = m->position(r.peak);
        if (hold <= 0.1f || peak <= 0.1f) continue; // a meter whose scale does not show these levels
        const uint32_t mark = at(x0 + hold * len - 0.5f, y);
        const uint32_t bar = at(x0 + (hold - 0.05f) * len, y);
        const uint32_t track = at(x0 + (hold + 0.03f) * len, y);
        EXPECT_NE(mark, bar) << m->name.c_str() << ": no hold mark at the hold level";
        EXPECT_NE(mark, track) << m->name.c_str();
        EXPECT_NE(bar, track) << m->name.c_str() << ": the bar does not reach the peak level";
    }
}

// Every tooltip fits the two-line tooltip display: broken into lines as the
// display breaks it, no text is cut.
TEST(Skin_Tooltips, EveryTooltipFitsTheTooltipDisplay) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    UI::UI_View* display = w.find_view("TOOLTIP_DISPLAY");
    ASSERT_NE(display, nullptr);
    UI::RV_Prop_Text* text = nullptr;
    for (UI::Render_Entry& e : display->render_list)
        for (UI::Render_Prop_Entry& p : e.props)
            if (!text) text = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get());
    ASSERT_NE(text, nullptr) << "the tooltip display draws no text";
    ui.frame();

    constexpr int32_t k_lines = 2;          // the lines the display holds
    float line_w = 0.0f, line_h = 0.0f;
    text->measure_text(w, "", line_w, line_h);
    EXPECT_GE(display->size[1] * w.get_ui_scale(0), line_h * static_cast<float>(k_lines))
        << "the tooltip display is not " << k_lines << " lines tall";
    const float room = display->size[0] * w.get_ui_scale(0);
    auto measure = [&](std::string_view piece) {
        float width = 0.0f, height = 0.0f;
        text->measure_text(w, piece, width, height);
        return width;
    };
    int32_t checked = 0;
    for (UI::UI_View* v : w.get_views()) {
        if (v->tooltip_text.empty()) continue;
        const std::string_view tip(v->tooltip_text.data(), v->tooltip_text.size());
        ++checked;
        EXPECT_FALSE(UI::fit_text(tip, room, k_lines, measure, false).cut)
            << "[" << v->name.c_str() << "]: \"" << v->tooltip_text.c_str() << "\" is too long for the tooltip display";
    }
    EXPECT_GT(checked, 0) << "no view has a tooltip";
}

// Every knob's name, in each of its texts (the transform knobs name another
// parameter per transform type), fits the knob's cell with a pixel to spare
// on each side, so no name runs into a neighbour or a panel border.
TEST(Skin_Knobs, EveryNameFitsItsKnob) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    ui.frame();
    UI::UI_Lang_Tables& langs = w.tables.langs;
    const auto lang = langs.lang_map.find(langs.get_cur_lang());
    ASSERT_NE(lang, langs.lang_map.end());
    const float scale = w.get_ui_scale(0);
    int32_t checked = 0;
    for (UI::UI_View* v : w.get_views()) {
        auto* knob = dynamic_cast<UI::UI_View_TextBox*>(v);
        if (v->type_id != UI::k_view_knob || !knob || knob->static_src.empty() || v->size[0] <= 0.0f) continue;
        const std::string_view key(knob->static_src.data(), knob->static_src.size());
        const auto texts = lang->second.ui_texts.find(key);
        ASSERT_NE(texts, lang->second.ui_texts.end()) << v->name.c_str() << ": no text " << key;
        for (UI::Render_Entry& e : v->render_list) {
            if (!e.rv || e.rv->name != "name") continue;
            for (UI::Render_Prop_Entry& p : e.props) {
                auto* t = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get());
                if (!t) continue;
                for (const sz::string& name : texts->second) {
                    float width = 0.0f, height = 0.0f;
                    t->measure_text(w, std::string_view(name.data(), name.size()), width, height);
                    ++checked;
                    EXPECT_LE(width + 2.0f, v->size[0] * scale)
                        << "[" << v->name.c_str() << "]: \"" << name.c_str() << "\" is " << width
                        << " px wide, its knob " << v->size[0] * scale << " px";
                }
            }
        }
    }
    EXPECT_GT(checked, 40) << "the knobs' names were not found";
}

// The cap height of the skin's smallest text at the start scale of common
// screens (the window scale the program chooses at first start): every text
// face and size of every view is drawn as an "H" and its rows of at least
// half coverage counted. 1920 x 1080 starts at 100 % (1000 x 621 pixels),
// 1366 x 768 at 70 %; both ask capitals at least 7 px tall.
TEST(Skin_Text, SmallestCapHeightAtTheStartScales) {
    const struct {
        int32_t width;   // the window width the start scale gives
        float min_px;    // the smallest cap height asked
    } starts[] = {{1000, 7.0f}, {700, 7.0f}};
    for (const auto& start : starts) {
        std::unique_ptr<uitest::Shipped_UI> started;
        ASSERT_TRUE(start_quietly(started, start.width));
        uitest::Shipped_UI& ui = *started;
        UI::UI_Wnd& w = ui.wnd();
        ui.frame();
        // Every face and pixel size some view draws its text in.
        struct Face {
            int32_t id;
            float px;
            std::string where;
        };
        std::vector<Face> faces;
        for (UI::UI_View* v : w.get_views())
            for (UI::Render_Entry& e : v->render_list)
                for (UI::Render_Prop_Entry& p : e.props)
                    if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get()); t && t->font_size > 0.0f) {
                        const int32_t id = t->font_handle(w);
                        const float px = w.get_ui_scale(1) * t->font_size;
                        if (id == -1) continue;
                        if (std::none_of(faces.begin(), faces.end(),
                                         [&](const Face& f) { return f.id == id && f.px == px; }))
                            faces.push_back({id, px, std::string(v->name.c_str()) + " " + t->font.c_str()});
                    }
        ASSERT_FALSE(faces.empty());
        // One "H" per face, white on black, side by side on the baseline.
        const float baseline = static_cast<float>(ui.height()) * 0.5f;
        NVGcontext* vg = ui.vg();
        nvgBeginFrame(vg, static_cast<float>(ui.width()), static_cast<float>(ui.height()), 1.0f);
        nvgBeginPath(vg);
        nvgRect(vg, 0.0f, 0.0f, static_cast<float>(ui.width()), static_cast<float>(ui.height()));
        nvgFillColor(vg, nvgRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        nvgFill(vg);
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
        nvgFillColor(vg, nvgRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        constexpr float k_cell = 40.0f;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            nvgFontFaceId(vg, faces[i].id);
            nvgFontSize(vg, faces[i].px);
            nvgText(vg, 4.0f + k_cell * static_cast<float>(i), baseline, "H", nullptr);
        }
        nvgEndFrame(vg);
        const std::vector<uint32_t> px = ui.read_pixels();
        ASSERT_LE(4.0f + k_cell * static_cast<float>(faces.size()), static_cast<float>(ui.width()));
        float smallest = 1e9f;
        std::string smallest_at;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const int32_t x0 = static_cast<int32_t>(k_cell * static_cast<float>(i));
            int32_t rows = 0;
            for (int32_t y = 0; y < ui.height(); ++y)
                for (int32_t x = x0; x < x0 + static_cast<int32_t>(k_cell); ++x)
                    if (((px[static_cast<std::size_t>(y) * static_cast<std::size_t>(ui.width()) +
                             static_cast<std::size_t>(x)] >> 8) & 0xFFu) >= 128u) {
                        ++rows;
                        break;
                    }
            if (static_cast<float>(rows) < smallest) {
                smallest = static_cast<float>(rows);
                smallest_at = faces[i].where;
            }
        }
        RecordProperty("cap_px_at_" + std::to_string(start.width), std::to_string(static_cast<int32_t>(smallest)));
        std::cout << "window " << start.width << " px wide (scale " << w.get_ui_scale(0) << "): smallest cap height "
                  << smallest << " px (" << smallest_at << ")\n";
        EXPECT_GE(smallest, start.min_px) << "window " << start.width << " px wide: [" << smallest_at
                                          << "] draws capitals " << smallest << " px tall";
    }
}

// An opened action menu of the preset page lists only the commands the
// browser carries out; the file page, whose browser carries out none, shows
// no action menu.
TEST(Skin_Menus, ActionMenusListOnlyCommandsThatAct) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    ui.frame();
    UI::UI_View* tab = w.find_view("tab_content_preset");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ui.click_view(*tab));
    ui.frame();
    for (const char* field : {"pb_bank_action", "pb_folder_action", "pb_file_action"}) {
        UI::UI_View* f = w.find_view(field);
        ASSERT_NE(f, nullptr) << field;
        ASSERT_TRUE(shown(*f)) << field;
        ASSERT_TRUE(ui.click_view(*f)) << field;
        ui.frame();
        auto* list = dynamic_cast<UI::UI_View_Menu*>(w.find_view(std::string(field) + "_list"));
        ASSERT_NE(list, nullptr) << field;
        EXPECT_TRUE(shown(*list)) << field << ": the list did not open";
        std::vector<std::string> listed;
        for (const UI::MENU_ITEM& it : list->items)
            if (it.cell >= 0) listed.push_back(it.text.c_str());
        const bool file = std::string(field) == "pb_file_action";
        const std::vector<std::string> want = {file ? "Save as..." : "New...", "Remove", "Rename..."};
        EXPECT_EQ(listed, want) << field;
        w.close_top_modal();
        ui.frame();
    }
    for (const char* gone : {"fb_bank_action", "fb_folder_action", "fb_file_action"})
        EXPECT_EQ(w.find_view(gone), nullptr) << gone;
}

// A first start on common screens: the window opens at no less than 100 %
// where 100 % fits the work area, and both window-size menus (the top bar's
// and the UI page's) list only the sizes whose window fits it, the UI
// page's opening upwards inside the window.
struct Screen_Case {
    const char* what;
    int32_t width, height, work_width, work_height;
    int32_t window_width;     // the window a first start opens
    const char* largest;      // the largest size listed
};
void PrintTo(const Screen_Case& c, std::ostream* os) { *os << c.what; }

class Skin_Scale : public testing::TestWithParam<Screen_Case> {};

TEST_P(Skin_Scale, AFirstStartOpensAtLeastAt100AndListsOnlySizesThatFit) {
    const Screen_Case& c = GetParam();
    static Screen_Case current;
    current = c;
    platform::set_primary_display_provider([] {
        return platform::Display_Metrics{.width = current.width, .height = current.height, .scale = 1.0f,
                                         .work_width = current.work_width, .work_height = current.work_height};
    });
    struct Reset {
        ~Reset() { platform::set_primary_display_provider(nullptr); }
    } reset;
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    EXPECT_EQ(ui.width(), c.window_width) << "the first start's window";
    ui.frame();
    ASSERT_TRUE(ui.click_view(*w.find_view("tab_bottom_ui")));
    ui.frame();
    for (const char* field : {"scale_field", "ui_scale"}) {
        UI::UI_View* f = w.find_view(field);
        ASSERT_TRUE(f && shown(*f)) << field;
        ASSERT_TRUE(ui.click_view(*f)) << field;
        ui.frame();
        const std::string list_name = std::string(field) == "scale_field" ? "scale_list" : "ui_scale_list";
        auto* list = dynamic_cast<UI::UI_View_Menu*>(w.find_view(list_name));
        ASSERT_TRUE(list && shown(*list)) << list_name << " did not open";
        // The items the list shows, in order, by their cells.
        std::vector<std::string> listed;
        for (const UI::MENU_ITEM& it : list->items)
            if (it.cell >= 0) listed.push_back(it.text.c_str());
        ASSERT_FALSE(listed.empty()) << list_name;
        EXPECT_EQ(listed.front(), "30%") << list_name;
        EXPECT_EQ(listed.back(), c.largest) << list_name;
        const Rect r = rect_of(w, *list);
        EXPECT_TRUE(r.y0 >= -1 && r.y1 <= ui.height() + 1)
            << list_name << " lies outside the window: " << r.y0 << " .. " << r.y1;
        w.close_top_modal();
        ui.frame();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Skin_Scale,
    testing::Values(Screen_Case{"1366x768", 1366, 768, 1366, 741, 1000, "110%"},
                    Screen_Case{"1920x1080", 1920, 1080, 1920, 1053, 1000, "160%"},
                    Screen_Case{"2560x1440", 2560, 1440, 2560, 1413, 1300, "220%"},
                    Screen_Case{"unknown_work_area", 1366, 768, 0, 0, 700, "250%"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- failing and long texts ----------------------------------------------

/// A sound system with no card at all.
class No_Card_AudioIO : public CORE::I_AudioIO {
public:
    No_Card_AudioIO() { drivers["ALSA"] = CORE::AudioIO_Driver{}; }
    bool init() override { return true; }
    bool open_stream() override { return false; }
    bool start_stream() override { return false; }
    bool stop_stream(bool) override { return true; }
    bool close_stream() override { return true; }
    bool is_stream_open() const override { return false; }
    bool reset_stream() override { return false; }
};

void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

const char* const k_long_profile = "Hearing test of 12 March 2026 with the new hearing aids, left ear retested";
const char* const k_long_folder = "User/Hearing tests from the clinic and from home/";
const char* const k_long_ir = "Room response measured in the living room with the left speaker at 2 m";
const char* const k_long_preset = "My evening listening settings for the small speakers in the kitchen";

/// Puts the product into the failing state through its own paths (files on
/// disk, locations, commands, the audio layer).
void make_failing_state(uitest::Shipped_UI& ui, No_Card_AudioIO& audio) {
    using namespace QEV::CORE;
    using namespace QEV::CORE::IMPL;
    IMPL::ORVA& core = ui.session().core();
    auto set_text = [&](int32_t index, const std::string& text) {
        core.set_param_str(index, sz::string(text), true);
    };
    // Profile 1: a broken table under a long name; profile 2: a missing file.
    const std::string profiles(core.get_fs_type(1, 0).root);
    write_text(profiles + "/" + k_long_folder + k_long_profile + ".csv",
               "frequency_hz,left_db_hl,right_db_hl\n125,10,10\n250,10,ten\n500,20,20\n");
    set_text(core.params().calc_index(2, grp_user_ht, 0, ht_profile_loc), std::string(k_long_folder) + k_long_profile);
    set_text(core.params().calc_index(2, grp_user_ht, 1, ht_profile_loc), "User/Tests/audiogram from the clinic");
    // Convolution slot 1: a text file named as a sound file.
    const std::string irs(core.get_fs_type(1, 2).root);
    write_text(irs + "/User/Rooms/" + k_long_ir + ".wav", "frequency_hz,level\n125,0\n");
    set_text(core.params().calc_index(2, grp_convo_st, 0, cnv_file_loc), std::string("User/Rooms/") + k_long_ir);
    // Presets with long names, and one that cannot be saved (a folder is in
    // the way).
    const std::string presets(core.get_fs_type(0, 0).root);
    for (const char* n : {"A", "B"})
        write_text(presets + "/User/User/" + k_long_preset + " " + n + ".yaml", "general: {}\n");
    std::filesystem::create_directories(presets + "/User/User/" + k_long_preset + ".yaml");
    core.get_fs_type(0, 0).scan();
    core.refill_panel_lists(0, 0);
    core.process_cmd({"PRESET.BROWSER.SAVE.PRESET"});
    core.set_browser_cmd_entry(k_long_preset);
    core.process_cmd({"PRESET.BROWSER.ACTION.CONFIRM"}); // exists: replace?
    core.process_cmd({"PRESET.BROWSER.ACTION.CONFIRM"}); // fails
    // The reference band editor's upper split at the axis end (its label
    // meets the plot's right edge).
    const int32_t edge = core.params().calc_index(2, grp_band_fq, 0, 1);
    core.params().at(static_cast<uint32_t>(edge)).set_value(20000.0f);
    core.flush_param_changes(edge, k_src_ui);
    // No sound card, and audio switched on.
    core.audio_io = &audio;
    if (PRM::Param* driver = core.core_param_ptr(grp_ui_sh, ui_audio_driver_type)) {
        driver->items.clear();
        driver->add_item(0.0f, sz::string("ALSA"), sz::string("ALSA"), sz::string());
        driver->select_item(0);
    }
    core.update_audio_device_list();
    const int32_t on = core.core_param(grp_ui_sh, ui_audio_stream_on);
    core.params().at(static_cast<uint32_t>(on)).select_item(1);
    core.flush_param_changes(on, k_src_ui);
    ui.session().settle();
}

// ---- long messages at the common window sizes ------------------------------

/// The text element of a text view, if it draws one.
UI::RV_Prop_Text* text_prop(UI::UI_View& v) {
    for (UI::Render_Entry& e : v.render_list)
        for (UI::Render_Prop_Entry& p : e.props)
            if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get())) return t;
    return nullptr;
}

// The failing state with long real messages (a ';'-separated table chosen
// for a profile, an impulse response at 44.1 kHz, a browser with nowhere to
// look yet) on the Profile, FX, Files, Presets and Correct pages at 70 % and
// 100 %: every information text is drawn whole, or, where it is cut short,
// the help line shows it whole while the pointer is on it. Written as
// skin_pages/long_<page>_<width>.png.
class Skin_Long_Texts : public testing::TestWithParam<int32_t> {};

TEST_P(Skin_Long_Texts, EveryMessageIsReadWholeOnThePageOrItsHelpLine) {
    using namespace QEV::CORE;
    using namespace QEV::CORE::IMPL;
    const int32_t width = GetParam();
    No_Card_AudioIO audio;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uitest::Shipped_UI ui(width);
    if (ui.error().empty()) {
        make_failing_state(ui, audio);
        IMPL::ORVA& core = ui.session().core();
        const std::string profiles(core.get_fs_type(1, 0).root);
        write_text(profiles + "/User/Tests/euro.csv", "f;l;r\n125;10;20\n250;10;20\n");
        write_text(profiles + "/User/Tests/good.csv", "f,l,r\n125,10,20\n250,10,20\n1000,30,30\n");
        core.set_param_str(core.params().calc_index(2, grp_user_ht, 1, ht_profile_loc), sz::string("User/Tests/good"),
                           true);
        ui.session().settle();
        core.set_param_str(core.params().calc_index(2, grp_user_ht, 1, ht_profile_loc), sz::string("User/Tests/euro"),
                           true);
        cnvtest::Wav_Layout wav;
        wav.rate = 44100;
        wav.float32 = true;
        std::vector<float> x(4410, 0.0f);
        x[0] = 0.5f;
        wav.channels = {x, x};
        write_text(std::string(core.get_fs_type(1, 2).root) + "/User/Rooms/hall 44k.wav", cnvtest::wav_bytes(wav));
        core.set_param_str(core.params().calc_index(2, grp_convo_st, 1, cnv_file_loc), sz::string("User/Rooms/hall 44k"),
                           true);
        core.set_fs_type(1, 3);  // an impulse-response slot without files: where they go
        ui.session().settle();
    }
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_EQ(ui.error(), "") << log;
    UI::UI_Wnd& w = ui.wnd();
    ASSERT_EQ(ui.width(), width);
    ASSERT_TRUE(ui.click_view(*w.find_view("tab_bottom_help")));
    auto* help = w.find_view("TOOLTIP_DISPLAY");
    ASSERT_TRUE(help);
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    for (const char* page : {"profile", "fx", "file", "preset", "correct"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(ui.click_view(*w.find_view(std::string("tab_content_") + page)));
        if (std::string(page) == "fx") {
            ASSERT_TRUE(ui.click_view(*w.find_view("cnv_slot_1")));
        }
        ui.move(1.0f, 1.0f);
        const std::vector<uint32_t> px = ui.settled_frame_pixels();
        EXPECT_TRUE(uitest::write_png(dir + "/long_" + page + "_" + std::to_string(width) + ".png", px, ui.width(),
                                      ui.height()));
        UI::UI_View* root = w.find_view(root_name("content", page));
        int32_t checked = 0;
        for (UI::UI_View* v : w.get_views()) {
            if (!shown(*v) || v->param_ids.empty()) continue;
            bool in_page = false;
            for (const UI::UI_View* q = v->parent; q && !in_page; q = q->parent) in_page = q == root;
            UI::RV_Prop_Text* t = text_prop(*v);
            if (!in_page || !t || t->fit != UI::Text_Fit::wrap || t->text.empty()) continue;
            ++checked;
            if (!t->cut) continue;
            // Cut short on the page: whole on the help line under the pointer.
            const std::string whole(t->text.c_str());
            const Rect r = rect_of(w, *v);
            ui.move(static_cast<float>(r.x0 + r.x1) * 0.5f, static_cast<float>(r.y0 + r.y1) * 0.5f);
            ui.frame();
            ui.frame();
            auto* tb = dynamic_cast<UI::UI_View_TextBox*>(help);
            ASSERT_TRUE(tb);
            EXPECT_EQ(std::string(tb->shown_text()), whole) << v->name.c_str();
            UI::RV_Prop_Text* ht = text_prop(*help);
            ASSERT_TRUE(ht);
            EXPECT_FALSE(ht->cut) << v->name.c_str() << ": \"" << whole << "\" is cut on the help line too";
            EXPECT_TRUE(uitest::write_png(dir + "/long_" + page + "_" + std::to_string(width) + "_" +
                                              v->name.c_str() + "_hover.png",
                                          ui.frame_pixels(), ui.width(), ui.height()));
            ui.move(1.0f, 1.0f);
            ui.frame();
        }
        // The Correct page has no information text of its own.
        if (std::string(page) != "correct") {
            EXPECT_GT(checked, 0) << "no information text on the page";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Skin_Long_Texts, testing::Values(700, 1000),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- the browsers ----------------------------------------------------------

/// The middle of row `row` of a list view, in window pixels.
std::pair<float, float> row_centre(UI::UI_Wnd& w, const UI::UI_View_Menu& list, int32_t row) {
    const float s = w.get_ui_scale(0);
    return {(list.pos[0] + list.cell_size[0] * 0.5f) * s,
            (list.pos[1] + list.cell_size[1] * (static_cast<float>(row) + 0.5f)) * s};
}

// A folder of 26 presets: the list shows which are in view and scrolls by
// wheel and keys; a preset that cannot be read is not loaded, the page stays
// and its line says why (skin_pages/browser_preset_*.png).
TEST(Skin_Browser, ALongFolderScrollsAndARefusedPresetSaysWhy) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    CORE::IMPL::ORVA& core = ui.session().core();
    const std::string folder = std::string(core.get_fs_type(0, 0).root) + "/Mine/Long/";
    for (int i = 1; i <= 25; ++i)
        write_text(folder + format_str("preset %02d.yaml", i).c_str(),
                   "general: {scope: shared, type: preset, id: full}\ndata: {in_gain_db: " + std::to_string(i) + "}\n");
    write_text(folder + "zz empty.yaml", "");
    core.get_fs_type(0, 0).bank = "Mine";
    core.get_fs_type(0, 0).folder = "Long";
    ui.frame();
    ASSERT_TRUE(ui.click_view(*w.find_view("tab_content_preset")));
    ui.frame();
    auto* list = dynamic_cast<UI::UI_View_Menu*>(w.find_view("pb_files"));
    ASSERT_TRUE(list && shown(*list));
    ASSERT_EQ(list->items.size(), 26u);
    EXPECT_EQ(std::string(list->range_text()), "1–9 of 26");
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(uitest::write_png(dir + "/browser_preset_list.png", ui.settled_frame_pixels(), ui.width(), ui.height()));

    const auto [x, y] = row_centre(w, *list, 4);
    ui.wheel(x, y, -1.0f);
    EXPECT_EQ(list->first_shown(), 3);
    ui.move(x, y);
    ui.key(UI::UI_Key_Event::k_end);
    EXPECT_EQ(std::string(list->range_text()), "18–26 of 26");

    // The last row of items holds "zz empty".
    const int32_t gain = core.params().find_index("in_gain_db", false);
    ASSERT_GE(gain, 0);
    const float before = core.params().at(static_cast<uint32_t>(gain)).cur.value;
    const auto [zx, zy] = row_centre(w, *list, 8);
    ui.click(zx, zy);
    ui.frame();
    const std::string info(core.core_param_ptr(CORE::grp_ui_sh_fs, 0, CORE::fs_info)->get_text_value());
    EXPECT_EQ(info, "Not loaded: \"Mine/Long/zz empty\": the file is empty");
    EXPECT_EQ(core.params().at(static_cast<uint32_t>(gain)).cur.value, before);
    EXPECT_TRUE(shown(*list)) << "the page was left although the preset was not loaded";
    EXPECT_TRUE(uitest::write_png(dir + "/browser_preset_refused.png", ui.settled_frame_pixels(), ui.width(), ui.height()));

    // Mended on disk and clicked again: loaded, and the page goes back.
    write_text(folder + "zz empty.yaml", "general: {scope: shared, type: preset, id: full}\ndata: {in_gain_db: -6}\n");
    ui.click(zx, zy);
    ui.frame();
    EXPECT_EQ(core.params().at(static_cast<uint32_t>(gain)).cur.value, -6.0f);
    EXPECT_FALSE(shown(*list));
}

// The file page set to an impulse-response slot shows that slot's banks and
// folders, never the profiles' ones; with none yet it says where files go
// (skin_pages/browser_file_*.png).
TEST(Skin_Browser, TheFilePageShowsTheFoldersOfTheChosenSlot) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    CORE::IMPL::ORVA& core = ui.session().core();
    write_text(std::string(core.get_fs_type(1, 0).root) + "/Mine/Tests/audiogram.csv", "f,l,r\n250,10,10\n");
    core.get_fs_type(1, 0).bank = "Mine";
    core.get_fs_type(1, 0).folder = "Tests";
    ui.frame();
    ASSERT_TRUE(ui.click_view(*w.find_view("tab_content_file")));
    ui.frame();
    UI::UI_View* bank = w.find_view("fb_bank");
    UI::UI_View* fold = w.find_view("fb_folder");
    ASSERT_TRUE(bank && fold);
    ASSERT_EQ(bank->shown_text(), "Mine");
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    const auto png = [&](const char* name) {
        EXPECT_TRUE(uitest::write_png(dir + "/" + name, ui.settled_frame_pixels(), ui.width(), ui.height()));
    };
    auto info = [&] { return std::string(core.core_param_ptr(CORE::grp_ui_sh_fs, 1, CORE::fs_info)->get_text_value()); };

    core.set_fs_type(1, 2); // CONV IR 1, no impulse responses yet
    ui.frame();
    EXPECT_EQ(bank->shown_text(), "");
    EXPECT_EQ(fold->shown_text(), "");
    EXPECT_NE(info().find("no files yet; put them in " + std::string(core.get_fs_type(1, 2).root)), std::string::npos)
        << info();
    png("browser_file_no_ir.png");

    const std::string irs = std::string(core.get_fs_type(1, 2).root) + "/Rooms/Hall/";
    write_text(irs + "Large.WAV", "RIFF");
    write_text(irs + "small.flac", "fLaC");
    write_text(irs + "plate.wav", "RIFF");
    core.reread_fs_lists(1); // as opening the page or a list does
    ui.frame();
    EXPECT_EQ(bank->shown_text(), "Rooms");
    EXPECT_EQ(fold->shown_text(), "Hall");
    auto* files = dynamic_cast<UI::UI_View_Menu*>(w.find_view("fb_files"));
    ASSERT_NE(files, nullptr);
    std::vector<std::string> listed;
    for (const UI::MENU_ITEM& it : files->items) listed.emplace_back(it.text.c_str());
    EXPECT_EQ(listed, (std::vector<std::string>{"Large.WAV", "plate", "small.flac"}));
    EXPECT_EQ(info(), "Convolution wav file 1");
    png("browser_file_ir.png");
}

// Every on/off switch shows its state by its shape, whatever the colours:
// off, the inside of the button is the panel behind it (an outline only);
// on, it is filled. A switch that names nothing of its own reads "Off" or
// "On". Each page is shown and each of its switches drawn in both states.
TEST(Skin_Switches, TheStateShowsWithoutColour) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    QEV::CORE::Core& core = ui.session().core();
    auto luminance = [](uint32_t c) {
        return 0.2126 * ((c >> 16) & 0xFFu) + 0.7152 * ((c >> 8) & 0xFFu) + 0.0722 * (c & 0xFFu);
    };
    // Mean luminance of a band of pixels.
    auto band = [&](const std::vector<uint32_t>& px, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        double sum = 0.0;
        int32_t n = 0;
        for (int32_t y = std::max(y0, 0); y < std::min(y1, ui.height()); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, ui.width()); ++x, ++n)
                sum += luminance(px[static_cast<std::size_t>(y) * static_cast<std::size_t>(ui.width()) +
                                    static_cast<std::size_t>(x)]);
        return n > 0 ? sum / n : 0.0;
    };
    std::set<const UI::UI_View*> checked;
    for (const Page_Case& pc : k_pages) {
        UI::UI_View* tab = w.find_view(std::string("tab_") + pc.group + "_" + pc.page);
        if (!tab || !shown(*tab)) continue;
        ASSERT_TRUE(ui.click_view(*tab));
        ui.move(1.0f, 1.0f);  // no switch under the pointer
        ui.frame();
        for (UI::UI_View* v : w.get_views()) {
            auto* sw = dynamic_cast<UI::UI_View_Button*>(v);
            if (!sw || sw->mode != UI::UI_View_Button::k_list || !shown(*sw) || sw->param_ids.empty() ||
                checked.contains(sw))
                continue;
            const int32_t index = sw->param_ids[static_cast<std::size_t>(sw->param_slot)];
            PRM::Param& p = core.params().at(static_cast<uint32_t>(index));
            if (p.type != PRM::Param::k_list || p.get_item_count() != 2) continue;
            const int32_t before = p.cur.list_index;
            const Rect r = rect_of(w, *sw);
            std::string label[2];
            double inside[2] = {0.0, 0.0}, around[2] = {0.0, 0.0};
            for (int32_t state = 0; state < 2; ++state) {
                testing::internal::CaptureStdout();
                p.select_item(state);
                core.flush_param_changes(index, QEV::CORE::k_src_ui);
                testing::internal::GetCapturedStdout();
                for (UI::Render_Entry& e : sw->render_list)
                    for (UI::Render_Prop_Entry& pe : e.props)
                        if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(pe.prop.get())) t->drawn_any = false;
                const std::vector<uint32_t> px = ui.settled_frame_pixels();
                for (UI::Render_Entry& e : sw->render_list)
                    for (UI::Render_Prop_Entry& pe : e.props)
                        if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(pe.prop.get()); t && t->drawn_any)
                            label[state] = t->text.c_str();
                // Above the label, inside the border; and the panel left of the button.
                inside[state] = band(px, r.x0 + 4, r.x1 - 4, r.y0 + 2, r.y0 + 4);
                around[state] = band(px, r.x0 - 3, r.x0 - 1, r.y0 + 2, r.y0 + 4);
            }
            testing::internal::CaptureStdout();
            p.select_item(before);
            core.flush_param_changes(index, QEV::CORE::k_src_ui);
            testing::internal::GetCapturedStdout();
            checked.insert(sw);
            const std::string where = std::string(pc.group) + "/" + pc.page + " [" + sw->name.c_str() + "]";
            EXPECT_LT(std::fabs(inside[0] - around[0]), 6.0) << where << ": not an outline while off";
            EXPECT_GT(std::fabs(inside[1] - around[1]), 20.0) << where << ": not filled while on";
            if (sw->static_src.empty()) {
                EXPECT_EQ(label[0], "Off") << where;
                EXPECT_EQ(label[1], "On") << where;
            } else {
                EXPECT_NE(label[0], "On") << where;
            }
        }
    }
    EXPECT_FALSE(checked.empty()) << "no switch was found";
}

// The correct page's legend names the curves its display draws (by curve
// family, ears and test curves), and the band editor's level axis (in %) is
// named in the corner below its numbers. The case with the reference curve
// alone is written as skin_pages/correct_reference.png.
TEST(Skin_Correct, TheLegendNamesWhatIsDrawnAndTheBandAxisIsNamed) {
    using namespace QEV::CORE::IMPL;
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    QEV::CORE::Core& core = ui.session().core();
    UI::UI_View* tab = w.find_view("tab_content_correct");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ui.click_view(*tab));
    auto select = [&](int32_t key, int32_t item) {
        const int32_t index = core.params().calc_index(2, grp_ui, key);
        testing::internal::CaptureStdout();
        core.params().at(static_cast<uint32_t>(index)).select_item(item);
        core.flush_param_changes(index, QEV::CORE::k_src_ui);
        testing::internal::GetCapturedStdout();
    };
    const char* const entries[] = {"correct_legend_left", "correct_legend_right", "correct_legend_ref"};
    const struct {
        const char* what;
        int32_t curves, user, channels;  // hc_freq_display_view, _user, _ch
        bool left, right, reference;
    } cases[] = {
        {"filter, both ears", 7, 0, 2, true, true, false},
        {"filter, left ear", 7, 0, 0, true, false, false},
        {"target, right ear", 4, 3, 1, false, true, false},
        {"reference alone", 0, 0, 2, false, false, true},
        {"test curves of both ears, no reference", 0, 2, 2, true, true, false},
        {"all test curves, right ear", 0, 3, 1, false, true, true},
    };
    for (const auto& c : cases) {
        select(hc_freq_display_view, c.curves);
        select(hc_freq_display_view_user, c.user);
        select(hc_freq_display_view_ch, c.channels);
        ui.frame();
        if (c.reference && !c.left && !c.right) {
            const std::vector<uint32_t> px = ui.settled_frame_pixels();
            const std::string dir = ORVA_SKIN_PAGES_DIR;
            std::filesystem::create_directories(dir);
            EXPECT_TRUE(uitest::write_png(dir + "/correct_reference.png", px, ui.width(), ui.height()));
        }
        const bool want[] = {c.left, c.right, c.reference};
        for (int k = 0; k < 3; ++k)
            for (const std::string& name : {std::string(entries[k]), std::string(entries[k]) + "_swatch"}) {
                const UI::UI_View* v = w.find_view(name);
                EXPECT_EQ(v && shown(*v), want[k]) << c.what << ": " << name;
            }
    }

    // Left of the band editor's plot and below its lowest number.
    UI::UI_View* bands = w.find_view("REF_BANDS(MBE)");
    ASSERT_TRUE(bands && shown(*bands));
    const UI::RenderView* plot = bands->find_render_view("bg");
    ASSERT_NE(plot, nullptr);
    const std::vector<uint32_t> px = ui.settled_frame_pixels();
    const float s = w.get_ui_scale(0);
    const float left = bands->pos[0] + plot->pos[0], bottom = bands->pos[1] + plot->pos[1] + plot->get_size(1);
    const Rect corner{static_cast<int32_t>((bands->pos[0] - 8.0f) * s), static_cast<int32_t>(bottom * s) + 1,
                      static_cast<int32_t>(left * s) - 1, static_cast<int32_t>((bottom + 18.0f) * s)};
    EXPECT_GT(text_ink_in(px, ui.width(), ui.height(), corner), 10) << "the band editor's level axis is not named";
}

// A convolution slot's spectrum display numbers every line of its level
// axis, for an impulse response at the program's rate (48 kHz, whose
// spectrum is nearly flat and asks for a fine step) as for one at 44.1 kHz
// (resampled: its spectrum falls off at the top). Written as
// skin_pages/fx_ir_<rate>.png.
TEST(Skin_Spectrum, EveryLevelLineOfTheSpectrumIsNumbered) {
    using namespace QEV::CORE;
    using namespace QEV::CORE::IMPL;
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    IMPL::ORVA& core = ui.session().core();
    UI::UI_View* tab = w.find_view("tab_content_fx");
    auto* display = dynamic_cast<UI::UI_View_DataBase*>(w.find_view("CNV_FQ_VIEW_DISPLAY_0"));
    ASSERT_TRUE(tab && display);
    ASSERT_TRUE(ui.click_view(*tab));
    const std::string irs(core.get_fs_type(1, 2).root);
    for (const uint32_t rate : {48000u, 44100u}) {
        // Half a second: an impulse and one echo 5 ms later at 30 %, whose
        // ripple spans a few dB.
        cnvtest::Wav_Layout wav;
        wav.rate = rate;
        wav.float32 = true;
        std::vector<float> x(rate / 2, 0.0f);
        x[0] = 0.5f;
        x[rate / 200] = 0.15f;
        wav.channels = {x, x};
        const std::string name = "ir_" + std::to_string(rate);
        write_text(irs + "/User/Rooms/" + name + ".wav", cnvtest::wav_bytes(wav));
        testing::internal::CaptureStdout();
        core.set_param_str(core.params().calc_index(2, grp_convo_st, 0, cnv_file_loc), sz::string("User/Rooms/" + name),
                           true);
        ui.session().settle();
        testing::internal::GetCapturedStdout();
        const std::vector<uint32_t> px = ui.settled_frame_pixels();
        const std::string dir = ORVA_SKIN_PAGES_DIR;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(uitest::write_png(dir + "/fx_" + name + ".png", px, ui.width(), ui.height()));
        ASSERT_TRUE(shown(*display));

        // The numbers sit left of the plot, centred on their lines.
        const UI::RenderView* labels = display->find_render_view("grid_text_y");
        ASSERT_NE(labels, nullptr);
        Axis_Record* axis = display->get_current_axis(1);
        ASSERT_NE(axis, nullptr);
        std::vector<float> lines;
        {
            std::lock_guard<std::mutex> lock(axis->lock);
            lines = axis->grid_pos;
        }
        ASSERT_GE(lines.size(), 3u) << name;
        const float s = w.get_ui_scale(0);
        const float x0 = display->pos[0] + labels->pos[0], x1 = x0 + labels->get_size(0);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k] < 0.0f || lines[k] > 1.0f) continue;
            const float y = display->pos[1] + labels->pos[1] + (1.0f - lines[k]) * labels->get_size(1);
            const Rect r{static_cast<int32_t>(x0 * s), static_cast<int32_t>((y - 4.0f) * s),
                         static_cast<int32_t>(x1 * s), static_cast<int32_t>((y + 4.0f) * s)};
            EXPECT_GT(text_ink_in(px, ui.width(), ui.height(), r), 4) << name << ": no number at level line " << k;
        }
    }
}

class Skin_Failing_Page : public testing::TestWithParam<Page_Case> {};

TEST_P(Skin_Failing_Page, EveryTextStaysInsideItsView) {
    const std::string group = GetParam().group, page = GetParam().page;
    No_Card_AudioIO audio; // outlives the core
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uitest::Shipped_UI ui;
    std::string log;
    if (ui.error().empty()) make_failing_state(ui, audio);
    log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_EQ(ui.error(), "") << log;
    UI::UI_Wnd& w = ui.wnd();
    QEV::CORE::IMPL::ORVA& core = ui.session().core();

    // The state is the one meant.
    using namespace QEV::CORE;
    using namespace QEV::CORE::IMPL;
    const struct {
        int32_t index;
        const char* part;
    } meant[] = {
        {core.params().calc_index(2, grp_user_ht, 0, ht_profile_info), "not loaded: line 3"},
        {core.params().calc_index(2, grp_user_ht, 1, ht_profile_info), "file not found"},
        {core.params().calc_index(2, grp_convo_st, 0, cnv_file_prop_info), "not a sound file"},
        {core.core_param(grp_ui_sh_fs, 0, fs_info), "Not saved"},
        {core.core_param(grp_ui_sh, audio_stream_status_text), "No sound card"},
    };
    for (const auto& m : meant) {
        const std::string text(core.params().at(static_cast<uint32_t>(m.index)).get_text_value());
        EXPECT_NE(text.find(m.part), std::string::npos) << text << "\n" << log;
    }

    UI::UI_View* root = w.find_view(root_name(group, page));
    UI::UI_View* tab = w.find_view("tab_" + group + "_" + page);
    ASSERT_NE(root, nullptr) << "the skin has no page root for " << group << "/" << page;
    ASSERT_NE(tab, nullptr) << "the skin has no tab for " << group << "/" << page;
    ui.frame();
    if (!shown(*root)) {
        ASSERT_TRUE(ui.click_view(*tab));
    }
    ui.frame();
    ASSERT_TRUE(shown(*root));
    // The profile page shows the display's info text of the slot with the broken file.
    ui.settled_frame_pixels();
    // Only what this frame draws counts.
    std::vector<UI::RV_Prop_Text*> texts;
    std::vector<UI::UI_View*> owners;
    std::vector<bool> in_view; // the band editor's split labels sit above it by design
    for (UI::UI_View* v : w.get_views())
        for (UI::Render_Entry& e : v->render_list)
            for (UI::Render_Prop_Entry& p : e.props)
                if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get())) {
                    t->drawn_any = false;
                    texts.push_back(t);
                    owners.push_back(v);
                    in_view.push_back(!(e.rv && e.rv->name == "split_value_text"));
                }
    const std::vector<uint32_t> px = ui.frame_pixels();
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(uitest::write_png(dir + "/failing_" + group + "_" + page + ".png", px, ui.width(), ui.height()));

    // A text cut short shows in full on the help line while the pointer is on it.
    if (page == "profile") {
        UI::UI_View* loc = w.find_view("ht_slot0_loc");
        auto* help = dynamic_cast<UI::UI_View_TextBox*>(w.find_view("TOOLTIP_DISPLAY"));
        ASSERT_TRUE(loc && help);
        const Rect r = rect_of(w, *loc);
        ui.move(static_cast<float>(r.x0 + r.x1) * 0.5f, static_cast<float>(r.y0 + r.y1) * 0.5f);
        ui.frame();
        EXPECT_EQ(std::string(help->shown_text()), std::string(k_long_folder) + k_long_profile);
    }
    if (group == "content" && page == "file") {
        UI::UI_View* folder = w.find_view("fb_folder");
        auto* help = dynamic_cast<UI::UI_View_TextBox*>(w.find_view("TOOLTIP_DISPLAY"));
        ASSERT_TRUE(folder && help);
        const Rect r = rect_of(w, *folder);
        ui.move(static_cast<float>(r.x0 + r.x1) * 0.5f, static_cast<float>(r.y0 + r.y1) * 0.5f);
        ui.frame();
        EXPECT_EQ(std::string(help->shown_text()), "Hearing tests from the clinic and from home");
    }
    // A status line cut short shows in full on the Status page's own help
    // line (the Help page's is hidden meanwhile).
    if (group == "bottom" && page == "msg") {
        auto* help = dynamic_cast<UI::UI_View_TextBox*>(w.find_view("TOOLTIP_DISPLAY(msg)"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(shown(*help));
        for (const char* line : {"msg_audio", "msg_preset", "msg_save"}) {
            UI::UI_View* v = w.find_view(line);
            ASSERT_TRUE(v && shown(*v)) << line;
            const std::string full(core.params().at(static_cast<uint32_t>(v->param_ids.at(0))).get_text_value());
            const Rect r = rect_of(w, *v);
            ui.move(static_cast<float>(r.x0 + r.x1) * 0.5f, static_cast<float>(r.y0 + r.y1) * 0.5f);
            ui.frame();
            EXPECT_EQ(std::string(help->shown_text()), full) << line;
        }
        const std::vector<uint32_t> hovered = ui.frame_pixels();
        EXPECT_TRUE(uitest::write_png(dir + "/failing_bottom_msg_hover.png", hovered, ui.width(), ui.height()));
        ui.move(1.0f, 1.0f);
        ui.frame();
    }
    // The band editor's split labels stay across inside its box, the one at
    // the axis end too (drawn left of its line).
    if (page == "correct") {
        UI::UI_View* bands = w.find_view("REF_BANDS(MBE)");
        ASSERT_TRUE(bands && shown(*bands));
        const Rect r = rect_of(w, *bands);
        int32_t labels = 0;
        for (UI::Render_Entry& e : bands->render_list)
            for (UI::Render_Prop_Entry& p : e.props)
                if (auto* t = dynamic_cast<UI::RV_Prop_Text*>(p.prop.get()); t && t->drawn_any && e.rv &&
                                                                             e.rv->name == "split_value_text") {
                    ++labels;
                    EXPECT_GE(t->drawn[0], static_cast<float>(r.x0));
                    EXPECT_LE(t->drawn[2], static_cast<float>(r.x1)) << "a split label runs past the band editor";
                }
        EXPECT_EQ(labels, 1);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const UI::RV_Prop_Text& t = *texts[i];
        const UI::UI_View& v = *owners[i];
        if (!t.drawn_any || !shown(v) || v.size[0] <= 0.0f || v.size[1] <= 0.0f) continue;
        // A drop-down field's text ends before its arrow (drawn while enabled).
        for (const UI::Render_Entry& e : v.render_list)
            if (e.rv && e.rv->name == "arrow")
                for (const UI::Render_Prop_Entry& a : e.props)
                    if (a.prop && a.prop->rect.w > 0.0f) {
                        EXPECT_LE(t.drawn[2], a.prop->rect.x)
                            << "[" << v.name.c_str() << "] draws \"" << t.text.c_str() << "\" over its arrow";
                    }
        // Every text: labels, values, status and information texts, file
        // names.
        if (!in_view[i]) continue;
        const Rect r = rect_of(w, v);
        constexpr float k_slack = 2.0f; // glyph boxes are a pixel wider on each side
        EXPECT_TRUE(t.drawn[0] >= r.x0 - k_slack && t.drawn[1] >= r.y0 - k_slack && t.drawn[2] <= r.x1 + k_slack &&
                    t.drawn[3] <= r.y1 + k_slack)
            << "[" << v.name.c_str() << "] draws \"" << t.text.c_str() << "\" outside its view: " << t.drawn[0] << ","
            << t.drawn[1] << " .. " << t.drawn[2] << "," << t.drawn[3] << " vs " << r.x0 << "," << r.y0 << " .. "
            << r.x1 << "," << r.y1;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Skin_Failing_Page, testing::ValuesIn(k_pages), [](const auto& info) {
    return std::string(info.param.group) + "_" + info.param.page;
});

INSTANTIATE_TEST_SUITE_P(Pages, Skin_Page, testing::ValuesIn(k_pages), [](const auto& info) {
    return std::string(info.param.group) + "_" + info.param.page;
});

} // namespace
