// The product core object: construction, identity, preset kinds and file
// slots, the file-slot hooks and the start-up run of the update graph.

#include "product/Product_Fixture.h"

#include "engine/CNV_Test_Signals.h"
#include "engine/Wav_Fixture.h"
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace producttest {
namespace {

TEST(ORVA_Object, FreshCoreHasEmptyGridAndFiveProcedures) {
    testing::internal::CaptureStdout();
    {
        ORVA core;
        EXPECT_EQ(core.upd_proc_count(), 5u);
        EXPECT_EQ(core.MB_XS.ne(), 32);
        for (int32_t k = 0; k < 32; ++k) EXPECT_EQ(core.xs_plane(k), nullptr);
        EXPECT_EQ(core.xs_len_td, 0);
        EXPECT_EQ(core.xs_len_fd, 0);
        EXPECT_EQ(core.xs_max_fq, 0.0f);
        EXPECT_EQ(core.xs_fq_step, 0.0f);
        EXPECT_EQ(core.fir_len(), 0);
        EXPECT_EQ(core.fd_len(), 0);
        EXPECT_EQ(core.debug_mode, 1);
    }
    testing::internal::GetCapturedStdout();
}

TEST(ORVA_Object, IdentityPagesAndMeters) {
    Started_ORVA s;
    ORVA& c = *s.core;
    EXPECT_EQ(version_line(c.info).substr(0, 22), "1.0.0.b632 [R] 12JAN26");
    EXPECT_EQ(product_version(c.info), "1.0.0.b632");
    EXPECT_EQ(c.info.company_name, "Vantrel");
    EXPECT_EQ(c.info.product_code, "ORVA");
    EXPECT_EQ(c.info.title, "ORVA STUDIO");
    EXPECT_EQ(c.info.host_kind, k_host_app);
    ASSERT_EQ(c.view_page_groups.size(), 2u);
    EXPECT_EQ(c.view_page_groups[0].name, "content");
    EXPECT_EQ(c.view_page_groups[0].pages.size(), 8u);
    EXPECT_EQ(c.view_page_groups[1].pages.size(), 11u);
    EXPECT_EQ(c.view_page_defaults["content"], "correct");
    EXPECT_EQ(c.view_page_defaults["bottom"], "help");
    for (const auto& g : c.view_page_groups) {
        EXPECT_NE(std::find(g.pages.begin(), g.pages.end(), "preset"), g.pages.end());
        EXPECT_NE(std::find(g.pages.begin(), g.pages.end(), "file"), g.pages.end());
    }
    const Str_List meters = {"IN0", "IN1", "OUT0", "OUT1", "LIM_GR0", "LIM_GR1", "CPU"};
    EXPECT_EQ(c.meter_names, meters);
    EXPECT_EQ(c.dsp_tap_names.size(), 6u);
    // The data folders follow the identity.
    EXPECT_EQ(std::string(as_view(c.folder(preset_dir))), s.data_dir() + "/Vantrel/shared/preset/Orva");
}

TEST(ORVA_Object, PresetKindsAndFileSlots) {
    Started_ORVA s;
    ORVA& c = *s.core;
    const std::string preset = std::string(as_view(c.folder(preset_dir)));
    const std::string shared = std::string(as_view(c.folder(shared_dir)));
    struct Row {
        int32_t b, k;
        const char *name, *key, *ext, *label, *root;
    };
    const Row rows[] = {
        {0, 0, "Full", "full", "yaml", "Preset File", "/full"},
        {0, 1, "Base", "base", "yaml", "Base Preset File", "/sub/base"},
        {0, 2, "Profiles", "htp", "yaml", "Profiles Preset File", "/sub/profile"},
        {0, 6, "HPB EQ", "htb", "yaml", "HPB MBE Preset File", "/sub/MBE/hpb"},
        {0, 9, "MID-SIDE EQ", "ms", "yaml", "MID-SIDE MBE Preset File", "/sub/MBE/ms"},
        {0, 13, "CR EQ", "cor", "yaml", "CR MBE Preset File", "/sub/MBE/cr"},
        {0, 15, "Color", "color_theme", "yaml", "Color Scheme Preset File", "/sys/color"},
        {1, 0, "Profile 1", "profile[1]", "csv", "Profile", "/lib/profile"},
        {1, 1, "Profile 2", "profile[2]", "csv", "Profile", "/lib/profile"},
        {1, 2, "CONV IR 1", "cnv[1]", "wav", "Audio File", "/wav/ir"},
        {1, 5, "CONV IR 4", "cnv[4]", "wav", "Audio File", "/wav/ir"},
    };
    EXPECT_EQ(c.fs_type_count(0), 16);
    EXPECT_EQ(c.fs_type_count(1), 6);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const FS_TYPE& f = c.get_fs_type(r.b, r.k);
        EXPECT_EQ(f.name, r.name);
        EXPECT_EQ(f.key, r.key);
        EXPECT_EQ(f.ext, r.ext);
        EXPECT_EQ(f.dialog_label, r.label);
        EXPECT_EQ(std::string(as_view(f.root)), (r.b == 0 ? preset : shared) + r.root);
        EXPECT_EQ(f.kind_code, r.b == 0 ? FS_TYPE::k_preset_kind : FS_TYPE::k_file_slot);
    }
    EXPECT_EQ(c.get_fs_type(1, 1).description, "Hearing Test Profile 2");
    EXPECT_EQ(std::string(as_view(c.get_fs_type(1, 3).get_path())), shared + "/wav/ir/Factory/Default/default.wav");
}

TEST(ORVA_Object, FileSlotHooks) {
    Started_ORVA s;
    ORVA& c = *s.core;
    auto& t = c.params();
    const int32_t expected[6] = {
        t.calc_index(2, grp_user_ht, 0, ht_profile_loc),  t.calc_index(2, grp_user_ht, 1, ht_profile_loc),
        t.calc_index(2, grp_convo_st, 0, cnv_file_loc),   t.calc_index(2, grp_convo_st, 1, cnv_file_loc),
        t.calc_index(2, grp_convo_st, 2, cnv_file_loc),   t.calc_index(2, grp_convo_st, 3, cnv_file_loc)};
    for (int32_t slot = 0; slot < 6; ++slot) {
        EXPECT_GE(expected[slot], 0);
        EXPECT_EQ(c.get_file_slot_param(slot), expected[slot]) << slot;
        EXPECT_EQ(as_view(t.at(static_cast<uint32_t>(expected[slot])).base_key),
                  slot < 2 ? "ht_profile_loc" : "cnv_file_loc");
    }
    EXPECT_EQ(c.get_file_slot_param(6), -1);
    EXPECT_EQ(c.get_file_slot_param(-1), -1);

    // An empty file name changes nothing; a chosen file becomes the location
    // and marks the profile's reload.
    s.write_profile("User/Tests/mine", "f,l,r\n500,10,10\n1000,20,20\n");
    testing::internal::CaptureStdout();
    c.get_fs_type(1, 1).file = "";
    const sz::string before = s.p(grp_user_ht, 1, ht_profile_loc).get_text_value();
    EXPECT_TRUE(c.set_file_slot(1));
    EXPECT_EQ(as_view(s.p(grp_user_ht, 1, ht_profile_loc).get_text_value()), as_view(before));
    FS_TYPE& f = c.get_fs_type(1, 1);
    f.bank = "User";
    f.folder = "Tests";
    f.file = "mine";
    EXPECT_TRUE(c.set_file_slot(1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.p(grp_user_ht, 1, ht_profile_loc).get_text_value(), "User/Tests/mine");
    EXPECT_EQ(c.upd_proc(proc_hc).fn(hc_ht_user_data).flag_value(1, 0), 1);
    EXPECT_EQ(c.upd_proc(proc_hc).fn(hc_ht_user_data).flag_value(0, 0), 0);
    for (int32_t slot = 0; slot < 8; ++slot) EXPECT_TRUE(c.set_file_slot(slot));
}

// Hearing tests chosen in the file browser: a file whose extension is in
// upper case is listed and loads, and a refused file chosen again once it is
// mended loads (the slot's location did not change in between).
TEST(ORVA_Object, BrowserLoadsUpperCaseAndMendedProfiles) {
    Started_ORVA s;
    const std::string ok = "f,l,r\n250,10,10\n500,10,10\n1000,20,20\n4000,30,30\n";
    testsupport::Temp_Dir::write_abs(s.profile_dir() + "/User/Tests/Clinic.CSV", ok);
    s.write_profile("User/Tests/home", "f,l,r\n250,10,x\n");
    auto info = [&] { return std::string(as_view(s.p(grp_user_ht, 0, ht_profile_info).get_text_value())); };
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.choose_file(0, "User", "Tests", "Clinic.CSV"));
    EXPECT_EQ(s.listed_files(), (std::vector<std::string>{"Clinic.CSV", "home"}));
    EXPECT_EQ(info().find("not loaded"), std::string::npos) << info();
    EXPECT_EQ(s.core->ht_data[0][0].size(), 4u);
    ASSERT_TRUE(s.choose_file(0, "User", "Tests", "home"));
    EXPECT_NE(info().find("not loaded"), std::string::npos) << info();
    s.write_profile("User/Tests/home", ok);
    ASSERT_TRUE(s.choose_file(0, "User", "Tests", "home"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info(), "User | Tests | home");
    EXPECT_EQ(s.core->ht_data[0][0].size(), 4u);
}

// A file chosen in the browser, for a profile or a convolution slot, is one
// undo step: Undo brings back the file before it and its data, Redo the
// chosen one again. A refused choice adds no step.
struct File_Choice_Undo {
    const char* name;
    int32_t kind;                        ///< file slot: 0 profile 1, 2 convolution slot 1
    const char* folder;                  ///< "bank/folder" below the kind's root
    const char* first;                   ///< listed names
    const char* second;
    const char* refused;
    const char* default_loc;             ///< the slot's location at start
    std::size_t first_n, second_n, default_n; ///< size of the slot's data after each
};

class FileChoiceUndo : public testing::TestWithParam<File_Choice_Undo> {};

TEST_P(FileChoiceUndo, UndoTakesBackTheChosenFile) {
    const File_Choice_Undo& k = GetParam();
    Started_ORVA s;
    ORVA& c = *s.core;
    // Profiles of 5 and 3 points; impulse responses of 48 and 32 samples.
    s.write_profile("User/Tests/loss", "f,l,r\n500,0,0\n1000,0,0\n2000,0,0\n4000,40,40\n8000,0,0\n");
    s.write_profile("User/Tests/flat", "f,l,r\n500,10,10\n1000,10,10\n2000,10,10\n");
    s.write_profile("User/Tests/empty", "");
    const std::string ir = s.data_dir() + "/Vantrel/shared/wav/ir/Mine/IRs/";
    auto ir_file = [](int32_t len) {
        return cnvtest::wav_bytes(cnvtest::Wav_Layout{{cnvtest::impulse(len, 0), cnvtest::impulse(len, 0)}});
    };
    testsupport::Temp_Dir::write_abs(ir + "hall.wav", ir_file(48));
    testsupport::Temp_Dir::write_abs(ir + "room.wav", ir_file(32));
    testsupport::Temp_Dir::write_abs(ir + "notes.wav", "not a sound");
    const int32_t slot_param = c.get_file_slot_param(k.kind);
    auto loc = [&] { return std::string(as_view(c.params().at(static_cast<uint32_t>(slot_param)).get_text_value())); };
    auto data = [&] { return k.kind < 2 ? c.ht_data[k.kind][0].size() : c.cnv_ir[k.kind - 2][0].size(); };
    auto run = [&](const char* command) {
        c.process_cmd({command});
        s.settle();
    };
    const std::string folder = k.folder;
    const std::string bank = folder.substr(0, folder.find('/')), sub = folder.substr(folder.find('/') + 1);
    auto stem = [](const char* f) {
        const std::string n = f;
        return n.substr(0, n.find('.'));
    };

    testing::internal::CaptureStdout();
    ASSERT_EQ(loc(), k.default_loc);
    ASSERT_TRUE(s.choose_file(k.kind, bank, sub, k.first));
    ASSERT_EQ(loc(), folder + "/" + stem(k.first));
    ASSERT_EQ(data(), k.first_n);
    ASSERT_TRUE(s.choose_file(k.kind, bank, sub, k.second));
    ASSERT_EQ(loc(), folder + "/" + stem(k.second));
    ASSERT_EQ(data(), k.second_n);
    ASSERT_TRUE(s.choose_file(k.kind, bank, sub, k.refused));
    EXPECT_EQ(loc(), folder + "/" + stem(k.second)) << "a refused file is not taken";

    run("PRESET.BAR.UNDO");
    EXPECT_EQ(loc(), folder + "/" + stem(k.first));
    EXPECT_EQ(data(), k.first_n);
    run("PRESET.BAR.UNDO");
    EXPECT_EQ(loc(), k.default_loc);
    EXPECT_EQ(data(), k.default_n);
    run("PRESET.BAR.REDO");
    EXPECT_EQ(loc(), folder + "/" + stem(k.first));
    EXPECT_EQ(data(), k.first_n);
    run("PRESET.BAR.REDO");
    EXPECT_EQ(loc(), folder + "/" + stem(k.second));
    EXPECT_EQ(data(), k.second_n);
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(
    Slots, FileChoiceUndo,
    testing::Values(File_Choice_Undo{"profile", 0, "User/Tests", "loss", "flat", "empty", "Factory/Default/h_default",
                                     5, 3, 14},
                    File_Choice_Undo{"impulse_response", 2, "Mine/IRs", "hall", "room", "notes",
                                     "Factory/Default/default", 48, 32, 0}),
    [](const testing::TestParamInfo<File_Choice_Undo>& i) { return std::string(i.param.name); });

TEST(ORVA_Object, StartUpBuildsGridAndFilter) {
    Started_ORVA s;
    ORVA& c = *s.core;
    EXPECT_EQ(c.xs_len_td, 16384);
    EXPECT_EQ(c.xs_len_fd, 8193);
    EXPECT_EQ(c.xs_max_fq, 20000.0f);
    EXPECT_EQ(c.xs_fq_step, 2.44140625f);
    EXPECT_EQ(c.fir_len(), 4096); // `fir_size` starts on its first choice
    EXPECT_EQ(c.fd_len(), 2049);
    EXPECT_EQ(c.sub_profiles().size(), 4u);
    EXPECT_EQ(c.ref_curve().fq.size(), 16u);
    EXPECT_EQ(c.ht_data[0][0].size(), 14u);
    EXPECT_EQ(s.p(grp_user_ht, 0, ht_profile_info).get_text_value(), "Factory | Default | h_default");
}

// A start at the rate the device later runs at (the standalone's 48 kHz
// with a device at 48 kHz, so the rate never changes): the first run of the
// update procedures builds every engine stage for that rate, and a tone
// comes through the fresh settings (neutral profile, 0 dB gains) at its
// level. Before, only the correction filter was built and the gain stage
// stayed at 0: silence.
class StartRate : public testing::TestWithParam<double> {};

TEST_P(StartRate, EveryEngineStageRunsAtItAndATonePasses) {
    const double rate = GetParam();
    Started_ORVA s(rate);
    EXPECT_EQ(s.core->audio.sample_rate, rate);
    const std::size_t n = static_cast<std::size_t>(rate); // one second
    std::vector<float> in(n), out_l, out_r;
    for (std::size_t i = 0; i < n; ++i)
        in[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate));
    s.process(in, in, out_l, out_r, 512);

    auto& e = s.engine();
    const auto* mix = e.running_block<QEV::DSP::k_grp_mix>();
    const auto* lim = e.running_block<QEV::DSP::k_grp_lim>();
    const auto* hc = e.running_block<QEV::DSP::k_grp_hc_proc>();
    const auto* cnv = e.running_block<QEV::DSP::k_grp_cnv_proc>();
    ASSERT_TRUE(mix && lim && hc && cnv);
    EXPECT_EQ(mix->sample_rate, rate);
    EXPECT_EQ(mix->in_gain, 1.0f);
    EXPECT_EQ(mix->out_gain, 1.0f);
    EXPECT_EQ(lim->sample_rate, rate);
    EXPECT_EQ(hc->sample_rate, rate);
    EXPECT_EQ(cnv->sample_rate, rate);

    // The level of the last quarter, past every stage's delay.
    auto rms = [&](const std::vector<float>& x) {
        double sum = 0.0;
        for (std::size_t i = 3 * n / 4; i < n; ++i) sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
        return std::sqrt(sum / static_cast<double>(n / 4));
    };
    EXPECT_NEAR(db(rms(out_l)), db(rms(in)), 1.0);
    EXPECT_NEAR(db(rms(out_r)), db(rms(in)), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, StartRate, testing::Values(44100.0, 48000.0, 96000.0),
                         [](const testing::TestParamInfo<double>& i) {
                             return std::to_string(static_cast<int>(i.param));
                         });

// The grid's planes are not cleared before each run of the grid function:
// the functions marked with it write every plane whole, and the second
// profile's planes, written only while two profiles are in use, start at
// 0 dB. Planes spoiled with NaN before a run of every function come out
// finite (one profile) or as the two profiles give them.
TEST(ORVA_Object, EveryGridPlaneIsWrittenByARunOfTheGrid) {
    for (const int32_t mode : {0, 1}) {
        Started_ORVA s;
        ORVA& c = *s.core;
        s.select(grp_hc, ht_mode, mode);
        s.settle();
        ASSERT_NE(c.xs_plane(k_xs_plane_count - 1), nullptr);
        const auto n = static_cast<std::size_t>(c.xs_len_fd);
        for (int32_t k = 0; k < k_xs_plane_count; ++k)
            if (k != xs_grid) std::fill(c.xs_plane(k), c.xs_plane(k) + n, std::nanf(""));
        c.mark_all_updates();
        s.settle();
        for (int32_t k = 0; k < k_xs_plane_count; ++k) {
            const float* plane = c.xs_plane(k);
            const bool second_profile = k == xs_ref_adj + 2 || k == xs_ref_adj + 3 || k == xs_loss + 2 || k == xs_loss + 3;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(plane[i])) << "mode " << mode << " plane " << k << " at " << i;
                if (second_profile && mode == 0) {
                    ASSERT_EQ(plane[i], 0.0f) << "plane " << k << " at " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace producttest
