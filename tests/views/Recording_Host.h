#pragma once
// A window stand-in for view tests: implements views/View_Host.h and
// nothing more, so a test of a view stands on the seam between views and
// their window. It owns a small parameter table made in code, applies the
// edits a view asks for to it (as the window does, without a core behind)
// and shows the new value in the views bound to the parameter; and it
// records every call that reaches the window, in order, as a line of text
// ("undo 0", "value 0 0.5 n", "cmd load_preset 3", "cursor 2"), for the
// test to compare with what it expects. Mouse and key records are fed to
// the views it holds as the window routes them to a single level: the
// record becomes the current one and each view processes it.

#include "foundation/Param_Table.h"
#include "ui/UI_Def_Tables.h"
#include "views/UI_View.h"
#include "views/View_Host.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace viewtest {

using namespace QEV::UI;
using QEV::PRM::Param;
using QEV::PRM::Param_Table;

class Recording_Host : public View_Host {
public:
    /// A table of `floats` continuous parameters (0 .. 1, default 0, keys
    /// "f0", "f1", ...) followed by `lists` list parameters of `items`
    /// items each (values 0 .. items - 1, keys "l0", "l1", ...).
    explicit Recording_Host(int32_t floats = 2, int32_t lists = 1, int32_t items = 3);
    ~Recording_Host() override;

    /// Adds a view of this host bound to parameters `ids` (its first slot
    /// chosen), laid out at `pos` with `size`; the host keeps it.
    template <class V>
    V* add(std::unique_ptr<V> v, const char* id, std::vector<int32_t> ids = {}, std::array<float, 2> pos = {0, 0},
           std::array<float, 2> size = {100, 100}) {
        V* raw = v.get();
        raw->name = raw->str_id = id;
        raw->param_ids = std::move(ids);
        raw->layout_pos = raw->pos = pos;
        raw->layout_size = raw->size = size;
        if (!raw->param_ids.empty()) raw->param_slot = 0;
        owned_.push_back(std::move(v));
        views_.push_back(raw);
        return raw;
    }
    /// Tells every view it holds that the set is complete, as the window
    /// does once its views are registered (radio ids, masks).
    void build();
    /// Shows parameter `i` in the views bound to it, as the window does
    /// after a change.
    void refresh(int32_t i);
    Param& p(int32_t i) { return table.at(static_cast<uint32_t>(i)); }

    // Records fed to every view (the window's routing of one level).
    void mouse(const UI_Mouse_Event& e);
    void key(const UI_Key_Event& e);

    Param_Table table;
    UI_Def_Tables tables;
    std::vector<sz::string> calls;  ///< what reached the window, in order
    std::vector<Pixel_Rect> regions;  ///< areas marked for redrawing, in order
    bool refuse_choices = false;    ///< `choice_refused` answers this

    // ---- View_Host ------------------------------------------------------
    UI_Def_Tables& def_tables() override { return tables; }
    bool find_color_group(std::string_view name, int32_t& group_index) const override;
    int32_t get_font_id(std::string_view /*name*/) override { return -1; }
    const View_Frame& frame() override { return frame_; }
    void note_animation() noexcept override {}
    void note_change_in(double /*seconds*/) noexcept override {}
    /// Kept apart from `calls`: a view marks its area on many changes.
    void mark_region_changed(const Pixel_Rect& area) override { regions.push_back(area); }
    const Param_Table* params() const override { return &table; }
    void push_undo(int32_t id) override;
    void set_param_text(int32_t i, const sz::string& text) override;
    void set_param_index(int32_t i, int32_t k) override;
    void choose_param_index_again(int32_t i) override;
    void set_param_value(int32_t i, float x, bool normalised) override;
    void reset_param(int32_t i) override;
    bool toggle_param_locked(int32_t id) override;
    bool choice_refused(int32_t id) override;
    void run_core_cmd(const Str_List& args) override;
    void show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) override;
    void reset_meter(std::string_view text) override;
    void open_browser_panel(std::string_view panel, std::string_view kind) override;
    void open_modal(std::string_view str_id) override;
    void close_top_modal() override;
    bool modal_open() const override { return false; }
    void apply_on_var(std::string_view name) override;
    void enable_view_by_tag(std::string_view tag, bool on) override;
    void set_viewset_item(std::string_view name, std::string_view item) override;
    UI_View* find_view(std::string_view str_id) const override;
    const std::vector<UI_View*>& get_views() const override { return views_; }
    void on_view_layout(const sz::string& /*str_id*/) override {}
    void on_view_data_changed(UI_View* view, const sz::string& text) override;
    const UI_Mouse_Event& mouse_event() const override;
    const UI_Mouse_Event& previous_mouse_event() const override;
    const UI_Mouse_Event& previous_press() const override;
    const UI_Key_Event& key_event() const override;
    /// The pointer roles a view takes and gives back.
    UI_View* pointer_holder() const override;
    void set_pointer_holder(UI_View* view) override;
    UI_View* edit_box_view() const override;
    void set_edit_box_view(UI_View* view) override;
    void set_cursor(int32_t id) override;
    void show_tooltip(const UI_View* from, const sz::string& text) override;
    void hide_tooltip(const UI_View* from) override;
    bool shows_tooltip_of(const UI_View* view) const override { return view != nullptr && view == tooltip_of_; }
    float get_ui_scale(int32_t /*flag*/) const override { return 1.0f; }
    int32_t get_width(int32_t /*flag*/) const override { return 1000; }
    int32_t get_height(int32_t /*flag*/) const override { return 1000; }
    void set_ui_scale_by_size(int32_t /*width*/, int32_t /*height*/, bool /*from_host*/) override {}
    void set_ui_scale_and_resize(float /*scale*/, int32_t /*from_host*/) override {}
    void offset_ui_scale(float /*step*/) override {}

private:
    void record(const char* fmt, ...);

    std::vector<std::unique_ptr<UI_View>> owned_;
    std::vector<UI_View*> views_;
    View_Frame frame_;
    UI_Mouse_Event mouse_, mouse_prev_, press_, press_prev_;
    UI_Key_Event key_;
    UI_View* holder_ = nullptr;
    UI_View* edit_box_ = nullptr;
    const UI_View* tooltip_of_ = nullptr;
};

} // namespace viewtest
