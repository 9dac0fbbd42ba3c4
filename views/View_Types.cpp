// The view classes of the UI library, each under the "/type" text a view
// node names it by. The window calls `register_view_types` (declared with
// the factory, ui/View_Factory.h) once when it is made, so the window and
// the factory know views only through their base.

#include "ui/View_Factory.h"
#include "views/UI_View.h"
#include "views/UI_View_Button.h"
#include "views/UI_View_Dataset.h"
#include "views/UI_View_Knob.h"
#include "views/UI_View_Menu.h"
#include "views/UI_View_Multiband_Edit.h"
#include "views/UI_View_Multistep_Edit.h"
#include "views/UI_View_PosDisplay.h"
#include "views/UI_View_TextBox.h"
#include "views/UI_View_Vum.h"

namespace QEV::UI {

void register_view_types(View_Factory& factory) {
    factory.add("data_display_base", [](View_Host* w) { return std::make_unique<UI_View_DataBase>(w); });
    factory.add("dataset_display", [](View_Host* w) { return std::make_unique<UI_View_Dataset>(w); });
    factory.add("multiband_edit", [](View_Host* w) { return std::make_unique<UI_View_Multiband_Edit>(w); });
    factory.add("multistep_edit", [](View_Host* w) { return std::make_unique<UI_View_Multistep_Edit>(w); });
    factory.add("pos_display", [](View_Host* w) { return std::make_unique<UI_View_PosDisplay>(w); });
    factory.add("box", [](View_Host* w) { return std::make_unique<UI_View_Box>(w); });
    factory.add("button", [](View_Host* w) { return std::make_unique<UI_View_Button>(w); });
    factory.add("knob", [](View_Host* w) { return std::make_unique<UI_View_Knob>(w); });
    factory.add("menu", [](View_Host* w) { return std::make_unique<UI_View_Menu>(w); });
    factory.add("text_box", [](View_Host* w) { return std::make_unique<UI_View_TextBox>(w); });
    factory.add("vum", [](View_Host* w) { return std::make_unique<UI_View_Vum>(w); });
}

} // namespace QEV::UI
