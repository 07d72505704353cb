/*
 * Keeps lists of words for the recognizer and answers the requests that create, fill, read, write,
 * query and select them. A component handle from WLInit is needed for WLOpen and the list
 * requests, an open handle from WLOpen for WLNew, and an instance handle from WLNew to choose a
 * list. The registries check such a handle before it is cast, and the component's map turns a list
 * handle into its WordList. A list shares its dictionaries with other lists, and rebuild() has to
 * run whenever the set of dictionaries it holds changes, because the recognizer sees only the word
 * set built there.
 */
#include "recognition/controller/wordlist/WordList.h"

#include <cstdio>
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

#include "platform/fs/AtomicFile.h"
#include "recognition/controller/wordlist/WordFile.h"
#include "recognition/engine/EngineRecords.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/runtime/ControllerRecords.h"

namespace {

using zoq::rec::wordlist::parseWordFile;
using zoq::rec::wordlist::toLatin1;
using zoq::rec::wordlist::toUtf8;

// Word files larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaxWordFileBytes = 64u << 20;

// A dictionary that one or more lists refer to. It is destroyed with its last
// list; its links to a decoder chain are dropped first, since the decoder
// that linked it may be gone already.
struct Dictionary {
    WDDictionary* dict = nullptr;
    std::string folder;  // the image folder it was read from, if any

    Dictionary() = default;
    // A copy would hold the same raw pointer and destroy the dictionary twice; sharing goes
    // through the shared_ptr around this record instead.
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() {
        if (dict != nullptr) {
            dict->chainHead = nullptr;
            dict->next = nullptr;
            dict->prev = nullptr;
            WDDestroyDictionary(dict);
        }
    }
};
using SharedDictionary = std::shared_ptr<Dictionary>;

// One word list. Its handle is the address of `set`, so a WordList must stay where it was
// allocated: the component's map owns it through a unique_ptr, and rebuild() overwrites `set` in
// place so that the handle outlives every change.
struct WordList {
    WDWordSet set{};                     // the handle points here
    SharedDictionary own;                // the words added to this list
    std::vector<SharedDictionary> refs;  // dictionaries of other lists, never copied
    // Backing storage for a set of kind WD_WORD_SET_LIST: `set` points into `entries`, whose
    // pointers lead into `entrySets`. Both must live as long as `set` and change only in
    // rebuild().
    std::vector<WDWordSet> entrySets;
    std::vector<WDWordSet*> entries;
    // Words left out since the last reset. Adding, deleting and file reading each start it again
    // from 0.
    uint32_t skipped = 0;

    // Every dictionary the list holds, its own first.
    std::vector<SharedDictionary> dictionaries() const {
        std::vector<SharedDictionary> all;
        if (own) {
            all.push_back(own);
        }
        all.insert(all.end(), refs.begin(), refs.end());
        return all;
    }

    // The word set the recognizer reads: one dictionary, or a list of them.
    void rebuild() {
        // Must be called after `own` or `refs` changes. Words added to or deleted from a
        // dictionary already held need no rebuild, since the set carries the dictionary pointer
        // and not the words.
        const std::vector<SharedDictionary> all = dictionaries();
        entrySets.clear();
        entries.clear();
        // Without references the set names the own dictionary directly, or null while the list has
        // had no words. With `own` and two references it becomes a list of 3 entries, entry 0
        // being the own dictionary; a single reference without `own` still gives a list, of 1
        // entry.
        if (refs.empty()) {
            set = WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, own ? own->dict : nullptr, nullptr};
            return;
        }
        entrySets.reserve(all.size());
        for (const SharedDictionary& d : all) {
            entrySets.push_back(WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, d->dict, nullptr});
        }
        // Pointers are taken only once entrySets is full, because a push_back that reallocated it
        // would leave the earlier ones dangling.
        for (WDWordSet& entry : entrySets) {
            entries.push_back(&entry);
        }
        set = WDWordSet{WD_WORD_SET_LIST, static_cast<uint32_t>(entries.size()), entries.data(),
                        nullptr, nullptr};
    }
};

