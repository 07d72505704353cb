/*
 * Keeps word grammars as lists of arcs and derives from them the records the decoder reads. Create
 * and add requests both go through addSource, which turns the source into states and arcs, and
 * join, which merges these into the target and rebuilds its records. Components own their
 * grammars, while dictionaries are shared between grammars by reference count. Component and
 * instance handles are checked against two registries before they are used, so WGInit and WGNew
 * must come before the calls that take their handles.
 */
#include "recognition/controller/wordgrammar/WordGrammar.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/controller/wordgrammar/GrammarFile.h"
#include "recognition/controller/wordlist/WordFile.h"
#include "recognition/engine/EngineRecords.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/runtime/ControllerRecords.h"

namespace {

using zoq::rec::wordgrammar::kMaxArcs;
using zoq::rec::wordgrammar::kMaxGrammarBytes;
using zoq::rec::wordgrammar::kMaxStates;
using zoq::rec::wordgrammar::ParsedGrammar;
using zoq::rec::wordgrammar::parseGrammarFile;

// No real dictionary index can reach this value: a grammar has at most kMaxArcs arcs and so at
// most 4096 dictionaries.
constexpr uint16_t kNullArc = 0xFFFF;

// Owns one engine dictionary. Copying is disabled so that it is destroyed once, when the last arc
// sharing it goes.
struct Dictionary {
    WDDictionary* dict = nullptr;

    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() {
        if (dict != nullptr) {
            // The links are cut first so that the destroy call finds no neighbouring dictionaries
            // through them.
            dict->chainHead = nullptr;
            dict->next = nullptr;
            dict->prev = nullptr;
            WDDestroyDictionary(dict);
        }
    }
};
using SharedDictionary = std::shared_ptr<Dictionary>;

struct Arc {
    uint16_t from;
    uint16_t to;
    SharedDictionary dictionary;  // null for a null arc
};

// `arcs` and `states` are the source; the other members are derived from them by rebuild(). The
// records hold raw pointers into the vectors and into this object, so it must stay at one address,
// and each change to the arcs must be followed by a rebuild.
struct Grammar {
    WDWordSet set{};  // the handle points here
    WDFswg fswg{};
    uint16_t states = 2;
    std::vector<Arc> arcs;
    std::vector<uint16_t> firstArc;
    std::vector<WDFswgArc> records;
    std::vector<WDDictionary*> dictionaries;

    // The record the decoder reads, from the arcs grouped by their state.
    void rebuild() {
        // The stable sort keeps arcs of one state in the order they were added.
        std::stable_sort(arcs.begin(), arcs.end(),
                         [](const Arc& a, const Arc& b) { return a.from < b.from; });
        firstArc.assign(states + 1u, 0);
        records.clear();
        dictionaries.clear();
        // Lists a dictionary once however many arcs share it; two arcs with the same one both get
        // its index.
        std::map<const Dictionary*, uint16_t> index;
        for (const Arc& arc : arcs) {
            uint16_t d = kNullArc;
            if (arc.dictionary) {
                const auto [it, added] =
                    index.emplace(arc.dictionary.get(), static_cast<uint16_t>(dictionaries.size()));
                if (added) {
                    dictionaries.push_back(arc.dictionary->dict);
                }
                d = it->second;
            }
            records.push_back(WDFswgArc{arc.to, d, 0});
        }
        // Each entry becomes the number of arcs leaving lower states, so state s owns the range
        // from firstArc[s] up to firstArc[s + 1]. Arcs from states 0, 0, 1 in a grammar of three
        // states give 0, 2, 3, 3; the final state's range is empty.
        for (uint16_t s = 0, at = 0; s <= states; ++s) {
            while (at < arcs.size() && arcs[at].from < s) {
                ++at;
            }
            firstArc[s] = at;
        }
        // Taken last, as filling the vectors may move their storage.
        fswg = WDFswg{states,      firstArc.data(), records.data(), dictionaries.data(),
                      firstArc[0], firstArc[1],     nullptr,        nullptr};
        // Overwritten in place, so a handle already given out stays valid after an add.
        set = WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, nullptr, &fswg};
    }
};

struct Component {
    // Keyed by the address of the grammar's `set`, which is the handle itself. Destroying the
    // component destroys its grammars.
    std::map<const void*, std::unique_ptr<Grammar>> grammars;

    Grammar* find(const void* handle) const {
        const auto it = grammars.find(handle);
        return it == grammars.end() ? nullptr : it->second.get();
    }
};

struct InstanceRecord {
    const void* grammar = nullptr;
};

