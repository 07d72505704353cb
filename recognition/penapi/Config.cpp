/*
 * Reads recognizer settings from the registry, expands the variable references in them and writes
 * changed settings back. RecognizerKeys::open must succeed first; its read methods then fill an
 * AttributeSet, whose setupInfo builds the pointer view for the controller. An open user key takes
 * precedence: its values replace the recognizer's defaults on reading, and item lists are written
 * to it instead of to the recognizer key. Length and nesting refusals surface as missing values,
 * with the first reason kept in the object. readCurrentUser works apart from that object, on the
 * front end's key.
 */
#include "recognition/penapi/Config.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/locale/Locale.h"
#include "platform/paths/Paths.h"

namespace zoq::rec::vorn {

namespace {

// Order matters here: engineStyle takes entry 1 as the fallback for unknown numbers. Script and
// Stroke share a data variable and differ in the user value and folder suffix.
constexpr EngineStyle kStyles[] = {
    {0, "Print", "Calvane.Ini", "VQDATA", "handwriting.Data", "P"},
    {1, "Script", "Calvane.Ini", "VQCURS", "VQCURSPROTO", "S"},
    {2, "Stroke", "Calvane.Ini", "VQCURS", "VQSTROKEPROTO", "T"},
};

bool equalNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because the views need not end in NUL, and the bounded compare must
    // not run past the shorter one.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string joinKey(std::string_view a, std::string_view b) {
    std::string path(a);
    path += '\\';
    path += b;
    return path;
}

// The key an override value names, or an unopened key when it fails.
reg::RegKey openOverride(const reg::RegKey& holder, bool appendUsers) {
    const reg::RegKey overrideKey = holder.openSubKey("Override");
    if (!overrideKey) {
        return {};
    }
    std::optional<std::string> value = overrideKey.queryString("Users");
    if (!value) {
        return {};
    }
    // The cut comes before parsing, so the limit of 126 covers the root name and the path
    // together.
    value->resize(std::min<std::size_t>(value->size(), 126));
    const OverrideTarget target = parseOverride(*value);
    if (target.status != 0) {
        return {};
    }
    // The recognizer's override names the parent of a "Users" key, while the front end's names the
    // very key that holds "Current"; the flag tells them apart.
    return reg::RegKey::open(target.root,
                             appendUsers ? joinKey(target.path, "Users") : target.path);
}

// The language subkey of the user's default language, by name or by number.
reg::RegKey openLanguageKey(const reg::RegKey& root) {
    const reg::RegKey languages = root.openSubKey("Languages");
    if (!languages) {
        return {};
    }
    const platform::locale::Language language = platform::locale::userDefaultLanguage();
    if (reg::RegKey byName = languages.openSubKey(language.abbreviation)) {
        return byName;
    }
    // Without a subkey named by the abbreviation, the first one whose name reads as the language's
    // number and that opens is taken.
    for (const std::string& name : languages.subKeyNames()) {
        if (name.empty() || name.size() > kAttributeNameMax) {
            continue;
        }
        // Only an 0x prefix selects base 16, so "0x0409" and "1033" both give 1033, while "0409"
        // is read as decimal 409.
        const bool hex = name.size() > 1 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
        char* end = nullptr;
        const unsigned long number = std::strtoul(name.c_str(), &end, hex ? 16 : 10);
        // An end pointer still at the start means that no digits were read. Only the low 16 bits
        // count, so 0x10409 also matches language 1033.
        if (end == name.c_str() || (number & 0xFFFF) != language.id) {
            continue;
        }
        if (reg::RegKey key = languages.openSubKey(name)) {
            return key;
        }
    }
    return {};
}

// "name=value" cut to the item limit; the bare name for an empty value.
std::string makeItem(std::string_view name, std::string_view value) {
    std::string item(name.substr(0, kAttributeNameMax));
    if (!value.empty()) {
        item += '=';
        item += value;
    }
    // The name was cut to 39 already, so with the equals sign at least 87 of the 127 characters
    // remain for the value.
    item.resize(std::min(item.size(), kItemMax));
    return item;
}

// The returned views point into the item's text, which must outlive them. "a=" gives an empty
// value and "a" gives none, a difference findAttribute depends on.
std::pair<std::string_view, std::optional<std::string_view>> splitItem(std::string_view item) {
    while (!item.empty() && item.front() == '=') {
        item.remove_prefix(1);
    }
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
        return {item, std::nullopt};
    }
    std::string_view value = item.substr(equals + 1);
    value = value.substr(0, value.find('='));
    return {item.substr(0, equals), value};
}

}  // namespace

