/*
 * Loads five groups of settings from the registry into memory and writes them back, with defaults
 * standing in for what is not stored. The store hands each group its section, and each group then
 * reads or writes its own values through the inherited helpers, which look only at that section.
 * Sections must therefore be set before a group is used alone; the store's own read and write fall
 * back to the default root. Path lists are kept as numbered values plus a count, and label types
 * as sub-sections of their group. Each write collects its values in a registry transaction and
 * answers whether that transaction was committed.
 */
#include "profile/ScrivoPrefs.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;

namespace {

// Builds a value name such as "Folder3" from "Folder" and 3, with no padding, which is the form
// storedIndexes accepts when it parses names back.
std::string numberedName(const char* prefix, unsigned index) {
    return prefix + std::to_string(index);
}

// Registry value names ignore case, so the prefix test must too. The sizes are compared first
// because std::equal reads as many characters of `b` as `a` has. The casts keep negative char
// values away from std::tolower, which is undefined for them.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The indexes below `count` of the values named prefix + decimal index (as
// "%d" writes them) that the section holds, in ascending order. Walking the
// stored names rather than every index up to `count` keeps a damaged count
// from turning a read into billions of look-ups.
std::vector<unsigned> storedIndexes(const std::string& section, std::string_view prefix,
                                    long long count) {
    // With prefix "Folder" and count 3, the names "folder0", "Folder2", "Folder02", "Folder7" and
    // "Folder Dir" give 0 and 2: "02" has a leading zero, 7 is not below the count, and " Dir" is
    // not a number.
    std::vector<unsigned> indexes;
    if (section.empty() || count <= 0) {
        return indexes;
    }
    const auto key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "Software\\" + section, reg::KEY_READ);
    if (!key) {
        return indexes;
    }
    for (const std::string& name : key.valueNames()) {
        // A name no longer than the prefix has no digits. Dropping it here means the digit text
        // below is never empty, which std::stoll would answer with an exception.
        if (name.size() <= prefix.size() || !equalsNoCase(name.substr(0, prefix.size()), prefix)) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        // Ten digits are enough for any 32-bit index, and the largest text let through,
        // 9999999999, still fits a long long, so std::stoll cannot overflow. A leading zero is
        // refused because "%d" never writes one; otherwise "Folder07" and "Folder7" would both
        // yield index 7. A lone "0" passes.
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const long long index = std::stoll(digits);
        // Compared as long long before narrowing: both callers pass a count that fits an int, so
        // an index below it fits unsigned unchanged.
        if (index < count) {
            indexes.push_back(static_cast<unsigned>(index));
        }
    }
    // The numeric order is the list's order. Sorted as text, "Folder10" would come before
    // "Folder2".
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// Cuts "Folder%d" down to "Folder"; a format without '%' is returned whole. The result is a view
// into `format`, so it must not outlive that text, and it is not NUL-terminated at the cut.
std::string_view formatPrefix(const char* format) {
    std::string_view text = format;
    return text.substr(0, text.find('%'));
}

// 1 when the group's writes were made durable as one change, 0 when the
// change could not begin or its commit failed (nothing of it is then stored).
int committed(reg::RegistryTransaction& transaction) {
    // The status is tested first, so a transaction that could not begin is never asked to commit.
    return transaction.status() == reg::ERROR_SUCCESS && transaction.commit() == reg::ERROR_SUCCESS;
}

}  // namespace

// ---- CAppPrefs ----

void CScrivoPrefs::CAppPrefs::Default() {
    undoLevels_ = 10;
    autoSaveInterval_ = 600;
}

int CScrivoPrefs::CAppPrefs::ReadFromRegistry() {
    Default();
    const char* section = section_.c_str();
    // The default just set is passed along as the fallback, which is why Default() has to run
    // before the reads. The other groups follow the same pattern.
    undoLevels_ = GetIntFromRegistry(section, REG_UNDO_LEVELS, static_cast<int>(undoLevels_));
    autoSaveInterval_ =
        GetIntFromRegistry(section, REG_AUTO_SAVE_INTERVAL, static_cast<int>(autoSaveInterval_));
    return 1;
}

