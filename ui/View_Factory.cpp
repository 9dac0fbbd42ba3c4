#include "ui/View_Factory.h"

#include "views/UI_View.h"

namespace QEV::UI {

void View_Factory::add(std::string_view type, Maker maker) { makers_[sz::string(type)] = std::move(maker); }

bool View_Factory::has(std::string_view type) const { return makers_.find(type) != makers_.end(); }

std::unique_ptr<UI_View> View_Factory::make(std::string_view type, UI_Wnd* wnd) const {
    const auto it = makers_.find(type);
    if (it == makers_.end() || !it->second) return nullptr;
    return it->second(wnd);
}

void register_view_types(View_Factory& factory) {
    // A box: a plain view that only draws its render views (panels, labels).
    factory.add("box", [](UI_Wnd* w) {
        auto v = std::make_unique<UI_View>(w);
        v->type_id = k_view_box;
        return v;
    });
    // The other view classes add their makers here as they join the library:
    // factory.add("knob", [](UI_Wnd* w) { return std::make_unique<UI_View_Knob>(w); }); ...
}

} // namespace QEV::UI
