/*
 * Loads a whole sound file into memory and splits its interleaved frames into one vector per
 * channel. The load opens the file with libsndfile, tests the header values against the limits,
 * walks the RIFF or AIFF chunk list itself to find a cut-off data chunk, and only then allocates
 * and reads. Decoded samples stay in local buffers until the last one has passed its test, so
 * samples and sample_rate change only on full success or through the shared failure path, which
 * restores the default state and stores the reason.
 */
#include "engine/Audio_File.h"

#include "foundation/Format.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace QEV::DSP {
namespace {

// unique_ptr calls its deleter only for a non-null handle, so neither closer tests for null.
struct Sndfile_Closer {
    void operator()(SNDFILE* f) const noexcept { sf_close(f); }
};

struct File_Closer {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Each byte is widened to uint32_t before the shift, which keeps the top byte out of an int's sign
// bit. Bytes 10 00 00 00 (hex) read as 16 little-endian and as 268435456 big-endian.
uint32_t read_u32(const unsigned char* b, bool big_endian) noexcept {
    return big_endian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]))
                      : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]));
}

/// True when a RIFF/RIFX WAV or an AIFF/AIFC file declares a sample-data
/// chunk longer than the bytes that follow its header. libsndfile reads
/// such a file silently as far as it goes; a cut-off impulse response is
/// refused instead. Other containers are left to libsndfile.
bool data_chunk_cut_short(const std::string& path) {
    std::unique_ptr<std::FILE, File_Closer> f(std::fopen(path.c_str(), "rb"));
    // False also stands for "cannot tell": a failed open, seek or read here lets the load go on,
    // and its own frame count still catches a short read.
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long file_size = std::ftell(f.get());
    if (file_size < 12 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    unsigned char head[12];
    if (std::fread(head, 1, 12, f.get()) != 12) return false;
    bool big_endian;
    const char* data_id;
    if ((!std::memcmp(head, "RIFF", 4) || !std::memcmp(head, "RIFX", 4)) && !std::memcmp(head + 8, "WAVE", 4)) {
        big_endian = head[3] == 'X';
        data_id = "data";
    } else if (!std::memcmp(head, "FORM", 4) &&
               (!std::memcmp(head + 8, "AIFF", 4) || !std::memcmp(head + 8, "AIFC", 4))) {
        big_endian = true;
        data_id = "SSND";
    } else {
        return false;
    }
    long pos = 12;
    for (int chunks = 0; chunks < 4096 && pos + 8 <= file_size; ++chunks) {
        unsigned char ch[8];
        if (std::fseek(f.get(), pos, SEEK_SET) != 0 || std::fread(ch, 1, 8, f.get()) != 8) return false;
        const uint32_t size = read_u32(ch + 4, big_endian);
        // With 1044 bytes in the file and this chunk at 36, 1000 bytes follow its header, so a
        // declared 1200 is a cut and 1000 is not. A size of all ones is not taken as a length. The
        // comparison is in long long because a 32-bit long could not hold every uint32_t size.
        if (!std::memcmp(ch, data_id, 4))
            return size != 0xFFFFFFFFu && static_cast<long long>(size) > static_cast<long long>(file_size - pos - 8);
        // Chunks start on even offsets, so an odd size has one pad byte after it: size 5 moves on
        // by 14.
        pos += 8 + static_cast<long>(size) + static_cast<long>(size & 1);
    }
    return false;
}

} // namespace

Audio_File::Audio_File() { clear(); }

void Audio_File::clear() {
    samples.assign(1, std::vector<float>());
    sample_rate = 44100;
}

int32_t Audio_File::load(const std::string& path, const Limits& limits) {
    error_.clear();
    auto fail = [&](int32_t status, sz::string why) {
        clear();
        error_ = std::move(why);
        return status;
    };
    try {
        SF_INFO info{};
        std::unique_ptr<SNDFILE, Sndfile_Closer> file(sf_open(path.c_str(), SFM_READ, &info));
        if (!file) {
            // The library's own text for the rest ("System error : ...").
            const int err = sf_error(nullptr);
            if (err == SF_ERR_UNRECOGNISED_FORMAT || err == SF_ERR_MALFORMED_FILE || err == SF_ERR_UNSUPPORTED_ENCODING)
                return fail(k_unreadable, sz::string("not a sound file (WAV, AIFF, FLAC or Ogg)"));
            // This open serves only to set errno, which tells a missing file from one that exists
            // but cannot be read.
            if (std::FILE* probe = std::fopen(path.c_str(), "rb")) std::fclose(probe);
            else if (errno == ENOENT) return fail(k_unreadable, sz::string("file not found"));
            return fail(k_unreadable, format_str("cannot read the file: %s", sf_strerror(nullptr)));
        }
        if (info.channels < 1 || info.channels > limits.max_channels)
            return fail(k_bad_channels,
                        format_str("%d channels, 1 to %d are taken", info.channels, limits.max_channels));
        if (info.samplerate < 1 || info.samplerate > limits.max_rate)
            return fail(k_bad_rate, format_str("sample rate %d Hz, 1 to %d Hz are taken", info.samplerate,
                                               limits.max_rate));
        if (info.frames < 1) return fail(k_no_samples, sz::string("the file holds no samples"));
        const double seconds = static_cast<double>(info.frames) / info.samplerate;
        if (info.frames > limits.max_frames || (limits.max_seconds > 0.0 && seconds > limits.max_seconds)) {
            // The message names whichever limit is tighter. At 48000 Hz the default 16777216
            // frames are about 350 s, so a max_seconds of 10 would be shown instead.
            double limit = static_cast<double>(limits.max_frames) / info.samplerate;
            if (limits.max_seconds > 0.0 && limits.max_seconds < limit) limit = limits.max_seconds;
            return fail(k_too_long, format_str("the file is too long (%.3g s, at most %.3g s)", seconds, limit));
        }
        if (data_chunk_cut_short(path)) return fail(k_truncated, sz::string("the file is cut short"));

        const auto frames = static_cast<std::size_t>(info.frames);
        const auto nch = static_cast<std::size_t>(info.channels);
        // The limits tested above bound this product: with the defaults it is at most 4 * 16777216
        // floats, or 256 MiB.
        std::vector<float> interleaved(frames * nch);
        sf_count_t got = 0;
        // got counts frames, not floats, hence the factor of info.channels in the write position.
        // A read may return fewer frames than asked for, and zero or less ends the loop.
        while (got < info.frames) {
            const sf_count_t r = sf_readf_float(file.get(), interleaved.data() + got * info.channels, info.frames - got);
            if (r <= 0) break;
            got += r;
        }
        if (got < info.frames) return fail(k_truncated, sz::string("the file is cut short"));

        std::vector<std::vector<float>> channels(nch, std::vector<float>(frames));
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < nch; ++c) {
                // In a stereo file, frame 2 of channel 1 is at index 2 * 2 + 1 = 5.
                const float v = interleaved[i * nch + c];
                if (!std::isfinite(v)) return fail(k_bad_samples, sz::string("the file holds non-finite samples"));
                channels[c][i] = v;
            }
        samples = std::move(channels);
        sample_rate = static_cast<uint32_t>(info.samplerate);
        return k_ok;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must come first for the status to
        // be k_no_memory. The local buffers are already freed by the time it runs.
        return fail(k_no_memory, sz::string("not enough memory for the samples"));
    } catch (const std::exception& e) {
        return fail(k_unreadable, format_str("cannot read the file: %s", e.what()));
    }
}

} // namespace QEV::DSP