int CScrivoPrefs::CAppPrefs::WriteToRegistry() {
    // Opened before the first write so that both values fall inside it. When the whole store is
    // being written, this happens while the store's own transaction is still open.
    reg::RegistryTransaction transaction;
    const char* section = section_.c_str();
    WriteIntToRegistry(section, REG_UNDO_LEVELS, static_cast<int>(undoLevels_));
    WriteIntToRegistry(section, REG_AUTO_SAVE_INTERVAL, static_cast<int>(autoSaveInterval_));
    return committed(transaction);
}

// ---- CFoldersPrefs ----

void CScrivoPrefs::CFoldersPrefs::Default() {
    // Neither directory has a built-in path; RunScrivoFirstRun stores real ones under these same
    // value names, so it has to run before this group is read.
    folderDir_.clear();
    inkCacheDir_.clear();
    maxTNCacheCount_ = 1000;
    folderExt_ = ".nbk";
}

int CScrivoPrefs::CFoldersPrefs::ReadFromRegistry() {
    Default();
    const char* section = section_.c_str();
    folderDir_ = GetStringFromRegistry(section, REG_FOLDER_DIR, folderDir_.c_str());
    inkCacheDir_ = GetStringFromRegistry(section, REG_INK_CACHE_DIR, inkCacheDir_.c_str());
    maxTNCacheCount_ =
        GetIntFromRegistry(section, REG_MAX_TNCACHE_COUNT, static_cast<int>(maxTNCacheCount_));
    folderExt_ = GetStringFromRegistry(section, REG_FOLDER_EXT, folderExt_.c_str());
    ReadList(REG_FOLDER_COUNT, REG_FOLDER_FORMAT, folders_);
    ReadList(REG_RECENT_COUNT, REG_RECENT_FORMAT, files_);
    return 1;
}

void CScrivoPrefs::CFoldersPrefs::ReadList(const char* countName, const char* format,
                                           std::vector<std::string>& list) {
    // A second read replaces the list rather than appending a copy of it.
    list.clear();
    // The cast to int turns a damaged count with its top bit set into a negative number, for which
    // storedIndexes answers an empty list.
    const auto count = static_cast<int>(GetIntFromRegistry(section_.c_str(), countName, 0));
    const std::string_view prefix = formatPrefix(format);
    // Gaps close up: with a count of 4 but only Folder0 and Folder3 stored, the list gets two
    // entries at positions 0 and 1. A position in the list is therefore not always the number in
    // the value's name, until the next write renumbers them.
    for (unsigned index : storedIndexes(section_, prefix, count)) {
        const std::string name = numberedName(std::string(prefix).c_str(), index);
        std::string path = GetStringFromRegistry(section_.c_str(), name.c_str(), "");
        // Empty paths are dropped, so an empty entry added in memory does not come back after a
        // write and a read.
        if (!path.empty()) {
            list.push_back(std::move(path));
        }
    }
}

int CScrivoPrefs::CFoldersPrefs::WriteToRegistry() {
    // One change: a reader never sees a count that disagrees with its values.
    reg::RegistryTransaction transaction;
    const char* section = section_.c_str();
    WriteStringToRegistry(section, REG_FOLDER_DIR, folderDir_.c_str());
    WriteStringToRegistry(section, REG_FOLDER_EXT, folderExt_.c_str());
    WriteList(REG_FOLDER_COUNT, REG_FOLDER_FORMAT, folders_);
    WriteList(REG_RECENT_COUNT, REG_RECENT_FORMAT, files_);
    WriteStringToRegistry(section, REG_INK_CACHE_DIR, inkCacheDir_.c_str());
    WriteIntToRegistry(section, REG_MAX_TNCACHE_COUNT, static_cast<int>(maxTNCacheCount_));
    return committed(transaction);
}

