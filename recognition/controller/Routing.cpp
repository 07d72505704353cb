// The requests the controller passes between the front end and its
// components: the alphabet of an instance, training, word lists and grammars.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "recognition/controller/Braska.h"
#include "recognition/controller/ControllerObjects.h"
#include "recognition/runtime/SetupHelpers.h"

using namespace braska;

namespace {

// Training file header written to a backup path that does not exist yet: the
// 32-bit value 4, little-endian.
constexpr unsigned char kBackupHeader[4] = {4, 0, 0, 0};
// The length leaves out the terminating zero, so a comparison over it tests a prefix and the value
// after the name plays no part.
constexpr std::size_t kEngineModeNameLength = 10;  // "EngineMode"

// Sorts by kind, then code, and keeps one of equal symbols; returns the count.
uint32_t sortSymbols(RecSymbol* list, uint32_t count) {
    // Kind decides first and code only breaks ties, so {kind 1, code 9} comes before {kind 2, code
    // 3}.
    const auto less = [](const RecSymbol& a, const RecSymbol& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.code < b.code;
    };
    // Must treat as equal exactly the pairs that the ordering above places neither way.
    // std::unique compares neighbours only, so a field added to one comparison but not the other
    // would let duplicates through.
    const auto equal = [](const RecSymbol& a, const RecSymbol& b) {
        return a.kind == b.kind && a.code == b.code;
    };
    std::sort(list, list + count, less);
    // std::unique moves the survivors to the front and returns their end. Five symbols with one
    // repeated pair give 4, and what lies beyond the returned count is no longer meaningful. An
    // empty list gives 0.
    return static_cast<uint32_t>(std::unique(list, list + count, equal) - list);
}

// Routes to one slot of the controller's own component (controller handles),
// null controller 6, missing request 87 unless it may be null.
int32_t routeController(void* handle, void* request, Component ControllerObject::*component,
                        uint16_t slot, bool requestMayBeNull = false) {
    // The handle is tested before the request, so a call with both missing reports the missing
    // instance.
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr && !requestMayBeNull) {
        return REC_INVALID_ARGUMENT;
    }
    // The member pointer picks the component, and the slot is called with that component's own
    // handle. Work tied to an instance or an open recognizer passes searchInstance, searchOpen and
    // the like instead.
    Component& c = controller->*component;
    return c.route(c.handle, request, slot);
}

// Shared entry check for the requests that work on an instance. The status is written on every
// path: a null return comes with the error to hand back, and a non-null return comes with
// REC_SUCCESS. Only the request's presence is tested here; its size and fields are left to the
// caller.
InstanceObject* checkedInstance(void* handle, const void* request, bool requestMayBeNull,
                                int32_t* status) {
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        *status = REC_NO_INSTANCE;
        return nullptr;
    }
    if (request == nullptr && !requestMayBeNull) {
        *status = REC_INVALID_ARGUMENT;
        return nullptr;
    }
    *status = REC_SUCCESS;
    return in;
}

// Any failure of FileInfoGet counts as "does not exist", not just a missing file. Backup then
// tries to create the file, while restore gives up.
bool fileExists(const char* path) {
    FileInfo info{};
    return FileInfoGet(path, &info) == REC_SUCCESS;
}

// The size must match the structure exactly, and it is read before folder and path so that those
// fields are only touched in a request of the expected layout.
int32_t checkFileRequest(const RETrainFileRequest* request) {
    if (request == nullptr || request->size != sizeof(RETrainFileRequest) ||
        request->folder == nullptr || request->path == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return REC_SUCCESS;
}

}  // namespace

// ---- symbols ---------------------------------------------------------------