EngineStyle engineStyle(int number) {
    for (const EngineStyle& style : kStyles) {
        if (style.number == number) {
            return style;
        }
    }
    // An unknown number borrows the Script names but keeps its own value, so the caller can still
    // see which number it asked for.
    EngineStyle style = kStyles[1];
    style.number = number;
    return style;
}

std::optional<int> styleNumber(std::string_view name) {
    for (const EngineStyle& style : kStyles) {
        if (equalNoCase(name, style.name)) {
            return style.number;
        }
    }
    return std::nullopt;
}

bool isSafeUserName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before
    // it. The ".." test matches anywhere, so "a..b" is refused as well.
    return !name.empty() && name.size() <= kUserNameMax &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::string toPosixFolder(std::string_view text) {
    std::string folder(text);
    for (char& c : folder) {
        if (c == '\\') {
            c = '/';
        }
    }
    return folder;
}

OverrideTarget parseOverride(std::string_view value) {
    OverrideTarget target;
    const std::size_t slash = value.find('\\');
    // Both a missing backslash and an empty path are malformed: "HKEY_USERS\" fails here, while
    // "HKEY_USERS\Joe" gives the root and the path "Joe". On failure the root stays null, so
    // callers must check the status first.
    if (slash == std::string_view::npos || slash + 1 == value.size()) {
        target.status = kOverrideMalformed;
        return target;
    }
    const std::string_view root = value.substr(0, slash);
    struct Root {
        std::string_view name;
        reg::HKEY key;
    };
    // The misspelt classes root is what existing keys hold.
    const Root roots[] = {{"HKEY_CLASSESS_ROOT", reg::HKEY_CLASSES_ROOT},
                          {"HKEY_CLASSES_ROOT", reg::HKEY_CLASSES_ROOT},
                          {"HKEY_CURRENT_USER", reg::HKEY_CURRENT_USER},
                          {"HKEY_LOCAL_MACHINE", reg::HKEY_LOCAL_MACHINE},
                          {"HKEY_USERS", reg::HKEY_USERS}};
    for (const Root& r : roots) {
        if (equalNoCase(root, r.name)) {
            target.root = r.key;
            target.path = std::string(value.substr(slash + 1));
            return target;
        }
    }
    target.status = kOverrideUnknownRoot;
    return target;
}

// Rebuilds the whole view on each call, which ends the pointers handed out before. A copied set
// must call this itself, because the copied arrays still point at the source's strings.
SetupInfo* AttributeSet::setupInfo() {
    itemPointers_.clear();
    specs_.clear();
    specPointers_.clear();
    // Returns the address of an element of itemPointers_, so that vector must not reallocate while
    // the view is built. There is one list for the general items and two for each component: three
    // components need 1 + 2 * 3 = 7.
    auto pointers = [this](std::vector<std::string>& items) {
        auto& list = itemPointers_.emplace_back();
        for (std::string& item : items) {
            list.push_back(item.data());
        }
        return &list;
    };
    // Reserve first: the component records point into these vectors.
    itemPointers_.reserve(1 + 2 * components.size());
    std::vector<char*>* generalPointers = pointers(general);
    specs_.reserve(components.size());
    for (Component& c : components) {
        std::vector<char*>* comp = pointers(c.compAttrs);
        std::vector<char*>* data = pointers(c.dataAttrs);
        // An empty item list yields a count of 0 and a data pointer that may be null, so the count
        // decides whether the pointer can be read.
        specs_.push_back(ComponentSpec{sizeof(ComponentSpec), c.name.c_str(), c.module.c_str(),
                                       c.dataDir.c_str(), 0, static_cast<uint32_t>(comp->size()),
                                       comp->data(), static_cast<uint32_t>(data->size()),
                                       data->data()});
    }
    // Addresses are taken in a second pass, when specs_ has all its records and no push_back can
    // move them.
    for (ComponentSpec& spec : specs_) {
        specPointers_.push_back(&spec);
    }
    info_ = SetupInfo{sizeof(SetupInfo), static_cast<uint32_t>(generalPointers->size()),
                      generalPointers->data(), static_cast<uint32_t>(specPointers_.size()),
                      specPointers_.data()};
    return &info_;
}

