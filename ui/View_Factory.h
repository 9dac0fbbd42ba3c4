#pragma once
// The view factory: "/type" text of a view node -> a constructor of its view
// class. The view classes are registered by `register_view_types`, which
// lives with them in views/ (the factory knows views only through their
// base); a window holds its own factory, so tests and products may add
// classes.

#include "foundation/Str.h"
#include "views/UI_State.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace QEV::UI {

class UI_View;
class View_Host;

class View_Factory {
public:
    using Maker = std::function<std::unique_ptr<UI_View>(View_Host*)>;

    /// Adds or replaces the maker of a type text.
    void add(std::string_view type, Maker maker);
    bool has(std::string_view type) const;
    /// A new view of that type hosted by `wnd`; null for an unknown type or
    /// a maker that made nothing.
    std::unique_ptr<UI_View> make(std::string_view type, View_Host* wnd) const;

private:
    std::map<sz::string, Maker, Str_Less> makers_;
};

/// Registers every view class of the UI library ("box", "knob", ...);
/// defined beside the view classes (views/View_Types.cpp).
void register_view_types(View_Factory& factory);

} // namespace QEV::UI
