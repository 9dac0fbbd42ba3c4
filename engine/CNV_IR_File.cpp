/*
 * Turns a slot's location text into a file path, loads that file, and brings each channel to the
 * engine rate. The path is checked as text alone, before any file is opened. Reading passes the
 * engine's length limit to Audio_File as a time, copies or resamples channel by channel, then
 * checks the resulting frame count again. Failures come back as a status and a sentence, which the
 * text functions at the end put into words for the slot.
 */
#include "engine/CNV_IR_File.h"

#include "dsplib/poly_resampler.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Text.h"

#include <cmath>
#include <exception>
#include <new>

namespace QEV::DSP {
namespace {

bool has_control_char(std::string_view s) noexcept {
    // The unsigned type matters: as a signed char, a UTF-8 byte from 0x80 up would be negative and
    // count as a control character.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

bool ir_file_path(std::string_view root, std::string_view location, std::string& path) {
    // Cleared before the tests so that each refusal leaves it empty, which means root and location
    // must not be views into path.
    path.clear();
    const std::string_view trimmed = trim_view(location, cs_whitespace);
    if (trimmed.empty() || trimmed.front() == '/' || location.find('\\') != std::string_view::npos ||
        has_control_char(location))
        return false;
    // Each part between slashes is trimmed before the test, so "a/ .. /b" is refused for its
    // middle part, while "a/..b" passes. Only '/' splits here, which is why a backslash was
    // refused beforehand.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = location.find('/', start);
        const std::string_view part =
            trim_view(location.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                      cs_whitespace);
        if (part == "." || part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string base;
    base.reserve(root.size() + location.size() + 1);
    base.append(root).append("/").append(location);
    path = std::string(as_view(listed_file_path(base, "wav", ir_file_more_exts())));
    return true;
}

const Str_List& ir_file_more_exts() {
    static const Str_List exts = {"aif", "aiff", "flac", "ogg"};
    return exts;
}

IR_File_Read read_ir_file(const std::string& path, double dsp_rate, Audio_File& file,
                          std::vector<float> (&ir)[k_cnv_max_channels]) {
    IR_File_Read r;
    auto fail = [&](int32_t status, sz::string why) {
        file.clear();
        // Swapping with an empty vector gives the storage back, where clear() would keep the
        // capacity.
        for (auto& ch : ir) std::vector<float>().swap(ch);
        r.status = status;
        r.why = std::move(why);
        r.file_frames = r.frames = 0;
        return r;
    };
    for (auto& ch : ir) ch.clear();
    // Written as a negated test so that NaN is refused too. It also guards the division by
    // dsp_rate below.
    if (!(dsp_rate > 0.0) || !std::isfinite(dsp_rate))
        return fail(k_ir_not_resampled, sz::string("the engine sample rate is not known"));
    Audio_File::Limits limits;
    limits.max_channels = k_cnv_max_channels;
    // A limit in seconds holds at whatever rate the file has: a 96 kHz file for a 48 kHz engine
    // may have twice k_cnv_max_len frames, as long as max_frames allows it.
    limits.max_seconds = k_cnv_max_len / dsp_rate;
    // fail takes the text by value, so error() is copied before the reader is cleared.
    if (const int32_t st = file.load(path, limits); st != Audio_File::k_ok) return fail(st, file.error());

    // A successful load gives 1 to k_cnv_max_channels channels, so ir[c] stays in range and nch -
    // 1 below cannot wrap.
    const auto nch = static_cast<std::size_t>(file.num_channels());
    const double src_rate = file.sample_rate;
    r.file_frames = static_cast<int32_t>(file.num_frames());
    try {
        for (std::size_t c = 0; c < nch; ++c) {
            if (src_rate == dsp_rate) {
                ir[c] = file.samples[c];
                continue;
            }
            vdsp::poly_resampler rs;
            rs.src_rate = src_rate;
            rs.dst_rate = dsp_rate;
            rs.phases = k_ir_resample_phases;
            rs.taps_per_phase = k_ir_resample_taps;
            rs.window = vdsp::poly_resampler::KAISER;
            rs.kaiser_beta = k_ir_resample_beta;
            rs.cutoff_scale = k_ir_resample_cutoff;
            rs.check_params();
            rs.build_kernel();
            rs.process(file.samples[c], ir[c], 1, 1);
        }
    } catch (const std::bad_alloc&) {
        return fail(Audio_File::k_no_memory, sz::string("not enough memory to resample"));
    } catch (const std::exception& e) {
        return fail(k_ir_not_resampled, format_str("cannot resample from %u Hz: %s", file.sample_rate, e.what()));
    }
    // The load limited the length at the file's own rate; this tests the count that came out at
    // the engine rate. The last channel stands for all, since they went in equally long.
    const std::size_t frames = ir[nch - 1].size();
    if (frames < 1 || frames > static_cast<std::size_t>(k_cnv_max_len))
        return fail(Audio_File::k_too_long,
                    format_str("the file is too long at the engine rate of %g Hz (%zu samples, at most %d)", dsp_rate,
                               frames, k_cnv_max_len));
    r.frames = static_cast<int32_t>(frames);
    return r;
}

// Lengths under a second are shown in ms: 24000 frames at 48 kHz give "500 ms". A reader in its
// default state gives "1 channel, 0 ms, 44.1 kHz", and an engine rate of 0 adds no resampling
// note.
sz::string ir_property_text(const Audio_File& file, double dsp_rate) {
    const int32_t nch = file.num_channels();
    const double file_rate = file.sample_rate;
    const double seconds = file_rate > 0.0 ? static_cast<double>(file.num_frames()) / file_rate : 0.0;
    const sz::string length = seconds >= 1.0 ? format_str("%.3g s", seconds) : format_str("%.3g ms", seconds * 1000.0);
    sz::string text = format_str("%d %s, %s, %g kHz", nch, nch == 1 ? "channel" : "channels", length.c_str(),
                                 file_rate / 1000.0);
    if (file_rate != dsp_rate && dsp_rate > 0.0) text.append(format_str(" resampled to %g kHz", dsp_rate / 1000.0));
    return text;
}

sz::string ir_error_text(const IR_File_Read& read) {
    // A default-constructed IR_File_Read has no reason, and so does a successful one; both get
    // this general text.
    if (read.why.empty()) return sz::string("[not loaded: the sound file could not be read]");
    return format_str("[not loaded: %s]", read.why.c_str());
}

} // namespace QEV::DSP
