// Convolution slots.
//
// BM_SlotLoad: the update side's cost of bringing a 5 s stereo impulse
// response (a 44.1 kHz WAV file) into a slot of a 48 kHz engine: read the
// file, resample both channels, pad, "LEN" and "DATA" (transforms,
// normalisation, display spectrum) and the hand-over's preparation
// (convolver set-up and loading for block 512). Arguments: transforms
// (0 none, 1 INVERT + DIFFUSE, 2 TILT to minimum phase + HRTF) and the
// processors the fan-out may use (1, or 0 = what the system reports).
// Counters in milliseconds per load: read, resample, design, handover, total.
//
// BM_FourSlots: the audio side's cost of four playing slots in series with
// 1 s stereo responses at 48 kHz (the slot chain alone), against
// zita-convolver running the same eight channel responses in one Convproc
// (8 inputs, 8 outputs, sync mode; its CPU time includes its worker threads).
// Counters: ours_ms_per_s, zita_ms_per_s (CPU ms per second of audio, best
// run), ratio (ours / zita), zita_latency (samples; ours is 0).

#include "dsplib/poly_resampler.h"
#include "engine/Audio_File.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;
using Channels = std::vector<std::vector<float>>;

// This one rate is the engine's sample rate, the resampler's target and the divisor that turns
// block counts into seconds of audio. Used as a length, it also makes the noise buffer in
// BM_FourSlots exactly one second long.
constexpr double k_rate = 48000.0;

// CPU time summed over all threads of the process, so the work of zita's worker threads is counted
// as well. A wall clock or a per-thread clock would leave their share out of the comparison.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The steady clock cannot be set back, but its starting point is arbitrary, so only differences
// between two readings mean anything.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Noise under an exponential decay from 1 to about e^-6 (roughly -52 dB) at the end, with peaks of
// at most 0.5. One generator runs on through the channels, so they differ from each other, while
// the same seed gives the same response again.
Channels room_response(int32_t len, int32_t nch, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Channels h(static_cast<std::size_t>(nch), std::vector<float>(static_cast<std::size_t>(len)));
    for (auto& ch : h)
        for (int32_t i = 0; i < len; ++i) ch[i] = 0.5f * u(rng) * static_cast<float>(std::exp(-6.0 * i / len));
    return h;
}

// Writes the low byte first, as WAV requires on any host: 44100 is 0xAC44, so four bytes come out
// as 44 AC 00 00.
void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

