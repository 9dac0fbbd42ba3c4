// The state stream helpers against streams that move few bytes per call,
// end early, fail or claim more than they were asked for.

#include "Clap_Test_Host.h"
#include "clap/Clap_Streams.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using QEV::CLAP::read_exact;
using QEV::CLAP::Read_Result;
using QEV::CLAP::write_all;

// Byte i holds i modulo 256, so neighbouring bytes differ and a dropped, repeated or shifted byte
// shows up when buffers are compared.
std::vector<uint8_t> counting_bytes(std::size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{0});
    return v;
}

TEST(ClapStreams, ReadExactLoopsOverShortReads) {
    // With 300 bytes wanted, the caps give 300 calls of one byte, 100 calls of three, and a single
    // call, since the stream never gives more than it is asked for.
    for (uint64_t per_read : {uint64_t{1}, uint64_t{3}, uint64_t{1000}}) {
        claptest::In_Stream in(counting_bytes(300), per_read);
        std::vector<uint8_t> got(300);
        EXPECT_EQ(read_exact(in.clap(), got.data(), got.size()), Read_Result::ok) << per_read;
        EXPECT_EQ(got, counting_bytes(300)) << per_read;
    }
}

TEST(ClapStreams, ReadExactReportsEndsAndErrors) {
    std::vector<uint8_t> got(10);
    // Nine reads succeed and the tenth returns 0, which has to be told apart from an error.
    claptest::In_Stream short_stream(counting_bytes(9), 1);
    EXPECT_EQ(read_exact(short_stream.clap(), got.data(), 10), Read_Result::ended_early);

    claptest::In_Stream failing(counting_bytes(10), 1);
    // Four one-byte reads succeed and the fifth returns -1, so the error arrives with the buffer
    // partly filled.
    failing.fail_after = 4;
    EXPECT_EQ(read_exact(failing.clap(), got.data(), 10), Read_Result::stream_error);

    // A stream that claims more bytes than it was asked for is not believed.
    clap_istream_t liar{nullptr, [](const clap_istream_t*, void*, uint64_t size) -> int64_t {
                            // Claims 11 bytes for a request of 10 and leaves the buffer untouched.
                            return static_cast<int64_t>(size + 1);
                        }};
    EXPECT_EQ(read_exact(&liar, got.data(), 10), Read_Result::stream_error);

    EXPECT_EQ(read_exact(nullptr, got.data(), 10), Read_Result::stream_error);
    clap_istream_t no_function{nullptr, nullptr};
    EXPECT_EQ(read_exact(&no_function, got.data(), 10), Read_Result::stream_error);
    // Asking for zero bytes succeeds even where there is nothing to read.
    claptest::In_Stream empty({}, 1);
    EXPECT_EQ(read_exact(empty.clap(), got.data(), 0), Read_Result::ok);
}

TEST(ClapStreams, WriteAllLoopsAndStopsOnFailure) {
    claptest::Out_Stream one_byte(1);
    const auto data = counting_bytes(257);
    ASSERT_TRUE(write_all(one_byte.clap(), data.data(), data.size()));
    EXPECT_EQ(one_byte.bytes, data);

    claptest::Out_Stream failing;
    failing.fail_after = 0;
    EXPECT_FALSE(write_all(failing.clap(), data.data(), data.size()));

    // A write that takes 0 bytes has to count as a failure, because a loop waiting for progress
    // would never end.
    clap_ostream_t stalls{nullptr, [](const clap_ostream_t*, const void*, uint64_t) -> int64_t { return 0; }};
    EXPECT_FALSE(write_all(&stalls, data.data(), data.size()));
    EXPECT_FALSE(write_all(nullptr, data.data(), data.size()));
}

} // namespace
