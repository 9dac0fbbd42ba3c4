// The convolution slot nodes: files into slots, their texts, the slot
// settings, transforms and the hand-over, end to end through the audio entry.

#include "product/Product_Fixture.h"

#include "dsplib/fft_spectrum.h"
#include "engine/CNV_Test_Signals.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"
#include "engine/Wav_Fixture.h"
#include "support/Flac_Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace producttest {
namespace {

using cnvtest::Signal;
using cnvtest::Wav_Layout;
using QEV::DSP::IMPL::CNV_PLG_SLOT;
using QEV::DSP::IMPL::ORVA_DSP_CTX_CNV_PLG;

/// A started core with helpers for the convolution slots; the hearing
/// correction and the limiter are off, so the slots alone shape the signal.
struct Slots : Started_ORVA {
    explicit Slots(double rate = 48000.0) : Started_ORVA(rate) {
        select(grp_module, hc_on, 0);
        select(grp_module, lim_on, 0);
        settle();
    }

    std::string ir_dir() const { return data_dir() + "/Vantrel/shared/wav/ir"; }
    void write_ir(const std::string& loc, const std::string& bytes) const {
        testsupport::Temp_Dir::write_abs(ir_dir() + "/" + loc + ".wav", bytes);
    }
    /// Points slot s at `loc` and runs the update procedures.
    void choose(int32_t s, const std::string& loc) {
        set_text(grp_convo_st, s, cnv_file_loc, loc);
        settle();
    }
    /// Global on, slot on with the given mix.
    void play(int32_t s, float mix = 1.0f) {
        select(grp_module, cnv_glob_on, 1);
        select(grp_convo_slot, s, 1, cnv_on);
        set_value(grp_convo_slot, s, mix, cnv_mix);
        settle();
    }
    ORVA_DSP_CTX_CNV_PLG& designer() {
        return *static_cast<ORVA_DSP_CTX_CNV_PLG*>(engine().group(QEV::DSP::k_grp_cnv_plg)->ctx[0].get());
    }
    const CNV_PLG_SLOT& slot(int32_t s) { return designer().param.slot[s]; }
    std::string info(int32_t s) { return std::string(as_view(p(grp_convo_st, s, cnv_file_info).get_text_value())); }
    std::string prop(int32_t s) { return std::string(as_view(p(grp_convo_st, s, cnv_file_prop_info).get_text_value())); }
    /// A stereo signal through the audio entry in blocks of 256.
    std::vector<Signal> run(const Signal& l, const Signal& r) {
        std::vector<Signal> out(2);
        process(l, r, out[0], out[1], 256);
        return out;
    }
};

std::vector<std::vector<float>> stereo_impulse(int32_t len, int32_t at, float gain = 1.0f) {
    return {cnvtest::impulse(len, at, gain), cnvtest::impulse(len, at, gain)};
}

TEST(ConvoSlots, DefaultLocationsLeaveTheSlotEmpty) {
    Slots s;
    for (int32_t k = 0; k < k_convo_slot_count; ++k) {
        EXPECT_EQ(s.info(k), "[default empty file]");
        EXPECT_EQ(s.prop(k), "[no file loaded]");
        EXPECT_EQ(s.slot(k).len, 0);
    }
    // A file at the default location is never read.
    s.write_ir("Factory/Default/default", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(32, 0)}));
    for (const char* loc : {" Factory / Default / default ", "Factory/Default/default/more", "Factory/Default/default"}) {
        s.write_ir("Bank/Folder/room", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(64, 0)}));
        s.choose(1, "Bank/Folder/room");
        ASSERT_EQ(s.slot(1).len, 64);
        s.choose(1, loc);
        EXPECT_EQ(s.info(1), "[default empty file]") << loc;
        EXPECT_EQ(s.prop(1), "[no file loaded]") << loc;
        EXPECT_EQ(s.slot(1).len, 0) << loc;
        EXPECT_TRUE(s.core->cnv_ir[1][0].empty()) << loc;
    }
}

