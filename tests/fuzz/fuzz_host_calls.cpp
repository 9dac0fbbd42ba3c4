// Fuzzes sequences of host calls on one plug-in instance: the input is read
// as a list of operations (one byte each, then its arguments), which a host
// may send in any order and with any values:
//   0 the editor changes a parameter (index, any double as the host's
//     normalized value: NaN, infinities, out of range): the core takes the
//     plain value, runs its change handling and the host is told; the host
//     reads the value back and converts it to text and back
//   1 process a block (frames up to 4096, 0..3 channels each way, tempo)
//   2 set up processing (any sample rate, any block size)
//   3 load a state chunk made of the next bytes as they are (damaged
//     lengths, garbage text)
//   4 save the state and load it back (at most once per input: a save
//     writes the whole document)
//   5 run the main-thread tasks (tempo, latency)
//   6 bypass on or off
//   7 the host reads every parameter (value and text; the host parameters
//     are read-only, so a host never writes one)
// A run ends with the update procedures and one block, and puts the set-up
// back to 48 kHz / 512 so the next input starts alike.

#include "Fuzz_Plugin.h"

#include "core/Core.h"
#include "plugin/State_Chunk.h"
#include "product/ORVA.h"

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

/// The host's reads of host parameter `index`: its value, as text and back.
void read_param(QEV::PLUG::Plugin_Instance& p, int32_t index) {
    const QEV::PLUG::Host_Param& h = p.param(index);
    const double plain = p.param_value(index);
    double back = 0.0;
    (void)h.parse(h.format(plain), back);
}

/// What the editor does on a user edit: the core parameter takes the value
/// (continuous) or the item (list), its change handling runs and the host
/// is told. The value comes from the host's mapping of any double.
void edit_param(QEV::PLUG::Plugin_Instance& p, int32_t index, double normalized) {
    const QEV::PLUG::Host_Param& h = p.param(index);
    const double plain = h.from_normalized(normalized);
    auto& params = p.core().params();
    if (index < params.size()) {
        QEV::PRM::Param& q = params.at(static_cast<uint32_t>(index));
        if (q.type == QEV::PRM::Param::k_list) q.set_index(static_cast<int32_t>(plain));
        else if (q.type == QEV::PRM::Param::k_float) q.set_value(static_cast<float>(plain));
        p.core().flush_param_changes(index, QEV::CORE::k_src_ui);
    }
    p.send_param_to_host(index, plain);
    read_param(p, index);
}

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
            if (p.param_count() == 0) break;
            const int32_t index = in.u16() % p.param_count();
            edit_param(p, index, in.f64());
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
        case 7:
            for (int32_t i = 0; i < p.param_count(); ++i) read_param(p, i);
            break;
        }
    }
    instance->settle();
    instance->process(256);
    p.set_bypass(false);
    (void)p.setup_processing(48000.0, 512);
    return 0;
}
