// The state through the host's streams: one instance's state restores
// another, damaged chunks change nothing, numbers ignore the host's locale,
// and state calls run while audio is processed.

#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace claptest;

/// A state document with values other than the defaults.
std::string edited_state(const Session& s) {
    // Starts from a full save and replaces single values, so the document stays complete. The
    // numbers carry six decimals, as the core writes them, which lets tests search a later save
    // for the same text. The instance itself is not changed.
    std::string text = chunk_text(s.save());
    text = with_value(text, "glob_corr_up", "0.700000");
    text = with_value(text, "stereo_mode", "LR-S");
    text = with_value(text, "lim_drive", "12.500000");
    return text;
}

TEST(ClapState, OneInstancesStateRestoresAnother) {
    Session a;
    ASSERT_TRUE(a.load(make_chunk(edited_state(a))));
    const std::vector<uint8_t> saved = a.save();
    ASSERT_FALSE(saved.empty());
    const std::string text = chunk_text(saved);
    EXPECT_NE(text.find("glob_corr_up: 0.700000"), std::string::npos);
    EXPECT_NE(text.find("stereo_mode: LR-S"), std::string::npos);

    Session b;
    // The second instance must start out different, or the equality after the load would say
    // nothing about it.
    ASSERT_NE(chunk_text(b.save()), text);
    ASSERT_TRUE(b.load(saved));
    EXPECT_EQ(chunk_text(b.save()), text);
    EXPECT_GE(b.host.param_rescans.load(), 1) << "the host re-reads the values";
}

TEST(ClapState, SaveReportsAFailingStream) {
    Session s;
    Out_Stream failing(1);
    // The stream breaks after a few bytes, so save has to notice an error in the middle of its
    // writing and not only at the first call.
    failing.fail_after = 10;
    EXPECT_FALSE(s.state()->save(s.plugin(), failing.clap()));
    EXPECT_FALSE(s.state()->save(s.plugin(), nullptr));
}

// `make` gets the text of a good state, so a case can damage a document that would otherwise load.
// It is a plain function pointer, which only lambdas without captures convert to.
struct Bad_Chunk {
    const char* name;
    std::vector<uint8_t> (*make)(const std::string& good_text);
    uint64_t fail_after = UINT64_MAX; ///< read error after this many bytes
};

// Builds a chunk by hand: a four-byte count, lowest byte first, then `following` bytes of 'a'. The
// count need not match: with_count(10, 8) promises ten bytes and delivers eight.
std::vector<uint8_t> with_count(int32_t count, std::size_t following) {
    std::vector<uint8_t> c(4 + following, 'a');
    // The cast to unsigned comes before the shift, so -1 gives four bytes of 0xFF.
    for (int k = 0; k < 4; ++k) c[k] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * k));
    return c;
}

// Cases built from the good text also set glob_corr_up to 0.9, so a document applied in part would
// show up in the next save.
const Bad_Chunk k_bad_chunks[] = {
    {"Empty", [](const std::string&) { return std::vector<uint8_t>{}; }},
    {"ThreeBytes", [](const std::string&) { return std::vector<uint8_t>{8, 0, 0}; }},
    {"NegativeCount", [](const std::string&) { return with_count(-1, 16); }},
    {"HugeCount", [](const std::string&) { return with_count(INT32_MAX, 16); }},
    {"CountPastTheData", [](const std::string&) { return with_count(10, 8); }},
    {"ZeroCount", [](const std::string&) { return with_count(0, 0); }},
    {"NotYaml", [](const std::string&) { return make_chunk("general: [unclosed\n\x01\x02"); }},
    {"WrongDocumentType",
     [](const std::string& t) { return make_chunk(with_value(t, "glob_corr_up", "0.9").replace(t.find("type: state"), 11, "type: preset")); }},
    {"ZeroByteInside",
     [](const std::string& t) {
         std::string cut = with_value(t, "glob_corr_up", "0.9");
         // Overwrites a character, so the length stays the same and the zero byte is the only
         // damage.
         cut[5] = '\0';
         return make_chunk(cut);
     }},
    {"TruncatedDocument",
     [](const std::string& t) {
         std::vector<uint8_t> c = make_chunk(with_value(t, "glob_corr_up", "0.9"));
         // The count at the front was written for the full text and now promises 20 bytes more
         // than follow.
         c.resize(c.size() - 20);
         return c;
     }},
    {"ReadErrorHalfway", [](const std::string& t) { return make_chunk(with_value(t, "glob_corr_up", "0.9")); }, 200},
};