TEST(ConvoSlots, FilesAreBroughtToTheEngineRate) {
    struct Case {
        const char* name;
        double engine_rate;
        uint32_t file_rate;
        int32_t channels, frames;
        int32_t len, nch;
        const char* prop; // nullptr: not compared
    } cases[] = {
        {"same rate", 48000.0, 48000, 2, 1000, 1000, 2, "2 channels, 20.8 ms, 48 kHz"},
        {"44.1k mono on 48k", 48000.0, 44100, 1, 44100, 48000, 2, "1 channel, 1 s, 44.1 kHz resampled to 48 kHz"},
        {"48k on 44.1k", 44100.0, 48000, 2, 48000, 44100, 2, "2 channels, 1 s, 48 kHz resampled to 44.1 kHz"},
        {"three channels", 48000.0, 48000, 3, 500, 500, 3, "3 channels, 10.4 ms, 48 kHz"},
        {"four channels", 48000.0, 96000, 4, 1000, 500, 4, "4 channels, 10.4 ms, 96 kHz resampled to 48 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s(c.engine_rate);
        Wav_Layout w;
        for (int32_t ch = 0; ch < c.channels; ++ch) w.channels.push_back(cnvtest::decaying_noise(c.frames, 3 + ch));
        w.rate = c.file_rate;
        s.write_ir("Bank/Folder/file", cnvtest::wav_bytes(w));
        s.choose(2, "Bank/Folder/file");
        EXPECT_EQ(s.info(2), "file");
        if (c.prop) {
            EXPECT_EQ(s.prop(2), c.prop);
        }
        EXPECT_EQ(s.slot(2).len, c.len);
        EXPECT_EQ(s.slot(2).nch, c.nch);
        EXPECT_EQ(s.slot(2).nch_f, c.channels);
        EXPECT_EQ(s.core->cnv_ir[2][0].size(), static_cast<std::size_t>(c.len));
        // The designer got every channel; a mono file feeds both.
        ORVA_DSP_CTX_CNV_PLG& d = s.designer();
        const auto pub = d.published(2);
        ASSERT_EQ(pub.len, c.len);
        ASSERT_EQ(pub.nch, c.nch);
        if (c.channels == 1) {
            for (int32_t i = 0; i < c.len; i += 101) ASSERT_EQ(pub.ch[0][i], pub.ch[1][i]);
        }
    }
}

TEST(ConvoSlots, TransformsPadTheResponseToAPowerOfTwo) {
    Slots s;
    s.write_ir("Bank/Folder/file", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(44100, 10)}));
    s.choose(0, "Bank/Folder/file");
    EXPECT_EQ(s.slot(0).len, 44100);
    s.select(grp_convo_slot, 0, 1, cnv_tf1_on);
    s.settle();
    EXPECT_EQ(s.slot(0).len, 65536);
    EXPECT_EQ(s.designer().published(0).len, 65536);
    s.choose(0, "Factory/Default/default");
    EXPECT_EQ(s.slot(0).len, 0) << "no file: no length, transform or not";
}

TEST(ConvoSlots, BlockSizes) {
    struct Row {
        int32_t base, len, block;
    } rows[] = {{512, 65536, 512}, {512, 1000, 128}, {512, 200, 64}, {512, 3, 64},    {512, 0, 64},
                {4096, 65536, 4096}, {4096, 48000, 4096}, {0, 65536, 64}, {64, 48000, 64}, {512, 512, 64}};
    for (const Row& r : rows) EXPECT_EQ(cnv_block_size_for(r.base, r.len), r.block) << r.base << " " << r.len;
}

