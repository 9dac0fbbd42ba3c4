#pragma once
// The button: by "/mode" a plain button running its click commands, a drag
// handle resizing the window at a fixed aspect, one member of a radio group
// selecting an item of a list parameter, or a list stepper walking its
// items. Radio and list buttons run their "button.radio.val(N)" /
// "button.list.val(N)" commands when the parameter reaches N. [main-thread]

#include "views/UI_View_TextBox.h"

namespace QEV::UI {

class UI_View_Button : public UI_View_TextBox {
public:
    enum Mode : int32_t { k_plain = 0, k_drag = 1, k_radio = 2, k_list = 3 };

    explicit UI_View_Button(View_Host* w);

    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    void on_ui_built() override;
    void onMouseClickedDown(int32_t count) override;
    void onMouseClickedUp() override;
    void onMouseMotion() override;
    void apply_value(int32_t param, float value) override;

    /// Reads "/mode", "/rb_id" and "/radio.mode" from their texts.
    void set_mode_texts(std::string_view mode_text, std::string_view rb_id_text, std::string_view radio_mode_text);

    int32_t index = 0;     ///< list: the item the button stands at
    sz::string radio_id;   ///< radio: item label resolved once the UI is built
    int32_t revert = 0;    ///< radio: clicking the selected button goes back

private:
    /// The bound parameter id when valid, else -1 (logged with `what`).
    int32_t checked_param(const char* what, bool trace) const;
    /// Runs the commands of the events `name` whose integer qualifier equals v.
    void run_value_events(std::string_view name, float v);
};

} // namespace QEV::UI
