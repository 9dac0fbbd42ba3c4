// The product's commands and the refresh of its data displays.
//
// Not built yet: no product command is known (the framework's commands
// still work) and the display refreshers do nothing. The "UI" procedure runs
// them only while a UI window is open, so they stay behind `ui_wnd()`.

#include "product/ORVA.h"

namespace QEV::CORE::IMPL {

int32_t ORVA::impl_process_cmd(const Str_List& /*args*/) { return 0; }

// "UI" procedure: "DATA DISPLAY" (0 correction, 1 hearing test), "MBE
// DISPLAY" (per EQ set) and "CNV DISPLAY" (per slot).
void ORVA::update_ui_data_display(int /*display*/) {}
void ORVA::update_ui_mbe_display(int /*set*/) {}
void ORVA::update_ui_cnv_display(int /*slot*/) {}

} // namespace QEV::CORE::IMPL