TEST(ConvoSlots, IdentityDelayMixAndSwitchesThroughTheAudioEntry) {
    Slots s;
    s.write_ir("Bank/Folder/unit", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(256, 0, 0.5f)}));
    s.write_ir("Bank/Folder/late", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(2048, 300, 0.5f)}));
    const Signal l = cnvtest::decaying_noise(4096, 1, 0.5), r = cnvtest::decaying_noise(4096, 2, 0.5);
    auto expect_delayed = [&](const std::vector<Signal>& out, int32_t d, float wet) {
        for (int32_t i = 0; i < 4096; ++i) {
            const float want_l = wet * (i >= d ? l[i - d] : 0.0f) + (1.0f - wet) * l[i];
            ASSERT_NEAR(out[0][i], want_l, 1e-5f) << i;
            const float want_r = wet * (i >= d ? r[i - d] : 0.0f) + (1.0f - wet) * r[i];
            ASSERT_NEAR(out[1][i], want_r, 1e-5f) << i;
        }
    };
    // The responses are normalised: the file's 0.5 plays as 1.
    s.choose(0, "Bank/Folder/unit");
    s.play(0);
    expect_delayed(s.run(l, r), 0, 1.0f);
    s.choose(0, "Bank/Folder/late");
    expect_delayed(s.run(l, r), 300, 1.0f);
    s.set_value(grp_convo_slot, 0, 0.25f, cnv_mix);
    s.settle();
    expect_delayed(s.run(l, r), 300, 0.25f);
    // Series: slot 1 adds its delay to slot 0's.
    s.choose(1, "Bank/Folder/late");
    s.play(1);
    s.set_value(grp_convo_slot, 0, 1.0f, cnv_mix);
    s.settle();
    expect_delayed(s.run(l, r), 600, 1.0f);

    // Off by the global switch, by the slot switch, or by a mix of 0.
    s.select(grp_module, cnv_glob_on, 0);
    s.settle();
    EXPECT_EQ(s.slot(0).on, 0);
    expect_delayed(s.run(l, r), 0, 0.0f);
    s.select(grp_module, cnv_glob_on, 1);
    s.select(grp_convo_slot, 1, 0, cnv_on);
    s.set_value(grp_convo_slot, 0, 0.0f, cnv_mix);
    s.settle();
    EXPECT_EQ(s.slot(0).on, 1) << "a mix of 0 leaves the slot on";
    EXPECT_EQ(s.slot(1).on, 0);
    expect_delayed(s.run(l, r), 0, 0.0f);
}

// A generated 44.1 kHz stereo file loaded into a slot of a 48 kHz engine
// comes out at the engine rate, normalised.
TEST(ConvoSlots, A44kFileComesOutResampledAndNormalised) {
    Slots s;
    s.write_ir("Bank/Folder/hall", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(4410, 441, 0.5f), 44100}));
    s.choose(3, "Bank/Folder/hall");
    s.play(3);
    EXPECT_EQ(s.prop(3), "2 channels, 100 ms, 44.1 kHz resampled to 48 kHz");
    const std::vector<Signal> out = s.run(cnvtest::impulse(8192, 0), cnvtest::impulse(8192, 0));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(cnvtest::peak_index(out[c]), 480) << "10 ms at 48 kHz";
        vdsp::fft_spectrum sp;
        ASSERT_TRUE(sp.analyse(4800, out[c].data()));
        const float* il = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
        double sum = 0.0;
        for (int32_t k = 0; k < sp.bins; ++k) sum += double(il[2 * k]) * il[2 * k] + double(il[2 * k + 1]) * il[2 * k + 1];
        EXPECT_NEAR(sum / sp.bins, 1.0, 1e-3) << "mean |X|^2 of the played response";
    }
}

