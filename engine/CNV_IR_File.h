#pragma once
// Impulse-response files of the convolution slots: where a slot location
// points (never outside the impulse-response folder), reading the file and
// bringing it to the engine rate, and the texts the slot shows about it.
// The product core's slot loader calls these on the update side; a bad file
// never throws out of them.

#include "engine/Audio_File.h"
#include "engine/DSP_Params.h"
#include "foundation/Str.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QEV::DSP {

/// Results of `read_ir_file` beyond those of `Audio_File::load`.
enum : int32_t {
    k_ir_bad_location = -20, ///< the location would leave the folder
    k_ir_not_resampled = -21, ///< no engine rate, or a rate ratio the resampler refuses
};

/// Resampler settings for slot responses.
inline constexpr int32_t k_ir_resample_phases = 128;
inline constexpr int32_t k_ir_resample_taps = 64; ///< made 65 by the resampler
inline constexpr double k_ir_resample_beta = 10.0;
inline constexpr double k_ir_resample_cutoff = 0.95;

/// Extensions, besides "wav", of the files the reader takes (AIFF, FLAC,
/// Ogg), without the dot: the file browser lists them for the slots.
const Str_List& ir_file_more_exts();

/// The file of a slot location: `root` + "/" + `location` + ".wav", or
/// `root` + "/" + `location` when its last part was listed with its own
/// extension ("take.flac", "Room.WAV"; `listed_file_path`). False, with
/// `path` empty, when the location could point outside `root`: an empty or
/// absolute location, a part that is "." or ".." (also with blanks around
/// it), a backslash, or a control character.
[[nodiscard]] bool ir_file_path(std::string_view root, std::string_view location, std::string& path);

/// What reading a slot's file gave.
struct IR_File_Read {
    int32_t status = Audio_File::k_ok; ///< an `Audio_File` result or one of the above
    sz::string why;                    ///< why it failed (empty on success)
    int32_t file_frames = 0;           ///< frames at the file's rate
    int32_t frames = 0;                ///< frames at the engine rate
};

/// Reads `path` into `file` (1 to 4 channels, at most k_cnv_max_len frames
/// once at the engine rate) and writes each channel to `ir[c]` at
/// `dsp_rate`, resampled when the rates differ (polyphase, 128 phases, 65
/// taps, Kaiser window beta 10, cutoff 0.95 of the lower Nyquist rate),
/// copied when they are equal; channels beyond the file's are emptied. On
/// failure `file` is in its default state and every `ir[c]` is empty.
/// Never throws. [main-thread, timer-thread & update side]
IR_File_Read read_ir_file(const std::string& path, double dsp_rate, Audio_File& file,
                          std::vector<float> (&ir)[k_cnv_max_channels]);

/// What the slot shows about a loaded file, in words a user reads: channels,
/// length and rate, and the engine rate when the file was resampled to it,
/// e.g. "2 channels, 1 s, 48 kHz" or "1 channel, 100 ms, 44.1 kHz resampled
/// to 48 kHz".
sz::string ir_property_text(const Audio_File& file, double dsp_rate);

/// "[not loaded: <why>]", the reason in the user's words.
sz::string ir_error_text(const IR_File_Read& read);

} // namespace QEV::DSP
