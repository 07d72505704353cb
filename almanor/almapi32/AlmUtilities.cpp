#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "almanor/almapi32/AlmPlannerWindows.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;

namespace almapi {
namespace {

constexpr std::size_t kLineLimit = 1024;
constexpr std::size_t kChunk = 320;
constexpr std::size_t kGroup = 8;

class NoWindows final : public TopLevelWindows {
public:
    std::vector<void*> windows() const override { return {}; }
    std::optional<std::string> className(void*) const override { return std::nullopt; }
    void postMessage(void*, unsigned, uintptr_t, uint32_t) override {}
};

NoWindows gNoWindows;
TopLevelWindows* gWindows = &gNoWindows;

std::FILE*& logFile() {
    static std::FILE* noSession = nullptr;
    std::lock_guard lock(libraryLock());
    AlmSession* session = processSession();
    return session != nullptr ? session->logFile : noSession;
}

void writeLog(const std::string& text) {
    if (std::FILE* file = logFile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
    }
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    char line[kLineLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

std::string chunkText(const unsigned char* bytes, std::size_t size) {
    std::string text = formatted("%s%016" PRIXPTR ": ", "", reinterpret_cast<uintptr_t>(bytes));
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0 && i % kGroup == 0) {
            const char* group = reinterpret_cast<const char*>(bytes + i - kGroup);
            text += " :" + std::string(group, ::strnlen(group, kGroup)) + " ";
            text +=
                formatted("%s%016" PRIXPTR ": ", "\r\n", reinterpret_cast<uintptr_t>(bytes + i));
        }
        text += formatted("%02X ", bytes[i]);
    }
    return text;
}

struct AlarmValues {
    const char* enabled;
    const char* before;
    const char* offset;
    const char* units;
};

const AlarmValues* alarmValues(uint32_t type) {
    static const AlarmValues calendar{"DefaultCalAlarms", "CalBefore", "CalOffset", "CalUnits"};
    static const AlarmValues planner{"DefaultPlnAlarms", "PlnBefore", "PlnOffset", "PlnUnits"};
    static const AlarmValues todo{"DefaultTodoAlarms", "TodoBefore", "TodoOffset", "TodoUnits"};
    static const AlarmValues anniversary{"DefaultAnnAlarms", "AnnBefore", "AnnOffset", "AnnUnits"};
    static const AlarmValues calls{"DefaultCallsAlarms", "CallsBefore", "CallsOffset",
                                   "CallsUnits"};
    switch (type) {
        case 256:
            return &calendar;
        case 512:
            return &planner;
        case 768:
            return &todo;
        case 1536:
            return &anniversary;
        case 1792:
            return &calls;
        default:
            return nullptr;
    }
}

int alarmDefaults(almback::Handle section, int32_t* before, int32_t* offset, int32_t* units,
                  char* tune, int32_t size) {
    if (before != nullptr) {
        *before = 1;
    }
    const AlarmValues* names = alarmValues(almback::AlmSections::type(section));
    if (names == nullptr) {
        return 0;
    }
    reg::RegKey product =
        reg::RegKey::open(reg::HKEY_CURRENT_USER, "Software\\Pellar\\Almanor", reg::KEY_READ);
    if (!product) {
        return 0;
    }
    std::string version;
    for (const std::string& name : product.subKeyNames()) {
        if (name.size() <= 260 && name.compare(0, 2, "99") == 0) {
            version = name;
            break;
        }
    }
    if (version.empty()) {
        return 0;
    }
    reg::RegKey setup = product.openSubKey(version + "\\UserSetup", reg::KEY_READ);
    if (!setup) {
        return 0;
    }
    int result = 0;
    if (auto enabled = setup.queryDword(names->enabled); enabled && *enabled != 0) {
        result = 1;
    }
    if (auto value = setup.queryDword(names->before); value && *value == 0 && before != nullptr) {
        *before = 0;
    }
    if (auto value = setup.queryDword(names->offset); value && offset != nullptr) {
        *offset = static_cast<int32_t>(*value);
    }
    if (auto value = setup.queryDword(names->units); value && units != nullptr) {
        *units = static_cast<int32_t>(*value);
    }
    if (auto text = setup.queryString("Favourite Alarm Tune");
        text && tune != nullptr && size > 0) {
        std::string value = text->substr(0, 79);
        const std::size_t n = std::min(value.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(tune, value.data(), n);
        tune[n] = '\0';
    }
    return result;
}

}  // namespace

TopLevelWindows& topLevelWindows() {
    return *gWindows;
}

void setTopLevelWindows(TopLevelWindows* windows) {
    gWindows = windows != nullptr ? windows : &gNoWindows;
}

int fillCurrentDateTime(AlmDateTime* value) {
    *value = currentLocalTime();
    return 1;
}

std::optional<std::string> loadResourceText(int id) {
    const almutil::ResourceModule* module = almutil::resourceModule();
    std::optional<std::string> text = module != nullptr ? module->loadString(id) : std::nullopt;
    if (!text) {
        almutil::setError(41, {static_cast<long long>(id)});
        return std::nullopt;
    }
    if (text->size() > 511) {
        text->resize(511);
    }
    return text;
}

int showApiMessage(const char* format, ...) {
    char text[kLineLimit];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    prompt(text, "Almanor API", ALMAPI_MB_OK);
    return n < 0 ? 0 : std::min(n, static_cast<int>(sizeof text) - 1);
}

}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPIGetCurrentBackendType(void) {
    return exportFrame(1, [] { return almback::AlmLogin::backendKind() == 1 ? 0 : 1; });
}

extern "C" int AlmAPIAlarmGetDefaultInfo(HALMSECTION section, int32_t* before, int32_t* offset,
                                         int32_t* units, char* tune, int32_t size) {
    return exportFrame(
        0, [&] { return alarmDefaults(fromApi(section), before, offset, units, tune, size); });
}

extern "C" int32_t AlmAPIScriptAddr(int32_t value) {
    return value;
}

extern "C" void* AlmAPImemcpy(void* destination, const void* source, size_t count) {
    if (count != 0) {
        std::memcpy(destination, source, count);
    }
    return destination;
}

extern "C" int AlmAPILogFileOpen(void) {
    auto path = zoq::platform::paths::fromWindowsPath("C:\\ALMAPI.LOG");
    std::FILE*& file = logFile();
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!path) {
        return -1;
    }
    file = std::fopen(path->c_str(), "wb");
    if (file == nullptr) {
        return -1;
    }
    const std::tm t = localNow();
    writeLog(formatted("Log Start at %02d/%02d/%02d %02d:%02d:%02d Julian %03d\r\n", t.tm_mon + 1,
                       t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec, t.tm_yday));
    return 1;
}