void CScrivoPrefs::CFoldersPrefs::WriteList(const char* countName, const char* format,
                                            const std::vector<std::string>& list) {
    // Works in three steps: write the current entries from 0 upwards, deal with entries left over
    // from a longer list, then store the new count.
    const char* section = section_.c_str();
    // Copied into a string because c_str() is needed below; the view's own data would run on into
    // "%d".
    const std::string prefix(formatPrefix(format));
    const auto count = static_cast<unsigned>(list.size());
    for (unsigned index = 0; index < count; ++index) {
        WriteStringToRegistry(section, numberedName(prefix.c_str(), index).c_str(),
                              list[index].c_str());
    }
    // The old count has to be read before the last line replaces it, since it bounds the search
    // for leftovers.
    const auto stored = static_cast<int>(GetIntFromRegistry(section, countName, 0));
    // If five folders were stored and three remain, Folder0 to Folder2 have just been written, and
    // Folder3 and Folder4 are handed a null text here in place of a path.
    for (unsigned index : storedIndexes(section_, prefix, stored)) {
        if (index >= count) {
            WriteStringToRegistry(section, numberedName(prefix.c_str(), index).c_str(), nullptr);
        }
    }
    WriteIntToRegistry(section, countName, static_cast<int>(count));
}

// Appends without looking for duplicates, and a null path is kept as an empty entry. The write
// covers the whole group, so other folder settings changed in memory are written along with the
// list.
void CScrivoPrefs::CFoldersPrefs::AddFolder(const char* path) {
    folders_.emplace_back(path != nullptr ? path : "");
    WriteToRegistry();
}

// Removes the first exact match only; the comparison is case-sensitive, and a duplicate further on
// stays. A path that is not listed causes no write.
void CScrivoPrefs::CFoldersPrefs::RemoveFolder(const char* path) {
    const auto it = std::find(folders_.begin(), folders_.end(), path != nullptr ? path : "");
    if (it == folders_.end()) {
        return;
    }
    folders_.erase(it);
    WriteToRegistry();
}

// Works as AddFolder does, on the recent-file list: the new path goes to the end, with no limit on
// length and no check for duplicates.
void CScrivoPrefs::CFoldersPrefs::AddFile(const char* path) {
    files_.emplace_back(path != nullptr ? path : "");
    WriteToRegistry();
}

// The counterpart of RemoveFolder for recent files: first exact match only, and no write when
// nothing matched.
void CScrivoPrefs::CFoldersPrefs::RemoveFile(const char* path) {
    const auto it = std::find(files_.begin(), files_.end(), path != nullptr ? path : "");
    if (it == files_.end()) {
        return;
    }
    files_.erase(it);
    WriteToRegistry();
}

// ---- CDesktopPrefs ----

void CScrivoPrefs::CDesktopPrefs::Default() {
    autoAcceptAll_ = 0;
    uploadViewIndex_ = 0;
    activePad_.clear();
    lastRefresh_ = 0;
}

int CScrivoPrefs::CDesktopPrefs::ReadFromRegistry() {
    Default();
    const char* section = section_.c_str();
    autoAcceptAll_ =
        static_cast<int>(GetIntFromRegistry(section, REG_AUTO_ACCEPT_UPLOAD, autoAcceptAll_));
    uploadViewIndex_ =
        static_cast<int>(GetIntFromRegistry(section, REG_UPLOAD_VIEW_INDEX, uploadViewIndex_));
    activePad_ = GetStringFromRegistry(section, REG_ACTIVE_PAD, activePad_.c_str());
    // Stored as 32 bits; the sign comes back with the value.
    lastRefresh_ = static_cast<int>(
        GetIntFromRegistry(section, REG_LAST_REFRESH, static_cast<int>(lastRefresh_)));
    return 1;
}

int CScrivoPrefs::CDesktopPrefs::WriteToRegistry() {
    reg::RegistryTransaction transaction;
    const char* section = section_.c_str();
    WriteIntToRegistry(section, REG_AUTO_ACCEPT_UPLOAD, autoAcceptAll_);
    WriteIntToRegistry(section, REG_UPLOAD_VIEW_INDEX, uploadViewIndex_);
    WriteStringToRegistry(section, REG_ACTIVE_PAD, activePad_.c_str());
    WriteIntToRegistry(section, REG_LAST_REFRESH, static_cast<int>(lastRefresh_));
    return committed(transaction);
}

// ---- CDisplaySettingsPrefs ----