struct OpenRecord;

// The state behind one component handle. The map owns the lists, the system lists among them,
// keyed by the address of each list's `set`; `opens` holds the open records in the order they were
// made, and WLClose or WLTerm deletes them.
struct Component {
    std::map<const void*, std::unique_ptr<WordList>> lists;
    std::vector<OpenRecord*> opens;

    // The handle is only compared with the keys and never dereferenced, so an unknown pointer or
    // null simply gives null.
    WordList* find(const void* handle) const {
        const auto it = lists.find(handle);
        return it == lists.end() ? nullptr : it->second.get();
    }
    WordList* global() const;
};

// One WLOpen. `component` and `global` are borrowed: the list belongs to the component's map, so
// deleting this record does not free it.
struct OpenRecord {
    Component* component = nullptr;
    std::string folder;
    WordList* global = nullptr;  // registered in the component's lists
};

// Searches from the newest open backwards. If opens A and B both loaded a system dictionary, B's
// list is the answer until B is closed, and then A's again; null means that no open has one.
WordList* Component::global() const {
    for (auto it = opens.rbegin(); it != opens.rend(); ++it) {
        if ((*it)->global != nullptr) {
            return (*it)->global;
        }
    }
    return nullptr;
}

// One WLNew. It takes the component from the open record and keeps no pointer to that record.
// `list` is a list handle or null, and `coercion` is stored and returned without being interpreted
// here.
struct InstanceRecord {
    Component* component = nullptr;
    const void* list = nullptr;
    int32_t coercion = 0;
};

// Handles of the component: the records below are told apart by the set
// they are registered in, never by reading a foreign pointer.
// The registries live until the module is unloaded, not until the static
// destructors run: a host that still holds handles at exit closes them from
// its own, which run before this module's would.
struct WordListRegistries {
    std::set<const void*> components;
    std::set<const void*> openRecords;
    std::set<const void*> instances;
};
WordListRegistries* gWordListRegistries = new WordListRegistries;
__attribute__((destructor)) void freeWordListRegistries() {
    delete gWordListRegistries;
    gWordListRegistries = nullptr;
}
// These references are bound after the pointer above is set, since variables of one source file
// are initialised in the order of their definitions. That order has to be kept.
std::set<const void*>& components = gWordListRegistries->components;
std::set<const void*>& openRecords = gWordListRegistries->openRecords;
std::set<const void*>& instances = gWordListRegistries->instances;

// Looks the address up before casting, so an open or instance handle passed by mistake yields null
// instead of being read as a Component.
Component* componentOf(void* handle) {
    return components.count(handle) != 0 ? static_cast<Component*>(handle) : nullptr;
}

int32_t newDictionary(SharedDictionary& out) {
    auto d = std::make_shared<Dictionary>();
    if (int32_t status = WDNewDictionary(&d->dict, nullptr, nullptr, nullptr);
        status != REC_SUCCESS) {
        // The destructor of `d` destroys any non-null pointer, so whatever the failed call left
        // there is cleared. `out` is assigned only on success and otherwise keeps its value.
        d->dict = nullptr;
        return status;
    }
    out = std::move(d);
    return REC_SUCCESS;
}

int32_t readImages(const std::string& folder, SharedDictionary& out) {
    auto d = std::make_shared<Dictionary>();
    if (int32_t status = WDReadDictionary(folder.c_str(), &d->dict, 0, nullptr, nullptr);
        status != REC_SUCCESS) {
        d->dict = nullptr;
        return status;
    }
    // The folder name is kept so that readFolder can recognise a later request for the same
    // images.
    d->folder = folder;
    out = std::move(d);
    return REC_SUCCESS;
}