// The registries live until the module is unloaded, not until the static
// destructors run: a host that still holds handles at exit closes them from
// its own, which run before this module's would.
struct GrammarRegistries {
    std::set<const void*> components;
    std::set<const void*> instances;
};
GrammarRegistries* gGrammarRegistries = new GrammarRegistries;
__attribute__((destructor)) void freeGrammarRegistries() {
    delete gGrammarRegistries;
    gGrammarRegistries = nullptr;
}
std::set<const void*>& components = gGrammarRegistries->components;
std::set<const void*>& instances = gGrammarRegistries->instances;

// Looks the address up before casting, so a handle that is not registered yields null and is never
// dereferenced.
Component* componentOf(void* handle) {
    return components.count(handle) != 0 ? static_cast<Component*>(handle) : nullptr;
}

// `out` is set only once all words are in; on an earlier return the partly filled dictionary is
// destroyed with `d`.
int32_t dictionaryOf(const std::vector<std::string>& words, SharedDictionary& out) {
    auto d = std::make_shared<Dictionary>();
    if (int32_t status = WDNewDictionary(&d->dict, nullptr, nullptr, nullptr);
        status != REC_SUCCESS) {
        // Keeps the destructor from destroying a dictionary whose creation failed.
        d->dict = nullptr;
        return status;
    }
    for (const std::string& word : words) {
        if (int32_t status = WDAddWordDictionaryNoAlias(d->dict, word.c_str(), nullptr);
            status != REC_SUCCESS) {
            return status;
        }
    }
    out = std::move(d);
    return REC_SUCCESS;
}

// Joins `other` (its states and arcs) to `target` side by side: the starts
// and the final states become one.
int32_t join(Grammar& target, uint16_t otherStates, const std::vector<Arc>& otherArcs) {
    // The other grammar's start and final state merge with the target's, so only its inner states
    // are new: joining 4 states to 3 gives 5. Needs otherStates to be at least 2.
    const uint32_t inner = otherStates - 2u;
    const uint32_t states = target.states + inner;
    // Checked before anything changes, so a join over the limits leaves the target as it was.
    if (states > kMaxStates || target.arcs.size() + otherArcs.size() > kMaxArcs) {
        return REC_INVALID_ARGUMENT;
    }
    const auto newFinal = static_cast<uint16_t>(states - 1);
    const uint16_t oldFinal = target.states - 1;
    // The final state must keep the highest number, so the target's moves up and its old number is
    // free for the first inner state added.
    for (Arc& arc : target.arcs) {
        arc.from = arc.from == oldFinal ? newFinal : arc.from;
        arc.to = arc.to == oldFinal ? newFinal : arc.to;
    }
    // With 3 target states and 4 others, oldFinal is 2 and newFinal 4: the other's states 0, 1, 2,
    // 3 become 0, 2, 3, 4.
    const auto map = [&](uint16_t s) -> uint16_t {
        if (s == 0) {
            return 0;
        }
        if (s == otherStates - 1) {
            return newFinal;
        }
        return static_cast<uint16_t>(oldFinal + s - 1);
    };
    for (const Arc& arc : otherArcs) {
        target.arcs.push_back(Arc{map(arc.from), map(arc.to), arc.dictionary});
    }
    target.states = static_cast<uint16_t>(states);
    target.rebuild();
    return REC_SUCCESS;
}

// A list is a run of null-terminated strings closed by an empty one. For a single word reading
// stops after the first string, so no second terminator is needed. Null data, no words or one word
// that cannot be converted sets `bad`.
std::vector<std::string> requestWords(const void* data, uint16_t kind, bool& bad) {
    std::vector<std::string> words;
    const auto* text = static_cast<const char*>(data);
    std::string word;
    while (text != nullptr && *text != '\0') {
        const std::size_t length = std::strlen(text);
        if (!zoq::rec::wordlist::toLatin1(std::string_view(text, length), word)) {
            bad = true;
            return {};
        }
        words.push_back(word);
        if (kind == WORD_SOURCE_WORD) {
            break;
        }
        text += length + 1;
    }
    bad = bad || words.empty();
    return words;
}

int32_t readGrammarFile(const char* path, std::optional<ParsedGrammar>& out) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return REC_FILE_ERROR;
    }
    // Refuses an oversized file before reading it; the parser checks the length again on what was
    // actually read.
    if (size > kMaxGrammarBytes) {
        return REC_INVALID_ARGUMENT;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return REC_FILE_ERROR;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = parseGrammarFile(buffer.str());
    return out ? REC_SUCCESS : REC_INVALID_ARGUMENT;
}

