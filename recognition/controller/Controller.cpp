// Controller set-up: binding the components, opening them for a user, and
// making, configuring and freeing instances.

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>

#include "recognition/controller/Braska.h"
#include "recognition/controller/ControllerObjects.h"
#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/OpenInfo.h"
#include "recognition/runtime/Binding.h"
#include "recognition/runtime/SetupHelpers.h"

using namespace braska;

namespace {

// Builds and tears down three nested objects: a ControllerObject with its bound components, an
// OpenObject with their open handles, and an InstanceObject with their instances and its own
// answer stores. Calls reach a component through Component::route with a slot number, which is the
// position of the entry point's name in the tables below. openCount and instanceCount track the
// children of the upper two levels, so teardown has to go instance, open handle, controller. An
// instance's state must be 0 before it can be reset or have its metrics or language model use set.
constexpr const char* kSearchNames[kSearchSlots] = {nullptr,
                                                    "CVInit",
                                                    "CVTerm",
                                                    "CVOpen",
                                                    "CVClose",
                                                    "CVNew",
                                                    "CVFree",
                                                    "CVResetToDefaults",
                                                    "CVConfig",
                                                    "CVDatumAdd",
                                                    "CVDatumDelete",
                                                    "CVDataComplete",
                                                    "CVDataClear",
                                                    "CVCompCnstGet",
                                                    "CVCompCnstSet",
                                                    "CVLangMdlUseGet",
                                                    "CVLangMdlUseSet",
                                                    "CVMetricsGet",
                                                    "CVMetricsSet",
                                                    "CVSymbolGet",
                                                    "CVSymbolDefaultGet",
                                                    "CVSymbolSet",
                                                    "CVSymbolSubsetsDefaultGet",
                                                    "CVTrainComplete",
                                                    "CVTrainDataGet",
                                                    "CVTrainDataSet",
                                                    "CVTrainRevert",
                                                    "CVTrainSave",
                                                    "CVTrainBackup",
                                                    "CVTrainRestore",
                                                    "CVTrainProcess",
                                                    "CVTrainOffline",
                                                    "CVTrainAbilityGet",
                                                    "CVDataCapsGet",
                                                    "CVSegmentExtract",
                                                    "CVWordSet",
                                                    "CVGrammarSet"};

// Position is meaning here: makeTable turns the index into the slot number, so a name inserted in
// the middle shifts every later slot away from the CL_ constants that callers pass to route. The
// same holds for the other three tables.
constexpr const char* kClusterNames[kClusterSlots] = {
    nullptr,         "CLInit",        "CLTerm",
    "CLOpen",        "CLClose",       "CLNew",
    "CLFree",        "CLConfig",      "CLResetToDefaults",
    "CLDatumAdd",    "CLDatumDelete", "CLDataComplete",
    "CLDataClear",   "CLMetricsGet",  "CLMetricsSet",
    "CLTrainDataSet"};

constexpr const char* kWordListNames[kWordListSlots] = {nullptr,
                                                        "WLInit",
                                                        "WLTerm",
                                                        "WLOpen",
                                                        "WLClose",
                                                        "WLNew",
                                                        "WLFree",
                                                        "WLDataClear",
                                                        "WLDatumAdd",
                                                        "WLWordAdd",
                                                        "WLWordCoercionGet",
                                                        "WLWordCoercionSet",
                                                        "WLWordCreate",
                                                        "WLWordDelete",
                                                        "WLWordDestroy",
                                                        "WLWordFileRead",
                                                        "WLWordFileWrite",
                                                        "WLWordGet",
                                                        "WLWordGlobalGet",
                                                        "WLWordLockRead",
                                                        "WLWordLockWrite",
                                                        "WLWordQuery",
                                                        "WLWordSet",
                                                        "WLWordUnlockRead",
                                                        "WLWordUnlockWrite"};

// As in the other tables, the initialise name sits at 1 and the terminate name at 2. REInit relies
// on this when it passes CV_INIT for all four components, and terminate when it passes a plain 2.
constexpr const char* kGrammarNames[kGrammarSlots] = {
    nullptr,           "WGInit",           "WGTerm",      "WGOpen",     "WGClose",
    "WGNew",           "WGFree",           "WGDataClear", "WGDatumAdd", "WGGrammarAdd",
    "WGGrammarCreate", "WGGrammarDestroy", "WGGrammarSet"};

// The first word is the size in bytes, which REMetricsSet insists on in any replacement. The
// second word, 8, is the value REMetricsSet maps to ANS_RULED.
constexpr uint32_t kDefaultMetrics[RE_METRICS_WORDS] = {
    RE_METRICS_SIZE, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
// The largest value a uint16_t can hold; REOpen refuses a further handle once openCount reaches
// it.
constexpr uint16_t kMaxOpenCount = 65535;
constexpr std::size_t kMaxLogPath = 511;

// N is deduced from the name array, so the table always has exactly one entry per slot and REInit
// can hand its size to SvcInit. Functions start out null and are filled in by binding.
template <std::size_t N>
std::vector<ComponentEntry> makeTable(const char* component, const char* const (&names)[N]) {
    std::vector<ComponentEntry> table(N);
    for (std::size_t slot = 0; slot < N; ++slot) {
        table[slot] = ComponentEntry{static_cast<uint16_t>(slot), names[slot], nullptr};
    }
    // Entry 0 is no entry point: it carries the component's name, replacing the nullptr that heads
    // each name array. After SvcInit, REInit reads this entry's function to learn whether a module
    // was bound.
    table[0].name = component;
    return table;
}

// Unloads a module whose initialise failed or left no handle: a terminate
// call needs a component handle, so only the module goes.
void unloadOnly(Component& c) {
    // Slot 0 with the table itself as the handle asks for the unload alone, where terminate passes
    // the component handle and slot 2. A component that was never bound is only reset, so calling
    // this twice does no harm.
    if (c.bound) {
        SvcTerm(c.table.data(), nullptr, c.table.data(), 0);
    }
    c.bound = false;
    c.handle = nullptr;
}

// Terminates (slot 2) and unloads one component.
int32_t terminate(Component& c) {
    if (c.handle == nullptr) {
        unloadOnly(c);
        return REC_SUCCESS;
    }
    const int32_t status = SvcTerm(c.handle, nullptr, c.table.data(), 2);
    // On failure both bound and handle stay as they were, so RETerm can be called again and will
    // retry this component.
    if (status == REC_SUCCESS) {
        c.bound = false;
        c.handle = nullptr;
    }
    return status;
}

// Later entries override earlier ones: with two specs of the same name, the one with the higher
// index is returned. A null setup or component array gives nullptr.
const ComponentSpec* lastSpecNamed(const SetupInfo* setup, std::string_view name) {
    const ComponentSpec* found = nullptr;
    for (uint32_t i = 0;
         setup != nullptr && setup->components != nullptr && i < setup->componentCount; ++i) {
        const ComponentSpec* spec = setup->components[i];
        // A null entry ends the list even when componentCount promises more, so specs behind it
        // are not seen.
        if (spec == nullptr) {
            break;
        }
        if (spec->name != nullptr && name == spec->name) {
            found = spec;
        }
    }
    return found;
}

// The value of the first "name=value" item called `name` among `items`.
std::string itemValue(char** items, uint32_t count, std::string_view name) {
    for (uint32_t i = 0; items != nullptr && i < count; ++i) {
        uint32_t nameLength = 0;
        uint32_t valuePosition = 0;
        // nameLength bounds the comparison because the name is followed by the rest of the item,
        // not by a terminator. For "LogStrokes=a.txt", a name length of 10 and a value position of
        // 11 yield "a.txt". Items that are null, cannot be split or have value position 0 are
        // passed over, and a later item of that name may still answer.
        if (items[i] == nullptr || SUGetAttribPos(items[i], &nameLength, &valuePosition) != 0 ||
            std::string_view(items[i], nameLength) != name || valuePosition == 0) {
            continue;
        }
        return items[i] + valuePosition;
    }
    return {};
}

// The numeric value of a one-digit attribute, or `fallback`.
uint8_t digitAttribute(const SetupInfo* attributes, const char* name, uint8_t fallback) {
    // Starts as a non-digit, so a lookup that leaves it untouched ends in the fallback.
    char value = 0;
    if (attributes == nullptr) {
        return fallback;
    }
    AttribCharLookup(attributes, name, &value);
    // Only the one character is looked at: '2' gives 2, while a letter gives the fallback. The
    // cast to unsigned char is needed because isdigit is undefined for negative values, which a
    // plain char may hold.
    return std::isdigit(static_cast<unsigned char>(value)) != 0 ? static_cast<uint8_t>(value - '0')
                                                                : fallback;
}

// Each subset pairs one bit with its symbols, and RENew ORs those bits into an instance's
// alphabet. Bits must therefore stay distinct, but symbols may repeat: ',' is listed under both
// 0x20 and 0x10, and '#' under both 0x40 and 0x1000.
std::vector<SymbolSubset> buildSubsets() {
    const auto byClass = [](uint32_t bit, auto test) {
        SymbolSubset subset{bit, {}};
        // An int counter is used so that the loop can reach 256 and stop; codes are appended in
        // ascending order.
        for (int c = 0; c < 256; ++c) {
            if (test(c)) {
                subset.symbols.push_back(RecSymbol{SYM_KIND_CHAR, static_cast<uint16_t>(c)});
            }
        }
        return subset;
    };
    const auto listed = [](uint32_t bit, std::initializer_list<int> codes) {
        SymbolSubset subset{bit, {}};
        for (int c : codes) {
            subset.symbols.push_back(RecSymbol{SYM_KIND_CHAR, static_cast<uint16_t>(c)});
        }
        return subset;
    };
    std::vector<SymbolSubset> subsets;
    subsets.push_back(byClass(1, [](int c) { return CharIsLower(c) != 0; }));
    subsets.push_back(byClass(2, [](int c) { return CharIsUpper(c) != 0; }));
    subsets.push_back(byClass(4, [](int c) { return c >= '0' && c <= '9'; }));
    subsets.push_back(byClass(8, [](int c) { return CharIsPunct(c) != 0; }));
    subsets.push_back(listed(0x20, {'.', ',', '$', 0xA3, 0xA4}));
    subsets.push_back(
        listed(0x10, {'%', '^', '*', '(', ')', '-', '+', '=', '{', '}', '<', '>', ',', '/', '.'}));
    subsets.push_back(listed(0x40, {0x40, '#', '|', '_', '~', '[', ']'}));
    subsets.push_back(
        listed(0x1000, {'#', '&', '<', '>', 0x40, '[', '\\', ']', '^', '{', '}', '~'}));
    return subsets;
}

// Clearing the pointer after fclose makes a second call harmless, and a handle opened without a
// log passes straight through.
void closeLog(OpenObject& open) {
    if (open.log != nullptr) {
        std::fclose(open.log);
        open.log = nullptr;
    }
}

// Closes the components an open handle opened: search, grammar, word list,
// cluster.
void closeComponents(OpenObject& open) {
    ControllerObject& c = *open.controller;
    // Handles that are still null are skipped, which lets REOpen use this after stopping partway
    // as well as REClose after a full open. The statuses of the close calls are dropped, so one
    // failure does not keep the others from being closed.
    if (open.searchOpen != nullptr) {
        c.search.route(open.searchOpen, nullptr, CV_CLOSE);
    }
    if (open.grammarOpen != nullptr) {
        c.grammar.route(open.grammarOpen, nullptr, WG_CLOSE);
    }
    if (open.wordListOpen != nullptr) {
        c.wordList.route(open.wordListOpen, nullptr, WL_CLOSE);
    }
    if (open.clusterOpen != nullptr) {
        c.cluster.route(open.clusterOpen, nullptr, CL_CLOSE);
    }
}

// The default word list: the images of the "wordlist" data folder.
void readDefaultWordList(ControllerObject& controller, const SetupInfo* setup, OpenObject& open) {
    const ComponentSpec* spec = lastSpecNamed(setup, "wordlist");
    // No spec, or an empty folder, is a normal case: the open handle simply has no default list,
    // and RENew then skips REWordSet.
    if (spec == nullptr || spec->dataDirSpec == nullptr || *spec->dataDirSpec == '\0') {
        return;
    }
    const std::string spec0 = spec->dataDirSpec;
    // Only the first folder of a semicolon-separated list is used: "a;b" gives "a". Without a
    // semicolon find returns npos, and substr then takes the whole string.
    const std::string folder = spec0.substr(0, spec0.find(';'));
    REWordCreateRequest create{nullptr, WORD_SOURCE_EMPTY, 0, 0, nullptr};
    if (REWordCreate(&controller, &create) != REC_SUCCESS || create.output == nullptr) {
        return;
    }
    REWordFileRequest read{WORD_FILE_IMAGES, 3, folder.c_str(), create.output};
    // A list that could not be read is destroyed here, since nothing else holds it yet. The
    // failure is not reported, and the open handle stays usable without a default list.
    if (REWordFileRead(&controller, &read) != REC_SUCCESS) {
        REWordDestroy(&controller, create.output);
        return;
    }
    // From here the open handle owns the list, and REClose destroys it.
    open.defaultWordList = create.output;
}

// Frees what RENew made of an instance's components, in the order grammar,
// word list, search, cluster.
void freeComponentInstances(InstanceObject& in) {
    // This is the clean-up for a RENew that failed partway, so null handles are skipped and
    // statuses ignored. REFree does not use it, because it has to stop at the first component that
    // refuses and report that status.
    ControllerObject& c = in.controller();
    if (in.grammarInstance != nullptr) {
        c.grammar.route(in.grammarInstance, nullptr, WG_FREE);
    }
    if (in.wordListInstance != nullptr) {
        c.wordList.route(in.wordListInstance, nullptr, WL_FREE);
    }
    if (in.searchInstance != nullptr) {
        c.search.route(in.searchInstance, nullptr, CV_FREE);
    }
    if (in.clusterInstance != nullptr) {
        c.cluster.route(in.clusterInstance, nullptr, CL_FREE);
    }
}

// Must run after the search instance is freed, because RENew handed search the address of the
// working store. The heaps are destroyed only if they were made, and the store is then reset so
// that a second call finds nothing to destroy.
void destroyStores(InstanceObject& in) {
    if (in.store.made) {
        MemDestroyHeapIdDir(&in.store.heaps);
        in.store = StrokeStore{};
    }
    destroyAnswerStore(in.working);
    destroyAnswerStore(in.finished);
}

// Routes a configuration query and keeps the value.
int32_t query(Component& component, void* handle, uint16_t slot, uint32_t code, int32_t* value) {
    // The query code goes in and the answer comes back in the same item, whose value field starts
    // at 0.
    REConfigItem item{sizeof(REConfigItem), code, 0, nullptr};
    const int32_t status = component.route(handle, &item, slot);
    if (status == REC_SUCCESS) {
        *value = item.value;
    }
    return status;
}

// Asks the components for each setting in turn and stops at the first failure, returning its
// status; the summary fields filled up to then keep their new values. The two modes at the top
// come from the instance itself and need no call.
int32_t fillSummary(InstanceObject& in, REConfigSummary* summary) {
    ControllerObject& c = in.controller();
    // Shared by all the queries below. Each one either overwrites it or makes the function return,
    // so an earlier answer is never stored under a later field.
    int32_t v = 0;
    summary->operatingMode = in.operatingMode;
    summary->temporalMode = in.temporalMode;
    const auto searchQuery = [&](uint32_t code) {
        return query(c.search, in.searchInstance, CV_CONFIG, code, &v);
    };
    const auto clusterQuery = [&](uint32_t code) {
        return query(c.cluster, in.clusterInstance, CL_CONFIG, code, &v);
    };
    if (int32_t s = searchQuery(RE_CFG_BREAK_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->breakAtStroke = static_cast<uint8_t>(v);
    if (int32_t s = searchQuery(RE_CFG_SEARCH_DE); s != REC_SUCCESS) {
        return s;
    }
    summary->searchDE = static_cast<uint8_t>(v);
    if (int32_t s = clusterQuery(RE_CFG_XGAP_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->xWordGap = static_cast<uint16_t>(v);
    if (int32_t s = clusterQuery(RE_CFG_YGAP_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->yWordGap = static_cast<uint16_t>(v);
    // RE_CFG_MATCH_TYPE_GET, like RE_CFG_SEARCH_E1 below, is not among the codes REConfig passes
    // on, so a caller of REConfig sees these two values only through the summary.
    if (int32_t s = searchQuery(RE_CFG_MATCH_TYPE_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->matchType = static_cast<uint8_t>(v);
    if (int32_t s = searchQuery(RE_CFG_UPPER_ONLY_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->upperCaseOnly = static_cast<uint8_t>(v);
    if (int32_t s = searchQuery(RE_CFG_BLCOUNT_GET); s != REC_SUCCESS) {
        return s;
    }
    summary->blCount = static_cast<uint32_t>(v);
    if (int32_t s = searchQuery(RE_CFG_SEARCH_E1); s != REC_SUCCESS) {
        return s;
    }
    summary->searchE1 = static_cast<uint8_t>(v);
    // Language model use is not a configuration item but has its own slot and record: word 0
    // carries the record size going in, and word 3 is read as the answer.
    uint32_t record[4] = {RE_LANG_MODEL_RECORD_SIZE, 0, 0, 0};
    if (int32_t s = c.search.route(in.searchInstance, record, CV_LANG_MDL_USE_GET);
        s != REC_SUCCESS) {
        return s;
    }
    summary->languageModelUse = static_cast<uint8_t>(record[3]);
    return REC_SUCCESS;
}

// The size must match exactly, but the capacity may exceed what is needed. A buffer smaller than
// RE_METRICS_SIZE bytes gives REC_OUT_OF_MEMORY rather than REC_INVALID_ARGUMENT, so the caller
// can tell the two apart.
int32_t checkMetricsRequest(const REMetricsRequest* request) {
    if (request == nullptr || request->size != sizeof(REMetricsRequest) ||
        request->metrics == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return request->capacity < RE_METRICS_SIZE ? REC_OUT_OF_MEMORY : REC_SUCCESS;
}

}  // namespace

// ---- controller --------------------------------------------------------------

int32_t REInit(void*, void* data, ComponentEntry*) {
    // The request's input is the SetupInfo, and its output receives the controller only after all
    // four components have been initialised. On any earlier return output is left alone and the
    // unique_ptr frees the controller.
    auto* request = static_cast<RequestBlock*>(data);
    if (request == nullptr || request->input == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    std::unique_ptr<ControllerObject> controller;
    try {
        controller = std::make_unique<ControllerObject>();
        const auto* setup = static_cast<const SetupInfo*>(request->input);
        // Has to come before the tables are built, since the mode decides which component name is
        // bound for search.
        AttribCharLookup(setup, "EngineMode", &controller->engineMode);
        controller->search.table =
            makeTable(controller->engineMode == 'o' ? "search_tr" : "search", kSearchNames);
        controller->cluster.table = makeTable("cluster", kClusterNames);
        controller->wordList.table = makeTable("wordlist", kWordListNames);
        controller->grammar.table = makeTable("wordgrammar", kGrammarNames);
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    // Initialisation order, which the failure path walks backwards. RETerm follows an order of its
    // own, with the cluster first.
    Component* order[] = {&controller->search, &controller->cluster, &controller->wordList,
                          &controller->grammar};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        Component& c = *order[i];
        RequestBlock block{sizeof(RequestBlock), request->input, nullptr};
        ComponentEntry* bound = nullptr;
        const int32_t status = SvcInit(nullptr, &block, &bound, CV_INIT,
                                       static_cast<uint16_t>(c.table.size()), c.table.data());
        // Set before the status is looked at: an initialise call can fail after its module was
        // bound, and unloadOnly acts only on a component marked as bound.
        c.bound = c.table[0].function != nullptr;
        if (status != REC_SUCCESS) {
            unloadOnly(c);
            // Undoes the components already initialised, newest first. If the word list fails (i =
            // 2), j takes the values 1 and 0, so the cluster ends before search; with i = 0 the
            // body never runs. A component that refuses to terminate is at least unloaded, as its
            // table is about to be freed with the controller.
            for (std::size_t j = i; j-- > 0;) {
                if (terminate(*order[j]) != REC_SUCCESS) {
                    unloadOnly(*order[j]);
                }
            }
            return status;
        }
        // May be null even after success. REOpen skips a cluster without a handle, and RETerm
        // merely unloads it.
        c.handle = block.output;
    }
    request->output = controller.release();
    return REC_SUCCESS;
}

// Can be repeated after a failure: components already ended are no longer bound and are passed
// over, so the next call resumes at the one that refused. The controller is deleted only when all
// four are gone.
int32_t RETerm(void* handle, void*, ComponentEntry*) {
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (controller->openCount != 0) {
        return REC_IN_USE;
    }
    if (controller->cluster.handle != nullptr) {
        if (int32_t status = terminate(controller->cluster); status != REC_SUCCESS) {
            return status;
        }
    } else {
        unloadOnly(controller->cluster);
    }
    for (Component* c : {&controller->wordList, &controller->grammar, &controller->search}) {
        if (!c->bound) {
            continue;  // ended by an earlier call that failed later on
        }
        // Unlike the cluster, these three must have a handle if they are bound; without one the
        // controller is kept and the call fails.
        if (c->handle == nullptr) {
            return REC_NO_INSTANCE;
        }
        if (int32_t status = terminate(*c); status != REC_SUCCESS) {
            return status;
        }
    }
    controller->kind = RecordKind{};
    delete controller;
    return REC_SUCCESS;
}

// ---- open handles ------------------------------------------------------------

int32_t REOpen(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RequestBlock*>(data);
    ControllerObject* controller = controllerOf(handle);
    if (controller == nullptr) {
        // A null handle counts as a bad argument, while a handle that controllerOf rejects is
        // reported as no instance. The entries for opening, creating, metrics and language model
        // use all make this distinction.
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (request == nullptr || request->input == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (controller->openCount == kMaxOpenCount) {
        return REC_IN_USE;
    }
    const auto* setup = static_cast<const SetupInfo*>(request->input);
    std::unique_ptr<OpenObject> open;
    try {
        open = std::make_unique<OpenObject>();
        open->controller = controller;
        if (const ComponentSpec* spec = lastSpecNamed(setup, "controller"); spec != nullptr) {
            // An absent item gives an empty path, which means no stroke log.
            open->logPath = itemValue(spec->compAttrs, spec->compAttrCount, "LogStrokes");
        }
        open->subsets = buildSubsets();
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    // A longer path would not fit the log's path field: no log then.
    if (!open->logPath.empty() && open->logPath.size() <= kMaxLogPath) {
        // The log is opened before any component, so a failure here leaves nothing to close and
        // the unique_ptr disposes of the object.
        if (int32_t status = OpenFile(&open->log, open->logPath.c_str(), "w");
            status != REC_SUCCESS) {
            return status;
        }
    }
    // The mode belongs to the open handle and is shared by all its instances; RENew and REConfig
    // can both change it later.
    AttribCharLookup(setup, "MarrinMode", &open->recognitionMode);

    RequestBlock block{sizeof(RequestBlock), request->input, nullptr};
    int32_t status = REC_SUCCESS;
    // The cluster is optional: without a handle clusterOpen stays null, and RENew then makes
    // instances that have no cluster part.
    if (controller->cluster.handle != nullptr) {
        status = controller->cluster.route(controller->cluster.handle, &block, CL_OPEN);
        open->clusterOpen = block.output;
    }
    if (status == REC_SUCCESS) {
        status = controller->wordList.route(controller->wordList.handle, &block, WL_OPEN);
        open->wordListOpen = block.output;
    }
    if (status == REC_SUCCESS) {
        status = controller->grammar.route(controller->grammar.handle, &block, WG_OPEN);
        open->grammarOpen = block.output;
    }
    if (status == REC_SUCCESS) {
        RequestBlock searchBlock{sizeof(RequestBlock), request->input, nullptr};
        status = controller->search.route(controller->search.handle, &searchBlock, CV_OPEN);
        open->searchOpen = searchBlock.output;
    }
    if (status != REC_SUCCESS) {
        closeComponents(*open);
        closeLog(*open);
        return status;
    }
    // Counted only once every component is open, so the error returns above have nothing to take
    // back. REClose does the matching decrement, and RETerm refuses while the count is not 0.
    ++controller->openCount;
    OpenObject* made = open.release();  // owned by the caller from here on
    request->output = made;
    // Runs last because it has no status to return: whatever happens to the word list, the open
    // succeeds.
    readDefaultWordList(*controller, setup, *made);
    return REC_SUCCESS;
}

int32_t REClose(void* handle, void*, ComponentEntry*) {
    OpenObject* open = openOf(handle);
    if (open == nullptr) {
        return handle == nullptr ? REC_SUCCESS : REC_NO_INSTANCE;
    }
    // While instances remain nothing is closed, although the status is success. openCount is not
    // lowered either, so RETerm keeps answering REC_IN_USE until the instances are freed and
    // REClose is called again.
    if (open->instanceCount != 0) {
        return REC_SUCCESS;
    }
    closeLog(*open);
    closeComponents(*open);
    ControllerObject* controller = open->controller;
    // The list was created through the controller and not through the open word list handle, so it
    // can still be destroyed after closeComponents. It must go before the OpenObject, which holds
    // the only pointer to it here.
    if (open->defaultWordList != nullptr) {
        REWordDestroy(controller, open->defaultWordList);
    }
    --controller->openCount;
    open->kind = RecordKind{};
    delete open;
    return REC_SUCCESS;
}

// ---- instances ---------------------------------------------------------------

int32_t RENew(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RENewRequest*>(data);
    OpenObject* open = openOf(handle);
    if (open == nullptr) {
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(RENewRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    // Cleared early, so that a failure from here on leaves the caller with a null handle instead
    // of an old one.
    request->output = nullptr;
    std::unique_ptr<InstanceObject> in;
    try {
        in = std::make_unique<InstanceObject>();
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    in->open = open;
    std::memcpy(in->metrics, kDefaultMetrics, sizeof in->metrics);
    const SetupInfo* attributes = request->attributes;
    in->operatingMode = digitAttribute(attributes, "OperatingMode", 0);
    // Out-of-range digits fall back instead of failing: "7" is read as 7 and becomes 0. REConfig
    // is stricter and rejects values outside 0 to 2.
    if (in->operatingMode > 2) {
        in->operatingMode = 0;
    }
    // Only batch (1) and on-line (0) exist; anything else is read as batch.
    in->temporalMode = digitAttribute(attributes, "TemporalMode", 1) == 0 ? 0 : 1;
    // If the first store fails, the second is not attempted; destroyStores is still called for
    // both.
    if (makeAnswerStore(in->finished) != REC_SUCCESS ||
        makeAnswerStore(in->working) != REC_SUCCESS) {
        destroyStores(*in);
        return REC_OUT_OF_MEMORY;
    }
    // The subsets of buildSubsets together contribute 0x107F, so a new instance starts with all of
    // them enabled.
    for (const SymbolSubset& subset : open->subsets) {
        in->alphabet |= subset.bit;
    }

    ControllerObject& c = *open->controller;
    int32_t status = REC_SUCCESS;
    if (open->clusterOpen != nullptr) {
        // Changes the open handle and not just this instance, so instances made earlier from the
        // same handle see the new mode too.
        if (c.engineMode == 'p') {
            open->recognitionMode = 's';
        }
        RENewRequest block{sizeof(RENewRequest), nullptr, attributes};
        status = c.cluster.route(open->clusterOpen, &block, CL_NEW);
        in->clusterInstance = block.output;
    }
    if (status == REC_SUCCESS) {
        // Search receives the address of this instance's working store. The InstanceObject is on
        // the heap and is released rather than moved, so the address stays valid until the
        // instance is deleted.
        CVNewRequest block{0, &in->working, attributes, nullptr};
        status = c.search.route(open->searchOpen, &block, CV_NEW);
        in->searchInstance = block.output;
    }
    if (status == REC_SUCCESS) {
        RequestBlock block{sizeof(RequestBlock), const_cast<SetupInfo*>(attributes), nullptr};
        status = c.wordList.route(open->wordListOpen, &block, WL_NEW);
        in->wordListInstance = block.output;
    }
    // Needs the word list instance just made, and a failure to attach the list fails the whole
    // creation.
    if (status == REC_SUCCESS && in->wordListInstance != nullptr &&
        open->defaultWordList != nullptr) {
        status = REWordSet(in.get(), open->defaultWordList);
    }
    if (status == REC_SUCCESS) {
        RequestBlock block{sizeof(RequestBlock), const_cast<SetupInfo*>(attributes), nullptr};
        status = c.grammar.route(open->grammarOpen, &block, WG_NEW);
        in->grammarInstance = block.output;
    }
    if (status != REC_SUCCESS) {
        // Component instances go first and the stores second, because search was given a pointer
        // into the instance.
        freeComponentInstances(*in);
        destroyStores(*in);
        return status;
    }
    in->cardStrokes = 0;
    in->cardHeaderPosition = -1;
    // REDataClear is called with the state at 1 and the state is then put to 0, the value that
    // REResetToDefaults, REMetricsSet and RELangMdlUseSet require.
    in->state = 1;
    REDataClear(in.get(), nullptr, nullptr);
    in->state = 0;
    // The last step that can affect others: no return after this point fails, so the count matches
    // the instances handed out.
    ++open->instanceCount;
    request->output = in.release();
    return REC_SUCCESS;
}

// Frees the component instances one by one and stops at the first failure with the instance still
// alive. Each freed handle is set to null, so a repeated call skips it and resumes at the one that
// failed. A null handle is a success.
int32_t REFree(void* handle, void*, ComponentEntry*) {
    if (handle == nullptr) {
        return REC_SUCCESS;
    }
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    closeLogCard(*in);
    ControllerObject& c = in->controller();
    if (in->clusterInstance != nullptr) {
        if (int32_t status = c.cluster.route(in->clusterInstance, nullptr, CL_FREE);
            status != REC_SUCCESS) {
            return status;
        }
        in->clusterInstance = nullptr;
    }
    if (in->searchInstance != nullptr) {
        if (int32_t status = c.search.route(in->searchInstance, nullptr, CV_FREE);
            status != REC_SUCCESS) {
            return status;
        }
        in->searchInstance = nullptr;
    }
    if (in->wordListInstance != nullptr) {
        if (int32_t status = c.wordList.route(in->wordListInstance, nullptr, WL_FREE);
            status != REC_SUCCESS) {
            return status;
        }
        in->wordListInstance = nullptr;
    }
    if (in->grammarInstance != nullptr) {
        if (int32_t status = c.grammar.route(in->grammarInstance, nullptr, WG_FREE);
            status != REC_SUCCESS) {
            return status;
        }
        in->grammarInstance = nullptr;
    }
    // Reached only when all component instances are gone; until then the count keeps REClose from
    // closing the handles they came from.
    --in->open->instanceCount;
    destroyStores(*in);
    in->kind = RecordKind{};
    delete in;
    return REC_SUCCESS;
}

// Resets by freeing the instance and making a new one from the same open handle, so the caller
// must continue with request->output. The old handle is gone even if RENew then fails, in which
// case output is null.
int32_t REResetToDefaults(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RENewRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (in->state != 0) {
        return REC_WRONG_STATE;
    }
    // RENew makes the same check, but by then the old instance would already be freed; testing
    // here rejects a bad request while nothing is lost.
    if (request == nullptr || request->size != sizeof(RENewRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    // Saved now because REFree deletes the instance that holds it.
    OpenObject* open = in->open;
    if (int32_t status = REFree(in, nullptr, nullptr); status != REC_SUCCESS) {
        return status;
    }
    return RENew(open, request, nullptr);
}

// ---- configuration -----------------------------------------------------------

int32_t REConfig(void* handle, void* data, ComponentEntry*) {
    // Dispatches on the item's code: some settings live in search, some in the cluster and some in
    // the instance itself. Queries answer in the item's value field, except the summary, which
    // fills the record that pointer refers to.
    auto* item = static_cast<REConfigItem*>(data);
    if (handle == nullptr || item == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (item->size != sizeof(REConfigItem)) {
        return REC_INVALID_ARGUMENT;
    }
    ControllerObject& c = in->controller();
    switch (item->code) {
        case RE_CFG_BREAK_SET:
        case RE_CFG_BREAK_GET:
        case RE_CFG_BLCOUNT_SET:
        case RE_CFG_BLCOUNT_GET:
        case RE_CFG_SEARCH_DB:
        case RE_CFG_UPPER_ONLY_GET:
        case RE_CFG_SEARCH_DD:
        case RE_CFG_SEARCH_DE:
            return c.search.route(in->searchInstance, item, CV_CONFIG);
        case RE_CFG_SUMMARY: {
            auto* summary = static_cast<REConfigSummary*>(item->pointer);
            // The caller must set the summary's size before the call; a mismatch is rejected
            // before anything is written.
            if (summary == nullptr || summary->size != sizeof(REConfigSummary)) {
                return REC_INVALID_ARGUMENT;
            }
            return fillSummary(*in, summary);
        }
        case RE_CFG_XGAP_SET:
        case RE_CFG_YGAP_SET:
        case RE_CFG_XGAP_GET:
        case RE_CFG_YGAP_GET:
            return c.cluster.route(in->clusterInstance, item, CL_CONFIG);
        case RE_CFG_RECOGNITION_MODE: {
            // Goes to search's open handle and not to the instance, so the mode applies to all
            // instances of that handle. The controller's copy changes only after search has
            // accepted it, and keeps the low byte: 0x173 is stored as 0x73, 's'.
            const int32_t status = c.search.route(in->open->searchOpen, item, CV_CONFIG);
            if (status == REC_SUCCESS) {
                in->open->recognitionMode = static_cast<char>(item->value & 0xFF);
            }
            return status;
        }
        case RE_CFG_OPERATING_SET:
            if (item->value < 0 || item->value > 2) {
                return REC_INVALID_ARGUMENT;
            }
            in->operatingMode = static_cast<uint8_t>(item->value);
            return REC_SUCCESS;
        case RE_CFG_OPERATING_GET:
            item->value = in->operatingMode;
            return REC_SUCCESS;
        // Here 0 and 1 are the only values accepted, whereas RENew reads any digit other than 0 as
        // 1.
        case RE_CFG_TEMPORAL_SET:
            if (item->value < 0 || item->value > 1) {
                return REC_INVALID_ARGUMENT;
            }
            in->temporalMode = static_cast<uint8_t>(item->value);
            return REC_SUCCESS;
        case RE_CFG_TEMPORAL_GET:
            item->value = in->temporalMode;
            return REC_SUCCESS;
        default:
            return REC_NOT_SUPPORTED;
    }
}

int32_t REMetricsGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<REMetricsRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (int32_t status = checkMetricsRequest(request); status != REC_SUCCESS) {
        return status;
    }
    // Answers from the instance's own copy without asking the cluster, and is allowed in any
    // state.
    std::memcpy(request->metrics, in->metrics, RE_METRICS_SIZE);
    return REC_SUCCESS;
}

int32_t REMetricsSet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<REMetricsRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (int32_t status = checkMetricsRequest(request); status != REC_SUCCESS) {
        return status;
    }
    // The block names its own size in word 0, apart from the size and capacity of the request
    // around it.
    if (request->metrics[0] != RE_METRICS_SIZE) {
        return REC_INVALID_ARGUMENT;
    }
    if (in->state != 0) {
        return REC_WRONG_STATE;
    }
    std::memcpy(in->metrics, request->metrics, RE_METRICS_SIZE);
    // Derived from word 1, so it has to be refreshed whenever the metrics change: 8 selects ruled
    // results, anything else unruled.
    in->resultForm = in->metrics[1] == 8 ? ANS_RULED : ANS_UNRULED;
    if (in->clusterInstance == nullptr) {
        return REC_SUCCESS;
    }
    // Passes on the instance's copy and not the caller's buffer. The instance already holds the
    // new values at this point, and the status returned is the cluster's.
    REMetricsRequest block{sizeof(REMetricsRequest), RE_METRICS_SIZE, 0, in->metrics};
    return in->controller().cluster.route(in->clusterInstance, &block, CL_METRICS_SET);
}

namespace {
// Shared by the get and set entries, which differ in slot and in the state check. Word 0 of the
// record must hold the record size, which is tested before search sees it.
int32_t routeLangMdl(void* handle, uint32_t* record, uint16_t slot, bool set) {
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (record == nullptr || record[0] != RE_LANG_MODEL_RECORD_SIZE) {
        return REC_INVALID_ARGUMENT;
    }
    // Only a change requires state 0; reading is allowed at any time.
    if (set && in->state != 0) {
        return REC_WRONG_STATE;
    }
    return in->controller().search.route(in->searchInstance, record, slot);
}
}  // namespace

// The caller's record is passed through as it is, so search writes its answer straight into it.
int32_t RELangMdlUseGet(void* handle, void* data, ComponentEntry*) {
    auto* record = static_cast<uint32_t*>(data);
    return routeLangMdl(handle, record, CV_LANG_MDL_USE_GET, false);
}

int32_t RELangMdlUseSet(void* handle, void* data, ComponentEntry*) {
    auto* record = static_cast<uint32_t*>(data);
    return routeLangMdl(handle, record, CV_LANG_MDL_USE_SET, true);
}
