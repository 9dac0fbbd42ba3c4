// The module's entry points: the plug-in factory (one audio-effect class)
// and the Linux module hooks. The factory object lives from the first
// GetPluginFactory until the host releases its last reference; a later call
// makes a new one. Creation and release are serialised by one module lock.

#include "core/Core.h"
#include "core/Product_Info.h"
#include "foundation/Debug_Log.h"
#include "platform/Platform.h"
#include "plugin/X11_Editor.h"
#include "plugin/vst3/VST3_Ids.h"
#include "plugin/vst3/VST3_Plugin.h"
#include "plugin/vst3/VST3_Text.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

namespace QEV::PLUG::VST3 {
namespace {

using namespace Steinberg;

// The SDK's category text for an audio processor class. Hosts compare it as a string, so it must
// match exactly or the class is not taken for an effect.
constexpr const char* k_category = "Audio Module Class";
constexpr const char* k_sub_categories = "Fx|Filter";
constexpr const char* k_sdk_version = "VST 3.8.0";
constexpr int32 k_class_flags = 2; // simple mode supported

// The mutex is a function-local static, so it is built on first use, thread-safely, and does not
// depend on the order of static initialisation.
std::mutex& module_mutex() {
    static std::mutex m;
    return m;
}

class Factory;
Factory* g_factory = nullptr; ///< guarded by module_mutex()

class Factory final : public IPluginFactory3 {
public:
    // The factory interfaces form one inheritance chain, so the same `this` pointer serves all
    // four ids.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        // The lock covers both the count and the clearing of g_factory. Without it
        // GetPluginFactory could add a reference to an object already on its way to deletion. The
        // mutex is not a member, so it can still be unlocked after `delete this`.
        std::lock_guard lock(module_mutex());
        // fetch_sub returns the old count, hence the -1. The result is kept in a local because
        // refs_ is gone after the delete.
        const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            if (g_factory == this) g_factory = nullptr;
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = {};
        copy_ascii(k_orva_config.vendor, info->vendor, PFactoryInfo::kNameSize);
        copy_ascii(k_orva_config.vendor_url, info->url, PFactoryInfo::kURLSize);
        copy_ascii(k_orva_config.vendor_email, info->email, PFactoryInfo::kEmailSize);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // One class is enough because VST3_Plugin itself answers for IEditController, so no separate
    // controller class is registered.
    int32 PLUGIN_API countClasses() override { return 1; }
    /// The fields every class-info record shares: id, cardinality, category.
    template <class Info>
    static void fill_class_identity(Info& info) {
        // The reset wipes the whole record, so callers must set their own fields after this call,
        // not before it.
        info = {};
        // The id is copied as raw bytes in the order class_id_bytes laid out. Word 0x7A3C91E4
        // starts it as E4 91 3C 7A, and 0x5D0B62F8 follows as 0B 5D F8 62.
        std::memcpy(info.cid, k_class_id.data(), 16);
        info.cardinality = PClassInfo::kManyInstances;
        copy_ascii(k_category, info.category, PClassInfo::kCategorySize);
    }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        fill_class_identity(*info);
        copy_ascii(k_orva_config.plugin_name, info->name, PClassInfo::kNameSize);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        fill_class_identity(*info);
        copy_ascii(k_orva_config.plugin_name, info->name, PClassInfo::kNameSize);
        info->classFlags = k_class_flags;
        copy_ascii(k_sub_categories, info->subCategories, PClassInfo2::kSubCategoriesSize);
        copy_ascii(k_orva_config.version_text, info->version, PClassInfo2::kVersionSize);
        copy_ascii(k_sdk_version, info->sdkVersion, PClassInfo2::kVersionSize);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        fill_class_identity(*info);
        // In the wide record only the texts for name, version and SDK version are UTF-16. Category
        // and sub-categories stay 8-bit, which is why both copy helpers appear here.
        to_utf16(k_orva_config.plugin_name, info->name, PClassInfo::kNameSize);
        info->classFlags = k_class_flags;
        copy_ascii(k_sub_categories, info->subCategories, PClassInfoW::kSubCategoriesSize);
        to_utf16(k_orva_config.version_text, info->version, PClassInfoW::kVersionSize);
        to_utf16(k_sdk_version, info->sdkVersion, PClassInfoW::kVersionSize);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        // `cid` is typed as a string but holds 16 raw bytes that may include zeros, so it is
        // compared with memcmp and a fixed length.
        if (!cid || !iid || std::memcmp(cid, k_class_id.data(), 16) != 0) return kNoInterface;
        VST3_Plugin* p = VST3_Plugin::create();
        if (!p) return kOutOfMemory;
        // create() returns with one reference and a successful query adds a second, so the release
        // below leaves exactly the caller's. When the interface is unknown, that release drops the
        // count from 1 to 0 and deletes the object, and `*obj` stays null.
        const tresult r = p->queryInterface(iid, obj);
        p->release();
        return r;
    }
    // The context is accepted but not kept, so no reference to it has to be released later.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    // Starts at 1: that reference belongs to the GetPluginFactory caller that caused the creation.
    std::atomic<uint32> refs_{1};
};

/// The bundle's Resources folder, found from this module's own path
/// (.../QK_Orva.vst3/Contents/x86_64-linux/QK_Orva.so); empty when absent.
std::string bundle_resources() {
    Dl_info info{};
    // The address of a function in this module makes dladdr report the plug-in's own file rather
    // than the host's executable.
    if (!dladdr(reinterpret_cast<void*>(&bundle_resources), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    // Two steps up drop the file name and the architecture folder:
    // .../Contents/x86_64-linux/QK_Orva.so becomes .../Contents/x86_64-linux, then .../Contents. A
    // path with too few slashes gives an empty result.
    for (int up = 0; up < 2; ++up) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        path.resize(slash);
    }
    path += "/Resources/common";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

void use_bundle_data() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string res = bundle_resources();
        // A missing folder still counts as a completed run, so the lookup is not repeated. Only an
        // exception leaves the once_flag open for another try at the next call.
        if (res.empty()) return;
        platform::set_factory_data_folder(res);
        // The UI reads its skin, fonts and shaders from the bundle too.
        set_module_skin_data(res);
    });
}

} // namespace
} // namespace QEV::PLUG::VST3

extern "C" {

__attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    using namespace QEV::PLUG::VST3;
    try {
        QEV::PLUG::keep_standard_output_free();
        use_bundle_data();
        std::lock_guard lock(module_mutex());
        // A live factory is shared and gains a reference for this caller; a new one already
        // carries its first. Either way the caller owes one release.
        if (g_factory) {
            g_factory->addRef();
            return g_factory;
        }
        g_factory = new Factory();
        return g_factory;
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    QEV::PLUG::keep_standard_output_free();
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit() {
    // The editors' kept X connections and contexts go before the module.
    QEV::PLUG::close_kept_editor_displays();
    return true;
}
}