// Each source is first turned into states and arcs, and join alone changes the grammar, so a bad
// word, file or handle leaves it untouched.
int32_t addSource(Component& component, Grammar& grammar, const void* data, uint16_t kind) {
    switch (kind) {
        case WORD_SOURCE_WORD:
        case WORD_SOURCE_LIST: {
            bool bad = false;
            const std::vector<std::string> words = requestWords(data, kind, bad);
            SharedDictionary d;
            if (bad) {
                return REC_INVALID_ARGUMENT;
            }
            if (int32_t status = dictionaryOf(words, d); status != REC_SUCCESS) {
                return status;
            }
            // Two states add no inner ones, so this becomes one more arc from the start to the
            // target's final state.
            return join(grammar, 2, {Arc{0, 1, d}});
        }
        case WORD_SOURCE_FILE: {
            if (data == nullptr) {
                return REC_INVALID_ARGUMENT;
            }
            std::optional<ParsedGrammar> parsed;
            if (int32_t status = readGrammarFile(static_cast<const char*>(data), parsed);
                status != REC_SUCCESS) {
                return status;
            }
            std::vector<Arc> arcs;
            for (const auto& arc : parsed->arcs) {
                // Stays null for an arc without words, which rebuild() records as a null arc.
                SharedDictionary d;
                if (!arc.words.empty()) {
                    if (int32_t status = dictionaryOf(arc.words, d); status != REC_SUCCESS) {
                        return status;
                    }
                }
                arcs.push_back(Arc{arc.from, arc.to, d});
            }
            return join(grammar, parsed->states, arcs);
        }
        case WORD_SOURCE_HANDLE: {
            const Grammar* other = component.find(data);
            // A grammar cannot be added to itself; null or unknown handles are refused here as
            // well.
            if (other == nullptr || other == &grammar) {
                return REC_INVALID_ARGUMENT;
            }
            // Copying the arcs copies references to the dictionaries, so the other grammar can be
            // destroyed later without harming this one.
            const std::vector<Arc> arcs = other->arcs;
            return join(grammar, other->states, arcs);
        }
        case WORD_SOURCE_EMPTY:
            return REC_SUCCESS;
        default:
            return REC_INVALID_ARGUMENT;
    }
}

// Turns a failed allocation into a status, so that it does not leave the component as an
// exception.
template <typename Body>
int32_t guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

}  // namespace

int32_t WGInit(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto component = std::make_unique<Component>();
        // Registered while the unique_ptr still owns it, so a failing insert does not leak the
        // component.
        components.insert(component.get());
        block->output = component.release();
        return REC_SUCCESS;
    });
}

int32_t WGTerm(void* handle, void*, ComponentEntry*) {
    Component* component = componentOf(handle);
    if (component == nullptr) {
        return REC_NO_INSTANCE;
    }
    components.erase(component);
    delete component;
    return REC_SUCCESS;
}

// Grammars belong to the component; an open holds nothing of its own.
int32_t WGOpen(void* handle, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (componentOf(handle) == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The open handle is the component handle itself, so later calls accept either.
    block->output = handle;
    return REC_SUCCESS;
}

int32_t WGClose(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

int32_t WGNew(void* handle, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (componentOf(handle) == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto instance = std::make_unique<InstanceRecord>();
        instances.insert(instance.get());
        block->output = instance.release();
        return REC_SUCCESS;
    });
}

int32_t WGFree(void* handle, void*, ComponentEntry*) {
    // Erasing doubles as the check: an unknown handle, or one already freed, is not deleted.
    if (instances.erase(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    delete static_cast<InstanceRecord*>(handle);
    return REC_SUCCESS;
}

int32_t WGDataClear(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

int32_t WGDatumAdd(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

int32_t WGGrammarCreate(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REGrammarCreateRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto grammar = std::make_unique<Grammar>();
        // Makes the records valid even if the source adds nothing; an empty grammar has two states
        // and no arcs.
        grammar->rebuild();
        if (int32_t status = addSource(*component, *grammar, r->data, r->kind);
            status != REC_SUCCESS) {
            return status;
        }
        r->output = &grammar->set;
        // Moving the unique_ptr does not move the grammar, so the key and the handle stay correct.
        component->grammars.emplace(&grammar->set, std::move(grammar));
        return REC_SUCCESS;
    });
}

int32_t WGGrammarAdd(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REGrammarAddRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    Grammar* target = component->find(r->target);
    if (target == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t { return addSource(*component, *target, r->data, r->kind); });
}

int32_t WGGrammarDestroy(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    if (component == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The request pointer is itself the grammar handle here, and destroying null succeeds.
    if (request == nullptr) {
        return REC_SUCCESS;
    }
    return component->grammars.erase(request) != 0 ? REC_SUCCESS : REC_INVALID_ARGUMENT;
}

int32_t WGGrammarSet(void* handle, void* request, ComponentEntry*) {
    if (instances.count(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    // Here too the request is the handle, not a block holding one; the instance does not own the
    // grammar.
    static_cast<InstanceRecord*>(handle)->grammar = request;
    return REC_SUCCESS;
}
