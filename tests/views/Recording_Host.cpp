// The recording window stand-in of the view tests.

#include "Recording_Host.h"

#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace viewtest {

// Stands in for the window by keeping a real parameter table and a text log. Requests from views
// are logged first, then checked, applied to the table where the call has an effect here, and
// shown again through refresh, which calls back into the bound views. Input runs the other way:
// mouse and key make a record current before handing it to the views, which read it back through
// the accessors. Views are added first, then build is called once, then input is fed.
Recording_Host::Recording_Host(int32_t floats, int32_t lists, int32_t items) {
    table.groups.resize(2);
    // Each group holds at least one parameter, so asking for 0 floats still makes f0, and list ids
    // start at max(floats, 1). With 2 floats and 1 list, ids 0 and 1 are f0 and f1, and id 2 is
    // l0.
    EXPECT_TRUE(table.declare_group(0, 0, "f", static_cast<uint64_t>(std::max(floats, 1))));
    EXPECT_TRUE(table.declare_group(1, 0, "l", static_cast<uint64_t>(std::max(lists, 1))));
    table.build_params();
    for (int32_t i = 0; i < table.size(); ++i) {
        Param& p = table.at(static_cast<uint32_t>(i));
        const bool list = i >= std::max(floats, 1);
        // Numbering restarts in the list group, so id 2 after two floats becomes number 0.
        const int32_t n = list ? i - std::max(floats, 1) : i;
        p.set_names("", "", list ? "l" : "f", format_str("%d", n), "");
        if (list) {
            p.type = Param::k_list;
            for (int32_t k = 0; k < items; ++k) p.add_item(static_cast<float>(k), format_str("item%d", k));
        } else {
            p.min = 0.0f;
            p.max = 1.0f;
            p.def_val = 0.0f;
        }
    }
    // Runs only after every type, range and item is in place.
    table.sync_param();
    tables.params = &table;
}

Recording_Host::~Recording_Host() {
    // The views go first: a view may ask its host on the way out.
    views_.clear();
    // The lookup list is already empty, so a view asking for others while it is destroyed gets no
    // pointer to one that is gone. Doing this in the body keeps the host's other members and
    // overrides alive meanwhile.
    owned_.clear();
}

void Recording_Host::record(const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    // Lines are cut at 511 characters; an expected text longer than that will not match.
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    calls.emplace_back(line);
}

void Recording_Host::refresh(int32_t i) {
    if (i < 0 || i >= table.size()) return;
    for (UI_View* v : views_) {
        if (std::find(v->param_ids.begin(), v->param_ids.end(), i) == v->param_ids.end()) continue;
        // A view bound to several parameters shows its chosen slot, not necessarily `i`: with ids
        // {0, 1} and slot 0, a change of 1 shows parameter 0 again.
        const int32_t j = v->get_slot_param_id();
        if (j < 0 || j >= table.size()) continue;
        Param& q = p(j);
        // Stays 0 for a list whose index is outside its items, such as an empty list.
        float number = 0.0f;
        if (q.type == Param::k_float) number = q.cur.value;
        else if (q.type == Param::k_list && q.cur.list_index >= 0 && q.cur.list_index < q.get_item_count())
            number = q.items[static_cast<std::size_t>(q.cur.list_index)].value;
        v->show_param_value(q, j, number);
    }
}

void Recording_Host::build() {
    for (UI_View* v : views_) v->on_ui_built();
}

void Recording_Host::mouse(const UI_Mouse_Event& e) {
    // Shifted before the new record is stored, so a handler can compare the two.
    mouse_prev_ = mouse_;
    mouse_ = e;
    // Left presses have a history of their own: moves and releases between two presses do not
    // disturb it, which lets a view measure a double click from one press to the last.
    if (e.is_left_press()) {
        press_prev_ = press_;
        press_ = e;
    }
    // Walks a copy, so a handler that adds a view does not invalidate the loop. Every view gets
    // the record, wherever the pointer is.
    for (UI_View* v : std::vector<UI_View*>(views_)) v->process_mouse();
}

void Recording_Host::key(const UI_Key_Event& e) {
    key_ = e;
    // An open edit box takes every key, even one it does not use.
    if (edit_box_) {
        edit_box_->on_key_event();
        return;
    }
    // Otherwise views are asked in the order they were added, until one under the pointer takes
    // the key. The position is that of the last mouse record, so a test must move the pointer
    // first.
    for (UI_View* v : std::vector<UI_View*>(views_))
        if (v->mouse_live && v->hit_test(mouse_.x, mouse_.y) && v->on_key_event()) return;
}

const UI_Mouse_Event& Recording_Host::mouse_event() const { return mouse_; }

const UI_Mouse_Event& Recording_Host::previous_mouse_event() const { return mouse_prev_; }

const UI_Mouse_Event& Recording_Host::previous_press() const { return press_prev_; }

const UI_Key_Event& Recording_Host::key_event() const { return key_; }

UI_View* Recording_Host::pointer_holder() const { return holder_; }

// Only remembered: mouse() still hands records to all views, so a view has to check the holder
// itself.
void Recording_Host::set_pointer_holder(UI_View* view) { holder_ = view; }

UI_View* Recording_Host::edit_box_view() const { return edit_box_; }

