// The product's identity, view pages, taps and meters, and its preset kinds
// and file slots.

#include "product/ORVA.h"

#include "engine/CNV_IR_File.h"
#include "foundation/Format.h"

namespace QEV::CORE::IMPL {
namespace {

// Fills in the fixed data the product presents: names and version, view pages with a default page
// for each group, tap and meter names, and the descriptors of its preset kinds and file slots. A
// constant table drives one loop that builds an FS_TYPE per preset kind, and a second loop builds
// the file slots, branching on the slot number. The roots are composed from folder() at that
// moment, so the shared and preset folders must be known before the file types are set up.
struct Kind_Row {
    const char* name;
    const char* key;
    const char* label;
    // Begins with a slash because joined() puts no separator between the two texts.
    const char* folder; ///< below the preset folder
};

constexpr Kind_Row k_preset_kinds[] = {
    {"Base", "base", "Base Preset File", "/sub/base"},
    {"Profiles", "htp", "Profiles Preset File", "/sub/profile"},
    {"Limiter", "limiter", "Limiter Preset File", "/sub/limiter"},
    {"Convolution", "convo", "Convo Preset File", "/sub/conv"},
    {"REF EQ", "ref", "REF MBE Preset File", "/sub/MBE/ref"},
    {"HPB EQ", "htb", "HPB MBE Preset File", "/sub/MBE/hpb"},
    {"MS-M EQ", "ms_m", "MS-M MBE Preset File", "/sub/MBE/msm"},
    {"MS-S EQ", "ms_s", "MS-S MBE Preset File", "/sub/MBE/mss"},
    {"MID-SIDE EQ", "ms", "MID-SIDE MBE Preset File", "/sub/MBE/ms"},
    {"LR EQ", "lr_p", "LR MBE Preset File", "/sub/MBE/lr"},
    {"LR-L EQ", "lr_l", "LR-L MBE Preset File", "/sub/MBE/lrl"},
    {"LR-R EQ", "lr_r", "LR-R MBE Preset File", "/sub/MBE/lrr"},
    {"CR EQ", "cor", "CR MBE Preset File", "/sub/MBE/cr"},
    {"P-Lock", "param_lock", "Param Lock Set Preset File", "/sys/plock"},
    {"Color", "color_theme", "Color Scheme Preset File", "/sys/color"},
};

// Appends to a copy, so the folder text passed in stays unchanged and can be joined again for the
// next row.
sz::string joined(const sz::string& a, const char* b) {
    sz::string s = a;
    s.append(b);
    return s;
}

} // namespace

void ORVA::impl_init_info() {
    info.company_name = "Vantrel";
    info.company_folder = "Vantrel";
    info.product_code = "ORVA";
    info.product_name = "Orva";
    info.product_folder = "ORVA";
    info.web_address = "https://vantrel.example";
    info.package_ids = {"com.vantrel.orva.app", "com.vantrel.orva.vst2", "com.vantrel.orva.vst3",
                        "com.vantrel.orva.auv2", "com.vantrel.orva.clap"};
    info.title = "ORVA STUDIO";
    info.description = "hearing correction";
    info.property_word = "PROP";
    info.version_major = 1;
    info.version_minor = 0;
    info.version_patch = 0;
    info.version_build = 632;
    info.release_tag = "R";
    info.build_date = "12JAN26";
    info.host_kind = deliverable().host_kind;

    view_page_groups.push_back({"content", {"about", "preset", "file", "profile", "correct", "dynamic", "fx", "audio"}});
    // The default has to be one of the page names listed for the same group.
    view_page_defaults["content"] = "correct";
    // "preset" and "file" occur in both groups, so a page name identifies a page only together
    // with its group.
    view_page_groups.push_back({"bottom",
                                {"help", "info", "ui", "font", "color_edit", "color_global", "lock", "io", "msg",
                                 "preset", "file"}});
    view_page_defaults["bottom"] = "help";

    dsp_tap_names = {"IN0", "IN1", "OUT0", "OUT1", "LIM_GR0", "LIM_GR1"};
    extra_meter_names = {"CPU"};
}

void ORVA::impl_init_file_types() {
    const sz::string profile_root = joined(folder(shared_dir), "/lib/profile");
    const sz::string ir_root = joined(folder(shared_dir), "/wav/ir");

    // Counting starts at 1 and entry 0 is not touched here. The 15 table rows fill entries 1 to 15
    // and the count ends at 16, so preset_kinds_ needs one entry more than the table has rows.
    preset_kind_count_ = 1;
    for (const Kind_Row& k : k_preset_kinds) {
        FS_TYPE& f = preset_kinds_[static_cast<std::size_t>(preset_kind_count_++)];
        f.name = k.name;
        f.key = k.key;
        f.ext = "yaml";
        f.dialog_label = k.label;
        f.root = joined(folder(preset_dir), k.folder);
        f.source_state = FS_TYPE::k_initial;
        f.kind_code = FS_TYPE::k_preset_kind;
    }

    for (int32_t s = 0; s < 6; ++s) {
        FS_TYPE& f = file_slots_[static_cast<std::size_t>(s)];
        // The profile slots come first because set_user_profile_file() uses the profile number
        // directly as the index into file_slots_.
        if (s < 2) {
            const int32_t n = s + 1;
            f.name = format_str("Profile %d", n);
            f.description = format_str("Hearing Test Profile %d", n);
            f.key = format_str("profile[%d]", n);
            f.ext = "csv";
            f.dialog_label = "Profile";
            f.root = profile_root;
        } else {
            // Numbering restarts at 1 for the impulse responses: slot 2 gives "cnv[1]" and slot 5
            // gives "cnv[4]".
            const int32_t n = s - 1;
            f.name = format_str("CONV IR %d", n);
            f.description = format_str("Convolution wav file %d", n);
            f.key = format_str("cnv[%d]", n);
            f.ext = "wav";
            f.more_exts = DSP::ir_file_more_exts();
            f.dialog_label = "Audio File";
            f.root = ir_root;
            // Current and default location start out equal, at Factory/Default/default. The
            // profile slots get no file name in this loop.
            f.default_bank = f.bank = "Factory";
            f.default_folder = f.folder = "Default";
            f.default_file = f.file = "default";
        }
        f.source_state = FS_TYPE::k_initial;
        f.kind_code = FS_TYPE::k_file_slot;
    }
    // Must match the bound of the loop above, which fills entries 0 to 5.
    file_slot_count_ = 6;
}

} // namespace QEV::CORE::IMPL
