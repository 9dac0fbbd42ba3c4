// The product core's nodes on a started core: the parameter-change mapping,
// block sizes, gains and latency, the grid, the filter length and hand-over,
// and profiles that do not load.

#include "product/Product_Fixture.h"
#include "core/Core_Startup.h"

#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"
#include "foundation/Format.h"
#include "params/List_Index.h"
#include "product/MBE_Band_Set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>
#include <string>

namespace producttest {
namespace {

using QEV::DSP::k_grp_hc_plg;
using QEV::DSP::k_grp_hc_proc;
using QEV::DSP::k_grp_lim;
using QEV::DSP::k_grp_mix;
using QEV::DSP::IMPL::HC_PLG_PARAM;
using QEV::DSP::IMPL::HC_PROC_PARAM;
using QEV::DSP::IMPL::LIM_PARAM;
using QEV::DSP::IMPL::MIX_PARAM;

/// Every raised flag as "PROC/function[entry]", clearing them all.
std::set<std::string> take_flags(ORVA& c) {
    std::set<std::string> out;
    // Only column 0 of each row is looked at, and a flag counts as raised when it is above zero.
    for (std::size_t p = 0; p < c.upd_proc_count(); ++p) {
        UPD_PROC& proc = c.upd_proc(p);
        for (std::size_t f = 0; f < proc.size(); ++f) {
            const UPD_FN& fn = proc.fn(f);
            for (int32_t i = 0; i < fn.rows; ++i)
                if (fn.flag_value(i, 0) > 0)
                    out.insert(std::string(as_view(proc.name)) + "/" + std::string(as_view(fn.name)) + "[" +
                               std::to_string(i) + "]");
        }
        // Clearing comes after the whole PROC has been read, so no flag is lost. A second call
        // straight away returns an empty set, which is why tests also call this just to drop marks
        // left over from starting the core.
        proc.set_all(-1, 0);
    }
    return out;
}

// Adds the five marks shared by every change that alters the correction filter: its length, its
// data, the hand-over to the audio side and both data displays. The set comes in by value, so the
// caller's own set is not changed.
std::set<std::string> with_chain(std::set<std::string> s) {
    for (const char* f : {"HC/FLT LEN[0]", "HC/FLT DATA[0]", "HC/FLT DSP SYNC[0]", "UI/DATA DISPLAY[0]",
                          "UI/DATA DISPLAY[1]"})
        s.insert(f);
    return s;
}

// The sets are compared for equality, so a mark too many fails just like a missing one. A
// superfluous mark would mean needless recalculation, a missing one a curve or filter that no
// longer fits its parameters.
TEST(ParamMapping, EachChangeMarksExactlyItsFunctions) {
    Started_ORVA s;
    ORVA& c = *s.core;
    auto& t = c.params();
    struct Row {
        const char* name;
        int32_t index;
        std::set<std::string> marks;
        // The mode in force when the change is marked. It decides whether the second profile's
        // steps are marked as well, as the two ht_mode rows show.
        int32_t ht_mode = 0;
    };
    const std::set<std::string> cnv_sync = {"CNV/DSP SYNC[0]"};
    // Marks for one convolution slot. Only a new file location needs the file read again; mix and
    // effect changes start at the slot's properties and leave FILE unmarked.
    auto slot = [&](int32_t k, bool file) {
        std::set<std::string> m = {format_str("CNV/PROP[%d]", k).c_str(), format_str("CNV/TF[%d]", k).c_str(),
                                   format_str("UI/CNV DISPLAY[%d]", k).c_str(), "CNV/DSP SYNC[0]"};
        if (file) m.insert(format_str("CNV/FILE[%d]", k).c_str());
        return m;
    };
    // Switching the convolution as a whole touches all four slots: four marks for each of them
    // plus the one shared sync, 17 in all.
    std::set<std::string> all_cnv = {"CNV/DSP SYNC[0]"};
    for (int k = 0; k < 4; ++k)
        for (const char* f : {"CNV/FILE[%d]", "CNV/PROP[%d]", "CNV/TF[%d]", "UI/CNV DISPLAY[%d]"})
            all_cnv.insert(format_str(f, k).c_str());
    // The steps that work on a profile already read. HT User Data is missing on purpose: a new
    // mode or outlier limit does not need the file again, whereas a new ht_profile_loc does and
    // adds that mark.
    const std::set<std::string> steps0 = {"HC/PP User Data[0]", "HC/SP User Data[0]", "HC/XS User Data[0]"};
    std::set<std::string> steps01 = steps0;
    for (const char* f : {"HC/PP User Data[1]", "HC/SP User Data[1]", "HC/XS User Data[1]"}) steps01.insert(f);
    const Row rows[] = {
        {"fir_size", t.calc_index(2, grp_hc, fir_size), with_chain({})},
        {"smooth", t.calc_index(2, grp_hc, smooth), with_chain({})},
        {"ms_blend", t.calc_index(2, grp_hc, ms_blend), {"HC/FLT DSP SYNC[0]"}},
        {"hc_on", t.calc_index(2, grp_module, hc_on), {"HC/FLT DSP SYNC[0]"}},
        {"band_param[3][2][1]", t.calc_index(2, grp_band_p, 3, 2, 1),
         with_chain({"HC/MBE[3]", "UI/MBE DISPLAY[3]"})},
        {"num_band[7]", t.calc_index(2, grp_band_num, 7), with_chain({"HC/MBE[7]", "UI/MBE DISPLAY[7]"})},
        {"ht_mode S", t.calc_index(2, grp_hc, ht_mode), with_chain(steps0), 0},
        {"ht_mode D", t.calc_index(2, grp_hc, ht_mode), with_chain(steps01), 1},
        {"outlier_threshold_db", t.calc_index(2, grp_hc, outlier_threshold_db), with_chain(steps0)},
        {"cnv_mix[2]", t.calc_index(2, grp_convo_slot, 2, cnv_mix), slot(2, false)},
        {"cnv_fx_tf1_p[1][3][4]", t.calc_index(2, grp_convo_fx1, 1, 3, 4), slot(1, false)},
        {"cnv_file_loc[2]", t.calc_index(2, grp_convo_st, 2, cnv_file_loc), slot(2, true)},
        {"cnv_glob_on", t.calc_index(2, grp_module, cnv_glob_on), all_cnv},
        {"lim_on", t.calc_index(2, grp_module, lim_on), {"LIM/CONF[0]"}},
        {"lim_drive", t.calc_index(2, grp_limiter, lim_drive), {"LIM/PROP[0]"}},
        {"lim_ch_link", t.calc_index(2, grp_limiter, lim_ch_link), {"LIM/PROP[0]"}},
        {"lim_auto_env", t.calc_index(2, grp_limiter, lim_auto_env), {"LIM/CONF[0]"}},
        {"out_gain_db", t.calc_index(2, grp_mix, out_gain_db), {"MIX/MIX[0]"}},
        {"ht_sub_profile[1]", t.calc_index(2, grp_user_ht, 1, ht_sub_profile),
         with_chain({"HC/SP User Data[1]", "HC/XS User Data[1]"})},
        {"ht_profile_loc[0]", t.calc_index(2, grp_user_ht, 0, ht_profile_loc),
         with_chain({"HC/HT User Data[0]", "HC/PP User Data[0]", "HC/SP User Data[0]", "HC/XS User Data[0]"})},
        {"bypass", t.find_index("bypass", false), {}},
        {"ui", t.calc_index(2, grp_ui, conv_view_slot), {}},
        {"core", c.core_param(grp_ui_sh, state_ab), {}},
        {"outside", t.size() + 5, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The mode is set for each row, so no row depends on the one before it, and it is set
        // ahead of take_flags so that any mark this raises is gone before the change under test.
        s.p(grp_hc, ht_mode).set_index(r.ht_mode);
        take_flags(c);
        c.mark_param_updates(r.index, k_src_ui);
        EXPECT_EQ(take_flags(c), r.marks);
    }
}

TEST(AudioHooks, BlockSizes) {
    struct Row {
        int32_t host, base;
    };
    // The expected base is the largest power of two not above the host size, with 64 as the floor:
    // 100 gives 64, 300 gives 256, 3000 gives 2048. Zero and negative sizes also give 64, but
    // anything above 4096 gives 0 instead of being cut down to 4096.
    for (const Row& r : {Row{64, 64}, Row{100, 64}, Row{128, 128}, Row{300, 256}, Row{1024, 1024}, Row{3000, 2048},
                         Row{4096, 4096}, Row{4097, 0}, Row{8192, 0}, Row{0, 64}, Row{-5, 64}})
        EXPECT_EQ(base_block_size_for(r.host), r.base) << r.host;
    struct Hc_Row {
        int32_t base, n, b;
    };
    // The convolution block normally equals the base size, but a short filter limits it: with 4096
    // points a base of 4096 gives only 1024. A base of 0, the answer for host sizes that are too
    // large, still yields a usable 64.
    for (const Hc_Row& r : {Hc_Row{512, 16384, 512}, Hc_Row{4096, 4096, 1024}, Hc_Row{64, 16384, 64},
                            Hc_Row{0, 16384, 64}})
        EXPECT_EQ(hc_block_size_for(r.base, r.n), r.b) << r.base << " " << r.n;

    // A new device block size reaches the convolution context with the next
    // tick and block.
    Started_ORVA s;
    // Drops the marks of the start, so that the set read after the size change holds only what
    // that change raised.
    take_flags(*s.core);
    s.core->update_dsp_buf_size(0, 700);
    EXPECT_EQ(s.core->base_block_size(), 512);
    const std::set<std::string> marks = take_flags(*s.core);
    EXPECT_EQ(marks, (std::set<std::string>{"HC/FLT DSP SYNC[0]", "CNV/DSP SYNC[0]"}));
    // take_flags has just cleared the mark raised by the new size. It is raised again by hand,
    // since settle would otherwise have no filter sync to carry out.
    s.core->upd_proc(proc_hc).set_flag(hc_flt_dsp_sync, 0, 0);
    s.settle();
    std::vector<float> l(16, 0.0f), r(16, 0.0f), ol, orr;
    // The new block size becomes the current parameter set only once audio has run, so the pointer
    // is fetched after this call. A block of 16 samples is enough.
    s.process(l, r, ol, orr, 16);
    const auto* hc = static_cast<const HC_PROC_PARAM*>(s.engine().cur_param(k_grp_hc_proc));
    EXPECT_EQ(hc->block_size, 512);
    EXPECT_EQ(hc->fir_len, 4096);
}

TEST(AudioHooks, GainsAndRotation) {
    Started_ORVA s;
    const auto* mix = static_cast<const MIX_PARAM*>(s.engine().cur_param(k_grp_mix));
    EXPECT_EQ(mix->in_gain, 1.0f);
    EXPECT_EQ(mix->out_gain, 1.0f);
    EXPECT_EQ(mix->sample_rate, 48000.0);
    s.set_value(grp_mix, in_gain_db, -6.0f);
    s.set_value(grp_mix, out_gain_db, 20.0f);
    s.settle();
    // Gains are 10^(dB/20): -6 dB gives 0.501187 and 20 dB gives 10. The MIX values are read after
    // settle alone, with no audio block in between, unlike those of the convolution below.
    EXPECT_NEAR(mix->in_gain, 0.501187f, 1e-5f);
    EXPECT_NEAR(mix->out_gain, 10.0f, 1e-4f);

    std::vector<float> z(8, 0.0f), ol, orr;
    // Rotation is (1 - blend) / 2, which maps the blend range -1 to 1 onto 1 to 0: no blend gives
    // 0.5, full blend gives 0.
    for (auto [blend, rotation] : {std::pair{0.0f, 0.5f}, std::pair{1.0f, 0.0f}, std::pair{-1.0f, 1.0f}}) {
        s.set_value(grp_hc, ms_blend, blend);
        s.settle();
        s.process(z, z, ol, orr, 8);
        const auto* hc = static_cast<const HC_PROC_PARAM*>(s.engine().cur_param(k_grp_hc_proc));
        EXPECT_EQ(hc->rotation, rotation) << blend;
        EXPECT_EQ(hc->sp_mode, 0);
        EXPECT_TRUE(hc->on);
    }
}

// Stands in for a plugin host. It stores the last latency it was told and counts the calls, so a
// repeated report of the same value can be told from no report.
class Fake_Host : public I_AudioPlugin {
public:
    int32_t get_latency() const override { return latency; }
    void set_latency(int32_t samples) override {
        latency = samples;
        ++calls;
    }
    double get_host_sample_rate() const override { return 48000.0; }
    int32_t get_host_block_size() const override { return 256; }
    int32_t latency = 0;
    int calls = 0;
};

// The latency reported is the limiter's look-ahead while the limiter is on and 0 while it is off.
// It is compared with what the host already has, so the host is called on a change only.
TEST(AudioHooks, LatencyGoesToAPluginHostOnlyWhenItChanges) {
    Started_ORVA s;
    auto* lim = static_cast<LIM_PARAM*>(s.engine().cur_param(k_grp_lim));
    // Both values are written straight into the engine's current limiter block, which makes the
    // expected latency independent of how the limiter would work out its own look-ahead.
    lim->look_ahead = 298;
    lim->on = 1;
    s.core->post_proc_sync(); // standalone: nothing to tell
    Fake_Host host;
    s.core->plugin_host = &host;
    s.core->post_proc_sync();
    EXPECT_EQ(host.latency, 298);
    s.core->post_proc_sync();
    // The host already has 298, so the second sync adds no call.
    EXPECT_EQ(host.calls, 1);
    // look_ahead still holds 298 here; switching the limiter off is enough to bring the reported
    // latency down to 0.
    lim->on = 0;
    s.core->post_proc_sync();
    EXPECT_EQ(host.latency, 0);
    EXPECT_EQ(host.calls, 2);
    // host is declared after the core's fixture and is therefore destroyed before it. The core
    // must not hold on to the pointer while it shuts down.
    s.core->plugin_host = nullptr;
}

TEST(Grid, PlanesConstantsAndDesignerBlock) {
    // Started at 44100 Hz on purpose: the grid keeps its own range and step whatever the sample
    // rate is, while the designer block below must carry the real rate.
    Started_ORVA s(44100.0);
    ORVA& c = *s.core;
    const float* g = c.xs_plane(xs_grid);
    EXPECT_EQ(g[0], 0.0f);
    // The step is 20000 / 8192 = 2.44140625 Hz. The grid has 16384 / 2 + 1 = 8193 points, so index
    // 8192 is the last one and lies exactly on 20000 Hz.
    EXPECT_EQ(g[1], 2.44140625f);
    EXPECT_EQ(g[8192], 20000.0f);
    const auto* d = static_cast<const HC_PLG_PARAM*>(s.engine().next_param(k_grp_hc_plg));
    EXPECT_EQ(d->xs_len_td, 16384);
    EXPECT_EQ(d->xs_len_fd, 8193);
    EXPECT_EQ(d->xs_max_fq, 20000.0f);
    EXPECT_EQ(d->xs_fq_step, 2.44140625f);
    EXPECT_EQ(d->fir_len, 4096);
    EXPECT_EQ(d->sample_rate, 44100.0);
    ASSERT_NE(d->target[0], nullptr);
    // A second run clears the second profile's curves (written only while
    // two profiles are in use) and leaves the others to the functions after
    // it, which write them whole (ORVA_Object.EveryGridPlaneIsWrittenByARunOfTheGrid).
    const float mbe = c.xs_plane(xs_mbe)[4000];
    // If this weight were zero, the check below that the grid run leaves the plane alone would
    // also pass for a plane that had been cleared.
    ASSERT_NE(mbe, 0.0f);
    // Offsets 2 and 3 are the second profile's two ears. Planting 5 first shows that the run
    // really writes zeros there, since the planes may have been zero already.
    for (int32_t k : {xs_ref_adj + 2, xs_ref_adj + 3, xs_loss + 2, xs_loss + 3}) c.xs_plane(k)[4000] = 5.0f;
    c.update_xs_buffer();
    for (int32_t k : {xs_ref_adj + 2, xs_ref_adj + 3, xs_loss + 2, xs_loss + 3})
        EXPECT_EQ(c.xs_plane(k)[4000], 0.0f) << k;
    EXPECT_EQ(c.xs_plane(xs_mbe)[4000], mbe);
    EXPECT_EQ(c.xs_plane(xs_grid)[8192], 20000.0f);
}

/// Set `set`'s weight curve evaluated directly from its parameters.
std::vector<float> mbe_reference(Started_ORVA& s, int32_t set) {
    const int32_t b = read_band_count(s.p(grp_band_num, set));
    std::vector<float> curve(static_cast<std::size_t>(s.core->xs_len_fd));
    MBE_Band_Set bands;
    bands.resize(b);
    for (int32_t i = 0; i < b; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // A set of b bands has only b - 1 edge parameters. The last band has no upper edge of its
        // own and takes the end of the grid, so reading an edge parameter for it would go one too
        // far.
        bands.edge[u] = i < b - 1 ? s.p(grp_band_fq, set, i).get_plain_value() : ORVA::k_xs_max_fq;
        bands.value[u] = s.p(grp_band_p, set, i, 0).get_plain_value();
        bands.q_lo[u] = s.p(grp_band_p, set, i, 1).get_plain_value();
        bands.q_hi[u] = s.p(grp_band_p, set, i, 2).get_plain_value();
    }
    bands.eval(s.core->xs_plane(xs_grid), curve.data(), s.core->xs_len_fd);
    return curve;
}

// Returns a copy, not a view of the plane. The tests rely on this when they hold a curve across an
// edit and compare it with the plane afterwards.
std::vector<float> mbe_plane_of(Started_ORVA& s, int32_t set) {
    const float* p = s.core->xs_plane(xs_mbe + set);
    return {p, p + s.core->xs_len_fd};
}

// EQ sets with equal bands share one evaluation: every set's weights are
// what its own bands give, whether they were evaluated or copied from a set
// alike, before and after edits that make sets alike or tell them apart.
TEST(Grid, EverySetHasTheWeightsOfItsOwnBands) {
    Started_ORVA s;
    auto expect_all = [&](const char* when) {
        for (int32_t set = 0; set < k_eq_set_count; ++set) {
            // Sets with fewer than two bands are passed over. The others are compared for exact
            // equality, which holds because the reference runs the same evaluation on the same
            // inputs.
            if (read_band_count(s.p(grp_band_num, set)) >= 2) {
                EXPECT_EQ(mbe_plane_of(s, set), mbe_reference(s, set)) << when << ", set " << set;
            }
        }
    };
    expect_all("at the start");
    // Set 3 takes the bands of set 0.
    const int32_t b = read_band_count(s.p(grp_band_num, 0));
    ASSERT_GE(b, 2);
    // The band count goes over first, by list index, so that both sets have the same number of
    // bands. The loop then copies the b - 1 edges and the three parameters of each band; one value
    // left different would make the sets unlike.
    s.select(grp_band_num, 3, s.p(grp_band_num, 0).cur.list_index);
    for (int32_t i = 0; i < b; ++i) {
        if (i < b - 1) s.set_value(grp_band_fq, 3, s.p(grp_band_fq, 0, i).get_plain_value(), i);
        for (int32_t k = 0; k < 3; ++k) s.set_value(grp_band_p, 3, s.p(grp_band_p, 0, i, k).get_plain_value(), i, k);
    }
    s.settle();
    EXPECT_EQ(mbe_plane_of(s, 3), mbe_plane_of(s, 0));
    expect_all("set 3 alike set 0");
    // Set 0 moves away; set 3 keeps the weights it had.
    const std::vector<float> before = mbe_plane_of(s, 3);
    // Changes the first band's value in set 0 only. Set 3 may have been filled by copying, so this
    // checks that it owns its weights and does not follow the set it was copied from.
    s.set_value(grp_band_p, 0, 0.25f, 0, 0);
    s.settle();
    EXPECT_NE(mbe_plane_of(s, 0), before);
    EXPECT_EQ(mbe_plane_of(s, 3), before);
    expect_all("set 0 changed");
}

TEST(Grid, ReferenceFilesOnThePlane) {
    struct Case {
        const char* name;
        const char* text; ///< nullptr: no file at all
        // Levels expected near 100, 1000 and 10000 Hz. Two points define a straight line over
        // linear frequency that continues past both ends: from 0 dB at 1000 Hz to 10 dB at 2000 Hz
        // is 0.01 dB per Hz, so 100 Hz gives -9 and 10000 Hz gives 90. A single point gives a
        // constant, a file without usable points a flat zero.
        float at_100, at_1000, at_10000;
    };
    const Case cases[] = {
        {"one_point", "f,l\n1000,7\n", 7, 7, 7},
        {"two_points_line", "f,l\n1000,0\n2000,10\n", -9, 0, 90},
        {"labels_only", "f,l\n", 0, 0, 0},
        {"broken", "f,l\n1000,x\n", 0, 0, 0},
        {"no_file", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file has to be in place before the core starts, because the reference is read during
        // the start. The callback gets the fixture at that early moment.
        Started_ORVA s(48000.0, [&c](Started_ORVA& st) {
            // An empty folder entry named like the file keeps the factory
            // file from being installed.
            if (c.text) {
                testsupport::Temp_Dir::write_abs(st.res_dir() + "/h_ref.csv", c.text);
            } else {
                std::filesystem::create_directories(st.res_dir() + "/h_ref.csv");
            }
        });
        const float* ref = s.core->xs_plane(xs_ref);
        // Takes the nearest grid point, which is rarely the exact frequency: 1000 / 2.44140625 =
        // 409.6 rounds to 410, or about 1000.98 Hz. On the sloped line that is 0.0098 dB off,
        // which the tolerance of 0.02 covers.
        auto at = [&](float f) { return ref[static_cast<int>(std::lround(f / 2.44140625f))]; };
        EXPECT_NEAR(at(100), c.at_100, 0.02);
        EXPECT_NEAR(at(1000), c.at_1000, 0.02);
        EXPECT_NEAR(at(10000), c.at_10000, 0.02);
    }
}

TEST(FilterNodes, LengthFollowsTheClampedChoice) {
    Started_ORVA s;
    struct Row {
        int32_t index, n;
    };
    // Indices 0, 1 and 2 mean 4096, 8192 and 16384; 7 is clamped to the last entry and -1 to the
    // first. The order matters: each row expects another length than the row before it, so a
    // filter that simply kept its old length would fail.
    for (const Row& r : {Row{1, 8192}, Row{2, 16384}, Row{0, 4096}, Row{7, 16384}, Row{-1, 4096}}) {
        s.select(grp_hc, fir_size, r.index);
        s.settle();
        EXPECT_EQ(s.core->fir_len(), r.n) << r.index;
        // A real filter of n points has n / 2 + 1 frequency bins, for example 2049 for 4096.
        // Buffers sized from one value have to agree with the other.
        EXPECT_EQ(s.core->fd_len(), r.n / 2 + 1);
        const auto* d = static_cast<const HC_PLG_PARAM*>(s.engine().next_param(k_grp_hc_plg));
        EXPECT_EQ(d->fir_len, r.n);
        ASSERT_NE(d->response[0], nullptr);
    }
    // Stereo modes outside the list are clamped too.
    s.p(grp_hc, stereo_mode).set_index(9);
    s.core->update_hc_flt_data();
    EXPECT_TRUE(std::isfinite(s.core->xs_plane(xs_stereo)[1000]));
}

/// ASCII text as UTF-16 (little endian) with its byte-order mark, as a
/// spreadsheet's "Unicode text" or iconv -t UTF-16 writes it.
std::string utf16le_with_bom(const std::string& ascii) {
    // The two mark bytes come first, then each character as its own byte followed by a zero high
    // byte, so "f" becomes 66 00. The zeros are pushed one at a time because a zero inside a plain
    // C string would end it.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string info(Started_ORVA& s, int32_t profile) {
    return std::string(as_view(s.p(grp_user_ht, profile, ht_profile_info).get_text_value()));
}

TEST(Profiles, InfoTextsAndLocations) {
    Started_ORVA s;
    const std::string ok = "f,l,r\n250,10,10\n500,10,10\n1000,20,20\n4000,30,30\n";
    s.write_profile("User/Tests/mine", ok);
    s.write_profile("User/Tests/a_really_long_hearing_test_name_2024", ok);
    s.write_profile("User/Tests/dup", "f,l,r\n250,10,10\n500,10,10\n500,20,20\n1000,20,20\n");
    s.write_profile("User/Tests/unsorted", "f,l,r\n1000,20,20\n250,10,10\n4000,30,30\n500,10,10\n");
    s.write_profile("User/Tests/odd", "f,l,r\n250,10,10\n1100,20,20\n500,10,10\n1000,20,20\n");
    // A readable profile outside the profile folder. The locations that climb out must be refused
    // for where they lead, and the texts below say so instead of reporting a file that was not
    // found.
    testsupport::Temp_Dir::write_abs(s.dir / "outside.csv", ok);
    struct Case {
        const char* name;
        int32_t profile;
        const char* loc;
        int32_t mode;   ///< ht_mode
        bool direct;    ///< the location reaches the loader without the file slot's round trip
        const char* text;
        // Tells which file was really loaded: the test profiles used here have 4 points and the
        // factory default 14. A refused location therefore shows 14 next to its error text.
        std::size_t points; ///< left points loaded
    };
    // A processed location change passes through the file slot, which keeps
    // bank/folder/file (trimmed) and writes them back; a location can also
    // reach the loader as it stands (an update run marked by other means).
    const Case cases[] = {
        {"factory_default", 0, "Factory/Default/h_default", 0, false, "Factory | Default | h_default", 14},
        {"own_file", 0, "User/Tests/mine", 0, false, "User | Tests | mine", 4},
        {"two_profiles_prefix", 1, "User/Tests/mine", 1, false, "P2 | User | Tests | mine", 4},
        {"long_name_shows_the_file", 0, "User/Tests/a_really_long_hearing_test_name_2024", 0, false,
         "a_really_long_hearing_test_name_2024", 4},
        {"blanks_trimmed_by_the_slot", 0, " User / Tests / mine ", 0, false, "User | Tests | mine", 4},
        {"missing_file", 0, "User/Tests/nothing", 0, false, "User | Tests | nothing [not loaded: file not found; default profile used: no correction]", 14},
        {"unsorted_rows_are_sorted", 0, "User/Tests/unsorted", 0, false, "User | Tests | unsorted", 4},
        {"off_list_frequency_named", 0, "User/Tests/odd", 0, false,
         "User | Tests | odd [1100 Hz left out: not a test frequency (125 to 16000 Hz)]", 4},
        {"duplicates", 0, "User/Tests/dup", 0, false, "User | Tests | dup [500 Hz is listed more than once: the first line is used]", 4},
        {"parent_folder", 0, "../../../../outside", 0, false, ".. | .. | .. [not loaded: the location leaves the profile folder; default profile used: no correction]", 14},
        {"hidden_parent", 1, "User/Tests/../../../outside", 0, false, "User | Tests | .. [not loaded: the location leaves the profile folder; default profile used: no correction]",
         14},
        {"parent_folder_direct", 0, "User/../../outside", 0, true, "User | .. | .. [not loaded: the location leaves the profile folder; default profile used: no correction]", 14},
        {"absolute_direct", 0, "/etc/ssl/openssl", 0, true, "etc | ssl | openssl [not loaded: the location leaves the profile folder; default profile used: no correction]", 14},
        {"blanks_direct", 0, " User / Tests / mine ", 0, true, "User | Tests | mine [not loaded: file not found; default profile used: no correction]", 14},
        {"two_parts_direct", 0, "Tests/mine", 0, true, "Tests | mine [not loaded: file not found; default profile used: no correction]", 14},
        {"empty_direct", 1, "", 0, true, "<empty location> [not loaded: file not found; default profile used: no correction]", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the location because the info text depends on it: the second profile gets its
        // "P2" prefix only in the two-profile mode, and hidden_parent shows the same profile
        // without it.
        s.p(grp_hc, ht_mode).set_index(c.mode);
        testing::internal::CaptureStdout();
        if (c.direct) {
            // Writing the string alone starts nothing, so the reading step is flagged by hand. The
            // text then arrives unchanged: " User / Tests / mine " keeps its blanks and finds no
            // file, although the same text loads when it passes through the slot.
            s.p(grp_user_ht, c.profile, ht_profile_loc).set_str_val(c.loc);
            s.core->upd_proc(proc_hc).set_flag(hc_ht_user_data, c.profile, 0);
        } else {
            s.set_text(grp_user_ht, c.profile, ht_profile_loc, c.loc);
        }
        s.settle();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(info(s, c.profile), c.text);
        EXPECT_EQ(s.core->ht_data[c.profile][0].size(), c.points);
    }
    struct Loc {
        const char* loc;
        bool inside;
    };
    // Only a whole part equal to ".." leaves the folder, so "..c" is an ordinary name. Blanks
    // around a part are ignored, a backslash separates parts like a slash, and a leading slash
    // makes the location absolute. An empty location counts as inside and fails later, when no
    // file is found.
    for (const Loc& l : {Loc{"a/b/c", true}, Loc{"a/b/..c", true}, Loc{"a/../c", false}, Loc{" .. /b/c", false},
                         Loc{" /a/b", false}, Loc{"a\\..\\b/c", false}, Loc{"", true}})
        EXPECT_EQ(location_stays_inside(l.loc), l.inside) << l.loc;
}

TEST(Profiles, AFailedLoadNeverKeepsThePreviousCurve) {
    Started_ORVA s;
    s.write_profile("User/Tests/loss", "f,l,r\n500,0,0\n1000,0,0\n2000,0,0\n4000,40,40\n8000,0,0\n");
    s.write_profile("User/Tests/broken", "f,l,r\n500,0,0\n1000,x,0\n");
    s.write_profile("User/Tests/short", "f,l,r\n500,0\n");
    s.write_profile("User/Tests/labels", "f,l,r\n");
    s.write_profile("User/Tests/elsewhere", "f,l,r\n100,30,30\n200,30,30\n300,30,30\n");
    // With the 6 bytes of the label line the file has 1048576 + 10 + 6 = 1048592 bytes, the number
    // quoted in the expected text.
    const std::string big(static_cast<std::size_t>(k_max_profile_bytes) + 10, '1');
    s.write_profile("User/Tests/huge", "f,l,r\n" + big);
    // What spreadsheets and editors write when not told otherwise.
    s.write_profile("User/Tests/semicolons", "Frequenz;Links;Rechts\n500;0;0\n1000;12,5;10\n4000;40,5;40\n");
    s.write_profile("User/Tests/tabs", "f\tl\tr\n500\t0\t0\n4000\t40\t40\n");
    s.write_profile("User/Tests/utf16", utf16le_with_bom("f,l,r\r\n500,0,0\r\n4000,40,40\r\n"));
    s.write_profile("User/Tests/empty", "");
    struct Case {
        const char* loc;
        const char* note;
        // Separates two outcomes that both correct nothing. A file that cannot be read is replaced
        // by the default profile with its 14 points; a file that reads but holds nothing usable is
        // kept, and no default takes its place.
        bool default_used;
    };
    // The info text says in full what was wrong and where.
    const Case cases[] = {
        {"User/Tests/broken",
         " [not loaded: line 3, column 2 (left ear in dB HL): \"x\" is not a number; default profile used: no correction]",
         true},
        {"User/Tests/short", " [not loaded: line 2 has 2 of 3 values; default profile used: no correction]", true},
        {"User/Tests/huge", " [not loaded: the file is too large (1048592 bytes, at most 1048576); default profile used",
         true},
        {"User/Tests/labels", " [no data: the file has no rows below its column labels; no correction]", false},
        {"User/Tests/semicolons",
         " [not loaded: values are separated by ';': save the file as comma-separated with decimal points; default "
         "profile used: no correction]",
         true},
        {"User/Tests/tabs",
         " [not loaded: values are separated by tabs: save the file as comma-separated with decimal points; default "
         "profile used: no correction]",
         true},
        {"User/Tests/utf16", " [not loaded: UTF-16 text: save as UTF-8; default profile used: no correction]", true},
        {"User/Tests/empty", "User | Tests | empty [no data: the file is empty; no correction]", false},
        {"User/Tests/elsewhere",
         " [no usable data: none of its frequencies (100, 200, 300 Hz) is a test frequency (125 to 16000 Hz); no "
         "correction]",
         false},
    };
    // 4000 / 2.44140625 = 1638.4 gives index 1638, about 3999 Hz. This is where the loss profile
    // has its only peak, so a curve left over from it is easiest to see here.
    const int32_t at4k = static_cast<int32_t>(std::lround(4000.0f / 2.44140625f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loc);
        testing::internal::CaptureStdout();
        // Every case starts by loading a profile with a real 40 dB loss and checks that it
        // arrived. Without this the zeros expected below could come from the previous case and
        // prove nothing.
        s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Tests/loss");
        s.settle();
        ASSERT_NEAR(s.core->xs_plane(xs_user)[at4k], 40.0f, 0.5f);
        s.set_text(grp_user_ht, 0, ht_profile_loc, c.loc);
        s.settle();
        testing::internal::GetCapturedStdout();
        // Most notes are only the part after the location, so the text is searched for them
        // instead of being compared as a whole.
        EXPECT_NE(info(s, 0).find(c.note), std::string::npos) << info(s, 0);
        // Either the default profile's flat curve or no curve at all: both
        // correct nothing.
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(s.core->xs_plane(xs_user + e)[at4k], 0.0f);
            EXPECT_EQ(s.core->xs_plane(xs_loss + e)[at4k], 0.0f);
            EXPECT_EQ(s.core->ref_min_usr_mag[0][e], 0.0f);
        }
        EXPECT_EQ(s.core->ht_data[0][0].size() == 14u, c.default_used);
    }

    // Without the default profile a failed load leaves the profile empty.
    std::filesystem::remove(s.profile_dir() + "/Factory/Default/h_default.csv");
    testing::internal::CaptureStdout();
    s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Tests/broken");
    s.settle();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info(s, 0), "User | Tests | broken [not loaded: line 3, column 2 (left ear in dB HL): \"x\" is not a "
                          "number; the default profile could not be read either: no correction]");
    EXPECT_TRUE(s.core->ht_data[0][0].empty());
    EXPECT_EQ(s.core->xs_plane(xs_user)[at4k], 0.0f);
}

// A file that loads may still be changed on the way to the curve (a point
// left out) or hold doubtful levels: the info text names each.
TEST(Profiles, DataThatIsUsedButChangedOrDoubtfulIsNamed) {
    Started_ORVA s;
    struct Case {
        const char* name;
        const char* text;
        const char* info;
        std::size_t points; ///< left points loaded
        // In outlier_at_4k the neighbours of 4000 Hz average (45 + 50) / 2 = 47.5, so 120 is 72.5
        // dB off and goes, which leaves 3 of 4 points. 2000 Hz stays: its neighbours average 80,
        // only 35 dB away.
        std::size_t kept;   ///< left points after the outlier rule
    };
    // An end point has one neighbour and is compared with the mean of that neighbour and itself.
    // In absurd_levels_left_out, 250 Hz has (10 + 500) / 2 = 255 and is 245 dB off. All points are
    // judged on the full data, so 250 and 1000 Hz go together with the wild 500 Hz point and 2 of
    // 5 remain.
    const Case cases[] = {
        {"blank_line_at_the_end", "f,l,r\n250,10,10\n500,10,10\n1000,20,20\n4000,30,30\n\n", "User | Tests | x", 4, 4},
        {"blank_lines_crlf", "f,l,r\r\n\r\n250,10,10\r\n  \r\n500,10,10\r\n1000,20,20\r\n\r\n\r\n", "User | Tests | x",
         3, 3},
        {"outlier_at_4k", "f,l,r\n1000,40,40\n2000,45,45\n4000,120,45\n8000,50,50\n",
         "User | Tests | x [points left out, 50 dB or more from the mean of their neighbours (Outlier dB): 4000 Hz "
         "left 120 dB HL (72.5 dB off)]",
         4, 3},
        {"above_the_audiometer_range", "f,l,r\n250,500,1e9\n500,500,1e9\n1000,500,1e9\n",
         "User | Tests | x [levels outside an audiometer's range (-10 to 120 dB HL), used as given: 250 Hz left 500 "
         "dB HL, 500 Hz left 500 dB HL, 1000 Hz left 500 dB HL, 250 Hz right 1e+09 dB HL, \xE2\x80\xA6]",
         3, 3},
        {"below_the_audiometer_range", "f,l,r\n250,-20,0\n500,0,0\n1000,0,0\n",
         "User | Tests | x [levels outside an audiometer's range (-10 to 120 dB HL), used as given: 250 Hz left -20 "
         "dB HL]",
         3, 3},
        {"range_limits_are_inside", "f,l,r\n250,-10,120\n500,-10,120\n1000,-10,120\n", "User | Tests | x", 3, 3},
        // The ignored second line of a frequency is no outlier and no
        // neighbour of one: only the repetition is named.
        {"repeated_frequency_far_off", "f,l,r\n250,10,10\n500,20,20\n500,82.5,20\n1000,30,30\n",
         "User | Tests | x [500 Hz is listed more than once: the first line is used]", 4, 3},
        // Absurd levels among usual ones are left out as outliers (with the
        // neighbours they pull away) and named there only, not as used.
        {"absurd_levels_left_out", "f,l,r\n250,10,10\n500,500,10\n1000,20,1e9\n2000,30,30\n4000,40,40\n",
         "User | Tests | x [points left out, 50 dB or more from the mean of their neighbours (Outlier dB): 250 Hz "
         "left 10 dB HL (245 dB off), 500 Hz left 500 dB HL (485 dB off), 1000 Hz left 20 dB HL (245 dB off), "
         "500 Hz right 10 dB HL (5e+08 dB off), \xE2\x80\xA6]",
         5, 2},
        // A level outside the range that is used is named once, as used.
        {"absurd_level_used", "f,l,r\n250,130,10\n500,130,10\n1000,130,10\n",
         "User | Tests | x [levels outside an audiometer's range (-10 to 120 dB HL), used as given: 250 Hz left 130 "
         "dB HL, 500 Hz left 130 dB HL, 1000 Hz left 130 dB HL]",
         3, 3},
    };
    // Writes the profile and chooses it anew (another one first, so its
    // location changes and it is read again).
    auto load = [&](const char* text) {
        s.write_profile("User/Tests/x", text);
        testing::internal::CaptureStdout();
        s.set_text(grp_user_ht, 0, ht_profile_loc, "Factory/Default/h_default");
        s.settle();
        s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Tests/x");
        s.settle();
        testing::internal::GetCapturedStdout();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        EXPECT_EQ(info(s, 0), c.info);
        EXPECT_EQ(s.core->ht_data[0][0].size(), c.points);
        EXPECT_EQ(s.core->pp_data[0][0].size(), c.kept);
    }
    // The points kept are used as given: the curve runs through them.
    const int32_t at500 = static_cast<int32_t>(std::lround(500.0f / 2.44140625f));
    load("f,l,r\n250,500,500\n500,500,500\n1000,500,500\n");
    EXPECT_NEAR(s.core->xs_plane(xs_user)[at500], 500.0f, 1.0f);
}

// A file chosen in the browser that the loader refuses does not replace the
// profile in use; a stored location whose file is refused still falls back
// to the default profile.
TEST(Profiles, ARefusedChoiceKeepsTheProfileInUse) {
    Started_ORVA s;
    ORVA& c = *s.core;
    s.write_profile("User/Tests/loss", "f,l,r\n500,0,0\n1000,0,0\n2000,0,0\n4000,40,40\n8000,0,0\n");
    s.write_profile("User/Tests/euro", "f;l;r\n500;0;0\n4000;12,5;10\n");
    s.write_profile("User/Tests/broken", "f,l,r\n500,0,0\n1000,x,0\n");
    // Files that read but give nothing to correct with.
    s.write_profile("User/Tests/empty", "");
    s.write_profile("User/Tests/labels", "f,l,r\n");
    s.write_profile("User/Tests/khz", "f,l,r\n0.5,20,20\n1,30,30\n4,50,50\n");
    const int32_t at4k = static_cast<int32_t>(std::lround(4000.0f / 2.44140625f));
    // Chooses a file the way the browser does: bank, folder and name go into the slot's entry
    // first, then set_file_slot takes them over. That call returns true even for a file that is
    // refused; the refusal shows only after settle.
    auto choose = [&](int32_t slot, const char* file) {
        FS_TYPE& f = c.get_fs_type(1, slot);
        f.bank = "User";
        f.folder = "Tests";
        f.file = file;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.set_file_slot(slot));
        s.settle();
        testing::internal::GetCapturedStdout();
    };
    choose(0, "loss");
    ASSERT_EQ(s.p(grp_user_ht, 0, ht_profile_loc).get_text_value(), "User/Tests/loss");
    ASSERT_NEAR(c.xs_plane(xs_user)[at4k], 40.0f, 0.5f);

    struct Case {
        const char* file;
        const char* info;
    };
    const Case cases[] = {
        {"euro", "User | Tests | loss [chosen file User/Tests/euro.csv not loaded: values are separated by ';': save "
                 "the file as comma-separated with decimal points; the profile stays as it was]"},
        {"broken", "User | Tests | loss [chosen file User/Tests/broken.csv not loaded: line 3, column 2 (left ear in dB "
                   "HL): \"x\" is not a number; the profile stays as it was]"},
        {"gone", "User | Tests | loss [chosen file User/Tests/gone.csv not loaded: file not found; the profile stays "
                 "as it was]"},
        {"empty", "User | Tests | loss [chosen file User/Tests/empty.csv not loaded: no data: the file is empty; the "
                  "profile stays as it was]"},
        {"labels", "User | Tests | loss [chosen file User/Tests/labels.csv not loaded: no data: the file has no rows "
                   "below its column labels; the profile stays as it was]"},
        {"khz", "User | Tests | loss [chosen file User/Tests/khz.csv not loaded: no usable data: none of its "
                "frequencies (0.5, 1, 4 Hz) is a test frequency (125 to 16000 Hz); the profile stays as it was]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        // The loss profile is not loaded again between the cases, so each refusal must leave it
        // whole for the next one. The info text is compared in full, so it names only the latest
        // refused file and does not collect earlier ones.
        choose(0, k.file);
        EXPECT_EQ(s.p(grp_user_ht, 0, ht_profile_loc).get_text_value(), "User/Tests/loss");
        EXPECT_EQ(c.ht_data[0][0].size(), 5u);
        EXPECT_NEAR(c.xs_plane(xs_user)[at4k], 40.0f, 0.5f);
        EXPECT_EQ(info(s, 0), k.info);
    }
    // The next reload of the kept file drops the note; the other slot was
    // never touched.
    s.set_value(grp_hc, outlier_threshold_db, 60.0f);
    s.settle();
    EXPECT_EQ(info(s, 0), "User | Tests | loss");
    EXPECT_EQ(s.p(grp_user_ht, 1, ht_profile_loc).get_text_value(), "Factory/Default/h_default");

    // A location that comes from elsewhere (a preset, the state, a host)
    // whose file is refused reads the default profile, as at start.
    testing::internal::CaptureStdout();
    // Sets the location itself instead of going through the file slot's entry. There is no earlier
    // choice to hold on to, so the refused location stays in the parameter and the curve comes
    // from the default profile.
    s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Tests/euro");
    s.settle();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.p(grp_user_ht, 0, ht_profile_loc).get_text_value(), "User/Tests/euro");
    EXPECT_EQ(c.xs_plane(xs_user)[at4k], 0.0f);
    EXPECT_NE(info(s, 0).find("default profile used"), std::string::npos) << info(s, 0);
}

TEST(Profiles, SubProfileFallsBackToTheFullListAndIndicesAreClamped) {
    Started_ORVA s;
    ASSERT_EQ(s.core->sub_profiles().size(), 4u);
    ASSERT_EQ(s.core->sub_profiles()[3].name, "Speech");
    // Two of the four speech frequencies: not covered, back to entry 0.
    s.write_profile("User/Tests/few", "f,l,r\n125,5,5\n250,5,5\n500,5,5\n1000,5,5\n");
    s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Tests/few");
    s.select(grp_user_ht, 0, 3, ht_sub_profile);
    s.settle();
    // The fallback is written back into the parameter, so the selection shown matches the data
    // used. The Speech entry needs 500, 1000, 2000 and 4000 Hz, and this file has only the first
    // two.
    EXPECT_EQ(s.p(grp_user_ht, 0, ht_sub_profile).cur.list_index, 0);
    EXPECT_EQ(s.core->sp_fq[0][0], (std::vector<float>{125, 250, 500, 1000}));
    // The full factory profile covers it: only its four frequencies are kept.
    s.set_text(grp_user_ht, 0, ht_profile_loc, "Factory/Default/h_default");
    // Chosen again because the fallback above moved the selection to entry 0. The location is set
    // first, so the new file is the one the choice is judged against.
    s.select(grp_user_ht, 0, 3, ht_sub_profile);
    s.settle();
    EXPECT_EQ(s.p(grp_user_ht, 0, ht_sub_profile).cur.list_index, 3);
    EXPECT_EQ(s.core->sp_fq[0][1], (std::vector<float>{500, 1000, 2000, 4000}));
    // Selections from a file or host outside the lists.
    for (int32_t bad : {17, -1}) {
        // set_index stores the value as it is, without the check a normal choice would get.
        // Marking everything then sends the bad index through all the steps that use it, once
        // above the list and once below it.
        s.p(grp_user_ht, 0, ht_sub_profile).set_index(bad);
        s.p(grp_band_num, mbe_ms_m).set_index(bad);
        s.core->mark_all_updates();
        s.settle();
        EXPECT_FALSE(s.core->sp_fq[0][0].empty()) << bad;
        for (float v : {s.core->xs_plane(xs_mbe + 2)[100], s.core->xs_plane(xs_smoothed)[4000]})
            EXPECT_TRUE(std::isfinite(v)) << bad;
    }
}

TEST(Profiles, WithoutASubProfileListEveryPointIsUsed) {
    Started_ORVA s(48000.0, [](Started_ORVA& st) {
        // An unclosed bracket makes the YAML unreadable, which leaves the list empty. With no
        // entry to filter by, the default profile's 14 points all pass, starting at 125 Hz.
        testsupport::Temp_Dir::write_abs(st.res_dir() + "/sub_profiles.yaml", "All: [125, 250\n");
    });
    EXPECT_TRUE(s.core->sub_profiles().empty());
    EXPECT_EQ(s.p(grp_user_ht, 0, ht_sub_profile).get_item_count(), 0);
    EXPECT_EQ(s.core->sp_fq[0][0].size(), 14u);
    EXPECT_EQ(s.core->usr_fq_min[0][0], 125.0f);
}

TEST(ORVA_Lifetime, DestroyedWhileTimerZeroRunsItsNodes) {
    // Timer 0 keeps rebuilding everything while the core is deleted: the
    // timer stops before the product's members go (run with a sanitizer).
    testsupport::Temp_Dir dir;
    // The folder and the environment are declared outside the loop, so they outlive each core,
    // including the timer work that may still be going on while the core is deleted.
    coretest::Xdg_Env env(dir);
    coretest::write_skin(dir);
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3; ++round) {
        auto core = std::make_unique<ORVA>();
        QEV::CORE::Start_Hooks hooks;
        hooks.start_sample_rate = 48000.0 + round;
        (void)QEV::CORE::start_core(*core, hooks);
        for (int k = 0; k < 5; ++k) {
            // Marking everything again every 3 ms gives the timer fresh work throughout. There is
            // no settle before the reset, so the deletion can fall in the middle of a run, and
            // three rounds give it several chances to do so.
            core->mark_all_updates();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // Nothing is asserted afterwards: the test passes when the deletion neither crashes nor
        // hangs.
        core.reset();
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace producttest