int32_t RESymGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RESymRequest*>(data);
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, false, &status);
    if (in == nullptr) {
        return status;
    }
    if (request->size == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // For an alphabet that is not an explicit list, the stored value is the whole answer. The
    // search component is not asked, and the request's list, count and buffer stay as the caller
    // left them.
    if (in->alphabet != SYM_ALPHABET_LIST) {
        request->alphabet = in->alphabet;
        return REC_SUCCESS;
    }
    Component& search = in->controller().search;
    // First of two calls to the same slot. With no list and a zero count the request can only
    // bring back a count, which sizes the buffer check below before a second call supplies
    // somewhere to put the symbols.
    request->list = nullptr;
    request->count = 0;
    if (int32_t s = search.route(in->searchInstance, request, CV_SYMBOL_GET); s != REC_SUCCESS) {
        return s;
    }
    request->alphabet = SYM_ALPHABET_LIST;
    const uint32_t count = request->count;
    if (count == 0) {
        return REC_SUCCESS;
    }
    // The product is formed in 64 bits so that a large count cannot wrap round and pass the
    // capacity check.
    const uint64_t needed = uint64_t{count} * sizeof(RecSymbol);
    if (request->buffer == nullptr || request->capacity < needed) {
        // The needed size in bytes goes back in capacity, held at UINT32_MAX if it does not fit,
        // so the caller can come again with a larger buffer. A missing buffer takes the same path
        // as one that is too small.
        request->capacity = needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed);
        return REC_OUT_OF_MEMORY;
    }
    auto* list = static_cast<RecSymbol*>(request->buffer);
    std::memset(list, 0, needed);
    // The list points into the caller's own buffer, so it stays valid after return for as long as
    // the caller keeps that buffer.
    request->list = list;
    if (int32_t s = search.route(in->searchInstance, request, CV_SYMBOL_GET); s != REC_SUCCESS) {
        return s;
    }
    // The buffer was checked against the first count only, so a larger second count is cut back to
    // it: 10 and then 12 sorts 10 symbols. Dropping duplicates can lower the returned count
    // further.
    request->count = sortSymbols(list, std::min(request->count, count));
    return REC_SUCCESS;
}

int32_t RESymSet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RESymRequest*>(data);
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, false, &status);
    if (in == nullptr) {
        return status;
    }
    if (request->size == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // A zero alphabet stands for the one the instance already has, and the choice is written back
    // into the request.
    if (request->alphabet == 0) {
        request->alphabet = in->alphabet;
    }
    if (request->list == nullptr && request->alphabet == 0) {
        return REC_INVALID_ARGUMENT;
    }
    if (in->searchInstance == nullptr) {
        return REC_WRONG_STATE;
    }
    // Remembers whose memory the list is: the caller's, or the instance's symbolList filled below.
    // It has to be taken now, because request->list is overwritten once the list is built.
    const bool built = request->list == nullptr;
    if (!built) {
        request->alphabet = SYM_ALPHABET_LIST;
    } else {
        try {
            in->symbolList.clear();
            for (const SymbolSubset& subset : in->open->subsets) {
                // A subset joins only if all its bits are asked for. With alphabet 5, subsets 1
                // and 4 are taken and 2 is not; a subset of 6 is also left out, since 6 & 5 is 4.
                if ((subset.bit & request->alphabet) == subset.bit) {
                    in->symbolList.insert(in->symbolList.end(), subset.symbols.begin(),
                                          subset.symbols.end());
                }
            }
        } catch (const std::bad_alloc&) {
            return REC_OUT_OF_MEMORY;
        }
        // The request borrows the vector's storage, so symbolList must not change until the route
        // call has returned. When no subset matched, the count is 0 and the call is still made.
        request->list = in->symbolList.data();
        request->count = static_cast<uint32_t>(in->symbolList.size());
    }
    // Sorting works in place, so a list supplied by the caller comes back reordered and with its
    // count reduced, even if the component then refuses it.
    request->count = sortSymbols(request->list, request->count);
    status = in->controller().search.route(in->searchInstance, request, CV_SYMBOL_SET);
    // The borrowed pointer is taken back on failure as well as success, so the caller never
    // receives a pointer into the instance's own storage.
    if (built) {
        in->symbolList.clear();
        request->list = nullptr;
    }
    // Recorded only once the component has accepted the symbols. After a refused call RESymGet
    // goes on answering from the previous alphabet.
    if (status == REC_SUCCESS) {
        in->alphabet = request->alphabet;
    }
    return status;
}

// ---- training --------------------------------------------------------------

