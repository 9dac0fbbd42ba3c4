#pragma once
// The text box family's common part as the window's parameter refresh, the
// meter texts and the tooltip use it: the shown text, the second text, the
// edit buffer and whether the edit box is open. The knob, the button and
// the menu derive from it and override the refresh hooks below; the edit
// box behaviour lives with the text box view itself. [main-thread]

#include "views/UI_View.h"

namespace QEV::UI {

class UI_View_TextBox : public UI_View {
public:
    explicit UI_View_TextBox(View_Host* w);

    bool takes_text() const override { return true; }
    /// Writes the text the view shows: into the edit buffer while the edit
    /// box is open, else into the shown text.
    void write_text(std::string_view t) override {
        if (edit_open) edit_text = sz::string(t);
        else text = sz::string(t);
    }
    /// What `write_text` wrote last (the edit buffer while the box is open).
    std::string_view shown_text() const override { return ::as_view(edit_open ? edit_text : text); }
    void enable_edit_box(bool on) override { edit_box_enabled = on; }
    /// By the view's class id: the knob takes the normalised value, the
    /// number and both display texts; the button its item or display text
    /// by mode; the text box the selected item or display text; the menu
    /// rebuilds its items and selects the current one.
    void show_param_value(PRM::Param& p, int32_t param_id, float number) override;

    /// The view base's keys, then "/text", "/text(codepoint)", "/text(empty)"
    /// and the "/editbox" section.
    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    /// Shape elements get the view value; text elements the view's texts.
    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
    void update_text() override;
    void open_edit_box() override;
    /// Mode 0 focus lost (stores when the focus-lost action is "save"),
    /// 1 cancel, 2 confirm.
    void close_edit_box(int32_t mode) override;
    /// Typing into the open edit box; true whenever the box is open and the
    /// record is a press.
    bool on_key_event() override;
    void on_focus_lost() override;
    /// Cursor settings of the text render view named "value", when there is one.
    void set_value_cursor(bool on, char symbol, double period, double on_fraction);

    // ---- refresh hooks of the subclasses --------------------------------
    /// Knob: the normalised value and the current number of its parameter.
    virtual void set_value(float /*norm*/, float /*number*/) {}
    /// Menu: rebuild the items from the parameter's choices / select one.
    virtual void update_items() {}
    virtual void set_sel(int32_t /*index*/) {}

    sz::string static_src;
    sz::string static_text;
    sz::string empty_src;
    sz::string empty_text;
    bool translate = true;
    sz::string text;       ///< value text: display text 0 of the parameter
    sz::string text2;      ///< second value text: display text 1
    sz::string edit_text;
    bool has_edit_box = false;     ///< the node has an "/editbox" section
    bool edit_box_enabled = true;  ///< "enable_view_edit_box" switches it
    bool edit_open = false;
    sz::string open_content;
    int32_t autoselect = 0;
    sz::string focus_action{"save"};
    int32_t typed = 0;
    double cursor_period = 0.75;
    double cursor_on_fraction = 0.6;
    char cursor_symbol = '_';
    /// Button: 0 plain, 1 "drag", 2 "radio", 3 "list"; the item a radio
    /// button stands for.
    int32_t mode = 0;
    int32_t rb_id = 0;

private:
    /// Edit-box keys back to their defaults (before "/editbox" is read).
    void reset_edit_box_settings();
};

/// Appends the UTF-8 encoding of code point `cp`; false (nothing appended)
/// for surrogates and values past U+10FFFF.
bool append_utf8(sz::string& s, uint32_t cp);
/// Removes the last UTF-8 character (a lead byte and its continuation
/// bytes); nothing on an empty text.
void pop_utf8(sz::string& s);

/// True for the view classes built on the text box (knob, button, text box, menu).
inline bool is_text_box_family(const UI_View* v) {
    return v && (v->type_id == k_view_knob || v->type_id == k_view_button || v->type_id == k_view_text_box ||
                 v->type_id == k_view_menu) &&
           dynamic_cast<const UI_View_TextBox*>(v) != nullptr;
}

} // namespace QEV::UI
