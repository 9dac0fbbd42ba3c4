#pragma once
// The test product core for the standalone shell's tests: the core tests'
// product core, with the audio configuration hook counted from the audio
// thread and the audio block counters read under the core audio mutex.

#include "core/Core_Fixture.h"

#include <atomic>
#include <mutex>

namespace apptest {

class App_Test_Core : public coretest::Test_Core {
public:
    ~App_Test_Core() override { close(); }
    void on_audio_config() override { config_calls.fetch_add(1, std::memory_order_relaxed); }

    int64_t blocks() {
        std::lock_guard lock(audio_mutex);
        return audio.entry_count; // calls of the audio entry
    }
    int32_t device_block_size() {
        std::lock_guard lock(audio_mutex);
        return audio.device_block_size;
    }

    std::atomic<int> config_calls{0};
};

} // namespace apptest