int32_t RETrainAbilityGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainAbilityRequest*>(data);
    OpenObject* open = openOf(handle);
    if (open == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(RETrainAbilityRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    // Ability belongs to the open recognizer, so no instance is needed and the search component
    // gets its open handle.
    return open->controller->search.route(open->searchOpen, request, CV_TRAIN_ABILITY_GET);
}

int32_t RETrainDataSet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainDataRequest*>(data);
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, false, &status);
    if (in == nullptr) {
        return status;
    }
    if (request->size != sizeof(RETrainDataRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    ControllerObject& c = in->controller();
    // The search component goes first, and the cluster component sees the data only if the search
    // component accepted it.
    if (int32_t s = c.search.route(in->searchInstance, request, CV_TRAIN_DATA_SET);
        s != REC_SUCCESS) {
        return s;
    }
    return c.cluster.route(in->clusterInstance, request, CL_TRAIN_DATA_SET);
}

int32_t RETrainDataGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainDataRequest*>(data);
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, false, &status);
    if (in == nullptr) {
        return status;
    }
    if (request->size != sizeof(RETrainDataRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    return in->controller().search.route(in->searchInstance, request, CV_TRAIN_DATA_GET);
}

int32_t RETrainStatusGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainStatusRequest*>(data);
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, false, &status);
    if (in == nullptr) {
        return status;
    }
    if (request->size != sizeof(RETrainStatusRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    return in->controller().search.route(in->searchInstance, request, CV_TRAIN_COMPLETE);
}

int32_t RETrainRevert(void* handle, void*, ComponentEntry*) {
    OpenObject* open = openOf(handle);
    if (open == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (open->controller == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (open->controller->openCount == 0) {
        return REC_NOT_OPEN;
    }
    // Reverting requires that no instance is left on this open recognizer. RETrainSave makes the
    // same checks apart from this one.
    if (open->instanceCount != 0) {
        return REC_HAS_DEPENDENTS;
    }
    return open->controller->search.route(open->searchOpen, nullptr, CV_TRAIN_REVERT);
}

int32_t RETrainSave(void* handle, void*, ComponentEntry*) {
    OpenObject* open = openOf(handle);
    if (open == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (open->controller == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (open->controller->openCount == 0) {
        return REC_NOT_OPEN;
    }
    return open->controller->search.route(open->searchOpen, nullptr, CV_TRAIN_SAVE);
}

int32_t RETrainBackup(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainFileRequest*>(data);
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (int32_t status = checkFileRequest(request); status != REC_SUCCESS) {
        return status;
    }
    if (!fileExists(request->path)) {
        // "wx": never overwrites a file that appeared in the meantime.
        FILE* file = std::fopen(request->path, "wx");
        if (file == nullptr) {
            return REC_FILE_ERROR;
        }
        const bool written =
            std::fwrite(kBackupHeader, 1, sizeof kBackupHeader, file) == sizeof kBackupHeader;
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts too, because buffered bytes may reach the disk only at closing.
        if (std::fclose(file) != 0 || !written) {
            return REC_FILE_ERROR;
        }
    }
    return controller->search.route(controller->search.handle, request, CV_TRAIN_BACKUP);
}

int32_t RETrainRestore(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainFileRequest*>(data);
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (int32_t status = checkFileRequest(request); status != REC_SUCCESS) {
        return status;
    }
    // Unlike a backup, a restore never creates the file; a missing path ends here, before the
    // component is called.
    if (!fileExists(request->path)) {
        return REC_FILE_ERROR;
    }
    return controller->search.route(controller->search.handle, request, CV_TRAIN_RESTORE);
}

int32_t RETrainOffline(void* handle, void*, ComponentEntry*) {
    if (handle == nullptr) {
        return REC_INVALID_ARGUMENT;  // routed without a table
    }
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    return controller->search.route(controller->search.handle, nullptr, CV_TRAIN_OFFLINE);
}

int32_t RETrainProcess(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainProcessRequest*>(data);
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(RETrainProcessRequest) ||
        request->setup == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // A copy of the set-up information whose engine mode is 'o', so that the
    // temporary controller binds the training recognizer.
    const SetupInfo& given = *request->setup;
    std::vector<std::string> texts;
    std::vector<char*> attributes;
    try {
        bool replaced = false;
        // A missing attribute array skips the loop, and a null entry becomes an empty string so
        // that the other entries keep their positions.
        for (uint32_t i = 0; given.attribs != nullptr && i < given.attribCount; ++i) {
            const char* text = given.attribs[i] != nullptr ? given.attribs[i] : "";
            // Each entry starting with the name is replaced where it stands, and one is appended
            // only if none was found. Two entries including "EngineMode=x" stay two; a single
            // "A=1" becomes two.
            if (std::strncmp(text, "EngineMode", kEngineModeNameLength) == 0) {
                texts.emplace_back("EngineMode=o");
                replaced = true;
            } else {
                texts.emplace_back(text);
            }
        }
        if (!replaced) {
            texts.emplace_back("EngineMode=o");
        }
        // Pointers are collected only after texts has stopped growing. Growth moves the strings,
        // and short ones may keep their characters inside the string object, so pointers taken
        // earlier could dangle.
        for (std::string& text : texts) {
            attributes.push_back(text.data());
        }
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    // Everything here is borrowed: the attributes from the local vectors, the components from the
    // caller's set-up. It must not be used after this function returns.
    SetupInfo training{sizeof(SetupInfo), static_cast<uint32_t>(attributes.size()),
                       attributes.data(), given.componentCount, given.components};
    RequestBlock init{sizeof(RequestBlock), &training, nullptr};
    if (int32_t status = REInit(nullptr, &init, nullptr); status != REC_SUCCESS) {
        return status;
    }
    auto* temporary = static_cast<ControllerObject*>(init.output);
    SetupInfo* original = request->setup;
    // Both route calls below see the altered set-up through the same request, first on the
    // temporary controller and then, if that succeeds, on the caller's.
    request->setup = &training;
    int32_t status = temporary->search.route(temporary->search.handle, request, CV_TRAIN_PROCESS);
    if (status == REC_SUCCESS) {
        status = controller->search.route(controller->search.handle, request, CV_TRAIN_PROCESS);
    }
    // Restored whatever the outcome, since the request would otherwise keep pointing at a local
    // variable. An early return added between the swap and this line would break that.
    request->setup = original;
    const int32_t termStatus = RETerm(temporary);
    // The temporary controller is ended in either case, but a processing error takes precedence
    // over an error from ending it.
    return status != REC_SUCCESS ? status : termStatus;
}

// ---- word lists and grammars -------------------------------------------------

int32_t REWordAdd(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_ADD);
}

int32_t REWordDelete(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_DELETE);
}

int32_t REWordCreate(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_CREATE);
}

int32_t REWordDestroy(void* handle, void* list, ComponentEntry*) {
    // A null list is let through to the component here, where most of the word list requests stop
    // it with REC_INVALID_ARGUMENT.
    return routeController(handle, list, &ControllerObject::wordList, WL_WORD_DESTROY, true);
}

int32_t REWordGlobalGet(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_GLOBAL_GET);
}

int32_t REWordFileRead(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_FILE_READ);
}

int32_t REWordFileWrite(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_FILE_WRITE);
}

