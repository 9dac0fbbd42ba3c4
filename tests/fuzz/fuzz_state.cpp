// Fuzzes the plug-in state load: the input is the state document a host
// hands back (the chunk's text); it is framed as a chunk, loaded into one
// running instance, and the update procedures and one audio block run on
// what the core took. Seeds: small state documents in seeds/state.

#include "Fuzz_Plugin.h"

#include "plugin/State_Chunk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

fuzz::Fuzz_Plugin* instance = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    instance = new fuzz::Fuzz_Plugin();
    // ORVA_FUZZ_SAVE_STATE=FILE: the instance's own state document is
    // written there (the seed `make_seeds` starts from).
    if (const char* seed = std::getenv("ORVA_FUZZ_SAVE_STATE")) {
        QEV::PLUG::Byte_Buffer buf;
        const QEV::PLUG::Chunk_View chunk =
            instance->plugin().save_state(buf) ? QEV::PLUG::read_chunk(buf.data(), buf.size(), 0) : QEV::PLUG::Chunk_View{};
        if (std::FILE* f = std::fopen(seed, "wb")) {
            std::fwrite(chunk.text.data(), 1, chunk.text.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    QEV::PLUG::Byte_Buffer chunk;
    if (!QEV::PLUG::append_chunk(chunk, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    bool applied = false;
    (void)instance->plugin().load_state(chunk.data(), chunk.size(), 0, &applied);
    if (applied) {
        instance->settle();
        instance->process(256);
    }
    return 0;
}
