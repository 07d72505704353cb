#pragma once

// The recognizer key of the registry: variables and their references, the
// language key, user keys and their overrides, and the attribute sets handed
// to the controller.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "recognition/runtime/RecTypes.h"

namespace zoq::rec::vorn {

namespace reg = zoq::platform::registry;

inline constexpr std::string_view kRootKey = "SoftWare\\ZOQ\\ZOQ Scrivello Recognizer";
inline constexpr std::string_view kFrontKey = "SoftWare\\ZOQ\\ZOQ Scrivello Recognizer\\Vorn";
inline constexpr std::string_view kRecognizerName = "handwriting";

// Text limits of the key's readers.
inline constexpr std::size_t kItemMax = 127;          // one "name=value" item
inline constexpr std::size_t kAttributeNameMax = 39;  // attribute and language names
inline constexpr std::size_t kVariableMax = 79;       // variable names and values
inline constexpr std::size_t kExpandedMax = 127;      // a text that held a reference
inline constexpr std::size_t kUserNameMax = 63;
inline constexpr std::size_t kModuleMax = 127;
inline constexpr std::size_t kDataDirMax = 779;
inline constexpr std::size_t kDataDirFieldMax = 127;  // each ';' field of a DataDir
inline constexpr int kExpansionDepth = 16;

inline constexpr long kOverrideMalformed = static_cast<long>(0x80040152);
inline constexpr long kOverrideUnknownRoot = static_cast<long>(0x80040153);

// One engine style: its names in the registry and its user folders.
struct EngineStyle {
    int number;
    const char* name;           // also the style key name
    const char* settingsFile;   // carried, not read
    const char* dataVariable;   // the variable holding the style's data folder
    const char* userDataValue;  // the user key's value holding the user's folder
    const char* folderSuffix;
};
// The style of a number; any other number keeps it with the Script names.
EngineStyle engineStyle(int number);
// 0, 1 or 2 for "Print", "Script" or "Stroke" in any letter case.
std::optional<int> styleNumber(std::string_view name);

// A user name that may become a folder name: not empty, at most 63
// characters, no "/", "\\", ".." or NUL.
bool isSafeUserName(std::string_view name);

// "\\" in a folder text read from the key becomes "/".
std::string toPosixFolder(std::string_view text);

// An override value "ROOT\\path": the predefined root and the path, or the
// status that makes the override fail.
struct OverrideTarget {
    reg::HKEY root = nullptr;
    std::string path;
    long status = 0;
};
OverrideTarget parseOverride(std::string_view value);

// Attribute sets in the controller's C form: general items and component
// entries. Owns every text and pointer array the C view points into.
class AttributeSet {
public:
    struct Component {
        std::string name;
        std::string module;
        std::string dataDir;
        std::vector<std::string> compAttrs;
        std::vector<std::string> dataAttrs;
    };
    std::vector<std::string> general;
    std::vector<Component> components;

    // The C view; valid until the set changes or goes.
    SetupInfo* setupInfo();

private:
    std::vector<std::vector<char*>> itemPointers_;
    std::vector<ComponentSpec> specs_;
    std::vector<ComponentSpec*> specPointers_;
    SetupInfo info_{};
};

// The open keys of one recognizer and user.
class RecognizerKeys {
public:
    // Null when the root or the recognizer key cannot be opened.
    static std::unique_ptr<RecognizerKeys> open(std::string_view styleKey,
                                                std::string_view recognizer, std::string_view user);

    // A string value read with its references expanded; nullopt when the key
    // or value is missing or the text breaks a limit (then failure() says so).
    std::optional<std::string> readExpanded(const reg::RegKey& key, std::string_view name,
                                            std::size_t limit);
    // A variable of the language key, else of "Variables".
    std::optional<std::string> lookupVariable(std::string_view name);
    // A value of the user key.
    std::optional<std::string> readUserValue(std::string_view name);
    // Expands every "$(v)", "#(v)" and "*(v)" of a text; nullopt when refused.
    std::optional<std::string> expand(std::string_view text, int depth = 0);

    std::size_t countComponents() const;
    AttributeSet readSetupInfo();
    AttributeSet readInstanceAttributes();
    // Writes the general and "CompAttr" (or "IAttr" and "CompIAttr") items back.
    void writeSetupInfo(const AttributeSet& set);
    void writeInstanceAttributes(const AttributeSet& set);
    // Writes one value, as a reference to a variable whose value it equals.
    reg::LSTATUS writeItemValue(reg::RegKey& key, std::string_view name, std::string_view value);

    // Makes the user's data folder and records it in the user key.
    std::optional<std::string> createUserDataFolder(const EngineStyle& style);

    const reg::RegKey& recognizerKey() const { return recognizer_; }
    const reg::RegKey& userKey() const { return user_; }
    const reg::RegKey& languageKey() const { return language_; }
    const std::string& userName() const { return userName_; }
    // Why a text was refused (empty when none was).
    const std::string& failure() const { return failure_; }

private:
    std::optional<std::string> readVariable(char sign, std::string_view name, int depth);
    std::optional<std::string> readRaw(const reg::RegKey& key, std::string_view name);
    std::vector<std::string> readItems(const reg::RegKey& base, std::string_view list,
                                       std::string_view overrideList);
    std::optional<std::string> findVariableNamed(std::string_view value);
    void writeItems(reg::RegKey key, const std::vector<std::string>& items);
    void refuse(std::string reason);

    reg::RegKey root_;
    reg::RegKey variables_;
    reg::RegKey language_;
    reg::RegKey recognizer_;
    reg::RegKey user_;
    std::string userName_;
    std::string failure_;
};

// The current user and style of the front end's key. `styleName` null or
// empty reads "Engine". False when no user or no known style is found.
bool readCurrentUser(const char* styleName, int* style, std::string* user);

// Splits "name=value" at the first "=" after leading ones; value ends at the
// next "=". Index of the first item named `name` that has a value, else -1.
int findAttribute(const std::vector<std::string>& items, std::string_view name,
                  std::string* value = nullptr);

}  // namespace zoq::rec::vorn
