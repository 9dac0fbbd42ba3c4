// The product's commands and the refresh of its data displays.
//
// Commands: "USER_PROFILE" and "IR_WAV_FILE" open the file page of the
// browser on the hearing-test profile or convolution slot the user looks
// at; "SYNC_ACCOUNT_DATA" checks that the companion program is installed in
// the application folder (it is never started from here).
//
// Display refresh: the "UI" procedure's functions, run by timer 0 only while
// a UI window is open, hand the new curves to the product UI's displays.

#include "product/ORVA.h"

#include "engine/DSP_Params.h"
#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "params/List_Index.h"
#include "product/I_ORVA_UI.h"

namespace QEV::CORE::IMPL {
namespace {

/// The companion program in the application folder.
constexpr const char* k_sync_app = "Orva Studio Sync.exe";

/// The product UI behind a UI window, or null.
UI::I_ORVA_UI* product_ui(UI::I_UI_Wnd* wnd) { return dynamic_cast<UI::I_ORVA_UI*>(wnd); }

} // namespace

int32_t ORVA::impl_process_cmd(const Str_List& args) {
    UI::I_UI_Wnd* wnd = ui_wnd();
    if (!wnd || args.empty()) return 0;
    const std::string_view cmd = as_view(args[0]);
    if (cmd == "USER_PROFILE" || cmd == "IR_WAV_FILE") {
        const bool profile = cmd == "USER_PROFILE";
        // The view selection comes from presets and the state as stored:
        // clamped into the slots that exist.
        const int32_t n = profile ? clamped_list_index(param(grp_ui, ht_profile_view), 0, 1, 0) + 1
                                  : clamped_list_index(param(grp_ui, conv_view_slot), 0, DSP::k_cnv_slots - 1, 0) + 1;
        const sz::string key = format_str(profile ? "profile[%d]" : "cnv[%d]", n);
        wnd->open_browser_panel("file", as_view(key));
        return 1;
    }
    if (cmd == "SYNC_ACCOUNT_DATA") {
        sz::string path = folder(app_dir);
        path.append("/");
        path.append(k_sync_app);
        if (path_exists(path)) return 1;
        dlog().print_tag("core", 0, "error: failed to find sync app at [%s]", path.c_str());
        return 0;
    }
    return 0;
}

void ORVA::update_ui_data_display(int display) {
    UI::I_ORVA_UI* ui = product_ui(ui_wnd());
    if (!ui) return;
    if (display == 0) ui->update_HC_display();
    else if (display == 1) ui->update_DT_display();
}

void ORVA::update_ui_mbe_display(int set) {
    UI::I_ORVA_UI* ui = product_ui(ui_wnd());
    if (ui && set >= 0 && set < k_eq_set_count) ui->update_MBE(set);
}

void ORVA::update_ui_cnv_display(int slot) {
    UI::I_ORVA_UI* ui = product_ui(ui_wnd());
    if (ui && slot >= 0 && slot < DSP::k_cnv_slots) ui->update_CNV(slot);
}

} // namespace QEV::CORE::IMPL
