// The convolution designer: sizing, transforms with normalisation,
// publication by flip word and the spectrum for the display.

#include "engine/CNV_Fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cnvtest {
namespace {

// Drives the convolution designer of a real engine directly, without processing audio, and reads
// back what it publishes for a slot. load_slot fills the source buffers and runs the length and
// data updates; a good result is normalised, published and marked by the flip word, while a failed
// one leaves the earlier response and its display spectrum in place. published_channel copies one
// published channel out and gives an empty signal when the slot has no response or too few
// channels, so a comparison of two results needs a check that something was published.
Signal published_channel(ORVA_DSP& dsp, int32_t s, int32_t c) {
    const auto pub = designer(dsp).published(s);
    if (pub.len < 1 || c >= pub.nch) return {};
    return Signal(pub.ch[c], pub.ch[c] + pub.len);
}

TEST(CnvDesigner, UnitImpulsePublishedUnchangedWithItsSpectrum) {
    auto dsp = make_engine();
    ORVA_DSP_CTX_CNV_PLG& plg = designer(*dsp);
    EXPECT_EQ(plg.flip(0), 0);
    load_slot(*dsp, 0, {impulse(1000, 0), impulse(1000, 0)});
    EXPECT_EQ(plg.flip(0), 1);
    EXPECT_EQ(published_channel(*dsp, 0, 0), impulse(1000, 0));
    // The published pointer is the designer's own buffer, not a further copy of it.
    EXPECT_EQ(plg.get_buf(ORVA_DSP_CTX_CNV_PLG::k_buf_ir_t, 0, 1), plg.published(0).ch[1]);

    // N 1024, FD_N 513, axis step rate / 1023, 0 dB on channels 1 and 2,
    // channels 3 and 4 left at zero (a mono file fills two channels).
    EXPECT_EQ(plg.param.slot[0].fd_n, 513);
    const float* axis = plg.get_buf(ORVA_DSP_CTX_CNV_PLG::k_buf_ui, 0, 0);
    ASSERT_NE(axis, nullptr);
    EXPECT_FLOAT_EQ(axis[1], static_cast<float>(48000.0 / 1023.0));
    // The step divides by N - 1 = 1023 and not by 1024, so the last entry is 512 * 46.92 = about
    // 24023.5 Hz, just above half the sample rate.
    EXPECT_FLOAT_EQ(axis[512], static_cast<float>(512 * (48000.0 / 1023.0)));
    for (int32_t i = 0; i < 513; ++i) {
        ASSERT_NEAR(plg.get_buf(0, 0, 1)[i], 0.0f, 1e-5f);
        ASSERT_EQ(plg.get_buf(0, 0, 1)[i], plg.get_buf(0, 0, 2)[i]);
        ASSERT_EQ(plg.get_buf(0, 0, 3)[i], 0.0f);
        ASSERT_EQ(plg.get_buf(0, 0, 4)[i], 0.0f);
    }
    // Kinds and indices outside the buffers.
    EXPECT_EQ(plg.get_buf(3, 0, 0), nullptr);
    EXPECT_EQ(plg.get_buf(0, 4, 0), nullptr);
    EXPECT_EQ(plg.get_buf(0, -1, 0), nullptr);
    // The limits differ by kind: kind 0 has an axis and four channels, so 5 is the first bad
    // index, while kind 1 has only four channels and fails at 4.
    EXPECT_EQ(plg.get_buf(0, 0, 5), nullptr);
    EXPECT_EQ(plg.get_buf(1, 0, 4), nullptr);
}

TEST(CnvDesigner, NormalisesToUnitSpectralRms) {
    struct Case {
        const char* name;
        Channels ir;
    } cases[] = {
        {"scaled impulse", {impulse(512, 0, 10.0f), impulse(512, 0, 10.0f)}},
        {"noise", {decaying_noise(3000, 1), decaying_noise(3000, 2)}},
        {"four channels", {decaying_noise(777, 3), impulse(777, 5, 0.1f), decaying_noise(777, 4), impulse(777, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dsp = make_engine();
        load_slot(*dsp, 1, c.ir);
        const auto pub = designer(*dsp).published(1);
        ASSERT_EQ(pub.nch, static_cast<int32_t>(c.ir.size()));
        // Mean |X_k|^2 over all bins of all channels, N = the next power of two.
        double sum = 0.0;
        int64_t bins = 0;
        for (int32_t ch = 0; ch < pub.nch; ++ch) {
            // Finds the smallest power of two from 16 up that holds the response: 777 gives 1024,
            // 3000 gives 4096 and 512 stays 512.
            int32_t n = 16;
            while (n < pub.len) n *= 2;
            Signal x(pub.ch[ch], pub.ch[ch] + pub.len);
            x.resize(static_cast<std::size_t>(n), 0.0f);
            for (double m : dft_mag(x)) sum += m * m, ++bins;
        }
        EXPECT_NEAR(sum / bins, 1.0, 1e-3);
        // The shape is kept: a pure scale of the source.
        const double k = pub.ch[0][0] / c.ir[0][0];
        for (int32_t i = 0; i < pub.len; i += 37) ASSERT_NEAR(pub.ch[0][i], c.ir[0][i] * k, 1e-5) << i;
    }
    auto dsp = make_engine();
    load_slot(*dsp, 0, {impulse(512, 0, 10.0f), impulse(512, 0, 10.0f)});
    EXPECT_EQ(published_channel(*dsp, 0, 0), impulse(512, 0)) << "exactly the unit impulse";
}

TEST(CnvDesigner, FailedResultsKeepThePreviousPublication) {
    struct Case {
        const char* name;
        Channels ir;
    } cases[] = {
        {"silence", {Signal(600, 0.0f), Signal(600, 0.0f)}},
        {"nan", {impulse(600, 3, NAN), impulse(600, 3)}},
        {"tiny", {impulse(600, 0, 1e-15f), impulse(600, 0, 1e-15f)}},
    };
    // An all-zero response, a NaN in one channel of two and a level near zero all have to be
    // refused; one bad channel is enough to reject the whole set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dsp = make_engine();
        ORVA_DSP_CTX_CNV_PLG& plg = designer(*dsp);
        load_slot(*dsp, 2, {impulse(300, 7), impulse(300, 7)});
        const int32_t flip = plg.flip(2);
        const auto before = plg.published(2);
        load_slot(*dsp, 2, c.ir); // a new length: "LEN" resizes only the unpublished copy
        EXPECT_EQ(plg.flip(2), flip);
        const auto after = plg.published(2);
        EXPECT_EQ(after.generation, before.generation);
        // The same pointer, not just the same samples: a reader still using the published buffer
        // must not have it resized beneath it.
        EXPECT_EQ(after.ch[0], before.ch[0]);
        EXPECT_EQ(published_channel(*dsp, 2, 0), impulse(300, 7));
        // 300 samples transform at 512, giving 257 bins; the rejected 600 would have given 513.
        EXPECT_EQ(plg.param.slot[2].fd_n, 257) << "the display shows the published response";
    }
}

TEST(CnvDesigner, LenZeroAndOutOfRangeRecordsChangeNothing) {
    auto dsp = make_engine();
    ORVA_DSP_CTX_CNV_PLG& plg = designer(*dsp);
    load_slot(*dsp, 3, {impulse(64, 1), impulse(64, 1)});
    const auto before = plg.published(3);
    plg.param.slot[3].len = 0;
    plg.update_conv_len(3);
    plg.update_conv_data(3);
    EXPECT_EQ(plg.published(3).generation, before.generation);
    EXPECT_EQ(plg.get_buf(1, 3, 0), nullptr) << "LEN 0 empties the source";

    for (int32_t len : {-5, k_cnv_max_len + 1}) {
        plg.param.slot[3].len = len;
        plg.update_conv_len(3);
        plg.update_conv_data(3);
    }
    // More channels than a slot holds: the first four are used.
    plg.param.slot[3].len = 64;
    plg.param.slot[3].nch = 9;
    plg.update_conv_len(3);
    // The length update has to run first: a zero length empties the source buffers, and get_buf
    // then gives null.
    for (int c = 0; c < 4; ++c) plg.get_buf(1, 3, c)[0] = 1.0f;
    plg.update_conv_data(3);
    // Slots 7 and -1 do not exist; the calls have to return without disturbing slot 3.
    plg.update_conv_len(7);
    plg.update_conv_data(-1);
    EXPECT_EQ(plg.published(3).nch, 4);
}

TEST(CnvDesigner, UnsupportedKindIsBypassedAndHrtfLeavesAnOddChannel) {
    auto dsp = make_engine();
    Slot_TF tf;
    tf.on[0] = true;
    tf.kind[0] = 6;
    load_slot(*dsp, 0, {impulse(256, 0, 2.0f), impulse(256, 0, 2.0f)}, 48000.0f, tf);
    EXPECT_EQ(published_channel(*dsp, 0, 0), impulse(256, 0)) << "bypassed, then normalised";

    // HRTF on three channels: the pair (0, 1) is crossfed, channel 2 only scaled.
    Slot_TF hrtf;
    hrtf.on[1] = true;
    hrtf.kind[1] = 5;
    const float p[8] = {1.0f};
    std::memcpy(hrtf.p[1], p, sizeof p);
    const Channels ir = {impulse(256, 0), impulse(256, 4), decaying_noise(256, 5)};
    load_slot(*dsp, 1, ir, 48000.0f, hrtf);
    const auto pub = designer(*dsp).published(1);
    ASSERT_EQ(pub.nch, 3);
    const double k = pub.ch[0][0]; // the normalisation scale (left = 1 at 0 before)
    EXPECT_NEAR(pub.ch[0][4], k, 1e-5) << "right reached left";
    EXPECT_NEAR(pub.ch[1][0], k, 1e-5) << "left reached right";
    // The same k as for the pair: normalisation uses one scale for all channels, so their balance
    // is kept.
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(pub.ch[2][i], ir[2][i] * k, 1e-6) << i;
}

// The designer's result does not depend on how many workers ran the
// transforms.
TEST(CnvDesigner, ThreadedTransformsPublishTheSerialResult) {
    Slot_TF tf;
    tf.on[0] = tf.on[1] = true;
    tf.kind[0] = 0; // INVERT, defaults
    const float invert[8] = {0.5f, 0.15f, 0.0f, 0.375f, 0.5f, 0.0f, 0.0f, 0.0f};
    tf.kind[1] = 2; // DIFFUSE, defaults
    const float diffuse[8] = {0.35f, 0.3f, 0.1f, 0.85f, 0.2f, 0.0f, 0.5f, 0.8233036f};
    std::memcpy(tf.p[0], invert, sizeof invert);
    std::memcpy(tf.p[1], diffuse, sizeof diffuse);
    Channels ir;
    for (uint32_t c = 0; c < 4; ++c) ir.push_back(decaying_noise(65536, 40 + c));

    Channels result[2];
    for (int run = 0; run < 2; ++run) {
        auto dsp = make_engine();
        designer(*dsp).set_processor_count(run == 0 ? 1 : 8);
        load_slot(*dsp, 0, ir, 48000.0f, tf);
        for (int32_t c = 0; c < 4; ++c) result[run].push_back(published_channel(*dsp, 0, c));
        // Stops the test if nothing was published, since two empty results would compare equal
        // below.
        ASSERT_EQ(result[run][0].size(), 65536u);
    }
    // Exact equality, with no tolerance: the worker count may not change even the rounding.
    EXPECT_EQ(result[0], result[1]);
    // With identical channels, a mix-up between workers would go unseen.
    EXPECT_NE(result[0][0], result[0][1]) << "the channels got their own noise";
}

} // namespace
} // namespace cnvtest
