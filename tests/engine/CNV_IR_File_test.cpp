// Slot impulse-response files: locations that stay in their folder, files
// read and brought to the engine rate, and the texts shown about them.

#include "engine/CNV_IR_File.h"

#include "engine/Wav_Fixture.h"
#include "support/Flac_Bytes.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <string>

namespace cnvtest {
namespace {

using namespace QEV::DSP;

// Each row pairs a location with the path it must give, or with nullptr where it must be refused.
// A doubled slash inside a name passes through unchanged, while dot segments are refused even when
// padded with spaces or written with backslashes.
TEST(CnvIrFile, LocationsNeverLeaveTheFolder) {
    struct Case {
        const char* location;
        const char* path; // nullptr: refused
    } cases[] = {
        {"Factory/Default/room", "/ir/Factory/Default/room.wav"},
        {"Bank/Folder/My Hall", "/ir/Bank/Folder/My Hall.wav"},
        {"a//b", "/ir/a//b.wav"},
        {"../Folder/file", nullptr},
        {"Bank/../../etc/passwd", nullptr},
        {"Bank/ .. /file", nullptr},
        {"Bank/./file", nullptr},
        {"/etc/passwd", nullptr},
        {"  /etc/passwd", nullptr},
        {"Bank\\..\\file", nullptr},
        {"Bank/Folder/fi\nle", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        // The old text makes a refusal that leaves the output alone visible: a refused location
        // must give false and also an empty path, so a caller that ignores the result cannot open
        // the previous file.
        std::string path = "stale";
        const bool ok = ir_file_path("/ir", c.location, path);
        EXPECT_EQ(ok, c.path != nullptr) << c.location;
        EXPECT_EQ(path, c.path ? c.path : "") << c.location;
    }
    std::string path;
    // The explicit length of 9 keeps the characters behind the NUL in the view. Built from the
    // bare literal, the view would end at "a/b" and test an ordinary name instead.
    EXPECT_FALSE(ir_file_path("/ir", std::string_view("a/b\0/../x", 9), path)) << "a NUL byte";
}

// A name the browser listed with its own extension (another case, another
// format the reader takes) leads to that file; other names get ".wav".
TEST(CnvIrFile, ListedNamesFindTheirFiles) {
    testsupport::Temp_Dir dir;
    // Only the names matter here, so one byte of content is enough. "old.flac.wav" is written
    // without an "old.flac" beside it, which makes the lookup fall through to the added extension.
    for (const char* f : {"B/F/Room.WAV", "B/F/hall.flac", "B/F/plate.wav", "B/F/Spring.AIFF", "B/F/old.flac.wav"})
        dir.write(f, "x");
    const std::string root = dir.path();
    // A location that matches a file on disk is taken as it stands; otherwise ".wav" is appended.
    // So "B/F/old.flac" ends at "old.flac.wav", and "B/F/gone.flac" yields "gone.flac.wav"
    // although no such file exists.
    const struct {
        const char* location;
        const char* file;
    } cases[] = {
        {"B/F/Room.WAV", "B/F/Room.WAV"}, {"B/F/hall.flac", "B/F/hall.flac"}, {"B/F/plate", "B/F/plate.wav"},
        {"B/F/Spring.AIFF", "B/F/Spring.AIFF"}, {"B/F/old.flac", "B/F/old.flac.wav"},
        {"B/F/gone.flac", "B/F/gone.flac.wav"},
    };
    for (const auto& c : cases) {
        std::string path;
        // True means that the location is acceptable, not that the file is there: the "gone.flac"
        // row has to succeed too, and the missing file shows up only when it is read.
        ASSERT_TRUE(ir_file_path(root, c.location, path)) << c.location;
        EXPECT_EQ(path, root + "/" + c.file) << c.location;
    }
}

// One file and the result of reading it. The three counts stay 0 in rows that expect a refusal,
// where they are not compared.
struct Read_Case {
    const char* name;
    std::string bytes; // empty: no file
    double dsp_rate;
    int32_t status;
    int32_t channels = 0, file_frames = 0, frames = 0;
};

TEST(CnvIrFile, ReadsAndResamplesOrRefusesWithAReason) {
    testsupport::Temp_Dir dir;
    // A constant signal makes the resampled result easy to judge, since its middle must still read
    // 0.25 at whatever rate it ends up.
    auto ch = [](std::size_t n, float v = 0.25f) { return std::vector<float>(n, v); };
    // Expected frames are file frames times engine rate over file rate: 4410 at 44.1 kHz become
    // 4410 * 48000 / 44100 = 4800. The length limit applies to both counts: half the maximum plus
    // 1000 frames at 24 kHz fits as stored, but doubles to the maximum plus 2000 at 48 kHz.
    const Read_Case cases[] = {
        {"same rate copied", wav_bytes(Wav_Layout{{ch(48000), ch(48000)}, 48000}), 48000.0, Audio_File::k_ok, 2, 48000,
         48000},
        {"44.1k on 48k", wav_bytes(Wav_Layout{{ch(44100)}, 44100}), 48000.0, Audio_File::k_ok, 1, 44100, 48000},
        {"48k on 44.1k", wav_bytes(Wav_Layout{{ch(48000), ch(48000), ch(48000)}, 48000}), 44100.0, Audio_File::k_ok, 3,
         48000, 44100},
        {"aiff 96k on 48k", aiff_bytes(Wav_Layout{{ch(960), ch(960), ch(960), ch(960)}, 96000}), 48000.0,
         Audio_File::k_ok, 4, 960, 480},
        {"flac 44.1k on 48k", testsupport::flac_bytes({ch(4410), ch(4410)}, 44100), 48000.0, Audio_File::k_ok, 2,
         4410, 4800},
        {"missing", "", 48000.0, Audio_File::k_unreadable},
        {"cut short", wav_bytes(Wav_Layout{{ch(1000), ch(1000)}, 48000, false, -1, -1, 999}), 48000.0,
         Audio_File::k_truncated},
        {"five channels", wav_bytes(Wav_Layout{{ch(10), ch(10), ch(10), ch(10), ch(10)}}), 48000.0,
         Audio_File::k_bad_channels},
        {"no samples", wav_bytes(Wav_Layout{{ch(0)}}), 48000.0, Audio_File::k_no_samples},
        {"sample rate 0", wav_bytes(Wav_Layout{{ch(10)}, 0}), 48000.0, Audio_File::k_unreadable},
        {"longer than a slot holds", wav_bytes(Wav_Layout{{ch(k_cnv_max_len + 1)}, 48000}), 48000.0,
         Audio_File::k_too_long},
        {"too long once resampled", wav_bytes(Wav_Layout{{ch(k_cnv_max_len / 2 + 1000)}, 24000}), 48000.0,
         Audio_File::k_too_long},
        {"rate ratio beyond the resampler", wav_bytes(Wav_Layout{{ch(100)}, 100}), 48000.0, k_ir_not_resampled},
        {"engine rate unknown", wav_bytes(Wav_Layout{{ch(100)}}), 0.0, k_ir_not_resampled},
    };
    for (const Read_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The AIFF and FLAC bytes are saved under a ".wav" name as well, so these rows load only
        // if the format is found from the content and not from the extension.
        const std::string path = dir / (std::string(c.name) + ".wav");
        if (!c.bytes.empty()) write_file(path, c.bytes);
        Audio_File file;
        std::vector<float> ir[k_cnv_max_channels];
        for (auto& v : ir) v.assign(5, 1.0f); // stale content from an earlier file
        const IR_File_Read r = read_ir_file(path, c.dsp_rate, file, ir);
        EXPECT_EQ(r.status, c.status) << r.why.c_str();
        // A refusal must leave nothing of an earlier load behind: the file object is back at one
        // channel without frames, and every response vector is empty, including the five stale
        // samples put in above.
        if (c.status != Audio_File::k_ok) {
            EXPECT_FALSE(r.why.empty());
            EXPECT_EQ(file.num_channels(), 1);
            EXPECT_EQ(file.num_frames(), 0);
            for (const auto& v : ir) EXPECT_TRUE(v.empty());
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // wording after it differs from case to case.
            EXPECT_EQ(std::string(ir_error_text(r).c_str()).rfind("[not loaded: ", 0), 0u);
            continue;
        }
        EXPECT_EQ(file.num_channels(), c.channels);
        // file_frames counts at the file's own rate and frames at the engine rate, so the two
        // differ as soon as the response is resampled.
        EXPECT_EQ(r.file_frames, c.file_frames);
        EXPECT_EQ(r.frames, c.frames);
        // Vectors beyond the file's channel count must be emptied, or stale samples would look
        // like extra channels.
        for (int32_t k = 0; k < k_cnv_max_channels; ++k)
            EXPECT_EQ(ir[k].size(), k < c.channels ? static_cast<std::size_t>(c.frames) : 0u) << k;
        // A constant stays that constant (DC gain 1), away from the ends.
        EXPECT_NEAR(ir[0][static_cast<std::size_t>(c.frames / 2)], 0.25f, 1e-3f);
    }
}

// The reasons a user reads for the two common mistakes: a file that is not
// a sound file, and a file that is not there.
TEST(CnvIrFile, RefusalsSayWhatIsWrongInPlainWords) {
    testsupport::Temp_Dir dir;
    write_file(dir / "notes.wav", "frequency_hz,left_db_hl,right_db_hl\n125,10,10\n");
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"notes.wav", "[not loaded: not a sound file (WAV, AIFF, FLAC or Ogg)]"},
        {"gone.wav", "[not loaded: file not found]"},
    };
    for (const auto& c : cases) {
        Audio_File file;
        std::vector<float> ir[k_cnv_max_channels];
        const IR_File_Read r = read_ir_file(dir / c.file, 48000.0, file, ir);
        // Both mistakes share one status, so the text is the only thing that tells them apart.
        EXPECT_EQ(r.status, Audio_File::k_unreadable) << c.file;
        EXPECT_STREQ(ir_error_text(r).c_str(), c.text);
    }
}

// The duration comes from the file's own rate, whatever the engine runs at: 300 frames at 22050 Hz
// are 13.605 ms, shown as 13.6 ms. The resampling note appears only when the two rates differ.
TEST(CnvIrFile, PropertyText) {
    Audio_File f;
    f.samples.assign(2, std::vector<float>(48000, 0.0f));
    f.sample_rate = 48000;
    EXPECT_STREQ(ir_property_text(f, 44100.0).c_str(), "2 channels, 1 s, 48 kHz resampled to 44.1 kHz");
    EXPECT_STREQ(ir_property_text(f, 48000.0).c_str(), "2 channels, 1 s, 48 kHz");
    f.samples.assign(1, std::vector<float>(300, 0.0f));
    f.sample_rate = 22050;
    EXPECT_STREQ(ir_property_text(f, 48000.0).c_str(), "1 channel, 13.6 ms, 22.05 kHz resampled to 48 kHz");
    // A default-constructed result still gives a complete message, the general one.
    EXPECT_STREQ(ir_error_text(IR_File_Read{}).c_str(), "[not loaded: the sound file could not be read]");
}

} // namespace
} // namespace cnvtest
