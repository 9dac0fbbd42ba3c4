// Click commands, the tooltip text and the UI variable bindings of the view
// base.

#include "views/UI_View.h"

#include "foundation/Debug_Log.h"
#include "foundation/Param_Table.h"
#include "foundation/Text.h"
#include "ui/UI_Def_Tables.h"
#include "views/View_Host.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace QEV::UI {

namespace {

/// A decimal number at the start of the text (leading blanks allowed, the
/// conversion stops at the first character that does not belong to it).
bool leading_float(std::string_view t, float& out) {
    // std::from_chars skips no blanks and takes no plus, so both are removed first. "+1.5x" gives
    // 1.5.
    t = trim_view(t, cs_whitespace);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    float v = 0.0f;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // std::from_chars also reads "inf" and "nan", hence the finite test. On failure out keeps the
    // caller's value.
    if (ec != std::errc() || p == t.data() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Works like leading_float for whole numbers: "12px" gives 12, "px" fails, and so does a number
// outside int32. out is written on success alone.
bool leading_int(std::string_view t, int32_t& out) {
    t = trim_view(t, cs_whitespace);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int32_t v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p == t.data()) return false;
    out = v;
    return true;
}

void skipped(const UI_View& v, const UI_Event_Cmd& c, const char* why) {
    auto& log = dlog();
    log.print_tag("ui", 0, "click command skipped: %s", why);
    log.print_tag("ui", 1, "[%s] [%s]", v.name.c_str(), c.word.c_str());
}

// Returns a reference, so a missing argument needs an object that outlives the call; the static
// empty text serves for that.
const sz::string& arg(const UI_Event_Cmd& c, std::size_t i) {
    static const sz::string empty;
    return i < c.args.size() ? c.args[i] : empty;
}

} // namespace

void UI_View::onMouseClickedDown(int32_t count) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.VIEW.ON.MOUSE.CLICKED.DOWN", 1);
    if (trace) {
        log.print(0, "UI_View::onMouseClickedDown()");
        log.print(1, "[%s]", name.c_str());
        log.print(1, "nclk = %d", count);
        const UI_Mouse_Event* m = wnd ? &wnd->mouse_event() : nullptr;
        log.print(1, "ALT[%s]", m && m->alt ? "X" : " ");
        log.print(1, "CTRL[%s]", m && m->ctrl ? "X" : " ");
        log.print(1, "SHIFT[%s]", m && m->shift ? "X" : " ");
        log.print(1, "CMD[%s]", m && m->super ? "X" : " ");
    }
    // A count other than 1 looks up the double-click event, so a third quick press counts as
    // another double click.
    const View_Event* ev =
        find_event(count == 1 ? "mouse.button.left.clicked" : "mouse.button.left.double.clicked");
    if (!ev) {
        if (trace) log.print(1, "<no cmd>");
        return;
    }
    run_click_cmds(ev->commands);
}

// Commands run in the order of the list. One with unusable arguments is logged and skipped without
// stopping those after it, and an unknown word passes silently.
void UI_View::run_click_cmds(const std::vector<UI_Event_Cmd>& commands) {
    for (const UI_Event_Cmd& c : commands) {
        const std::string_view w = ::as_view(c.word);
        if (w == "cmd") {
            if (c.args.empty() || c.args[0].empty()) {
                skipped(*this, c, "no core command");
                continue;
            }
            if (wnd) wnd->run_core_cmd(c.args);
        } else if (w == "open_editbox") {
            open_edit_box();
        } else if (w == "open_modal") {
            if (c.args.empty()) {
                skipped(*this, c, "no modal view named");
                continue;
            }
            if (wnd) wnd->open_modal(::as_view(c.args[0]));
        } else if (w == "open_browser") {
            if (wnd) wnd->open_browser_panel(::as_view(arg(c, 0)), ::as_view(arg(c, 1)));
        } else if (w == "close_top_modal") {
            if (wnd) wnd->close_top_modal();
        } else if (w == "set_window_scale" || w == "offset_ui_scale") {
            float x = 0.0f;
            // The number is checked before the host, so a bad argument is logged even for a view
            // without one.
            if (c.args.empty() || !leading_float(::as_view(c.args[0]), x)) {
                skipped(*this, c, "no number");
                continue;
            }
            if (!wnd) continue;
            if (w == "set_window_scale") wnd->set_ui_scale_and_resize(x, 0);
            else wnd->offset_ui_scale(x);
        } else if (w == "set_view_page") {
            // The group and the page are required; the third argument may be absent and is then
            // passed as an empty text.
            if (c.args.size() < 2) {
                skipped(*this, c, "needs a page group and a page");
                continue;
            }
            if (wnd) wnd->show_view_page(c.args[0], c.args[1], arg(c, 2));
        } else if (w == "reset_param_list") {
            const PRM::Param_Table* params = wnd ? wnd->params() : nullptr;
            if (!params) continue;
            // No undo step, as meant: a reset list puts back preferences of
            // the UI (the shipped skin's: the colour adjusts), which the undo
            // ring does not keep.
            for (const sz::string& key : c.args) {
                const int32_t i = params->find_index(key, false);
                // A key that the table does not know is passed over, and the remaining keys are
                // still reset.
                if (i != -1) wnd->reset_param(i);
            }
        } else if (w == "reset_vum") {
            if (c.args.empty()) {
                skipped(*this, c, "no meter named");
                continue;
            }
            if (wnd) wnd->reset_meter(::as_view(c.args[0]));
        }
    }
}