void CScrivoPrefs::CDisplaySettingsPrefs::Default() {
    // Both inks start as colour 0, which is black, at width 1, with anti-aliasing on.
    inkColor_ = 0;
    inkWidth_ = 1;
    annotatedInkColor_ = 0;
    annotatedInkWidth_ = 1;
    antiAliasing_ = 1;
    upperPaneHeight_ = 0;
    inkOrText_ = 0;
}

int CScrivoPrefs::CDisplaySettingsPrefs::ReadFromRegistry() {
    Default();
    const char* section = section_.c_str();
    // Binds the section once, so that each read below names only its value and the current
    // default.
    auto readInt = [&](const char* name, int current) {
        return GetIntFromRegistry(section, name, current);
    };
    inkColor_ = readInt(REG_DEFAULT_INK_COLOR, static_cast<int>(inkColor_));
    inkWidth_ = readInt(REG_DEFAULT_INK_WIDTH, static_cast<int>(inkWidth_));
    annotatedInkColor_ = readInt(REG_ANNOTATED_INK_COLOR, static_cast<int>(annotatedInkColor_));
    annotatedInkWidth_ = readInt(REG_ANNOTATED_INK_WIDTH, static_cast<int>(annotatedInkWidth_));
    antiAliasing_ = static_cast<int>(readInt(REG_USE_ANTI_ALIASING, antiAliasing_));
    upperPaneHeight_ = static_cast<int>(readInt(REG_UPPER_PANE_HEIGHT, upperPaneHeight_));
    inkOrText_ = static_cast<int>(readInt(REG_DISPLAY_PREFS_COMMENTED_INK, inkOrText_));
    return 1;
}

int CScrivoPrefs::CDisplaySettingsPrefs::WriteToRegistry() {
    reg::RegistryTransaction transaction;
    const char* section = section_.c_str();
    WriteIntToRegistry(section, REG_DEFAULT_INK_COLOR, static_cast<int>(inkColor_));
    WriteIntToRegistry(section, REG_DEFAULT_INK_WIDTH, static_cast<int>(inkWidth_));
    WriteIntToRegistry(section, REG_ANNOTATED_INK_COLOR, static_cast<int>(annotatedInkColor_));
    WriteIntToRegistry(section, REG_ANNOTATED_INK_WIDTH, static_cast<int>(annotatedInkWidth_));
    WriteIntToRegistry(section, REG_USE_ANTI_ALIASING, antiAliasing_);
    WriteIntToRegistry(section, REG_UPPER_PANE_HEIGHT, upperPaneHeight_);
    WriteIntToRegistry(section, REG_DISPLAY_PREFS_COMMENTED_INK, inkOrText_);
    return committed(transaction);
}

// ---- CLabelsPrefs ----

CScrivoPrefs::CLabelsPrefs::LabelType::LabelType(std::string name, std::string attributeName,
                                                 unsigned long inkColor, unsigned inkWidth,
                                                 int hasMarrinText, int recognize)
    : name(std::move(name)),
      attributeName(std::move(attributeName)),
      inkColor(inkColor),
      inkWidth(inkWidth),
      hasMarrinText(hasMarrinText),
      recognize(recognize) {}

// Unlike the groups, this does not reset anything first: the current fields are the fallbacks, so
// the values given when the type was tracked survive where nothing is stored. The name and the
// attribute name are not stored; they come from whoever tracked the type.
int CScrivoPrefs::CLabelsPrefs::LabelType::ReadFromRegistry() {
    const char* section = section_.c_str();
    inkColor = GetIntFromRegistry(section, REG_INK_COLOR, static_cast<int>(inkColor));
    inkWidth = GetIntFromRegistry(section, REG_INK_WIDTH, static_cast<int>(inkWidth));
    hasMarrinText =
        static_cast<int>(GetIntFromRegistry(section, REG_HAS_MARRIN_TEXT, hasMarrinText));
    recognize = static_cast<int>(GetIntFromRegistry(section, REG_RECOGNIZE_LABEL, recognize));
    return 1;
}