/// A 16-bit stereo WAV file of 5 s at 44.1 kHz in the temporary folder.
struct Ir_File {
    Ir_File() {
        // The process id keeps two benchmark processes running at once from overwriting or
        // deleting each other's file.
        path = fs::temp_directory_path() / ("orva_cnv_bench_" + std::to_string(::getpid()) + ".wav");
        const Channels h = room_response(5 * 44100, 2, 11);
        std::string data;
        // Samples are interleaved by frame, left then right. Peaks of 0.5 scale to about 16384, so
        // the conversion to 16 bits cannot overflow.
        for (std::size_t i = 0; i < h[0].size(); ++i)
            for (const auto& ch : h) put_le(data, static_cast<uint16_t>(static_cast<int16_t>(ch[i] * 32767.0f)), 2);
        std::string s = "RIFF";
        // The RIFF size counts all that follows this field: 4 bytes "WAVE", 24 for the format
        // chunk, 8 for the data chunk's header, then the samples. Here that is 36 + 882000.
        put_le(s, static_cast<uint32_t>(36 + data.size()), 4);
        s += "WAVEfmt ";
        put_le(s, 16, 4);
        put_le(s, 1, 2);
        put_le(s, 2, 2);
        put_le(s, 44100, 4);
        // Bytes per second: 44100 frames of two 2-byte samples each. The frame size of 4 follows
        // in the next field.
        put_le(s, 44100 * 4, 4);
        put_le(s, 4, 2);
        put_le(s, 16, 2);
        s += "data";
        put_le(s, static_cast<uint32_t>(data.size()), 4);
        s += data;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone can load the file.
        std::ofstream(path, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
    }
    ~Ir_File() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

std::unique_ptr<ORVA_DSP> make_engine() {
    auto dsp = std::make_unique<ORVA_DSP>();
    dsp->init();
    return dsp;
}

// The reference points into the engine and is valid only while that engine lives. The cast is
// unchecked and relies on context 0 of this group being the designer.
ORVA_DSP_CTX_CNV_PLG& designer(ORVA_DSP& dsp) {
    return *static_cast<ORVA_DSP_CTX_CNV_PLG*>(dsp.group(k_grp_cnv_plg)->ctx[0].get());
}

/// Designs slot s from `ir` (LEN, copy, DATA) with the given transforms.
void design(ORVA_DSP& dsp, int32_t s, const Channels& ir, int transforms) {
    ORVA_DSP_CTX_CNV_PLG& plg = designer(dsp);
    plg.param.sample_rate = k_rate;
    CNV_PLG_SLOT& sl = plg.param.slot[s];
    const auto len_f = static_cast<int32_t>(ir[0].size());
    int32_t len = len_f;
    // With transforms the length is rounded up to a power of two, for example 240000 to 262144.
    // Without them the response keeps its exact length.
    if (transforms > 0) {
        len = 1;
        while (len < len_f) len *= 2;
    }
    // Resetting the slot first means that no setting of an earlier design survives in fields not
    // written below.
    sl = CNV_PLG_SLOT{};
    sl.len = len;
    sl.nch = static_cast<int32_t>(ir.size());
    sl.nch_f = sl.nch;
    sl.sr = static_cast<float>(k_rate);
    const float invert[8] = {0.5f, 0.15f, 0.0f, 0.375f, 0.5f, 0.0f, 0.0f, 0.0f};
    const float diffuse[8] = {0.35f, 0.3f, 0.1f, 0.85f, 0.2f, 0.0f, 0.5f, 0.8233036f};
    const float tilt[8] = {0.4f, 0.548455f, 0.7f, 0.14893618f, 0.33333334f, 0.7f, 0.0f, 0.0f};
    const float hrtf[8] = {0.25f, 0.3125f, 0.5f, 0.60205996f, 0.33333334f, 0.6991803f, 0.0f, 0.0f};
    // Each of the two stages takes a transform number in tf and its eight parameters in the row of
    // p with the same index. With transforms at 0 both stay at their defaults and the flags below
    // switch the stages off.
    if (transforms == 1) {
        sl.tf[0] = 0, sl.tf[1] = 2;
        std::memcpy(sl.p[0], invert, sizeof invert);
        std::memcpy(sl.p[1], diffuse, sizeof diffuse);
    } else if (transforms == 2) {
        sl.tf[0] = 3, sl.tf[1] = 5;
        std::memcpy(sl.p[0], tilt, sizeof tilt);
        std::memcpy(sl.p[1], hrtf, sizeof hrtf);
    }
    sl.tf_on[0] = sl.tf_on[1] = transforms > 0 ? 1 : 0;
    // The slot's length and channel count must be set before this call, and the buffers are
    // fetched only after it. The data update comes last, once every channel is filled.
    plg.update_conv_len(s);
    for (int32_t c = 0; c < sl.nch; ++c) {
        float* d = plg.get_buf(ORVA_DSP_CTX_CNV_PLG::k_buf_ir_s, s, c);
        std::memcpy(d, ir[static_cast<std::size_t>(c)].data(), static_cast<std::size_t>(len_f) * sizeof(float));
        // Clears the padding behind the response, so the transforms see silence there and not old
        // buffer contents. When nothing was rounded up this clears zero bytes.
        std::memset(d + len_f, 0, static_cast<std::size_t>(len - len_f) * sizeof(float));
    }
    plg.update_conv_data(s);
}

/// Hands slots [0, count) over, playing with block size `block`.
void hand_over(ORVA_DSP& dsp, int32_t count, int32_t block) {
    Spare_Write w(dsp, k_grp_cnv_proc);
    CNV_PROC_PARAM* b = w.block<CNV_PROC_PARAM>();
    b->sample_rate = k_rate;
    b->glob_on = 1;
    // Every slot is written, not just the first count, so the block holds a complete state; slots
    // from count on get the on flag 0.
    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        const CNV_PLG_SLOT& sl = designer(dsp).param.slot[s];
        b->slot[s] = CNV_PROC_SLOT{sl.len, sl.nch, uint8_t(s < count ? 1 : 0), 1.0f, block};
    }
    w.raise(ORVA_DSP_CTX_CNV_PROC::k_fn_sync);
}

void BM_SlotLoad(benchmark::State& state) {
    // Static, so the file is written once, on the first call, and shared by all argument
    // combinations until the program ends.
    static Ir_File file;
    const int transforms = static_cast<int>(state.range(0));
    const auto processors = static_cast<int32_t>(state.range(1));
    double t_read = 0, t_resample = 0, t_design = 0, t_hand = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // A new engine per iteration makes each load start from an unused slot. It is built before
        // t0, so the counters exclude it, although the benchmark's own time includes it.
        auto dsp = make_engine();
        designer(*dsp).set_processor_count(processors);
        const double t0 = now_ms();
        Audio_File f;
        if (f.load(file.path.string()) != Audio_File::k_ok) {
            state.SkipWithError("the file did not load");
            return;
        }
        const double t1 = now_ms();
        Channels ir;
        for (const auto& ch : f.samples) {
            // The resampler is set up anew for each channel, so resample_ms contains two kernel
            // builds for a stereo file.
            vdsp::poly_resampler rs;
            rs.src_rate = f.sample_rate;
            rs.dst_rate = k_rate;
            rs.phases = 128;
            rs.taps_per_phase = 64;
            rs.window = vdsp::poly_resampler::KAISER;
            rs.kaiser_beta = 10.0;
            rs.cutoff_scale = 0.95;
            rs.check_params();
            rs.build_kernel();
            ir.emplace_back();
            rs.process(ch, ir.back(), 1, 1);
        }
        const double t2 = now_ms();
        design(*dsp, 0, ir, transforms);
        const double t3 = now_ms();
        hand_over(*dsp, 1, 512);
        const double t4 = now_ms();
        // Taking over is the audio side's step, so it runs after t4 and stays out of the hand-over
        // time.
        benchmark::DoNotOptimize(dsp->take_over(k_grp_cnv_proc));
        t_read += t1 - t0, t_resample += t2 - t1, t_design += t3 - t2, t_hand += t4 - t3;
        ++runs;
    }
    state.counters["read_ms"] = t_read / runs;
    state.counters["resample_ms"] = t_resample / runs;
    state.counters["design_ms"] = t_design / runs;
    state.counters["handover_ms"] = t_hand / runs;
    state.counters["total_ms"] = (t_read + t_resample + t_design + t_hand) / runs;
}