// Adds words (8-bit codes) to the list's own dictionary.
int32_t addWords(WordList& list, const std::vector<std::string>& words) {
    // The own dictionary is made on the first add, even when `words` is empty. The rebuild is
    // needed because the set still names no own dictionary at this point.
    if (!list.own) {
        if (int32_t status = newDictionary(list.own); status != REC_SUCCESS) {
            return status;
        }
        list.rebuild();
    }
    for (const std::string& word : words) {
        // A word the dictionary refuses is counted and the rest are still added, so the result is
        // success even if some were left out; the caller learns of them through `skipped`.
        if (WDAddWordDictionaryNoAlias(list.own->dict, word.c_str(), nullptr) != REC_SUCCESS) {
            ++list.skipped;
        }
    }
    return REC_SUCCESS;
}

// The words of a request's data: one word (kind 1) or a list ended by an
// empty word (kind 2), as 8-bit codes.
std::vector<std::string> requestWords(const void* data, uint16_t kind, uint32_t& skipped) {
    std::vector<std::string> words;
    const auto* text = static_cast<const char*>(data);
    std::string word;
    // Walks zero-terminated strings laid end to end. For a list "cat\0dog\0\0" the first length is
    // 3, so the text moves on by 4 to "dog", then by 4 to the closing zero, which ends the loop. A
    // list without that extra zero byte would be read past its end.
    while (text != nullptr && *text != '\0') {
        const std::size_t length = std::strlen(text);
        if (toLatin1(std::string_view(text, length), word)) {
            words.push_back(word);
        } else {
            ++skipped;
        }
        // A single word has no second terminator after it, so the walk must stop here.
        if (kind == WORD_SOURCE_WORD) {
            break;
        }
        text += length + 1;
    }
    return words;
}

int32_t readTextFile(const char* path, std::string& text) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The size is checked before anything is read. The limit, 64 << 20 = 67108864 bytes, is itself
    // still accepted.
    if (error || size > kMaxWordFileBytes) {
        return REC_FILE_ERROR;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return REC_FILE_ERROR;
    }
    std::ostringstream buffer;
    // For an empty file this sets the fail bit of `buffer` and not of `in`, so an empty file is
    // read successfully as empty text.
    buffer << in.rdbuf();
    text = buffer.str();
    return in.bad() ? REC_FILE_ERROR : REC_SUCCESS;
}

int32_t readWordFile(WordList& list, const char* path) {
    std::string text;
    if (int32_t status = readTextFile(path, text); status != REC_SUCCESS) {
        return status;
    }
    const auto parsed = parseWordFile(text);
    // Adds to the count because two stages can leave words out: the parser here, and then the
    // dictionary in addWords. The callers set it to 0 first.
    list.skipped += parsed.skipped;
    return addWords(list, parsed.words);
}

// Refers to every dictionary of `source` that `target` does not hold yet.
void addReferences(WordList& target, const WordList& source) {
    // Takes the dictionaries that `source` holds now. Words added to one of them later are seen
    // through both lists, but a dictionary that `source` gains later is not passed on.
    for (const SharedDictionary& d : source.dictionaries()) {
        if (d == target.own) {
            continue;
        }
        bool held = false;
        // Dictionaries are the same only if the pointers are equal; their words are not compared.
        // This keeps a dictionary reached through two sources from being listed twice.
        for (const SharedDictionary& r : target.refs) {
            held = held || r == d;
        }
        if (!held) {
            target.refs.push_back(d);
        }
    }
    target.rebuild();
}

void removeReferences(WordList& target, const WordList& source) {
    // dictionaries() returns a copy, so `d` stays valid while refs shrinks, even when both
    // arguments are the same list; that case drops all references. The target's own dictionary is
    // never removed.
    for (const SharedDictionary& d : source.dictionaries()) {
        std::erase(target.refs, d);
    }
    target.rebuild();
}

