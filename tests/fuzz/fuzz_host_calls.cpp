// Fuzzes sequences of host calls on one plug-in instance: the input is read
// as a list of operations (one byte each, then its arguments), which a host
// may send in any order and with any values:
//   0 write a parameter (index, any double: NaN, infinities, out of range)
//   1 process a block (frames up to 4096, 0..3 channels each way, tempo)
//   2 set up processing (any sample rate, any block size)
//   3 load a state chunk made of the next bytes as they are (damaged
//     lengths, garbage text)
//   4 save the state and load it back (at most once per input: a save
//     writes the whole document)
//   5 run the main-thread tasks (tempo, latency)
//   6 bypass on or off
//   7 read every parameter back from the core
// A run ends with the update procedures and one block, and puts the set-up
// back to 48 kHz / 512 so the next input starts alike.

#include "Fuzz_Plugin.h"

#include "plugin/State_Chunk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

fuzz::Fuzz_Plugin* instance = nullptr;

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    double f64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    int32_t i32() {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(u);
    }
    /// Up to `n` further bytes as they are.
    std::pair<const uint8_t*, std::size_t> bytes(std::size_t n) {
        const std::size_t take = std::min(n, size_ - std::min(pos_, size_));
        const uint8_t* at = data_ + std::min(pos_, size_);
        pos_ += take;
        return {at, take};
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    instance = new fuzz::Fuzz_Plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& p = instance->plugin();
    Reader in(data, size);
    bool saved = false;
    for (int ops = 0; !in.done() && ops < 64; ++ops) {
        switch (in.byte() % 8) {
        case 0: {
            const int32_t index = p.param_count() > 0 ? in.u16() % p.param_count() : 0;
            p.set_param_value(index, in.f64());
            break;
        }
        case 1: {
            const int32_t frames = in.u16() % 4097;
            const uint8_t channels = in.byte();
            instance->process(frames, channels & 3, (channels >> 2) & 3, in.f64());
            break;
        }
        case 2: {
            const double rate = in.f64();
            (void)p.setup_processing(rate, in.i32() % 65537);
            break;
        }
        case 3: {
            const auto [at, n] = in.bytes(in.u16());
            const int64_t pos = in.byte() % 8;
            (void)p.load_state(at, n, pos);
            break;
        }
        case 4: {
            if (saved) break;
            saved = true;
            QEV::PLUG::Byte_Buffer buf;
            if (p.save_state(buf)) (void)p.load_state(buf.data(), buf.size(), 0);
            break;
        }
        case 5: (void)p.run_main_thread_tasks(); break;
        case 6: p.set_bypass(in.byte() & 1); break;
        case 7: p.sync_params_from_core(); break;
        }
    }
    instance->settle();
    instance->process(256);
    p.set_bypass(false);
    (void)p.setup_processing(48000.0, 512);
    return 0;
}