void Recording_Host::set_edit_box_view(UI_View* view) { edit_box_ = view; }

bool Recording_Host::find_color_group(std::string_view /*name*/, int32_t& /*group_index*/) const { return false; }

void Recording_Host::push_undo(int32_t id) { record("undo %d", id); }

void Recording_Host::set_param_text(int32_t i, const sz::string& text) {
    // Logged before the range check, so a request for a parameter that does not exist still shows
    // in the record.
    record("text %d %s", i, text.c_str());
    if (i < 0 || i >= table.size()) return;
    p(i).set_str_val(text);
    refresh(i);
}

void Recording_Host::set_param_index(int32_t i, int32_t k) {
    record("index %d %d", i, k);
    if (i < 0 || i >= table.size() || p(i).type != Param::k_list) return;
    Param& q = p(i);
    if (k != q.cur.list_index) {
        q.cur.list_index = k;
        // An index outside the items is stored, but the value keeps its last number.
        if (k >= 0 && k < q.get_item_count()) q.cur.value = q.items[static_cast<std::size_t>(k)].value;
        q.push_value(q.cur);  // a value history sees the change, as through the window
    }
    // Also done when the index did not change, so the view is shown the table's state after each
    // request.
    refresh(i);
}

void Recording_Host::choose_param_index_again(int32_t i) { record("again %d", i); }

void Recording_Host::set_param_value(int32_t i, float x, bool normalised) {
    record(normalised ? "value %d %g n" : "value %d %g", i, static_cast<double>(x));
    if (i < 0 || i >= table.size() || p(i).type != Param::k_float) return;
    Param& q = p(i);
    // Written as a negated range test so that NaN is refused too. A normalised 1.5 is dropped,
    // whereas a plain 1.5 is clamped to the maximum.
    if (normalised && !(x >= 0.0f && x <= 1.0f)) return;
    // With a range of 20 to 60, a normalised 0.5 becomes 40. The plain branch tests NaN by itself,
    // because clamp would let it through.
    q.cur.value = normalised ? std::clamp(q.min + (q.max - q.min) * x, q.min, q.max)
                             : (std::isnan(x) ? q.min : std::clamp(x, q.min, q.max));
    refresh(i);
}

void Recording_Host::reset_param(int32_t i) {
    record("reset %d", i);
    if (i < 0 || i >= table.size()) return;
    p(i).reset_to_default();
    refresh(i);
}

// Answers true each time and keeps no lock state.
bool Recording_Host::toggle_param_locked(int32_t id) {
    record("lock %d", id);
    return true;
}

bool Recording_Host::choice_refused(int32_t id) {
    record("refused? %d", id);
    return refuse_choices;
}

void Recording_Host::run_core_cmd(const Str_List& args) {
    // Joined by hand, so a long command is not cut as in record(). Spaces part the arguments, and
    // an empty list gives just "cmd".
    sz::string line = "cmd";
    for (const sz::string& a : args) line.append(" ").append(::as_view(a));
    calls.push_back(line);
}

void Recording_Host::show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) {
    record("page %s %s %s", group.c_str(), page.c_str(), return_page.c_str());
}

void Recording_Host::reset_meter(std::string_view text) {
    // The length is passed along because a string_view need not end in a zero byte.
    record("meter %.*s", static_cast<int>(text.size()), text.data());
}

void Recording_Host::open_browser_panel(std::string_view panel, std::string_view kind) {
    record("browser %.*s %.*s", static_cast<int>(panel.size()), panel.data(), static_cast<int>(kind.size()),
           kind.data());
}

// Leaves no modal open: modal_open() goes on answering false.
void Recording_Host::open_modal(std::string_view str_id) {
    record("modal %.*s", static_cast<int>(str_id.size()), str_id.data());
}

void Recording_Host::close_top_modal() { record("close modal"); }

void Recording_Host::apply_on_var(std::string_view name) {
    record("on_var %.*s", static_cast<int>(name.size()), name.data());
}

void Recording_Host::enable_view_by_tag(std::string_view tag, bool on) {
    record("enable %.*s %d", static_cast<int>(tag.size()), tag.data(), on ? 1 : 0);
}

void Recording_Host::set_viewset_item(std::string_view name, std::string_view item) {
    record("viewset %.*s %.*s", static_cast<int>(name.size()), name.data(), static_cast<int>(item.size()),
           item.data());
}

UI_View* Recording_Host::find_view(std::string_view str_id) const {
    // If two views share an id, the one added first is found.
    for (UI_View* v : views_)
        if (::as_view(v->str_id) == str_id) return v;
    return nullptr;
}

void Recording_Host::on_view_data_changed(UI_View* view, const sz::string& text) {
    record("data %s %s", view ? view->str_id.c_str() : "", text.c_str());
}

void Recording_Host::set_cursor(int32_t id) { record("cursor %d", id); }

void Recording_Host::show_tooltip(const UI_View* from, const sz::string& text) {
    tooltip_of_ = from;
    record("tooltip %s", text.c_str());
}

void Recording_Host::hide_tooltip(const UI_View* from) {
    // Only the view that showed the tooltip can end it, so a late call from a view the pointer has
    // left does not remove its successor's.
    if (from != tooltip_of_) return;
    tooltip_of_ = nullptr;
    record("tooltip end");
}

} // namespace viewtest
