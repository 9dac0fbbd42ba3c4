/*
 * Installs process-wide ALSA and JACK message callbacks that write to the debug log, and takes
 * them out again on destruction.
 */
#include "app/Quiet_Audio_Probe.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>

namespace QEV::CORE {
namespace {

constexpr const char* k_tag = "audio";

// The arguments have to be formatted here, as they end with the call; a non-zero err appends a
// colon and snd_strerror's text, zero appends nothing.
void alsa_to_log(const char* /*file*/, int /*line*/, const char* function, int err, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const sz::string text = vformat_str(format ? format : "", args);
    va_end(args);
    dlog().print_tag(k_tag, 1, "ALSA %s: %s%s%s", function ? function : "", text.c_str(), err ? ": " : "",
                     err ? snd_strerror(err) : "");
}

void jack_to_log(const char* message) { dlog().print_tag(k_tag, 1, "JACK: %s", message ? message : ""); }

} // namespace

Quiet_Audio_Probe::Quiet_Audio_Probe() {
    snd_lib_error_set_handler(alsa_to_log);
    jack_set_error_function(jack_to_log);
    jack_set_info_function(jack_to_log);
}

Quiet_Audio_Probe::~Quiet_Audio_Probe() {
    snd_lib_error_set_handler(nullptr);
    // The audio library may have put its own handlers in meanwhile: those stay.
    if (jack_error_callback == jack_to_log) jack_set_error_function(nullptr);
    // JACK exposes its current callbacks as globals, so each is reset only while it is still
    // jack_to_log.
    if (jack_info_callback == jack_to_log) jack_set_info_function(nullptr);
}

} // namespace QEV::CORE