// Runs the eight channel responses as eight independent paths, input n to output n. The
// constructor returns early on any library error and leaves ok false, so callers must test ok
// before processing.
struct Zita {
    Convproc proc;
    bool ok = false;
    Zita(const std::vector<Channels>& slots, int block) {
        // The first channel's length is used for all eight responses, so they must all be equally
        // long.
        const int L = static_cast<int>(slots[0][0].size());
        if (proc.configure(8, 8, L, block, std::max(block, static_cast<int>(Convproc::MINPART)), Convproc::MAXPART,
                           0.125f))
            return;
        for (int s = 0; s < 4; ++s)
            for (int c = 0; c < 2; ++c) {
                // Slot and channel map to one line number: slot 3, channel 1 becomes input and
                // output 7.
                const int io = 2 * s + c;
                auto* h = const_cast<float*>(slots[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)].data());
                if (proc.impdata_create(io, io, 1, h, 0, L)) return;
            }
        if (proc.start_process(0, SCHED_OTHER)) return;
        ok = true;
    }
    ~Zita() {
        // The worker threads must have ended before cleanup releases what they use, hence the
        // polling between the two calls.
        proc.stop_process();
        while (!proc.check_stop()) {
        }
        proc.cleanup();
    }
};

// Sends a unit impulse through unit-impulse responses and returns the position of the first output
// sample above 0.5. With block 64, a hit at index 3 of block 1 gives 67. The result is -1 if
// set-up fails or nothing appears within 64 blocks.
int zita_latency(int block) {
    std::vector<Channels> slots(4, Channels(2, std::vector<float>(4 * static_cast<std::size_t>(block), 0.0f)));
    for (auto& s : slots) s[0][0] = s[1][0] = 1.0f;
    Zita z(slots, block);
    if (!z.ok) return -1;
    for (int blk = 0; blk < 64; ++blk) {
        for (int i = 0; i < 8; ++i) {
            float* in = z.proc.inpdata(i);
            std::fill(in, in + block, 0.0f);
            if (blk == 0) in[0] = 1.0f;
        }
        z.proc.process(true);
        const float* out = z.proc.outdata(0);
        for (int i = 0; i < block; ++i)
            if (std::fabs(out[i]) > 0.5f) return blk * block + i;
    }
    return -1;
}

