// Recognizers: install, bind the controller, open the user, and the
// recognizer's configuration subfunctions.

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Records.h"
#include "recognition/runtime/Binding.h"

namespace zoq::rec::vorn {

namespace {

constexpr platform::log::Category kLog{"zoq.recognition.vorn"};

constexpr const char* kIdentification = "ZOQ Calvane Recognizer for Windows 95 and NT";
constexpr uint32_t kAppMessage = 0xC3A1;  // the registered application message

// Entry 0 names the component; entries 1 to 63 the controller's entry points.
constexpr const char* kControllerNames[kControllerEntries] = {
    "controller",
    "REInit",
    "RETerm",
    "REOpen",
    "REClose",
    "RENew",
    "REFree",
    "RECompCapsGet",
    "REDataCapsGet",
    "REResetToDefaults",
    "REConfig",
    "REDatumAdd",
    "REDatumDelete",
    "REDataComplete",
    "REDataClear",
    "REAnsChoicesMaxGet",
    "REAnsChoicesMaxSet",
    "REAnsHandlePreserve",
    "REAnsHandleDestroy",
    "REAnsHandlesGet",
    "REAnsInfoGet",
    "REMetricsGet",
    "REMetricsSet",
    "RESymGet",
    "RESymSet",
    "RESymSubsetsGet",
    "RESymSubsetCreate",
    "RELangMdlUseSet",
    "RELangMdlUseGet",
    "RELangMdlInfoSet",
    "RELangMdlInfoGet",
    "RETrainAbilityGet",
    "RETrainDataGet",
    "RETrainDataSet",
    "RETrainStatusGet",
    "RETrainAlignGet",
    "RETrainRevert",
    "RETrainSave",
    "RETrainBackup",
    "RETrainRestore",
    "RETrainStart",
    "RETrainCompile",
    "RETrainOffline",
    "RETrainProcess",
    "REWordAdd",
    "REWordCoercionGet",
    "REWordCoercionSet",
    "REWordCreate",
    "REWordDelete",
    "REWordDestroy",
    "REWordFileRead",
    "REWordFileWrite",
    "REWordGet",
    "REWordGlobalGet",
    "REWordQuery",
    "REWordSet",
    "REResultHandlesGet",
    "REResultInfoGet",
    "REResultHandleFree",
    "REResultAlternateHandlesGet",
    "REGrammarAdd",
    "REGrammarCreate",
    "REGrammarDestroy",
    "REGrammarSet",
};

// The module the library was loaded as, and whether the attach hook refused.
void* gModule = nullptr;
bool gAttachRefused = false;

__attribute__((constructor)) void attachLibrary() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&attachLibrary), &info) != 0) {
        gModule = info.dli_fbase;
    }
    gAttachRefused = _____FirstThingFirst_____(gModule) == 0;
}

__attribute__((destructor)) void detachLibrary() {
    _____LastThingLast_____(gModule);
    gModule = nullptr;
}

// Every engine log is discarded, so the reason an install failed is recorded here.
void recordFailure(std::string_view step, int32_t status) {
    platform::log::warning(kLog, "the recognizer was not installed: ", step, " (status ", status,
                           ")");
}

// The folder fields of a component's DataDir must fit the engine's 128-byte
// folder buffers, with room for the file names joined to them.
constexpr std::size_t kFileNameReserve = 16;

std::string overlongDataDir(const AttributeSet& set) {
    for (const AttributeSet::Component& c : set.components) {
        std::string_view rest = c.dataDir;
        while (!rest.empty()) {
            const std::size_t semi = rest.find(';');
            const std::string_view field = rest.substr(0, semi);
            if (field.size() + kFileNameReserve > kDataDirFieldMax) {
                return "the data folder \"" + std::string(field) + "\" of component \"" + c.name +
                       "\" is too long";
            }
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        }
        if (c.module.size() > kModuleMax) {
            return "the module of component \"" + c.name + "\" is too long";
        }
    }
    return {};
}

void freeSystemWordList(Recognizer& r) {
    if (r.systemWordList != 0) {
        destroyHandle(r.systemWordList);  // the controller's list itself stays
        r.systemWordList = 0;
    }
}

