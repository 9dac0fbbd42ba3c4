#pragma once
// The plain box (its shape render views show the view's value) and the step
// editor: a row of steps across a rectangle, each with a value 0..1 that
// follows the pointer height while the step is tracked, and a horizontal
// wheel that nudges the step under the pointer. [main-thread]

#include "views/UI_View_DataBase.h"

namespace QEV::UI {

class UI_View_Box : public UI_View {
public:
    explicit UI_View_Box(View_Host* w) : UI_View(w) {
        type_id = k_view_box;
        enable_all_mouse_events();
    }
    /// Shape render views: every element property present gets `view_value`.
    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
};

struct MS_Step {
    float step_value = 0.0f;
    UI_State step_state;
};

class UI_View_Multistep_Edit : public UI_View_DataBase {
public:
    explicit UI_View_Multistep_Edit(View_Host* w);

    void onMouseClickedDown(int32_t count) override;
    void onMouseClickedUp() override;
    void onMouseWheel() override;
    void onMouseMotion() override;
    void onMouseExit() override;

    /// The step under window x (px), -1 when none.
    int32_t step_at(float x) const;

    std::array<float, 4> step_area{};
    std::vector<MS_Step> steps;

private:
    void clear(int32_t flag);
};

} // namespace QEV::UI