// Swaps the tooltip between its normal text and the full form of a text that did not fit.
// tooltip_shows_cut_text remembers which of the two is in place, so repeated calls with the same
// state do no work.
void UI_View::show_cut_text(bool cut, std::string_view full) {
    if (cut) {
        if (tooltip_shows_cut_text && ::as_view(tooltip_text) == full) return;
        tooltip_text = sz::string(full);
        tooltip_shows_cut_text = true;
    } else if (tooltip_shows_cut_text) {
        // The qualified call runs this base version even if a derived view overrides update_text.
        // It restores the normal tooltip and clears the flag.
        UI_View::update_text();
    } else {
        return;
    }
    // The help line follows while the pointer is on this view.
    if (wnd && wnd->shows_tooltip_of(this)) wnd->show_tooltip(this, tooltip_text);
}

void UI_View::update_text() {
    // The flag is cleared on every path, since whatever is set below is no longer the cut text.
    tooltip_shows_cut_text = false;
    if (tooltip_key.empty()) {
        tooltip_text.clear();
        return;
    }
    if (!wnd) {
        tooltip_text = tooltip_key;
        return;
    }
    UI_Lang_Tables& langs = wnd->def_tables().langs;
    const sz::string lang = langs.get_cur_lang();
    const sz::string& text = langs.get_lang_entry(::as_view(lang), ::as_view(tooltip_key), lang_index);
    // The key itself is the fallback, so an entry without a translation still shows something
    // readable instead of an empty tooltip.
    tooltip_text = text.empty() ? tooltip_key : text;
}

bool UI_View::on_var_changed(std::string_view var) {
    if (!wnd) return true;
    const Str_Map& values = wnd->def_tables().ui_values;
    for (const auto& [key, b] : var_bindings) {
        // An empty var stands for all variables and evaluates every binding.
        if (!var.empty() && ::as_view(b.variable) != var) continue;
        const auto it = values.find(b.variable);
        // A variable without a stored value runs neither command, which differs from one whose
        // value does not match.
        if (it == values.end()) continue;
        // The values are compared as texts, so "1" and "01" are different and select cmd_f.
        exec_on_var_cmd(b, it->second == b.compare);
    }
    return true;
}

void UI_View::exec_on_var_cmd(const Var_Binding& b, bool equal) {
    // One of the two commands is chosen by the result of the comparison. With compare "on", a
    // stored "on" runs cmd_t and a stored "off" runs cmd_f.
    const UI_Event_Cmd& c = equal ? b.cmd_t : b.cmd_f;
    if (c.word != "set_visible") return;
    int32_t n = 0;
    // The text must begin with an integer. Without one the visibility stays as it was, instead of
    // falling to 0 and hiding the view.
    if (c.args.empty() || !leading_int(::as_view(c.args[0]), n)) {
        dlog().print_tag("ui", 0, "set_visible without a number ignored");
        dlog().print_tag("ui", 1, "[%s] [%s]", name.c_str(), b.variable.c_str());
        return;
    }
    set_visible(n, "cmd", str_id);
}

} // namespace QEV::UI
