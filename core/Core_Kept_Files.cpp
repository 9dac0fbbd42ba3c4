// What the preference and state files hold as last read or written: a save
// writes a file only when its parameters give another content, so an
// instance that changed nothing writes nothing at close, and a close right
// after the window's close (which saved the preferences) writes each file
// once.

#include "core/Core.h"

#include "foundation/Format.h"

namespace QEV::CORE {
namespace {

// A value as the document writes it: a number as its "%f" text (what reads
// back from the file is that text's value, not the bits before the save,
// so a value that only moves below the written digits is no change), other
// values by their index and texts.
void append_value(sz::string& out, const PRM::Param_Value& v, bool is_float) {
    if (is_float) {
        out.append(as_view(format_str("%f", static_cast<double>(v.value)))).push_back('\x1e');
        return;
    }
    out.append(std::to_string(v.list_index));
    out.push_back('\x1f');
    out.append(as_view(v.text)).push_back('\x1f');
    out.append(as_view(v.display_text)).push_back('\x1e');
}

} // namespace

sz::string Core::file_content_key(std::string_view scope, std::string_view type) const {
    // Everything the document's text depends on that can change while the
    // core runs, as the document writes it: each selected parameter's data
    // text (a display text formatted after the file was read changes
    // nothing written) and, for state documents, the A/B slots and the
    // clipboard. A list whose items are not filled in yet (as when its file
    // is read) holds the label read, which it writes once they are. The
    // header is fixed once the core started.
    sz::string key, value;
    for (const int32_t i : file_key_params(scope, type)) {
        const PRM::Param& p = params_.at(static_cast<uint32_t>(i));
        key.append(as_view(p.key)).push_back('\x1f');
        if (p.type == PRM::Param::k_list && p.get_item_count() == 0 && !p.get_text_value().empty())
            key.append(as_view(p.get_text_value()));
        else if (data_value_text(p, value))
            key.append(as_view(value));
        key.push_back('\x1e');
    }
    if (type == "state") {
        for (int32_t s : {0, 1, 2, 3, PRM::Param_Table::k_slot_clipboard})
            for (const PRM::Param_Value& v : params_.ab_slot(s)) {
                if (v.param_index < 0 || v.param_index >= params_.size()) continue;  // not written
                append_value(key, v, params_.at(static_cast<uint32_t>(v.param_index)).type == PRM::Param::k_float);
            }
    }
    return key;
}

const std::vector<int32_t>& Core::file_key_params(std::string_view scope, std::string_view type) const {
    // The tags are fixed once the table is declared: each file's list is
    // found once, so a close that compares every file does not walk the
    // whole table once per file.
    sz::string name(scope);
    name.push_back('\x1f');
    name.append(type);
    auto it = file_key_params_.find(as_view(name));
    if (it != file_key_params_.end() && it->second.table_size == params_.size()) return it->second.params;
    Tagged_Params& list = file_key_params_[name];
    list.table_size = params_.size();
    list.params.clear();
    for (int32_t i = 0; i < params_.size(); ++i)
        if (params_.at(static_cast<uint32_t>(i)).has_tag(scope, type, "")) list.params.push_back(i);
    return list.params;
}

void Core::keep_file_text(std::string_view scope, std::string_view type, const sz::string& path) {
    Kept_File& k = kept_files_[path];
    k.text = file_content_key(scope, type);
    k.written = true;
}

bool Core::save_changed_file(std::string_view scope, std::string_view type, const PRESET_HDR& hdr,
                             const sz::string& path) {
    sz::string text = file_content_key(scope, type);
    if (const auto it = kept_files_.find(path); it != kept_files_.end() && it->second.text == text) {
        if (it->second.written) return true;
        // The same content failed to be written before: it counts as not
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
