#pragma once
// A render property: the look of one element of a render view in one set of
// view states (colours, paint, font, value). The base keeps what the
// render-list reader and the views set.

#include "foundation/Str.h"

#include <cstdint>
#include <string_view>

namespace QEV::UI {

class UI_Wnd;
class UI_View;
struct UI_Def;

class RV_Prop {
public:
    RV_Prop() = default;
    virtual ~RV_Prop() = default;
    RV_Prop(const RV_Prop&) = delete;
    RV_Prop& operator=(const RV_Prop&) = delete;

    /// Reads the property's keys under `path` ("/value"); later reads
    /// override earlier ones. True on success.
    virtual bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                      UI_Wnd& wnd);
    /// Resolves what the property needs of the window (a text property its
    /// font); true when usable.
    virtual bool resolve_text(UI_Wnd& /*wnd*/, UI_View& /*view*/) { return true; }

    sz::string name;
    float value = 0.0f;
};

class RV_Prop_Box : public RV_Prop {};

class RV_Prop_Text : public RV_Prop {
public:
    /// Also reads "/text" and "/font" (a logical font name with its size).
    bool load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
              UI_Wnd& wnd) override;
    sz::string text;
    sz::string font;  ///< logical font name with its size, set by its load
};

class RV_Prop_Data : public RV_Prop {};

} // namespace QEV::UI
