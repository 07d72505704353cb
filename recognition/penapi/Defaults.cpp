#include "recognition/penapi/Defaults.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "recognition/penapi/Config.h"

namespace zoq::rec::vorn {

namespace {

std::string recognizerKey(const char* style, const char* below) {
    return std::string("Recognizers\\") + style + "\\handwriting" + (*below ? "\\" : "") + below;
}

bool isMissing(const reg::RegKey& root, const DefaultEntry& entry) {
    const reg::RegKey key = root ? root.openSubKey(entry.key) : reg::RegKey();
    if (!key) {
        return true;
    }
    return !entry.name.empty() && !key.valueType(entry.name);
}

std::string loginName() {
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

}  // namespace

std::vector<DefaultEntry> defaultEntries(const std::string& login, const std::string& dataRoot,
                                         const std::string& installationRoot) {
    const std::string userBase = dataRoot + "/Recognizer";
    const std::string model = installationRoot + "/share/recognition/default";
    std::vector<DefaultEntry> table = {
        {"Vorn\\Current", "User", login},
        {"Vorn\\Current", "Engine", "Script"},
        {"Variables", "VQDATA", userBase},
        {"Variables", "VQCURS", userBase},
    };
    for (const char* styleName : {"Print", "Script", "Stroke"}) {
        const EngineStyle style = engineStyle(*styleNumber(styleName));
        const std::string components = recognizerKey(styleName, "Components");
        const auto component = [&](const char* name, const char* module,
                                   const std::string& dataDir) {
            const std::string key = components + "\\" + name;
            table.push_back({key, "Module", module});
            if (!dataDir.empty()) {
                table.push_back({key, "DataDir", dataDir});
            }
        };
        component("controller", "BRASKA.dll", model + ";#(" + style.userDataValue + ")");
        component("search", "MARRIN.dll", "");
        // The model folder holds the language model and the character
        // n-grams; the instance settings are those the model was measured
        // with on its validation words.
        const std::string search = components + "\\search";
        table.push_back({search + "\\CompAttr", "LoadLM", "1"});
        table.push_back({search + "\\CompAttr", "LMDir", model});
        table.push_back({search + "\\CompAttr", "LoadCharNgram", "1"});
        table.push_back({search + "\\CompIAttr", "WordGram", "0"});
        table.push_back({search + "\\CompIAttr", "UseCharNgram", "0"});
        component("search_tr", "MARRIN.dll", "");
        component("cluster", "VELDRA.dll", "");
        // The settings pages change only values that exist: these are the
        // values the components use when the values are absent.
        table.push_back({recognizerKey(styleName, "IAttr"), "MustBreakAtStroke", "0"});
        table.push_back({search + "\\CompIAttr", "MatchType", "1"});
        table.push_back({search + "\\CompIAttr", "UpperCaseOnly", "0"});
        table.push_back({components + "\\cluster\\CompIAttr", "XWordGap", "52"});
        table.push_back({components + "\\cluster\\CompIAttr", "YWordGap", "110"});
        component("wordlist", "WordList.dll", model + "/dict");
        component("wordgrammar", "WordGrammar.dll", "");
        for (const char* empty : {"Attr", "IAttr", "Users"}) {
            table.push_back({recognizerKey(styleName, empty), "", ""});
        }
    }
    return table;
}

std::optional<std::string> defaultInstanceValue(std::string_view name) {
    for (const DefaultEntry& entry : defaultEntries("", "", "")) {
        if (entry.name == name && entry.key.starts_with("Recognizers\\Script\\") &&
            entry.key.ends_with("IAttr")) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::string defaultUserName(std::string_view login) {
    return isSafeUserName(login) ? std::string(login) : "user";
}

std::string writeMissingDefaults() {
    const std::string dataRoot = platform::paths::dataRoot().string();
    const std::string installationRoot = platform::paths::installationRoot().string();
    const std::vector<DefaultEntry> table =
        defaultEntries(defaultUserName(loginName()), dataRoot, installationRoot);
    const std::string userBase = dataRoot + "/Recognizer";
    if (userBase.size() > kVariableMax) {
        return "the data root " + dataRoot + " is too long for the recognizer's folder variables";
    }
    if (::mkdir(userBase.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create " + userBase + ": " + std::strerror(errno);
    }
    reg::RegKey root = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kRootKey);
    bool complete = static_cast<bool>(root);
    for (const DefaultEntry& entry : table) {
        complete = complete && !isMissing(root, entry);
    }
    if (complete) {
        return {};  // a store that has everything is only read
    }
    reg::RegistryTransaction transaction;
    if (transaction.status() != reg::ERROR_SUCCESS) {
        return "cannot begin a registry transaction: " + reg::statusMessage(transaction.status());
    }
    root = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kRootKey);
    if (!root) {
        return "cannot create the recognizer key: " + reg::statusMessage(root.status());
    }
    for (const DefaultEntry& entry : table) {
        if (!isMissing(root, entry)) {
            continue;
        }
        reg::RegKey key = root.createSubKey(entry.key);
        if (!key ||
            (!entry.name.empty() && key.setString(entry.name, entry.value) != reg::ERROR_SUCCESS)) {
            return "cannot write the recognizer default " + entry.key + "\\" + entry.name + ": " +
                   reg::statusMessage(key.status());
        }
    }
    if (const reg::LSTATUS status = transaction.commit(); status != reg::ERROR_SUCCESS) {
        return "cannot commit the recognizer defaults: " + reg::statusMessage(status);
    }
    return {};
}

}  // namespace zoq::rec::vorn