int32_t REWordQuery(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<REWordQueryRequest*>(data);
    // Tested ahead of the request's fields to keep the order of errors used elsewhere: a bad
    // handle is reported before a bad request.
    if (controllerOf(handle) == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->list == nullptr || request->word == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return routeController(handle, request, &ControllerObject::wordList, WL_WORD_QUERY);
}

namespace {
// Counterpart of routeController for settings held per instance: the slot is called with the
// instance's word list handle, not the component's own.
int32_t routeInstanceWordList(void* handle, void* request, uint16_t slot, bool mayBeNull) {
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, request, mayBeNull, &status);
    if (in == nullptr) {
        return status;
    }
    return in->controller().wordList.route(in->wordListInstance, request, slot);
}
}  // namespace

int32_t REWordCoercionGet(void* handle, void* request, ComponentEntry*) {
    return routeInstanceWordList(handle, request, WL_WORD_COERCION_GET, false);
}

int32_t REWordCoercionSet(void* handle, void* request, ComponentEntry*) {
    return routeInstanceWordList(handle, request, WL_WORD_COERCION_SET, true);
}

int32_t REWordGet(void* handle, void* request, ComponentEntry*) {
    return routeInstanceWordList(handle, request, WL_WORD_GET, false);
}

int32_t REWordSet(void* handle, void* list, ComponentEntry*) {
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, list, true, &status);
    if (in == nullptr) {
        return status;
    }
    ControllerObject& c = in->controller();
    // The word list component must accept the list before the search component is given the same
    // pointer. A null list passes through both steps.
    if (int32_t s = c.wordList.route(in->wordListInstance, list, WL_WORD_SET); s != REC_SUCCESS) {
        return s;
    }
    return c.search.route(in->searchInstance, list, CV_WORD_SET);
}

int32_t REGrammarAdd(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::grammar, WG_GRAMMAR_ADD);
}

int32_t REGrammarCreate(void* handle, void* request, ComponentEntry*) {
    return routeController(handle, request, &ControllerObject::grammar, WG_GRAMMAR_CREATE);
}

int32_t REGrammarDestroy(void* handle, void* grammar, ComponentEntry*) {
    return routeController(handle, grammar, &ControllerObject::grammar, WG_GRAMMAR_DESTROY, true);
}

int32_t REGrammarSet(void* handle, void* grammar, ComponentEntry*) {
    int32_t status = REC_SUCCESS;
    InstanceObject* in = checkedInstance(handle, grammar, true, &status);
    if (in == nullptr) {
        return status;
    }
    ControllerObject& c = in->controller();
    // Same order as REWordSet: the grammar component first, then the search component with the
    // same pointer, which may be null. A refusal by the first leaves the search component
    // uncalled.
    if (int32_t s = c.grammar.route(in->grammarInstance, grammar, WG_GRAMMAR_SET);
        s != REC_SUCCESS) {
        return s;
    }
    return c.search.route(in->searchInstance, grammar, CV_GRAMMAR_SET);
}