TEST(ConvoSlots, UnusableFilesLeaveTheSlotEmptyWithAReason) {
    auto ch = [](std::size_t n) { return std::vector<float>(n, 0.25f); };
    struct Case {
        const char* name;
        std::string location;
        std::string bytes; // written at the location when not empty
        const char* reason; // a piece of the property text
        const char* shown;  // the file name shown
    } cases[] = {
        {"missing", "Bank/Folder/none", "", "file not found", "none"},
        {"cut short", "Bank/Folder/cut", cnvtest::wav_bytes(Wav_Layout{{ch(1000), ch(1000)}, 48000, false, -1, -1, 500}),
         "cut short", "cut"},
        {"broken header", "Bank/Folder/broken", cnvtest::wav_bytes(Wav_Layout{{ch(100)}}).substr(0, 30),
         "cannot read the file", "broken"},
        {"no samples", "Bank/Folder/empty", cnvtest::wav_bytes(Wav_Layout{{ch(0)}}), "no samples", "empty"},
        {"zero channels", "Bank/Folder/zero", cnvtest::wav_bytes(Wav_Layout{{ch(10)}, 48000, false, 0}),
         "cannot read the file", "zero"},
        {"five channels", "Bank/Folder/five", cnvtest::wav_bytes(Wav_Layout{{ch(10), ch(10), ch(10), ch(10), ch(10)}}),
         "5 channels", "five"},
        {"sample rate 0", "Bank/Folder/rate0", cnvtest::wav_bytes(Wav_Layout{{ch(10)}, 0}), "cannot read the file",
         "rate0"},
        {"too long", "Bank/Folder/long", cnvtest::wav_bytes(Wav_Layout{{ch(QEV::DSP::k_cnv_max_len + 1)}}),
         "too long", "long"},
        {"30 s", "Bank/Folder/long30", cnvtest::wav_bytes(Wav_Layout{{ch(30 * 48000)}}),
         "the file is too long (30 s, at most 21.8 s)", "long30"},
        {"outside the folder", "../../outside/x", "", "outside the impulse-response folder", "outside"},
        // The file slot takes the three parts, so the location is read below the folder.
        {"absolute", "/etc/ssl/passwd", "", "file not found", "passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots s;
        s.write_ir("Bank/Folder/good", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(256, 20)}));
        s.choose(0, "Bank/Folder/good");
        s.play(0);
        ASSERT_EQ(s.slot(0).on, 1);
        if (!c.bytes.empty()) s.write_ir(c.location, c.bytes);
        s.choose(0, c.location);
        EXPECT_NE(s.prop(0).find(c.reason), std::string::npos) << s.prop(0);
        EXPECT_EQ(s.prop(0).rfind("[not loaded: ", 0), 0u) << s.prop(0);
        EXPECT_EQ(s.info(0), c.shown);
        EXPECT_EQ(s.slot(0).len, 0);
        EXPECT_EQ(s.slot(0).on, 0);
        EXPECT_TRUE(s.core->cnv_ir[0][0].empty());
        EXPECT_EQ(s.core->cnv_wav[0].num_channels(), 1);
        // The slot no longer plays: the signal passes.
        const Signal l = cnvtest::decaying_noise(1024, 7);
        const std::vector<Signal> out = s.run(l, l);
        EXPECT_LT(cnvtest::max_abs_diff(out[0], l), 1e-6);
    }
}

// The file browser lists every file the reader takes (WAV, AIFF, FLAC, in
// any letter case) and a listed file loads into the slot.
TEST(ConvoSlots, BrowserListsAndLoadsEveryFileTheReaderTakes) {
    Slots s;
    const std::string dir = s.ir_dir() + "/Mine/IRs/";
    const std::string flac = testsupport::flac_bytes(stereo_impulse(64, 0), 48000);
    ASSERT_FALSE(flac.empty()) << "libsndfile writes no FLAC";
    testsupport::Temp_Dir::write_abs(dir + "hall.flac", flac);
    testsupport::Temp_Dir::write_abs(dir + "Room.WAV", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(48, 0)}));
    testsupport::Temp_Dir::write_abs(dir + "plate.wav", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(32, 0)}));
    testsupport::Temp_Dir::write_abs(dir + "Spring.aiff", cnvtest::aiff_bytes(Wav_Layout{stereo_impulse(40, 0)}));
    testsupport::Temp_Dir::write_abs(dir + "notes.txt", "not a sound");
    const struct {
        const char* file;
        int32_t len;
    } cases[] = {{"hall.flac", 64}, {"Room.WAV", 48}, {"plate", 32}, {"Spring.aiff", 40}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(s.choose_file(2, "Mine", "IRs", c.file)) << c.file;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.listed_files(), (std::vector<std::string>{"Room.WAV", "Spring.aiff", "hall.flac", "plate"}));
        EXPECT_EQ(s.slot(0).len, c.len) << c.file << ": " << s.prop(0);
        EXPECT_EQ(s.info(0), c.file);
    }
}