// Adds what a create or add request names to the list.
int32_t addSource(Component& component, WordList& list, const void* data, uint16_t kind) {
    // Reset before the kind is looked at, so the count describes this request even if it fails.
    list.skipped = 0;
    switch (kind) {
        case WORD_SOURCE_WORD:
        case WORD_SOURCE_LIST: {
            if (data == nullptr) {
                return REC_INVALID_ARGUMENT;
            }
            const std::vector<std::string> words = requestWords(data, kind, list.skipped);
            return addWords(list, words);
        }
        case WORD_SOURCE_FILE:
            return data == nullptr ? REC_INVALID_ARGUMENT
                                   : readWordFile(list, static_cast<const char*>(data));
        case WORD_SOURCE_HANDLE: {
            const WordList* source = component.find(data);
            // A list cannot be its own source. The system list is accepted as a source, although
            // the callers refuse it as a target.
            if (source == nullptr || source == &list) {
                return REC_INVALID_ARGUMENT;
            }
            addReferences(list, *source);
            return REC_SUCCESS;
        }
        case WORD_SOURCE_EMPTY:
            return REC_SUCCESS;
        default:
            return REC_INVALID_ARGUMENT;
    }
}

bool holds(const WordList& list, const std::string& word) {
    // The word must already be in the engine's 8-bit codes. The own dictionary is asked first and
    // the first one that has the word settles the answer.
    for (const SharedDictionary& d : list.dictionaries()) {
        if (WDGetWordDictionary(d->dict, word.c_str(), nullptr, nullptr, nullptr) == REC_SUCCESS) {
            return true;
        }
    }
    return false;
}

// Every word of the list in 8-bit codes, once each.
int32_t listWords(const WordList& list, std::set<std::string>& words) {
    for (const SharedDictionary& d : list.dictionaries()) {
        char* buffer = nullptr;
        std::size_t size = 0;
        FILE* stream = open_memstream(&buffer, &size);
        if (stream == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        WDPrintDictionary(d->dict, stream);
        // Closing comes before the buffer is used: only a flush or close brings `buffer` and
        // `size` up to date. The buffer then belongs to this function and is released with free.
        std::fclose(stream);
        std::string_view text(buffer, size);
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            // Empty lines are passed over, and a last line without a newline is kept: "ab\n\ncd"
            // gives "ab" and "cd". The set merges words found in several dictionaries and orders
            // them by byte value.
            if (end != 0) {
                words.emplace(text.substr(0, end));
            }
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
        std::free(buffer);
    }
    return REC_SUCCESS;
}

int32_t writeWordFile(const WordList& list, const char* path) {
    std::set<std::string> words;
    if (int32_t status = listWords(list, words); status != REC_SUCCESS) {
        return status;
    }
    // The whole text is built before the file is touched, so a failure while listing leaves an
    // existing file as it was. Words of referenced dictionaries are written too, each on its own
    // line.
    std::string text;
    for (const std::string& word : words) {
        text += toUtf8(word);
        text += '\n';
    }
    try {
        zoq::platform::writeFileAtomically(path, std::string_view(text));
    } catch (const std::exception&) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

int32_t readFolder(Component& component, WordList& list, const std::string& folder) {
    WordList* global = component.global();
    // The folder names are compared as plain strings, so another spelling of the same path is read
    // from disk again.
    if (global != nullptr && &list != global && global->own && global->own->folder == folder) {
        addReferences(list, *global);  // the system dictionary, shared
        return REC_SUCCESS;
    }
    SharedDictionary d;
    if (int32_t status = readImages(folder, d); status != REC_SUCCESS) {
        return status;
    }
    // The images become a reference and not the own dictionary. Words added later therefore go to
    // a separate dictionary, and deleting words does not touch the images' words.
    list.refs.push_back(std::move(d));
    list.rebuild();
    return REC_SUCCESS;
}

int32_t writeFolder(const WordList& list, const std::string& folder) {
    // Only one dictionary is written: the own one if there is one, otherwise the first reference.
    // A list of a read folder plus added words thus writes just the added words, and a list
    // without any dictionary is refused.
    const SharedDictionary d = list.own ? list.own : (list.refs.empty() ? nullptr : list.refs[0]);
    if (!d) {
        return REC_INVALID_ARGUMENT;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return REC_FILE_ERROR;
    }
    return WDWriteDictionary(d->dict, folder.c_str());
}

const ComponentSpec* lastWordListSpec(const SetupInfo* setup) {
    const ComponentSpec* found = nullptr;
    for (uint32_t i = 0;
         setup != nullptr && setup->components != nullptr && i < setup->componentCount; ++i) {
        // A null entry ends the walk even before componentCount is reached. The last match wins:
        // with matches at places 1 and 3, the one at 3 is returned.
        const ComponentSpec* spec = setup->components[i];
        if (spec == nullptr) {
            break;
        }
        if (spec->name != nullptr && std::strcmp(spec->name, "wordlist") == 0) {
            found = spec;
        }
    }
    return found;
}

template <typename Body>
int32_t guarded(Body body) {
    // Turns running out of memory into a status, so that it does not leave the entry point as an
    // exception. Any status the body returns is passed on unchanged.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

}  // namespace

int32_t WLInit(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto component = std::make_unique<Component>();
        // Registered while the unique_ptr still owns the component: if the insert throws, the
        // component is freed. Ownership goes to the handle only afterwards.
        components.insert(component.get());
        block->output = component.release();
        return REC_SUCCESS;
    });
}