class ClapBadState : public ::testing::TestWithParam<Bad_Chunk> {};

TEST_P(ClapBadState, ChangesNothing) {
    Session s;
    const std::vector<uint8_t> before = s.save();
    ASSERT_FALSE(before.empty());
    // One byte per read, so even the count arrives in pieces.
    In_Stream in(GetParam().make(chunk_text(before)), 1);
    in.fail_after = GetParam().fail_after;
    EXPECT_FALSE(s.state()->load(s.plugin(), in.clap()));
    // Compares the raw bytes, which also requires two saves of an unchanged state to be identical.
    EXPECT_EQ(s.save(), before);
    EXPECT_EQ(s.host.param_rescans.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ClapBadState, ::testing::ValuesIn(k_bad_chunks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClapState, NumbersIgnoreTheHostsLocale) {
    Session a;
    const std::string text = edited_state(a);
    if (!use_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma";
    // Results are only collected under the comma locale and checked after restore_locale(), so no
    // check can leave the test with the locale still set.
    const bool loaded = a.load(make_chunk(text));
    const std::string saved = chunk_text(a.save());
    Session b;
    const bool loaded_b = b.load(make_chunk(saved));
    const std::string saved_b = chunk_text(b.save());
    restore_locale();
    EXPECT_TRUE(loaded);
    EXPECT_NE(saved.find("glob_corr_up: 0.700000"), std::string::npos);
    EXPECT_NE(saved.find("lim_drive: 12.500000"), std::string::npos);
    EXPECT_TRUE(loaded_b);
    EXPECT_EQ(saved_b, saved);
}

TEST(ClapState, StateCallsWhileAudioRuns) {
    Session s;
    const clap_plugin_t* p = s.plugin();
    ASSERT_TRUE(s.host.activate(p, 48000.0, 1, 256));
    ASSERT_TRUE(p->start_processing(p));
    // Settle the first latency report (a restart) before audio runs on its
    // own thread; a host never restarts a plug-in that is processing.
    Stereo_Block settle(256);
    ASSERT_TRUE(s.pump(settle, 48000.0, 256, [&] { return s.host.latency_changed.load() == 1; }));
    const std::vector<uint8_t> original = s.save();
    const std::vector<uint8_t> edited = make_chunk(edited_state(s));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Starts true and is only ever set to false, so one bad sample in any block is remembered
    // until the end.
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        Stereo_Block block(256);
        block.fill_sine(0.5f);
        while (!stop.load(std::memory_order_acquire)) {
            p->process(p, &block.process());
            for (int c = 0; c < 2; ++c)
                for (float x : block.out[c])
                    if (!std::isfinite(x)) finite = false;
            ++blocks;
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Even rounds load the edited state, odd ones the original. The last round is 19, so the
        // original is in place for the final comparison.
        EXPECT_TRUE(s.load(round % 2 == 0 ? edited : original));
        EXPECT_FALSE(s.save().empty());
        // Takes all pending requests at once; a single on_main_thread call answers them, as a host
        // may merge them.
        if (s.host.callback_requests.exchange(0) > 0) p->on_main_thread(p);
    }
    // Let the audio side see the last state before stopping.
    while (blocks.load() < 40) std::this_thread::yield();
    stop = true;
    // The audio thread must have ended before stop_processing and deactivate, which may not run
    // alongside process.
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(s.save(), original);
    p->stop_processing(p);
    p->deactivate(p);
}

} // namespace
