// What the preference and state files hold as last read or written: a save
// writes a file only when its parameters give another text, so an instance
// that changed nothing writes nothing at close, and a close right after the
// window's close (which saved the preferences) writes each file once.

#include "core/Core.h"

namespace QEV::CORE {

void Core::keep_file_text(std::string_view scope, std::string_view type, const sz::string& path) {
    const PRESET_HDR& hdr = type == "state" ? state_hdr : pref_hdr;
    Kept_File& k = kept_files_[path];
    emit_preset_yaml(scope, type, "", hdr, k.text);
    k.written = true;
}

bool Core::save_changed_file(std::string_view scope, std::string_view type, const PRESET_HDR& hdr,
                             const sz::string& path) {
    sz::string text;
    emit_preset_yaml(scope, type, "", hdr, text);
    if (const auto it = kept_files_.find(path); it != kept_files_.end() && it->second.text == text) {
        if (it->second.written) return true;
        // The same text failed to be written before: it counts as not
        // saved again, but the write and its message are not repeated.
        std::lock_guard lock(save_failures_mutex_);
        save_failures_.push_back(it->second.failure);
        return false;
    }
    std::size_t failures_before = 0;
    {
        std::lock_guard lock(save_failures_mutex_);
        failures_before = save_failures_.size();
    }
    const bool written = save_preset_file(scope, type, "", hdr, path);
    Kept_File& k = kept_files_[path];
    k.text = std::move(text);
    k.written = written;
    if (!written) {
        std::lock_guard lock(save_failures_mutex_);
        k.failure = save_failures_.size() > failures_before ? save_failures_.back() : Save_Failure{};
    }
    return written;
}

} // namespace QEV::CORE