// A file chosen in the browser that cannot be used does not replace the
// slot's response: the location, the response and what plays stay, and the
// property text says why the chosen file was not loaded. A location that
// arrives otherwise still empties the slot.
TEST(ConvoSlots, ARefusedChoiceKeepsTheSlotsResponse) {
    Slots s;
    s.write_ir("Mine/IRs/hall", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(48, 0)}));
    // 22 s at 48 kHz: more than a slot holds (21.8 s).
    s.write_ir("Mine/IRs/long", cnvtest::wav_bytes(Wav_Layout{{cnvtest::impulse(22 * 48000, 0)}}));
    s.write_ir("Mine/IRs/text", "RIFF? no, just words");
    s.write_ir("Mine/IRs/empty", "");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.choose_file(2, "Mine", "IRs", "hall"));
    s.play(0);
    ASSERT_EQ(s.slot(0).len, 48);
    const std::string kept_prop = s.prop(0);
    struct Case {
        const char* file;
        const char* why; ///< the start of the reason
    };
    const Case cases[] = {
        {"long", "[the file is too long"},
        {"text", "["},
        {"empty", "["},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        ASSERT_TRUE(s.choose_file(2, "Mine", "IRs", k.file));
        EXPECT_EQ(s.p(grp_convo_st, 0, cnv_file_loc).get_text_value(), "Mine/IRs/hall");
        EXPECT_EQ(s.info(0), "hall");
        EXPECT_EQ(s.prop(0).rfind(k.why, 0), 0u) << s.prop(0);
        EXPECT_NE(s.prop(0).find(std::string(": chosen file ") + k.file + ".wav not loaded; the slot stays as it was]"),
                  std::string::npos)
            << s.prop(0);
        EXPECT_EQ(s.slot(0).len, 48);
        EXPECT_EQ(s.slot(0).on, 1);
        EXPECT_EQ(s.core->cnv_ir[0][0].size(), 48u);
    }
    // The kept response still plays: an impulse in gives the response out.
    const Signal l = cnvtest::impulse(256, 0);
    const std::vector<Signal> out = s.run(l, l);
    EXPECT_NEAR(out[0][0], 1.0f, 1e-4f);
    // The next run of the slot's file node shows the kept file's properties.
    s.core->upd_proc(proc_cnv).set_flag(cnv_file, 0, 0);
    s.settle();
    EXPECT_EQ(s.prop(0), kept_prop);

    // A location from elsewhere (a preset, the state) still empties the slot.
    s.choose(0, "Mine/IRs/text");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.prop(0).rfind("[not loaded: ", 0), 0u) << s.prop(0);
    EXPECT_EQ(s.slot(0).len, 0);
}

TEST(ConvoSlots, BrowserChoiceBecomesTheLocation) {
    Slots s;
    ORVA& c = *s.core;
    testing::internal::CaptureStdout();
    FS_TYPE& f = c.get_fs_type(1, 4); // file slot of convolution slot 2
    const sz::string before = s.p(grp_convo_st, 2, cnv_file_loc).get_text_value();
    f.file = "";
    c.set_convo_file(2);
    EXPECT_EQ(s.p(grp_convo_st, 2, cnv_file_loc).get_text_value(), before) << "an empty choice changes nothing";
    s.write_ir("User/Rooms/small", cnvtest::wav_bytes(Wav_Layout{stereo_impulse(16, 0)}));
    f.bank = "User";
    f.folder = "Rooms";
    f.file = "small";
    c.set_convo_file(2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.p(grp_convo_st, 2, cnv_file_loc).get_text_value(), "User/Rooms/small");
    EXPECT_EQ(c.upd_proc(proc_cnv).fn(cnv_file).flag_value(2, 0), 1);
    EXPECT_EQ(c.upd_proc(proc_cnv).fn(cnv_file).flag_value(1, 0), 0);
    c.set_convo_file(-1);
    c.set_convo_file(4);
}

} // namespace
} // namespace producttest
