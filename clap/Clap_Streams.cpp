/*
 * Both functions move an offset through the caller's buffer and call the host again with the bytes
 * still due, so short transfers add up to one whole transfer.
 */
#include "clap/Clap_Streams.h"

namespace QEV::CLAP {

bool write_all(const clap_ostream_t* stream, const void* data, uint64_t size) noexcept {
    if (stream == nullptr || stream->write == nullptr || (data == nullptr && size > 0))
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < size) {
        const int64_t n = stream->write(stream, p + done, size - done);
        // A count above what was offered, such as 9 when 8 bytes remain, fails here instead of
        // ending the loop as a success.
        if (n <= 0 || static_cast<uint64_t>(n) > size - done)
            return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

Read_Result read_exact(const clap_istream_t* stream, void* data, uint64_t size) noexcept {
    if (stream == nullptr || stream->read == nullptr || (data == nullptr && size > 0))
        return Read_Result::stream_error;
    auto* p = static_cast<uint8_t*>(data);
    uint64_t done = 0;
    while (done < size) {
        const int64_t n = stream->read(stream, p + done, size - done);
        // Bytes read before this point stay in `data`, so the buffer holds a partial record.
        if (n == 0)
            return Read_Result::ended_early;
        if (n < 0 || static_cast<uint64_t>(n) > size - done)
            return Read_Result::stream_error;
        done += static_cast<uint64_t>(n);
    }
    return Read_Result::ok;
}

} // namespace QEV::CLAP