int CScrivoPrefs::CLabelsPrefs::LabelType::WriteToRegistry() {
    reg::RegistryTransaction transaction;
    const char* section = section_.c_str();
    WriteIntToRegistry(section, REG_INK_COLOR, static_cast<int>(inkColor));
    WriteIntToRegistry(section, REG_INK_WIDTH, static_cast<int>(inkWidth));
    WriteIntToRegistry(section, REG_HAS_MARRIN_TEXT, hasMarrinText);
    WriteIntToRegistry(section, REG_RECOGNIZE_LABEL, recognize);
    return committed(transaction);
}

// The base call comes first because PlaceType builds each type's section from the group's own.
// Types tracked before the group was placed, or placed under another root, are moved here.
void CScrivoPrefs::CLabelsPrefs::SetRegSection(const char* name, const char* parent) {
    CScrivoPrefsBase::SetRegSection(name, parent);
    for (auto& [typeName, type] : labelTypes_) {
        PlaceType(type);
    }
}

// A type always lives below its group, so one tracked or set after the group
// was placed never writes its values into "Software\" itself.
void CScrivoPrefs::CLabelsPrefs::PlaceType(LabelType& type) const {
    // While the group has no section, the type gets an empty name and no parent; the group's
    // SetRegSection places it properly later.
    if (section_.empty()) {
        type.SetRegSection("", nullptr);
        return;
    }
    type.SetRegSection(type.name.c_str(), section_.c_str());
}

void CScrivoPrefs::CLabelsPrefs::Default() {
    marrinAltCount_ = 5;
}

int CScrivoPrefs::CLabelsPrefs::ReadFromRegistry() {
    Default();
    // Only types already tracked are read; sub-sections of other names are not discovered. A type
    // tracked after this read keeps the values it was given until the next one.
    for (auto& [name, type] : labelTypes_) {
        type.ReadFromRegistry();
    }
    marrinAltCount_ = static_cast<int>(
        GetIntFromRegistry(section_.c_str(), REG_MARRIN_ALT_COUNT, marrinAltCount_));
    return 1;
}

int CScrivoPrefs::CLabelsPrefs::WriteToRegistry() {
    reg::RegistryTransaction transaction;
    WriteIntToRegistry(section_.c_str(), REG_MARRIN_ALT_COUNT, marrinAltCount_);
    for (auto& [name, type] : labelTypes_) {
        type.WriteToRegistry();
    }
    return committed(transaction);
}

CScrivoPrefs::CLabelsPrefs::LabelType CScrivoPrefs::CLabelsPrefs::GetLabelType(int index) const {
    // The check must come first, because stepping a map iterator past the end is undefined. The
    // step itself is linear in `index`. The caller gets a copy, so changes to it reach the store
    // only through SetLabelType.
    if (index < 0 || index >= GetLabelTypeCount()) {
        throw std::out_of_range("CLabelsPrefs::GetLabelType: index out of range");
    }
    return std::next(labelTypes_.begin(), index)->second;
}

int CScrivoPrefs::CLabelsPrefs::SetLabelType(const LabelType& type) {
    auto [it, added] = labelTypes_.try_emplace(type.name, type);
    LabelType& tracked = it->second;
    // Must be worked out before the assignment below, which makes both sides equal. `added` is
    // needed as well, since a newly inserted type is already a copy of `type`. A change to the
    // other fields alone is taken over but still answers 0.
    const bool changed =
        added || tracked.inkColor != type.inkColor || tracked.inkWidth != type.inkWidth;
    tracked = type;
    // The assignment also copied the caller's section, which may be empty or belong elsewhere, so
    // the type is placed below this group again.
    PlaceType(tracked);
    return changed ? 1 : 0;
}

void CScrivoPrefs::CLabelsPrefs::TrackLabelPref(const std::string& name,
                                                const std::string& attributeName,
                                                unsigned long inkColor, unsigned inkWidth,
                                                int hasMarrinText, int recognize) {
    // The name appears twice: once as the map key and once as the type's own first argument. For a
    // name already tracked, try_emplace changes nothing, so tracking it again does not undo values
    // that were read or edited.
    auto [it, added] = labelTypes_.try_emplace(name, name, attributeName, inkColor, inkWidth,
                                               hasMarrinText, recognize);
    if (added) {
        PlaceType(it->second);
    }
}

