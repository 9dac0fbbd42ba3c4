// The state chunk's byte layout and the refusal of damaged lengths.

#include "plugin/State_Chunk.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace QEV::PLUG;

// The count is written as given and never checked against the text, so a case can claim more bytes
// than follow, or a negative number. The prefix must not be negative, since the cast would turn it
// into a huge size.
Byte_Buffer bytes_with_count(int64_t prefix, int32_t count, const std::string& text) {
    Byte_Buffer b(static_cast<std::size_t>(prefix), 0xAB);
    append_i32(b, count);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Both pos and end are offsets from the buffer's start, and an end of -1 with empty text means the
// read was refused.
struct Read_Case {
    const char* name;
    Byte_Buffer data;
    int64_t pos;
    int64_t end;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const Read_Case& c, std::ostream* os) { *os << c.name; }

class Chunk_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Chunk_Read, EndAndText) {
    const Read_Case& c = GetParam();
    const Chunk_View v = read_chunk(c.data.data(), c.data.size(), c.pos);
    EXPECT_EQ(v.end, c.end);
    EXPECT_EQ(std::string(v.text), c.text);
}

// An accepted end is pos + 4 + count, even where the text stops early: zero_byte_inside ends at 0
// + 4 + 8 = 12 with five characters of text, after_other_data at 6 + 4 + 3 = 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, Chunk_Read,
    ::testing::Values(
        Read_Case{"three_bytes", Byte_Buffer{1, 0, 0}, 0, -1, ""},
        Read_Case{"count_zero", bytes_with_count(0, 0, ""), 0, 4, ""},
        Read_Case{"whole_text", bytes_with_count(0, 5, "hello"), 0, 9, "hello"},
        // The count claims more than follows: refused (not an end past the data).
        Read_Case{"count_beyond_data", bytes_with_count(0, 10, "12345678"), 0, -1, ""},
        Read_Case{"negative_count", bytes_with_count(0, -8, "12345678"), 0, -1, ""},
        Read_Case{"largest_count", bytes_with_count(0, std::numeric_limits<int32_t>::max(), "abc"), 0, -1, ""},
        Read_Case{"zero_byte_inside", bytes_with_count(0, 8, std::string("abcde\0gh", 8)), 0, 12, "abcde"},
        Read_Case{"after_other_data", bytes_with_count(6, 3, "xyz"), 6, 13, "xyz"},
        Read_Case{"negative_position", bytes_with_count(0, 3, "xyz"), -1, -1, ""},
        Read_Case{"position_past_end", bytes_with_count(0, 3, "xyz"), 100, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chunk_Write, CountIsLittleEndianAndTextStopsAtZero) {
    // The leading 9 shows that appending keeps what the buffer already holds.
    Byte_Buffer b{9};
    ASSERT_TRUE(append_chunk(b, std::string_view("ab\0cd", 5)));
    EXPECT_EQ(b, (Byte_Buffer{9, 2, 0, 0, 0, 'a', 'b'}));
    const Chunk_View v = read_chunk(b.data(), b.size(), 1);
    EXPECT_EQ(v.end, 7);
    EXPECT_EQ(v.text, "ab");

    Byte_Buffer w;
    append_i32(w, -2);
    EXPECT_EQ(w, (Byte_Buffer{0xFE, 0xFF, 0xFF, 0xFF}));
    int32_t back = 0;
    ASSERT_TRUE(read_i32(w.data(), w.size(), 0, back));
    EXPECT_EQ(back, -2);
    // From offset 1 only three of the four bytes remain.
    EXPECT_FALSE(read_i32(w.data(), w.size(), 1, back));
}

} // namespace
