#pragma once
// A plug-in host as the core sees it (implemented by the plug-in adapter).

#include <cstdint>

namespace QEV::CORE {

class I_AudioPlugin {
public:
    virtual ~I_AudioPlugin() = default;
    virtual int32_t get_latency() const = 0;
    /// Records a new latency; the adapter tells the host from the main thread.
    virtual void set_latency(int32_t samples) = 0;
    virtual double get_host_sample_rate() const = 0;
    virtual int32_t get_host_block_size() const = 0;
};

} // namespace QEV::CORE