unsigned long CScrivoPrefs::CLabelsPrefs::GetLabelsInkColor(const std::string& name) const {
    const auto it = labelTypes_.find(name);
    return it != labelTypes_.end() ? it->second.inkColor : 0;
}

void CScrivoPrefs::CLabelsPrefs::SetLabelsInkColor(const std::string& name, unsigned long color) {
    // Changes memory only; the colour reaches the registry with the next WriteToRegistry of the
    // group or of the type.
    if (auto it = labelTypes_.find(name); it != labelTypes_.end()) {
        it->second.inkColor = color;
    }
}

unsigned CScrivoPrefs::CLabelsPrefs::GetLabelsInkWidth(const std::string& name) const {
    const auto it = labelTypes_.find(name);
    return it != labelTypes_.end() ? it->second.inkWidth : 1;
}

void CScrivoPrefs::CLabelsPrefs::SetLabelsInkWidth(const std::string& name, int width) {
    if (auto it = labelTypes_.find(name); it != labelTypes_.end()) {
        it->second.inkWidth = static_cast<unsigned>(width);
    }
}

// ---- CScrivoPrefs ----

// Each group applies its defaults as it is built.
CScrivoPrefs::CScrivoPrefs() = default;

// The instance is built on the first call, and the language guarantees that this happens once even
// when several threads arrive together.
CScrivoPrefs& CScrivoPrefs::GetPrefs() {
    static CScrivoPrefs prefs;
    return prefs;
}

// Folders hangs directly below `root`, beside Preferences and not inside it. For a root "R" the
// application group is at "R\Preferences\Application" but the folders are at "R\Folders", the same
// place RunScrivoFirstRun fills, so the two must stay in step.
void CScrivoPrefs::SetSections(const char* root) {
    CScrivoPrefsBase::SetRegSection(REG_PREFERENCES, root);
    const std::string preferences = section_;
    appPrefs_.SetRegSection(REG_APP_PREFS, preferences.c_str());
    desktopPrefs_.SetRegSection(REG_DESKTOP_PREFS, preferences.c_str());
    displayPrefs_.SetRegSection(REG_DISP_SETTING_PREFS, preferences.c_str());
    labelsPrefs_.SetRegSection(REG_LABELS_PREFS, preferences.c_str());
    foldersPrefs_.SetRegSection(REG_FOLDERS_PREFS, root);
}

void CScrivoPrefs::SetRegSection() {
    SetSections(REG_APP_DEFAULT);
}

// Setting the sections first makes the plain read below keep this root, since it chooses the
// default one only when no section is set.
int CScrivoPrefs::ReadFromRegistry(const char* root) {
    SetSections(root);
    return ReadFromRegistry();
}

int CScrivoPrefs::ReadFromRegistry() {
    Default();
    // An empty section means no root was ever chosen. A root set earlier is kept, because
    // Default() does not touch sections.
    if (section_.empty()) {
        SetRegSection();
    }
    appPrefs_.ReadFromRegistry();
    desktopPrefs_.ReadFromRegistry();
    foldersPrefs_.ReadFromRegistry();
    displayPrefs_.ReadFromRegistry();
    labelsPrefs_.ReadFromRegistry();
    return 1;
}

int CScrivoPrefs::WriteToRegistry() {
    if (section_.empty()) {
        SetRegSection();
    }
    // One change: another program never reads half of the store.
    reg::RegistryTransaction transaction;
    // Each group opens and commits its own transaction inside the one above. Their answers are not
    // looked at; the result comes from the outer commit.
    appPrefs_.WriteToRegistry();
    desktopPrefs_.WriteToRegistry();
    foldersPrefs_.WriteToRegistry();
    displayPrefs_.WriteToRegistry();
    labelsPrefs_.WriteToRegistry();
    // Single values that fail are skipped; a commit that fails is the caller's to know.
    return committed(transaction);
}

// Not a full reset: the folder and recent-file lists, the tracked label types and all sections
// stay as they are.
void CScrivoPrefs::Default() {
    appPrefs_.Default();
    desktopPrefs_.Default();
    foldersPrefs_.Default();
    displayPrefs_.Default();
    labelsPrefs_.Default();
}
