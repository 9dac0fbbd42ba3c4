#pragma once
// Keeps the sound libraries' own messages off the console while the audio
// library probes the machine's devices. Probing opens every ALSA device
// the configuration names (most of them do not exist on a given machine)
// and tries to reach a JACK server; both libraries print each failure to
// standard error, about sixty lines on a normal start. While a guard lives,
// those messages go to the log under the "audio" tag instead, where they
// remain for someone who looks into a device problem.
//
// One guard at a time, on the main thread; the handlers are process-wide
// and the guard puts the libraries' defaults back when it ends. [main-thread]

namespace QEV::CORE {

class Quiet_Audio_Probe {
public:
    Quiet_Audio_Probe();
    ~Quiet_Audio_Probe();
    Quiet_Audio_Probe(const Quiet_Audio_Probe&) = delete;
    Quiet_Audio_Probe& operator=(const Quiet_Audio_Probe&) = delete;
};

} // namespace QEV::CORE
