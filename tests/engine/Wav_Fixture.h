/*
 * Builds a complete file image in a string from one Wav_Layout, which write_file can then put on
 * disk. Samples are interleaved frame by frame, and header fields follow from the real data unless
 * the layout overrides them. The cut comes last, so the headers of a shortened file still describe
 * its full length. WAV fields go through put_le and AIFF fields through put_be.
 */
#pragma once
// Audio files made in code for the reader tests: WAV (16-bit PCM or 32-bit
// float) and AIFF (16-bit PCM), with fields that can be set to broken
// values.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace cnvtest {

struct Wav_Layout {
    // One vector per channel. The first sets the frame count, so the others must be at least as
    // long.
    std::vector<std::vector<float>> channels;
    uint32_t rate = 48000;
    bool float32 = false;
    // Only wav_bytes reads this field and float32; aiff_bytes writes the real channel count and
    // 16-bit samples.
    int32_t channel_field = -1;  ///< written channel count (-1: the real one)
    int64_t data_size_field = -1; ///< written data size (-1: the real one)
    std::size_t cut_bytes = 0;   ///< bytes dropped from the end
};

// Takes at most 8 bytes, the width of v. 0x1234 in 2 bytes becomes 34 12 here and 12 34 in put_be.
inline void put_le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void put_be(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline int16_t to_pcm16(float v) {
    // The upper limit is one step below 1, because 1.0 * 32768 does not fit in int16_t. So 1.0
    // gives 32767 and -1.0 gives -32768.
    const float c = std::fmax(-1.0f, std::fmin(v, 32767.0f / 32768.0f));
    return static_cast<int16_t>(std::lrint(c * 32768.0f));
}

inline std::string wav_bytes(const Wav_Layout& w) {
    const auto nch = static_cast<uint32_t>(w.channels.size());
    const std::size_t frames = nch ? w.channels[0].size() : 0;
    const uint32_t width = w.float32 ? 4 : 2;
    std::string data;
    for (std::size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < nch; ++c) {
            const float v = w.channels[c][i];
            if (w.float32) {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                put_le(data, bits, 4);
            } else {
                put_le(data, static_cast<uint16_t>(to_pcm16(v)), 2);
            }
        }
    // An overridden count also enters the byte rate and frame size below, so the header agrees
    // with itself and only the data differs.
    const uint32_t ch_field = w.channel_field >= 0 ? static_cast<uint32_t>(w.channel_field) : nch;
    std::string s = "RIFF";
    // 36 is 4 bytes for WAVE, 24 for the fmt chunk and 8 for the data chunk header. It uses the
    // real data size even when data_size_field is set.
    put_le(s, 36 + data.size(), 4);
    s += "WAVEfmt ";
    put_le(s, 16, 4);
    put_le(s, w.float32 ? 3 : 1, 2);
    put_le(s, ch_field, 2);
    put_le(s, w.rate, 4);
    put_le(s, uint64_t(w.rate) * ch_field * width, 4);
    put_le(s, ch_field * width, 2);
    put_le(s, width * 8, 2);
    s += "data";
    put_le(s, w.data_size_field >= 0 ? static_cast<uint64_t>(w.data_size_field) : data.size(), 4);
    s += data;
    // Cutting as much as the file holds, or more, leaves an empty string.
    if (w.cut_bytes) s.resize(s.size() > w.cut_bytes ? s.size() - w.cut_bytes : 0);
    return s;
}

/// 80-bit extended float of an integer rate, as AIFF stores it.
inline void put_extended(std::string& s, uint32_t rate) {
    // Starts as if bit 63 were the top bit and lowers the exponent for each shift. 48000 has its
    // top bit at 15, so 48 shifts give 16446 - 48 = 16398, which is 16383 + 15. A rate of 0 is
    // written as all zeros.
    int exponent = 16383 + 63;
    uint64_t mantissa = rate;
    while (mantissa && !(mantissa & (uint64_t(1) << 63))) mantissa <<= 1, --exponent;
    if (!mantissa) exponent = 0;
    put_be(s, static_cast<uint64_t>(exponent), 2);
    put_be(s, mantissa, 8);
}

inline std::string aiff_bytes(const Wav_Layout& w) {
    const auto nch = static_cast<uint32_t>(w.channels.size());
    const std::size_t frames = nch ? w.channels[0].size() : 0;
    std::string ssnd;
    put_be(ssnd, 0, 4); // offset
    put_be(ssnd, 0, 4); // block size
    for (std::size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < nch; ++c) put_be(ssnd, static_cast<uint16_t>(to_pcm16(w.channels[c][i])), 2);
    std::string body = "AIFFCOMM";
    // 18 is 2 for channels, 4 for frames, 2 for sample bits and 10 for the rate.
    put_be(body, 18, 4);
    put_be(body, nch, 2);
    put_be(body, frames, 4);
    put_be(body, 16, 2);
    put_extended(body, w.rate);
    body += "SSND";
    // The real size includes the 8 bytes of offset and block size before the samples.
    put_be(body, w.data_size_field >= 0 ? static_cast<uint64_t>(w.data_size_field) : ssnd.size(), 4);
    body += ssnd;
    std::string s = "FORM";
    put_be(s, body.size(), 4);
    s += body;
    if (w.cut_bytes) s.resize(s.size() > w.cut_bytes ? s.size() - w.cut_bytes : 0);
    return s;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    // Binary mode keeps sample bytes that equal a line feed from being expanded on Windows.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace cnvtest