int32_t openUser(Recognizer& r, const std::string& user) {
    std::unique_ptr<RecognizerKeys> keys =
        RecognizerKeys::open(r.style.name, kRecognizerName, user);
    if (!keys) {
        return REC_FILE_ERROR;
    }
    AttributeSet attributes = keys->readSetupInfo();
    keys.reset();
    RequestBlock request{sizeof(RequestBlock), attributes.setupInfo(), nullptr};
    if (const int32_t status = route(r, r.controller, &request, RE_OPEN); status != REC_SUCCESS) {
        return status;
    }
    r.open = request.output;
    r.user = user;
    r.systemWordList = 0;
    // The global list is asked through the REInit handle, as every other
    // word-list request is.
    REWordGlobalRequest global{nullptr};
    if (route(r, r.controller, &global, RE_WORD_GLOBAL_GET) == REC_SUCCESS &&
        global.list != nullptr) {
        r.systemWordList = wrapWordList(r, global.list, true);
    }
    return REC_SUCCESS;
}

int32_t closeUser(Recognizer& r) {
    freeSystemWordList(r);
    if (r.open == nullptr) {
        return REC_NO_INSTANCE;
    }
    const int32_t status = route(r, r.open, nullptr, RE_CLOSE);
    r.open = nullptr;
    r.user.clear();
    return status;
}

int32_t switchUser(Recognizer& r, const char* name) {
    const std::string user = name != nullptr && *name != '\0' ? std::string(name) : r.user;
    if (!isSafeUserName(user)) {
        return REC_INVALID_ARGUMENT;
    }
    if (std::unique_ptr<RecognizerKeys> keys =
            RecognizerKeys::open(r.style.name, kRecognizerName, user)) {
        const std::optional<std::string> folder = keys->readUserValue(r.style.userDataValue);
        if (!folder || folder->empty()) {
            keys->createUserDataFolder(r.style);
        }
    }
    closeUser(r);
    return openUser(r, user);
}

void unbindController(Recognizer& r) {
    if (r.controllerTable[0].function != nullptr) {
        // A controller whose REInit failed is unloaded without terminating.
        static int noInstance;
        SvcTerm(r.controller != nullptr ? r.controller : &noInstance, nullptr,
                r.controllerTable.data(), r.controller != nullptr ? RE_TERM : 0);
    }
    r.controller = nullptr;
    r.table = nullptr;
}

// Subfunction 22: bind the controller and open the user. A failure leaves
// the install count as it was.
int32_t initRecognizer(Recognizer& r, int style, const std::string& user) {
    if (++r.installCount > 1) {
        return REC_SUCCESS;
    }
    const auto fail = [&r](std::string_view step, int32_t status) {
        --r.installCount;
        recordFailure(step, status);
        return status;
    };
    r.style = engineStyle(style);
    if (!isSafeUserName(user)) {
        return fail("the user name \"" + user + "\" cannot name a folder", REC_INVALID_ARGUMENT);
    }
    std::unique_ptr<RecognizerKeys> keys =
        RecognizerKeys::open(r.style.name, kRecognizerName, user);
    if (!keys) {
        return fail(std::string("cannot open the recognizer key of style ") + r.style.name,
                    REC_FILE_ERROR);
    }
    // Modules are found by the loader's own rule, so the data folder is not
    // added to PATH.
    const std::optional<std::string> folder = keys->readUserValue(r.style.userDataValue);
    if (!folder || folder->empty()) {
        keys->createUserDataFolder(r.style);
    }
    AttributeSet attributes = keys->readSetupInfo();
    if (!keys->failure().empty()) {
        return fail(keys->failure(), REC_INVALID_ARGUMENT);
    }
    if (const std::string overlong = overlongDataDir(attributes); !overlong.empty()) {
        return fail(overlong, REC_INVALID_ARGUMENT);
    }
    keys.reset();
    for (uint16_t slot = 0; slot < kControllerEntries; ++slot) {
        r.controllerTable[slot] = ComponentEntry{slot, kControllerNames[slot], nullptr};
    }
    RequestBlock request{sizeof(RequestBlock), attributes.setupInfo(), nullptr};
    ComponentEntry* bound = nullptr;
    const int32_t status =
        SvcInit(nullptr, &request, &bound, RE_INIT, kControllerEntries, r.controllerTable.data());
    if (status != REC_SUCCESS) {
        unbindController(r);
        return fail("cannot bind and initialise the component \"controller\"", status);
    }
    r.table = bound;
    r.controller = request.output;
    if (const int32_t opened = openUser(r, user); opened != REC_SUCCESS) {
        unbindController(r);
        return fail("the controller cannot open the user \"" + user + "\"", opened);
    }
    r.resolution = 1000;
    r.secondParam = 10;
    r.flipBase = 65535;
    std::memset(r.config, 0, sizeof r.config);
    return REC_SUCCESS;
}

