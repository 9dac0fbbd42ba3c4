#pragma once
// Marks the audio thread for code that must not wait or allocate there but
// is reachable from several threads (the UI window's parameter entries).

namespace util {

inline bool& audio_thread_flag() noexcept {
    thread_local bool flag = false;
    return flag;
}

/// True while the calling thread runs inside an Audio_Thread_Scope. [any-thread]
inline bool is_audio_thread() noexcept { return audio_thread_flag(); }

/// Marks the calling thread as the audio thread for its scope (nestable).
class Audio_Thread_Scope {
public:
    Audio_Thread_Scope() noexcept : prev_(audio_thread_flag()) { audio_thread_flag() = true; }
    ~Audio_Thread_Scope() { audio_thread_flag() = prev_; }
    Audio_Thread_Scope(const Audio_Thread_Scope&) = delete;
    Audio_Thread_Scope& operator=(const Audio_Thread_Scope&) = delete;

private:
    bool prev_;
};

} // namespace util
