// A context's merged list over a 100,000-word system dictionary (create, add
// the system list, add a user list), against binding the system list alone
// (a list for the context holding only the system list). Adding lists refers to their dictionaries,
// so the merge should cost about as little as the binding, whatever the size of the dictionary.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/runtime/ControllerRecords.h"

namespace {

constexpr uint32_t kSystemWords = 100000;

using Entry = int32_t (*)(void*, void*, ComponentEntry*);

struct Module {
    void* library = dlopen(WORD_LIST_MODULE, RTLD_NOW | RTLD_LOCAL);
    Entry get(const char* name) const { return reinterpret_cast<Entry>(dlsym(library, name)); }
};

// The word list component opened on a folder of 100,000 words.
struct Fixture {
    zoq::test::TempDir temp;
    Module module;
    void* component = nullptr;
    void* open = nullptr;
    void* instance = nullptr;
    void* system = nullptr;
    void* user = nullptr;
    std::string folder = (temp.path() / "system").string();

    Fixture() {
        std::string words;
        for (uint32_t i = 0; i < kSystemWords; ++i) {
            std::string word;
            for (uint32_t n = i + 1; n != 0; n /= 26) {
                word += static_cast<char>('a' + n % 26);
            }
            words += word;
            words += '\0';
        }
        WDDictionary* d = nullptr;
        WDCompileNewDictionaryNoAlias(&d, 0, nullptr, words.c_str(), kSystemWords, nullptr,
                                      nullptr);
        std::filesystem::create_directories(folder);
        WDWriteDictionary(d, folder.c_str());
        WDDestroyDictionary(d);

        ComponentSpec spec{sizeof(ComponentSpec),
                           "wordlist",
                           "WordList.dll",
                           folder.c_str(),
                           0,
                           0,
                           nullptr,
                           0,
                           nullptr};
        ComponentSpec* specs[] = {&spec};
        SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, specs};
        RequestBlock block{sizeof(RequestBlock), &setup, nullptr};
        module.get("WLInit")(nullptr, &block, nullptr);
        component = block.output;
        module.get("WLOpen")(component, &block, nullptr);
        open = block.output;
        module.get("WLNew")(open, &block, nullptr);
        instance = block.output;
        REWordGlobalRequest global{nullptr};
        module.get("WLWordGlobalGet")(component, &global, nullptr);
        system = global.list;
        REWordCreateRequest create{"mine\0yours\0", WORD_SOURCE_LIST, 2, 0, nullptr};
        module.get("WLWordCreate")(component, &create, nullptr);
        user = create.output;
    }
    ~Fixture() {
        module.get("WLFree")(instance, nullptr, nullptr);
        module.get("WLClose")(open, nullptr, nullptr);
        module.get("WLTerm")(component, nullptr, nullptr);
    }
};

// A list for one context, built by the given kind-5 adds and handed to it.
void bindList(benchmark::State& state, Fixture& f, const std::vector<void*>& sources) {
    const Entry create = f.module.get("WLWordCreate");
    const Entry add = f.module.get("WLWordAdd");
    const Entry destroy = f.module.get("WLWordDestroy");
    const Entry set = f.module.get("WLWordSet");
    for ([[maybe_unused]] auto _ : state) {
        REWordCreateRequest make{nullptr, WORD_SOURCE_EMPTY, 2, 0, nullptr};
        create(f.component, &make, nullptr);
        for (void* source : sources) {
            REWordAddRequest request{source, WORD_SOURCE_HANDLE, 0, make.output};
            add(f.component, &request, nullptr);
        }
        set(f.instance, make.output, nullptr);
        state.PauseTiming();
        set(f.instance, nullptr, nullptr);
        destroy(f.component, make.output, nullptr);
        state.ResumeTiming();
    }
}

void BindSystemList(benchmark::State& state) {
    Fixture f;
    bindList(state, f, {f.system});
}
BENCHMARK(BindSystemList);

void BuildMergedList(benchmark::State& state) {
    Fixture f;
    bindList(state, f, {f.system, f.user});
}
BENCHMARK(BuildMergedList);

}  // namespace
