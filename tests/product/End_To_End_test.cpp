// From a profile file to the filtered signal: the product core started on
// temporary folders, the update procedures run, and impulses pushed through
// the audio entry. Expected corrections are worked out from the correction
// rules for the settings a fresh start has.

#include "product/Product_Fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>

namespace producttest {
namespace {

constexpr double k_rate = 48000.0;
constexpr float k_amp = 0.5f;

/// The rows of a profile CSV with the same level (0 dB HL) in both ears at every
/// entry of the full test-frequency list, except the entry at `loss_fq`, which holds
/// `left_loss` and `right_loss`.
std::string profile_csv(double loss_fq, float left_loss, float right_loss) {
    static const int k_fq[] = {125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000, 12500, 16000};
    std::string s = "frequency_hz,left_db_hl,right_db_hl\n";
    for (int f : k_fq) {
        const bool at = f == loss_fq;
        s += std::to_string(f) + "," + std::to_string(at ? left_loss : 0.0f) + "," +
             std::to_string(at ? right_loss : 0.0f) + "\n";
    }
    return s;
}

/// The response of the audio chain to impulses of k_amp on the two inputs
/// (either may be 0), `len` samples per output channel, scaled back by k_amp.
struct Response {
    std::vector<float> l, r;
};

Response impulse_response(Started_ORVA& s, float in_l, float in_r, std::size_t len) {
    std::vector<float> il(len, 0.0f), ir(len, 0.0f), ol, orr;
    il[0] = k_amp * in_l;
    ir[0] = k_amp * in_r;
    s.process(il, ir, ol, orr, 512);
    for (auto* v : {&ol, &orr})
        for (float& x : *v) x /= k_amp;
    return {ol, orr};
}

/// Switches the limiter off: it is on in a fresh start and delays and
/// scales the signal, while these tests measure the correction filter.
void filter_only(Started_ORVA& s) {
    s.select(grp_module, lim_on, 0);
    s.settle();
}

/// |H| in dB at `f` Hz of a response.
double gain_db(const std::vector<float>& h, double f) {
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * f / k_rate;
    for (std::size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, w * static_cast<double>(n));
    return db(std::abs(sum));
}

std::size_t peak_index(const std::vector<float>& h) {
    return static_cast<std::size_t>(
        std::max_element(h.begin(), h.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - h.begin());
}

/// Log10 half-widths of a multiband transition (shapes 0.3, the
/// declarations' start value): (0.7^2 * 0.24 + 0.01) times the log
/// distance to the neighbouring edge.
double half_width(double log_distance) { return (0.7 * 0.7 * 0.24 + 0.01) * log_distance; }

TEST(EndToEnd, ProfileEqualToTheReferenceGivesAUnitImpulse) {
    struct Case {
        const char* name;
        std::function<void(Started_ORVA&)> files;
        const char* profile_loc;
    };
    // The shipped data (0 dB HL reference, neutral default profile) and a
    // reference of its own with the same shape as the profile.
    const char* levels = "125,10\n250,10\n500,10\n750,12\n1000,15\n1500,14\n2000,18\n3000,20\n4000,25\n6000,22\n"
                         "8000,20\n10000,19\n12500,18\n16000,18\n";
    auto own_reference = [levels](Started_ORVA& s) {
        testsupport::Temp_Dir::write_abs(s.res_dir() + "/h_ref.csv", std::string("f,l\n") + levels);
        std::string csv = "f,l,r\n";
        for (const char* p = levels; *p;) {
            const char* eol = std::strchr(p, '\n');
            const std::string row(p, eol);
            csv += row + "," + row.substr(row.find(',') + 1) + "\n";
            p = eol + 1;
        }
        s.write_profile("User/Test/same", csv);
    };
    const Case cases[] = {{"shipped", nullptr, nullptr}, {"own_reference", own_reference, "User/Test/same"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started_ORVA s(k_rate, c.files);
        filter_only(s);
        if (c.profile_loc) {
            s.set_text(grp_user_ht, 0, ht_profile_loc, c.profile_loc);
            s.settle();
        }
        ASSERT_EQ(s.core->fir_len(), 4096);
        const Response r = impulse_response(s, 1.0f, 1.0f, 3 * 4096);
        for (const std::vector<float>* h : {&r.l, &r.r}) {
            const std::size_t d = peak_index(*h);
            EXPECT_EQ(d, 2048u);
            double err = 0.0;
            for (std::size_t n = 0; n < h->size(); ++n)
                err = std::max(err, std::fabs(static_cast<double>((*h)[n]) - (n == d ? 1.0 : 0.0)));
            EXPECT_LT(db(err), -60.0);
        }
    }
}

TEST(EndToEnd, LossAtFourKilohertzRaisesFourKilohertzByTheCorrectionRules) {
    Started_ORVA s;
    filter_only(s);
    const float loss = 40.0f;
    s.write_profile("User/Test/loss4k", profile_csv(4000, loss, loss));
    s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Test/loss4k");
    s.settle();

    // The settings of a fresh start.
    const float up = s.p(grp_hc, glob_corr_up).get_plain_value();
    ASSERT_FLOAT_EQ(up, 0.2f);
    ASSERT_GE(s.p(grp_hc, max_corr_db).get_plain_value(), loss);
    ASSERT_EQ(s.p(grp_hc, stereo_mode).cur.list_index, 0);
    ASSERT_EQ(s.p(grp_hc, smooth).get_plain_value(), 0.0f);
    // REF weight (set 0): bands 0 / 1 / 0.7 split at 200 and 15000 Hz; 1 and
    // 4 kHz lie between its two transitions.
    const double ref_lo_end = std::pow(10.0, std::log10(200.0) + half_width(std::log10(15000.0 / 200.0)));
    const double ref_hi_start = std::pow(10.0, std::log10(15000.0) - half_width(std::log10(15000.0 / 200.0)));
    ASSERT_LT(ref_lo_end, 1000.0);
    ASSERT_GT(ref_hi_start, 4001.5);
    // CR weight (set 7): bands 0.3 / 0.8 / 0.5 split at 1000 and 5000 Hz;
    // 4 kHz lies below the second transition, so the weight there is 0.8.
    const double cr_hi_start = std::pow(10.0, std::log10(5000.0) - half_width(std::log10(5000.0 / 1000.0)));
    ASSERT_GT(cr_hi_start, 4001.5);
    ASSERT_EQ(s.p(grp_band_p, mbe_cr, 1, 0).get_plain_value(), 0.8f);
    // Loss 40 dB, both ears alike (MS keeps it), times REF 1, CR 0.8 and
    // the boost factor; 1 kHz has no loss and no correction.
    const double expected = loss * 1.0 * 0.8 * up;

    const Response r = impulse_response(s, 1.0f, 1.0f, 4096 + 2048);
    for (const std::vector<float>* h : {&r.l, &r.r}) {
        const double rise = gain_db(*h, 4000.0) - gain_db(*h, 1000.0);
        EXPECT_NEAR(rise, expected, 0.05);
        EXPECT_NEAR(gain_db(*h, 1000.0), gain_db(*h, 500.0), 0.05);
    }
}

struct Mode_Case {
    const char* name;
    int32_t stereo;       ///< stereo_mode index
    int32_t filter_mode;  ///< 0 linear, 1 minimum phase
    float in_l, in_r;     ///< impulse on each input
    double rise_l, rise_r; ///< expected 4 kHz over 1 kHz, dB, per output
};
void PrintTo(const Mode_Case& c, std::ostream* os) { *os << c.name; }

/// One started core for the whole table: each case sets every setting its
/// response depends on, and an impulse response leaves the filters' history
/// silent again.
class EndToEndModes : public testing::TestWithParam<Mode_Case> {
protected:
    static void SetUpTestSuite() {
        started_ = std::make_unique<Started_ORVA>();
        filter_only(*started_);
        // Left ear 40 dB loss at 4 kHz, right ear none.
        started_->write_profile("User/Test/left4k", profile_csv(4000, 40.0f, 0.0f));
    }
    static void TearDownTestSuite() { started_.reset(); }
    static inline std::unique_ptr<Started_ORVA> started_;
};

TEST_P(EndToEndModes, CorrectionAt4kHz) {
    const Mode_Case& mc = GetParam();
    Started_ORVA& s = *started_;
    s.set_text(grp_user_ht, 0, ht_profile_loc, "User/Test/left4k");
    s.select(grp_hc, stereo_mode, mc.stereo);
    s.select(grp_hc, filter_mode, mc.filter_mode);
    // Mid/side: the side weight is 0 (one band), so the side filter is flat.
    s.select(grp_band_num, mbe_ms_s, 1);
    s.set_value(grp_band_p, mbe_ms_s, 0.0f, 0, 0);
    // Left/right: full left/right difference.
    s.set_value(grp_hc, glob_lr_mono, 1.0f);
    s.settle();

    const Response r = impulse_response(s, mc.in_l, mc.in_r, 4096 + 2048);
    const double rise_l = gain_db(r.l, 4000.0) - gain_db(r.l, 1000.0);
    const double rise_r = gain_db(r.r, 4000.0) - gain_db(r.r, 1000.0);
    EXPECT_NEAR(rise_l, mc.rise_l, 0.05);
    EXPECT_NEAR(rise_r, mc.rise_r, 0.05);
    const std::size_t peak = peak_index(r.l);
    if (mc.filter_mode == 1) EXPECT_LT(peak, 256u);
    else EXPECT_EQ(peak, 2048u);
}

// MS: lo = 0, d = 40: mid target 40 * MS_M 0.8 = 32 -> 32 * CR 0.8 * 0.2 =
// 5.12 dB; side target 0. A mono impulse reaches only the mid filter, a pure
// side impulse only the side filter.
// LR-C with full difference: mean 20, half difference 0.5 * 1 * 40 * LR-P
// 0.8 = 16 -> left 36, right 4 -> 5.76 dB and 0.64 dB on the two channels.
INSTANTIATE_TEST_SUITE_P(
    Modes, EndToEndModes,
    testing::Values(Mode_Case{"ms_mono_linear", 0, 0, 1.0f, 1.0f, 5.12, 5.12},
                    Mode_Case{"ms_side_linear", 0, 0, 1.0f, -1.0f, 0.0, 0.0},
                    Mode_Case{"ms_mono_minimum", 0, 1, 1.0f, 1.0f, 5.12, 5.12},
                    Mode_Case{"lr_linear", 1, 0, 1.0f, 1.0f, 5.76, 0.64},
                    Mode_Case{"lr_minimum", 1, 1, 1.0f, 1.0f, 5.76, 0.64}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace producttest
