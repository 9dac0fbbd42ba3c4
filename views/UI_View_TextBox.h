#pragma once
// The text box family's common part as the window's parameter refresh, the
// meter texts and the tooltip use it: the shown text, the second text, the
// edit buffer and whether the edit box is open. The knob, the button and
// the menu derive from it and override the refresh hooks below; the edit
// box behaviour lives with the text box view itself. [ui-thread]

#include "views/UI_View.h"

namespace QEV::UI {

class UI_View_TextBox : public UI_View {
public:
    explicit UI_View_TextBox(UI_Wnd* w) : UI_View(w) {
        type_id = k_view_text_box;
        enable_all_mouse_events();
    }

    /// Writes the text the view shows: into the edit buffer while the edit
    /// box is open, else into the shown text.
    void write_text(std::string_view t) {
        if (edit_open) edit_text = sz::string(t);
        else text = sz::string(t);
    }

    // ---- refresh hooks of the subclasses --------------------------------
    /// Knob: the normalised value and the current number of its parameter.
    virtual void set_value(float /*norm*/, float /*number*/) {}
    /// Menu: rebuild the items from the parameter's choices / select one.
    virtual void update_items() {}
    virtual void set_sel(int32_t /*index*/) {}

    sz::string text;
    sz::string text2;
    sz::string edit_text;
    bool edit_open = false;
    bool edit_box_enabled = true;
    /// Button: 0 plain, 1 "drag", 2 "radio", 3 "list"; the item a radio
    /// button stands for.
    int32_t mode = 0;
    int32_t rb_id = 0;
};

/// True for the view classes built on the text box (knob, button, text box, menu).
inline bool is_text_box_family(const UI_View* v) {
    return v && (v->type_id == k_view_knob || v->type_id == k_view_button || v->type_id == k_view_text_box ||
                 v->type_id == k_view_menu) &&
           dynamic_cast<const UI_View_TextBox*>(v) != nullptr;
}

} // namespace QEV::UI