// Subfunction 23.
int32_t closeRecognizer(Recognizer& r) {
    if (r.installCount > 0 && --r.installCount >= 1) {
        return REC_SUCCESS;
    }
    r.installCount = 0;
    // The answers behind results are the controller's; it keeps a user open
    // while an instance of it lives.
    for (Result* result : std::vector<Result*>(r.results.begin(), r.results.end())) {
        releaseResult(*result, OnRefusal::letGo);
    }
    for (Context* context : std::vector<Context*>(r.contexts.begin(), r.contexts.end())) {
        releaseContext(*context, OnRefusal::letGo);
    }
    const int32_t closed = closeUser(r);
    releaseWordSources(r);
    if (r.controller == nullptr) {
        return closed;
    }
    const int32_t status = SvcTerm(r.controller, nullptr, r.controllerTable.data(), RE_TERM);
    r.controller = nullptr;
    r.table = nullptr;
    return status;
}

int narrowStatus(int32_t status) {
    return status == REC_SUCCESS ? kOk : status == REC_OUT_OF_MEMORY ? kOutOfMemory : kError;
}

int dataCapabilities(Recognizer& r) {
    struct CapsRequest {
        uint32_t size;
        uint32_t length;
        void* buffer;
    } request{sizeof(CapsRequest), 0, nullptr};
    int32_t status = route(r, r.open, &request, RE_DATA_CAPS_GET);
    if (status != REC_SUCCESS || request.length < 18) {
        return narrowStatus(status == REC_SUCCESS ? REC_INVALID_ARGUMENT : status);
    }
    std::vector<uint8_t> answer(request.length);
    request.buffer = answer.data();
    status = route(r, r.open, &request, RE_DATA_CAPS_GET);
    if (status != REC_SUCCESS) {
        return narrowStatus(status);
    }
    uint16_t value = 0;
    std::memcpy(&value, answer.data() + 16, sizeof value);
    return value;
}

}  // namespace

Recognizer::~Recognizer() {
    if (installCount > 0 || controller != nullptr) {
        installCount = 1;
        closeRecognizer(*this);
    }
    freeSystemWordList(*this);
}

int32_t route(Recognizer& recognizer, void* handle, void* request, uint16_t slot) {
    return SvcRoute(handle, request, recognizer.table, slot);
}

int mapControllerStatus(int32_t status) {
    switch (status) {
        case REC_SUCCESS:
            return kOk;
        case REC_OUT_OF_MEMORY:
            return kOutOfMemory;
        case REC_NOT_SUPPORTED:
            return kNotSupported;
        default:
            return kError;
    }
}

int32_t newControllerInstance(Recognizer& r, void** instance) {
    AttributeSet attributes;
    bool haveAttributes = false;
    if (std::unique_ptr<RecognizerKeys> keys =
            RecognizerKeys::open(r.style.name, kRecognizerName, r.user)) {
        attributes = keys->readInstanceAttributes();
        haveAttributes = true;
    }
    RENewRequest request{sizeof(RENewRequest), nullptr,
                         haveAttributes ? attributes.setupInfo() : nullptr};
    if (const int32_t status = route(r, r.open, &request, RE_NEW); status != REC_SUCCESS) {
        return status;
    }
    uint32_t metrics[RE_METRICS_WORDS] = {RE_METRICS_SIZE, 16, 0, 1};
    REMetricsRequest set{sizeof(REMetricsRequest), RE_METRICS_SIZE, 0, metrics};
    route(r, request.output, &set, RE_METRICS_SET);
    *instance = request.output;
    return REC_SUCCESS;
}

int32_t freeControllerInstance(Recognizer& r, void* instance) {
    return route(r, instance, nullptr, RE_FREE);
}