extern "C" int AlmAPILogFileClose(void) {
    if (logFile() == nullptr) {
        return 0;
    }
    const std::tm t = localNow();
    writeLog(formatted("Log End %02d/%02d/%02d %02d:%02d:%02d\r\n", t.tm_mon + 1, t.tm_mday,
                       t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec));
    writeLog(std::string(" \r\n\x1A\0", 5));
    std::FILE*& file = logFile();
    const int closed = std::fclose(file) == 0 ? 1 : 0;
    file = nullptr;
    return closed;
}

extern "C" int AlmAPILogIt(const char* format, ...) {
    if (format == nullptr) {
        return 0;
    }
    char line[kLineLimit];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, kLineLimit - 2, format, args);
    va_end(args);
    if (n < 0) {
        return 0;
    }
    const int kept = std::min(n, static_cast<int>(kLineLimit) - 3);
    writeLog(std::string(line, static_cast<std::size_t>(kept)) + "\r\n");
    return kept;
}

extern "C" int AlmAPIHexDump(const void* bytes, int32_t count) {
    if (bytes == nullptr || count < 0) {
        return 0;
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    const std::size_t total = static_cast<std::size_t>(count);
    const std::size_t textLength = ::strnlen(static_cast<const char*>(bytes), total);
    if (textLength == 0) {
        return 0;
    }
    if (AlmAPILogFileOpen() != 1) {
        prompt("Could not open the c:\\dlllog.log \n", "ERROR Debugging", ALMAPI_MB_OK);
    }
    AlmAPILogIt("strlen %ld lMaxDisplay %ld", static_cast<long>(textLength),
                static_cast<long>(total));
    for (std::size_t done = 0; done < total;) {
        const std::size_t chunk = std::min(kChunk, total - done);
        AlmAPILogIt("cbMax %lu lMaxDisplay %ld", static_cast<unsigned long>(chunk),
                    static_cast<long>(total - done));
        prompt(chunkText(data + done, chunk).c_str(), "Almanor API", ALMAPI_MB_OK);
        done += chunk;
    }
    AlmAPILogFileClose();
    return 1;
}

extern "C" void AlmAPIFileRefreshAsk(int32_t /*ignored*/) {
    exportFrameVoid([] {
        const int kind = almback::AlmLogin::backendKind();
        TopLevelWindows& windows = topLevelWindows();
        for (void* window : windows.windows()) {
            auto name = windows.className(window);
            if (!name || name->substr(0, 127) != "Dovrane") {
                continue;
            }
            const unsigned keys1[] = {kKeyPageUp, kKeyPageDown};
            const unsigned keys2[] = {kKeyF9};
            const unsigned* keys = kind == 1 ? keys1 : keys2;
            const std::size_t count = kind == 1 ? 2 : 1;
            for (std::size_t i = 0; i < count; ++i) {
                windows.postMessage(window, kKeyDown, keys[i], 0);
                windows.postMessage(window, kKeyUp, keys[i], 0xC0000001u);
            }
        }
    });
}