int32_t WLTerm(void* handle, void*, ComponentEntry*) {
    Component* component = componentOf(handle);
    if (component == nullptr) {
        return REC_NO_INSTANCE;
    }
    // Each open record leaves the registry before it is deleted, so its handle is refused from
    // then on. The lists, system lists included, go with the component's map.
    for (OpenRecord* open : component->opens) {
        openRecords.erase(open);
        delete open;
    }
    components.erase(component);
    delete component;
    return REC_SUCCESS;
}

int32_t WLOpen(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* block = static_cast<RequestBlock*>(request);
    if (component == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto open = std::make_unique<OpenRecord>();
        open->component = component;
        const ComponentSpec* spec = lastWordListSpec(static_cast<const SetupInfo*>(block->input));
        if (spec != nullptr && spec->dataDirSpec != nullptr) {
            const std::string dirSpec = spec->dataDirSpec;
            // Keeps the part before the first semicolon: "a;b" gives "a". Without a semicolon find
            // returns npos and the whole text is taken.
            open->folder = dirSpec.substr(0, dirSpec.find(';'));
        }
        // The system dictionary: read once here and shared by every list
        // that reads the same folder.
        SharedDictionary system;
        // A folder that is missing or cannot be read does not fail the open; the open record then
        // simply has no system list.
        if (!open->folder.empty() && readImages(open->folder, system) == REC_SUCCESS) {
            auto global = std::make_unique<WordList>();
            // Here the images are the list's own dictionary, unlike in readFolder, which is what
            // lets readFolder compare its folder name.
            global->own = std::move(system);
            global->rebuild();
            open->global = global.get();
            // The key is computed before the call and the list is moved from only inside emplace,
            // so the key is the address of the set in the list being stored.
            component->lists.emplace(&global->set, std::move(global));
        }
        component->opens.push_back(open.get());
        openRecords.insert(open.get());
        block->output = open.release();
        return REC_SUCCESS;
    });
}

int32_t WLClose(void* handle, void*, ComponentEntry*) {
    if (openRecords.count(handle) == 0) {
        return REC_INVALID_ARGUMENT;
    }
    auto* open = static_cast<OpenRecord*>(handle);
    Component& component = *open->component;
    if (open->global != nullptr) {
        component.lists.erase(&open->global->set);  // lists that refer to it keep its dictionary
    }
    std::erase(component.opens, open);
    openRecords.erase(open);
    delete open;
    return REC_SUCCESS;
}

