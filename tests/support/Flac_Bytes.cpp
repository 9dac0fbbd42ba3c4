/*
 * Encodes planar float channels as a FLAC file held in memory. flac_bytes interleaves the samples
 * and passes them to libsndfile, which reaches the output through the mem_ callbacks. These share
 * one Memory_File, handed over as the user pointer, so its position and length carry from call to
 * call.
 */
#include "support/Flac_Bytes.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace testsupport {
namespace {

// A growing memory file for libsndfile's virtual I/O.
struct Memory_File {
    std::string bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<Memory_File*>(user)->bytes.size()); }

sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory_File*>(user);
    const sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? mem_length(user) : 0;
    // A seek before the start stops at 0. One past the end is kept, and a later mem_write fills
    // the gap with zero bytes.
    m->pos = std::max<sf_count_t>(0, base + offset);
    return m->pos;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<Memory_File*>(user);
    // Cuts the read at the end of the data: with 10 bytes, pos 8 and count 4, n is 2. Past the end
    // the difference is negative and n is 0.
    const sf_count_t n = std::clamp<sf_count_t>(mem_length(user) - m->pos, 0, count);
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}

sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<Memory_File*>(user);
    const auto end = static_cast<std::size_t>(m->pos + count);
    // Grows only when the write passes the end, so bytes rewritten after a seek back keep the
    // length.
    if (m->bytes.size() < end) m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<std::size_t>(count));
    m->pos += count;
    return count;
}

sf_count_t mem_tell(void* user) { return static_cast<Memory_File*>(user)->pos; }

} // namespace

std::string flac_bytes(const std::vector<std::vector<float>>& channels, uint32_t rate) {
    if (channels.empty()) return {};
    const std::size_t frames = channels[0].size();
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    Memory_File file;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf) return {};
    std::vector<float> interleaved(frames * channels.size());
    // With two channels, frame 3 of channel 1 lands at index 7. The frame count comes from channel
    // 0, so the others must be as long.
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    const bool written = sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(frames)) ==
                         static_cast<sf_count_t>(frames);
    // Closing makes the encoder write out what it still holds, so the bytes are taken only
    // afterwards.
    sf_close(sf);
    return written ? file.bytes : std::string();
}

} // namespace testsupport