int32_t reopenUser(Recognizer& r) {
    return switchUser(r, nullptr);
}

}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

int _____FirstThingFirst_____(void* /*module*/) {
    return 1;
}

int _____LastThingLast_____(void* /*module*/) {
    return 1;
}

HREC InstallRecognizer(const char* name) {
    if (gAttachRefused) {
        recordFailure("the library refused to attach", 0);
        return 0;
    }
    if (const std::string failure = writeMissingDefaults(); !failure.empty()) {
        recordFailure(failure, 0);
        return 0;
    }
    int style = 0;
    std::string user;
    if (!readCurrentUser(name, &style, &user)) {
        recordFailure("no current user or no known engine style", 0);
        return 0;
    }
    const HREC handle = adoptHandle(std::make_unique<Recognizer>(), HandleKind::recognizer);
    if (::ConfigHREC(handle, 22, static_cast<std::uintptr_t>(style),
                     reinterpret_cast<std::intptr_t>(user.c_str())) != kOk) {
        destroyHandle(handle);
        return 0;
    }
    return handle;
}

int UninstallRecognizer(HREC handle) {
    Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr) {
        return kOk;
    }
    {
        const CallScope scope(r->guard);
        // Closed whatever the install count says.
        r->installCount = std::min(r->installCount, 1);
        closeRecognizer(*r);
    }
    destroyHandle(handle);
    return kOk;
}

int ConfigHREC(HREC handle, std::uint32_t function, std::uintptr_t wParam, std::intptr_t lParam) {
    Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr) {
        return kError;
    }
    const CallScope scope(r->guard);
    switch (function) {
        case 0: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr || wParam == 0) {
                return kError;
            }
            const std::size_t length =
                std::min<std::size_t>(wParam - 1, std::strlen(kIdentification));
            std::memcpy(buffer, kIdentification, length);
            buffer[length] = '\0';
            return kOk;
        }
        case 1:
        case 9:
        case 10:
            return 0;
        case 2:
        case 3:
        case 7:
        case 11:
            return kOk;
        case 4:
            return kError;
        case 5:
            return 0x0501;
        case 6:
            return 3;
        case 8:
            return r->style.number == 1 || r->style.number == 2 ? 0 : 1;
        case 12: {
            if (wParam == 1) {
                return 0;
            }
            if (wParam != 0) {
                return kOk;
            }
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            const auto* name = reinterpret_cast<const char*>(lParam);
            std::string user;
            if (name != nullptr && *name != '\0') {
                user = name;
            } else if (!readCurrentUser(r->style.name, nullptr, &user)) {
                return kError;
            }
            return mapControllerStatus(switchUser(*r, user.c_str()));
        }
        case 13:
            return 0x0200;
        case 14:
            if (lParam == 0) {
                return kError;
            }
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            *reinterpret_cast<int32_t*>(lParam) = r->config[0];
            return kOk;
        case 15:
            r->config[0] = static_cast<int32_t>(lParam);
            return kOk;
        case 16:
            return r->config[1];
        case 17:
            r->config[1] = static_cast<int32_t>(lParam);
            return kOk;
        case 18:
            return r->config[3];
        case 19:
            r->config[3] = lParam != 0 ? 1 : 0;
            return kOk;
        case 20:
            return r->config[2];
        case 21:
            r->config[2] = static_cast<int32_t>(lParam);
            return kOk;
        case 22: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            const auto* name = reinterpret_cast<const char*>(lParam);
            return initRecognizer(*r, static_cast<int>(wParam), name != nullptr ? name : "") ==
                           REC_SUCCESS
                       ? kOk
                       : 0;
        }
        case 23:
            return closeRecognizer(*r) == REC_SUCCESS ? kOk : 0;
        case 1025:
            if (lParam != 0) {
                // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
                *reinterpret_cast<void**>(lParam) = r->open;
            }
            return kOk;
        case 1027:
            return dataCapabilities(*r);
        case 1026:
        case 1029:
        case 1030:
        case 1031:
        case 1032:
        case 1033:
            return configTraining(*r, function, wParam, lParam);
        default:
            return kError;
    }
}

std::uint32_t GetAppMessage() {
    return kAppMessage;
}

int GetVersionPenWin() {
    return 2;
}

int GetVersionVORN() {
    return 2;
}