std::unique_ptr<RecognizerKeys> RecognizerKeys::open(std::string_view styleKey,
                                                     std::string_view recognizer,
                                                     std::string_view user) {
    auto keys = std::make_unique<RecognizerKeys>();
    keys->userName_ = std::string(user.substr(0, kUserNameMax));
    keys->root_ = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kRootKey);
    if (!keys->root_) {
        return nullptr;
    }
    // The variable and language keys are optional. If either stays unopened, readRaw treats its
    // values as missing; only the root and recognizer keys are required.
    keys->variables_ = keys->root_.openSubKey("Variables");
    keys->language_ = openLanguageKey(keys->root_);
    keys->recognizer_ =
        keys->root_.openSubKey(joinKey(joinKey("Recognizers", styleKey), recognizer));
    if (!keys->recognizer_) {
        return nullptr;
    }
    // Without a user name the user key stays unopened, so reads find only defaults and item lists
    // are written to the recognizer key.
    if (keys->userName_.empty()) {
        return keys;
    }
    // Once an override opens, it alone decides: a user missing there is not looked for under the
    // recognizer's own "Users".
    if (reg::RegKey users = openOverride(keys->recognizer_, true)) {
        keys->user_ = users.openSubKey(keys->userName_);
    } else {
        keys->user_ = keys->recognizer_.openSubKey(joinKey("Users", keys->userName_));
    }
    return keys;
}

void RecognizerKeys::refuse(std::string reason) {
    // Only the first reason is kept, as it lies nearest the cause. Nothing in this class clears
    // it, so it outlasts later successful reads.
    if (failure_.empty()) {
        failure_ = std::move(reason);
    }
}

std::optional<std::string> RecognizerKeys::readRaw(const reg::RegKey& key, std::string_view name) {
    if (!key) {
        return std::nullopt;
    }
    return key.queryString(name);
}

std::optional<std::string> RecognizerKeys::readVariable(char sign, std::string_view name,
                                                        int depth) {
    std::optional<std::string> raw;
    // A "$" name is looked up in the language key before the common variables, so a language can
    // replace a common value. "#" and "*" both read the user key.
    if (sign == '$') {
        raw = readRaw(language_, name);
        if (!raw) {
            raw = readRaw(variables_, name);
        }
    } else {
        raw = readRaw(user_, name);
    }
    if (!raw) {
        return std::string();  // an unknown variable expands to nothing
    }
    // This limit applies to the stored text before its own references are expanded. Returning
    // nullopt, unlike the empty string above, stops the whole expansion.
    if (raw->size() > kVariableMax) {
        refuse("the value of variable \"" + std::string(name) + "\" is too long (over " +
               std::to_string(kVariableMax) + " characters)");
        return std::nullopt;
    }
    return expand(*raw, depth + 1);
}

