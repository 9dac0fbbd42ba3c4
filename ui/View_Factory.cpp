/*
 * Keeps a table from type text to maker function: a repeated add replaces the earlier maker, and
 * an empty maker yields null instead of being called.
 */
#include "ui/View_Factory.h"

#include "views/UI_View.h"

namespace QEV::UI {

void View_Factory::add(std::string_view type, Maker maker) { makers_[sz::string(type)] = std::move(maker); }

bool View_Factory::has(std::string_view type) const { return makers_.find(type) != makers_.end(); }

std::unique_ptr<UI_View> View_Factory::make(std::string_view type, View_Host* wnd) const {
    const auto it = makers_.find(type);
    if (it == makers_.end() || !it->second) return nullptr;
    return it->second(wnd);
}

} // namespace QEV::UI
