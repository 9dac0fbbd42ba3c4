#pragma once
// A render property: the look of one element of a render view in one set of
// view states (colours, paint, font, value). The base keeps what the
// render-list reader and the views set.

#include "foundation/Str.h"

#include <cstdint>

namespace QEV::UI {

class UI_Wnd;
class UI_View;

class RV_Prop {
public:
    RV_Prop() = default;
    virtual ~RV_Prop() = default;
    RV_Prop(const RV_Prop&) = delete;
    RV_Prop& operator=(const RV_Prop&) = delete;

    /// Resolves what the property needs of the window (a text property its
    /// font); true when usable.
    virtual bool resolve_text(UI_Wnd& /*wnd*/, UI_View& /*view*/) { return true; }

    sz::string name;
    float value = 0.0f;
};

class RV_Prop_Box : public RV_Prop {};

class RV_Prop_Text : public RV_Prop {
public:
    sz::string text;
    sz::string font;  ///< logical font name with its size, set by its load
};

class RV_Prop_Data : public RV_Prop {};

} // namespace QEV::UI