std::optional<std::string> RecognizerKeys::expand(std::string_view text, int depth) {
    // The depth limit also ends cycles. A variable "a" holding "$(a)" is expanded at depths 0 to
    // 16 and refused at 17.
    if (depth > kExpansionDepth) {
        refuse("variable references nest deeper than " + std::to_string(kExpansionDepth));
        return std::nullopt;
    }
    std::string out;
    bool referenced = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const bool sign = c == '$' || c == '#' || c == '*';
        // A sign not followed by "(" is ordinary text, so "$5" passes through unchanged.
        if (!sign || i + 1 >= text.size() || text[i + 1] != '(') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t close = text.find(')', i + 2);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));  // an unterminated reference stays literal
            break;
        }
        // In "a$(v)b" the sign is at 1 and the close at 4, so the name is 4 - 1 - 2 = 1 character,
        // "v", and scanning resumes at 5. The first ")" closes the reference, so names cannot
        // contain references themselves.
        const std::string_view name = text.substr(i + 2, close - i - 2);
        referenced = true;
        // A name over the limit adds nothing to the output, yet the text still counts as holding a
        // reference.
        if (name.size() <= kVariableMax) {
            std::optional<std::string> value = readVariable(c, name, depth);
            if (!value) {
                return std::nullopt;
            }
            out += *value;
        }
        // Leaving early is enough, since a reference has been seen and the check after the loop
        // will refuse the text.
        if (out.size() > kExpandedMax) {
            break;
        }
        i = close + 1;
    }
    // Checked again here because literal text may follow the last reference. Text without
    // references passes at any length, which lets readExpanded apply larger limits, such as 779
    // for a DataDir.
    if (referenced && out.size() > kExpandedMax) {
        refuse("the expansion of \"" + std::string(text.substr(0, 64)) + "\" is too long (over " +
               std::to_string(kExpandedMax) + " characters)");
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> RecognizerKeys::readExpanded(const reg::RegKey& key,
                                                        std::string_view name, std::size_t limit) {
    std::optional<std::string> raw = readRaw(key, name);
    if (!raw) {
        return std::nullopt;
    }
    std::optional<std::string> text = expand(*raw);
    if (!text) {
        return std::nullopt;
    }
    // The limit is for the expanded text, and an overlong value is refused whole instead of being
    // cut.
    if (text->size() > limit) {
        refuse("the value \"" + std::string(name) + "\" is too long (over " +
               std::to_string(limit) + " characters)");
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> RecognizerKeys::lookupVariable(std::string_view name) {
    std::optional<std::string> value = readExpanded(language_, name, kVariableMax);
    // A language value that was refused, not just a missing one, also falls through to the common
    // variables; the reason stays in failure_.
    return value ? value : readExpanded(variables_, name, kVariableMax);
}

std::optional<std::string> RecognizerKeys::readUserValue(std::string_view name) {
    return readExpanded(user_, name, kExpandedMax);
}

std::size_t RecognizerKeys::countComponents() const {
    const reg::RegKey components = recognizer_.openSubKey("Components");
    return components ? components.subKeyNames().size() : 0;
}

// The default list decides which items exist and in what order. The user's key can only replace
// their values, so a name found there alone is ignored.
std::vector<std::string> RecognizerKeys::readItems(const reg::RegKey& base, std::string_view list,
                                                   std::string_view overrideList) {
    std::vector<std::string> items;
    const reg::RegKey listKey = base.openSubKey(list);
    if (!listKey) {
        return items;
    }
    const reg::RegKey overrideKey = user_ ? user_.openSubKey(overrideList) : reg::RegKey();
    for (const std::string& name : listKey.valueNames()) {
        std::optional<std::string> value = readExpanded(overrideKey, name, kItemMax);
        // A missing, refused or empty override falls back to the default. If that fails too, the
        // item remains as a bare name, so there is one item for each listed value.
        if (!value || value->empty()) {
            value = readExpanded(listKey, name, kItemMax);
        }
        items.push_back(makeItem(name, value.value_or("")));
    }
    return items;
}

AttributeSet RecognizerKeys::readSetupInfo() {
    AttributeSet set;
    set.general = readItems(recognizer_, "Attr", "Attr");
    const reg::RegKey components = recognizer_.openSubKey("Components");
    if (!components) {
        return set;
    }
    for (const std::string& name : components.subKeyNames()) {
        const reg::RegKey key = components.openSubKey(name);
        AttributeSet::Component& c = set.components.emplace_back();
        c.name = name.substr(0, 24);
        // Backslashes are converted after expansion, so those brought in by variables are changed
        // too.
        c.module = toPosixFolder(readExpanded(key, "Module", kModuleMax).value_or(""));
        c.dataDir = toPosixFolder(readExpanded(key, "DataDir", kDataDirMax).value_or(""));
        // Overrides for component items come from the same user list, "Attr", as those for the
        // general items. One user value therefore applies wherever its name is listed.
        c.compAttrs = readItems(key, "CompAttr", "Attr");
        c.dataAttrs = readItems(key, "DataAttr", "DataAttr");
    }
    return set;
}

AttributeSet RecognizerKeys::readInstanceAttributes() {
    AttributeSet set;
    set.general = readItems(recognizer_, "IAttr", "IAttr");
    const reg::RegKey components = recognizer_.openSubKey("Components");
    if (!components) {
        return set;
    }
    for (const std::string& name : components.subKeyNames()) {
        if (name.size() > kVariableMax) {
            continue;
        }
        AttributeSet::Component& c = set.components.emplace_back();
        c.name = name;
        // Only the name and instance items are filled in; module, data folder and data items stay
        // empty in this set.
        c.compAttrs = readItems(components.openSubKey(name), "CompIAttr", "IAttr");
    }
    return set;
}

std::optional<std::string> RecognizerKeys::findVariableNamed(std::string_view value) {
    // Searches the language key first, the same order in which a "$" reference is resolved.
    for (const reg::RegKey* key : {&language_, &variables_}) {
        if (!*key) {
            continue;
        }
        for (const std::string& name : key->valueNames()) {
            if (name.size() > kAttributeNameMax) {
                continue;
            }
            const std::optional<std::string> candidate = readExpanded(*key, name, kItemMax);
            // Compares expanded values without regard to case, so a value written as a reference
            // may read back in the variable's letter case.
            if (candidate && equalNoCase(*candidate, value)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

reg::LSTATUS RecognizerKeys::writeItemValue(reg::RegKey& key, std::string_view name,
                                            std::string_view value) {
    // The reverse of expansion: if variable "Lang" expands to "english", writing "English" stores
    // "$(Lang)". A later change to the variable then carries over to this value.
    if (const std::optional<std::string> variable = findVariableNamed(value)) {
        return key.setString(name, "$(" + *variable + ")");
    }
    return key.setString(name, value);
}

void RecognizerKeys::writeItems(reg::RegKey key, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        // Both parts are views into the item, which the caller's list keeps alive during the
        // write. A bare name is stored with an empty string.
        const auto [name, value] = splitItem(item);
        writeItemValue(key, name, value.value_or(""));
    }
}

void RecognizerKeys::writeSetupInfo(const AttributeSet& set) {
    // The user's key receives the changes when it is open, leaving the defaults shared by other
    // users untouched.
    const reg::RegKey& owner = user_ ? user_ : recognizer_;
    writeItems(owner.createSubKey("Attr"), set.general);
    for (const AttributeSet::Component& c : set.components) {
        if (c.compAttrs.empty()) {
            continue;
        }
        // The component must exist under the recognizer even when the items go to the user's key.
        const reg::RegKey component = recognizer_.openSubKey(joinKey("Components", c.name));
        if (!component) {
            continue;
        }
        // With a user, all components write into one "Attr" key, where readItems looks for
        // overrides. If two components hold the same name, the later one's value remains.
        writeItems(user_ ? user_.createSubKey("Attr") : component.createSubKey("CompAttr"),
                   c.compAttrs);
    }
}

void RecognizerKeys::writeInstanceAttributes(const AttributeSet& set) {
    const reg::RegKey& owner = user_ ? user_ : recognizer_;
    writeItems(owner.createSubKey("IAttr"), set.general);
    for (const AttributeSet::Component& c : set.components) {
        if (c.compAttrs.empty()) {
            continue;
        }
        const reg::RegKey component = recognizer_.openSubKey(joinKey("Components", c.name));
        if (!component) {
            continue;
        }
        // Follows the same rule as the setup items: one "IAttr" list for the user, or a
        // "CompIAttr" list in each component without one.
        writeItems(user_ ? user_.createSubKey("IAttr") : component.createSubKey("CompIAttr"),
                   c.compAttrs);
    }
}

std::optional<std::string> RecognizerKeys::createUserDataFolder(const EngineStyle& style) {
    // The name becomes part of a folder name and a registry key path below, so it is checked
    // before either is made.
    if (!isSafeUserName(userName_)) {
        return std::nullopt;
    }
    if (const std::optional<std::string> home = readUserValue("Home"); home && !home->empty()) {
        const std::string folder = toPosixFolder(*home) + "/" + style.userDataValue;
        // Creates just the last level, so the home folder must exist already. An existing target
        // also fails, and this branch tries no other name.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            return std::nullopt;
        }
        writeItemValue(user_, style.userDataValue, folder);
        return folder;
    }
    std::filesystem::path base;
    if (const std::optional<std::string> value =
            readExpanded(variables_, style.dataVariable, kVariableMax);
        value && !value->empty()) {
        base = toPosixFolder(*value);
    } else {
        base = platform::paths::dataRoot();
    }
    std::optional<std::string> folder;
    // Tries 00 to 99, so user "ann" with the Script style gets "ann.S00", or "ann.S01" if the
    // first cannot be made. The mkdir call is itself the test for a free name, which leaves no gap
    // between checking and creating.
    for (unsigned n = 0; n < 100 && !folder; ++n) {
        // The longest leaf needs 63 + 1 for the dot + 1 for the suffix + 2 digits + 1 for the NUL
        // = 68 of these 71 bytes. A longer folderSuffix needs this size checked again.
        char leaf[kUserNameMax + 8];
        std::snprintf(leaf, sizeof leaf, "%s.%s%2.2u", userName_.c_str(), style.folderSuffix, n);
        const std::optional<std::filesystem::path> path = platform::paths::childPath(base, leaf);
        if (path && ::mkdir(path->c_str(), 0700) == 0) {
            folder = path->string();
        }
    }
    if (!folder) {
        return std::nullopt;
    }
    // The key is made only once the folder exists, and under the recognizer's own "Users", not an
    // override's.
    reg::RegKey user = recognizer_.createSubKey(joinKey("Users", userName_));
    if (!user) {
        return std::nullopt;
    }
    // From here on, this object's user reads and writes go to the new key.
    user_ = std::move(user);
    writeItemValue(user_, style.userDataValue, *folder);
    return folder;
}

bool readCurrentUser(const char* styleName, int* style, std::string* user) {
    const reg::RegKey front = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kFrontKey);
    if (!front) {
        return false;
    }
    reg::RegKey holder = openOverride(front, false);
    // An opened override replaces the front key completely; if it has no "Current", the call fails
    // without trying the front key's own.
    const reg::RegKey current = holder ? holder.openSubKey("Current") : front.openSubKey("Current");
    if (!current) {
        return false;
    }
    // With a null user the name is not read, so its absence does not fail the call. A given user
    // string is filled before the style is checked and may have changed even when the result is
    // false.
    if (user != nullptr) {
        std::optional<std::string> name = current.queryString("User");
        if (!name || name->empty()) {
            return false;
        }
        name->resize(std::min(name->size(), kUserNameMax));
        *user = *name;
    }
    std::string engine = styleName != nullptr ? styleName : "";
    if (engine.empty()) {
        // The engine name comes from the front key's own "Current", even when the user was read
        // through an override.
        const reg::RegKey own = front.openSubKey("Current");
        const std::optional<std::string> value = own ? own.queryString("Engine") : std::nullopt;
        if (!value) {
            return false;
        }
        engine = value->substr(0, 14);
    }
    // An unknown engine name fails the call only if the caller asked for the style.
    if (style != nullptr) {
        const std::optional<int> number = styleNumber(engine);
        if (!number) {
            return false;
        }
        *style = *number;
    }
    return true;
}

int findAttribute(const std::vector<std::string>& items, std::string_view name,
                  std::string* value) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [itemName, itemValue] = splitItem(items[i]);
        // Items without an equals sign are passed over: searching "a" in "a", "a=", "a=1" returns
        // index 1 with an empty value.
        if (itemValue && equalNoCase(itemName, name)) {
            if (value != nullptr) {
                *value = std::string(*itemValue);
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace zoq::rec::vorn