int32_t WLNew(void* handle, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    // Expects the handle from WLOpen, not the component handle that the list requests take.
    if (openRecords.count(handle) == 0 || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto instance = std::make_unique<InstanceRecord>();
        instance->component = static_cast<OpenRecord*>(handle)->component;
        instances.insert(instance.get());
        block->output = instance.release();
        return REC_SUCCESS;
    });
}

int32_t WLFree(void* handle, void*, ComponentEntry*) {
    // Erasing tests and unregisters the handle in one step, so freeing the same handle a second
    // time gives REC_NO_INSTANCE and no second delete.
    if (instances.erase(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    delete static_cast<InstanceRecord*>(handle);
    return REC_SUCCESS;
}

// Does nothing and accepts any arguments, null included; WLDatumAdd does the same.
int32_t WLDataClear(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

int32_t WLDatumAdd(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

int32_t WLWordCreate(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordCreateRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        auto list = std::make_unique<WordList>();
        // Gives the set its kind even if the source adds nothing, as with WORD_SOURCE_EMPTY, where
        // it stays a dictionary set with a null dictionary.
        list->rebuild();
        // If the source fails, the new list is destroyed on return, and neither the map nor the
        // request's output has been changed.
        if (int32_t status = addSource(*component, *list, r->data, r->kind);
            status != REC_SUCCESS) {
            return status;
        }
        r->output = &list->set;
        component->lists.emplace(&list->set, std::move(list));
        return REC_SUCCESS;
    });
}

int32_t WLWordAdd(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordAddRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    WordList* target = component->find(r->target);
    // The current system list cannot be a target, because lists that read its folder share its
    // dictionary and would all see the change.
    if (target == nullptr || target == component->global()) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t { return addSource(*component, *target, r->data, r->kind); });
}

int32_t WLWordDelete(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordAddRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    WordList* target = component->find(r->target);
    if (target == nullptr || target == component->global()) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        // Deleting by handle takes back references to another list's dictionaries; the words
        // inside them are left alone.
        if (r->kind == WORD_SOURCE_HANDLE) {
            const WordList* source = component->find(r->data);
            if (source == nullptr) {
                return REC_INVALID_ARGUMENT;
            }
            removeReferences(*target, *source);
            return REC_SUCCESS;
        }
        if ((r->kind != WORD_SOURCE_WORD && r->kind != WORD_SOURCE_LIST) || r->data == nullptr) {
            return REC_INVALID_ARGUMENT;
        }
        target->skipped = 0;
        const std::vector<std::string> words = requestWords(r->data, r->kind, target->skipped);
        // When no usable word is left, because the data was empty or nothing could be converted,
        // the answer is WD_NOT_FOUND.
        int32_t status = words.empty() ? WD_NOT_FOUND : REC_SUCCESS;
        // Every word is tried and the first failure is reported: if the second of three words is
        // missing, the third is still deleted and the status is that of the second. Only the own
        // dictionary is changed, so words from references stay in the list.
        for (const std::string& word : words) {
            const int32_t one = target->own
                                    ? WDDeleteWordDictionary(target->own->dict, word.c_str())
                                    : WD_NOT_FOUND;
            if (one != REC_SUCCESS && status == REC_SUCCESS) {
                status = one;
            }
        }
        return status;
    });
}

int32_t WLWordDestroy(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    if (component == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Destroying a null handle counts as success, once the component handle has been accepted.
    if (request == nullptr) {
        return REC_SUCCESS;
    }
    WordList* list = component->find(request);
    if (list == nullptr || list == component->global()) {
        return REC_INVALID_ARGUMENT;
    }
    // Lists that refer to its dictionary keep it until they go as well.
    component->lists.erase(request);
    return REC_SUCCESS;
}

int32_t WLWordFileRead(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordFileRequest*>(request);
    if (component == nullptr || r == nullptr || r->path == nullptr || *r->path == '\0') {
        return REC_INVALID_ARGUMENT;
    }
    WordList* list = component->find(r->list);
    if (list == nullptr || list == component->global()) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        // Reset for images as well, so reading a folder leaves a count of 0 and not that of an
        // earlier request.
        list->skipped = 0;
        switch (r->mode) {
            case WORD_FILE_TEXT:
            case WORD_FILE_TEXT_CLIENT:
                return readWordFile(*list, r->path);
            case WORD_FILE_IMAGES:
                return readFolder(*component, *list, r->path);
            default:
                return REC_INVALID_ARGUMENT;
        }
    });
}