void BM_FourSlots(benchmark::State& state) {
    const auto block = static_cast<int32_t>(state.range(0));
    std::vector<Channels> slots;
    auto dsp = make_engine();
    for (int32_t s = 0; s < 4; ++s) {
        slots.push_back(room_response(48000, 2, 20 + s));
        design(*dsp, s, slots.back(), 0);
    }
    // Block size as the slot hand-over computes it for LEN 48000: min(8192, host block).
    hand_over(*dsp, 4, block);
    dsp->take_over(k_grp_cnv_proc);
    // Fetched after the take-over and then kept for the whole run, which is sound because no
    // further take-over follows.
    I_DSP_CTX_BASE* proc = dsp->running_ctx(k_grp_cnv_proc);
    Zita zita(slots, block);
    if (!zita.ok) {
        state.SkipWithError("zita-convolver set-up failed");
        return;
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> noise(static_cast<std::size_t>(k_rate));
    for (float& v : noise) v = u(rng);
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) in[c].resize(static_cast<std::size_t>(block)), out[c].resize(static_cast<std::size_t>(block));
    // The division truncates: block 64 gives 1500 blocks, but 512 gives 187, or 95744 samples. The
    // audio time below is therefore computed from the blocks really played.
    const int blocks = static_cast<int>(2 * k_rate) / block; // two seconds of audio per run
    double best_ours = 1e300, best_zita = 1e300;
    std::size_t pos = 0;
    // Each call hands out the next stretch of noise, so channels get different input. A remainder
    // shorter than a block is skipped: with 512, 93 blocks fit and the last 384 samples go unused.
    auto next = [&](float* p) {
        if (pos + static_cast<std::size_t>(block) > noise.size()) pos = 0;
        std::copy(noise.begin() + static_cast<std::ptrdiff_t>(pos), noise.begin() + static_cast<std::ptrdiff_t>(pos) + block, p);
        pos += static_cast<std::size_t>(block);
    };
    for (auto _ : state) {
        const double t0 = cpu_seconds();
        for (int b = 0; b < blocks; ++b) {
            next(in[0].data());
            next(in[1].data());
            const DSP_IO i{{in[0].data(), in[1].data()}};
            DSP_IO o{{out[0].data(), out[1].data()}};
            DSP_TAPS taps;
            proc->process(i, o, taps, block);
            benchmark::DoNotOptimize(out[0][0]);
        }
        const double t1 = cpu_seconds();
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 8; ++i) next(zita.proc.inpdata(i));
            // Passing true waits for the worker threads, so their work for this block falls before
            // t2.
            zita.proc.process(true);
        }
        const double t2 = cpu_seconds();
        // The minimum keeps the run least disturbed by other load, separately for each side.
        best_ours = std::min(best_ours, t1 - t0);
        best_zita = std::min(best_zita, t2 - t1);
    }
    const double audio_s = static_cast<double>(blocks) * block / k_rate;
    state.counters["ours_ms_per_s"] = 1e3 * best_ours / audio_s;
    state.counters["zita_ms_per_s"] = 1e3 * best_zita / audio_s;
    state.counters["ratio"] = best_ours / best_zita;
    state.counters["zita_latency"] = zita_latency(block);
}

} // namespace

BENCHMARK(BM_SlotLoad)->ArgsProduct({{0, 1, 2}, {1, 0}})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSlots)->Arg(64)->Arg(512)->Iterations(5)->Unit(benchmark::kMillisecond);