int32_t WLWordFileWrite(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordFileRequest*>(request);
    if (component == nullptr || r == nullptr || r->path == nullptr || *r->path == '\0') {
        return REC_INVALID_ARGUMENT;
    }
    const WordList* list = component->find(r->list);
    // The system list is allowed here, unlike in WLWordFileRead, because writing does not change
    // it.
    if (list == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        switch (r->mode) {
            case WORD_FILE_TEXT:
            case WORD_FILE_TEXT_CLIENT:
                return writeWordFile(*list, r->path);
            case WORD_FILE_IMAGES:
                return writeFolder(*list, r->path);
            default:
                return REC_INVALID_ARGUMENT;
        }
    });
}

int32_t WLWordQuery(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordQueryRequest*>(request);
    if (component == nullptr || r == nullptr || r->word == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const WordList* list = component->find(r->list);
    if (list == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return guarded([&]() -> int32_t {
        std::string word;
        if (!toLatin1(r->word, word)) {
            return WD_NOT_FOUND;  // a word the engine's codes cannot hold is in no list
        }
        return holds(*list, word) ? REC_SUCCESS : WD_NOT_FOUND;
    });
}

int32_t WLWordGlobalGet(void* handle, void* request, ComponentEntry*) {
    Component* component = componentOf(handle);
    auto* r = static_cast<REWordGlobalRequest*>(request);
    if (component == nullptr || r == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Having no system list is not an error: the call succeeds and hands back null.
    WordList* global = component->global();
    r->list = global != nullptr ? &global->set : nullptr;
    return REC_SUCCESS;
}

int32_t WLWordSet(void* handle, void* request, ComponentEntry*) {
    if (instances.count(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    auto* instance = static_cast<InstanceRecord*>(handle);
    // Null clears the choice. Any other pointer must be a list of the instance's own component, so
    // a list of another component is refused.
    if (request != nullptr && instance->component->find(request) == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    instance->list = request;
    return REC_SUCCESS;
}

int32_t WLWordGet(void* handle, void* request, ComponentEntry*) {
    if (instances.count(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *static_cast<const void**>(request) = static_cast<InstanceRecord*>(handle)->list;
    return REC_SUCCESS;
}

int32_t WLWordCoercionGet(void* handle, void* request, ComponentEntry*) {
    if (instances.count(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *static_cast<int32_t*>(request) = static_cast<InstanceRecord*>(handle)->coercion;
    return REC_SUCCESS;
}

int32_t WLWordCoercionSet(void* handle, void* request, ComponentEntry*) {
    if (instances.count(handle) == 0) {
        return REC_NO_INSTANCE;
    }
    // A null request sets the value back to 0; any other value is stored without a range check.
    static_cast<InstanceRecord*>(handle)->coercion =
        request != nullptr ? *static_cast<const int32_t*>(request) : 0;
    return REC_SUCCESS;
}

// Nothing here is shared between threads: the locks have nothing to guard.
int32_t WLWordLockRead(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
int32_t WLWordLockWrite(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
int32_t WLWordUnlockRead(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
int32_t WLWordUnlockWrite(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

uint32_t WLSkippedWords(void* list) {
    // The handle comes without its component, so every registered component is searched. An
    // unknown handle gives 0, the same as a list that skipped nothing.
    for (const void* c : components) {
        if (const WordList* found = static_cast<const Component*>(c)->find(list)) {
            return found->skipped;
        }
    }
    return 0;
}
