#include "profile/ScrivoPrefs.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;

namespace {

std::string numberedName(const char* prefix, unsigned index) {
    return prefix + std::to_string(index);
}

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
        if (name.size() <= prefix.size() || !equalsNoCase(name.substr(0, prefix.size()), prefix)) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const long long index = std::stoll(digits);
        if (index < count) {
            indexes.push_back(static_cast<unsigned>(index));
        }
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

std::string_view formatPrefix(const char* format) {
    std::string_view text = format;
    return text.substr(0, text.find('%'));
}

}  // namespace

// ---- CAppPrefs ----

void CScrivoPrefs::CAppPrefs::Default() {
    m_undoLevels = 10;
    m_autoSaveInterval = 600;
}

int CScrivoPrefs::CAppPrefs::ReadFromRegistry() {
    Default();
    const char* section = m_section.c_str();
    m_undoLevels = GetIntFromRegistry(section, REG_UNDO_LEVELS, static_cast<int>(m_undoLevels));
    m_autoSaveInterval =
        GetIntFromRegistry(section, REG_AUTO_SAVE_INTERVAL, static_cast<int>(m_autoSaveInterval));
    return 1;
}

int CScrivoPrefs::CAppPrefs::WriteToRegistry() {
    const char* section = m_section.c_str();
    WriteIntToRegistry(section, REG_UNDO_LEVELS, static_cast<int>(m_undoLevels));
    WriteIntToRegistry(section, REG_AUTO_SAVE_INTERVAL, static_cast<int>(m_autoSaveInterval));
    return 1;
}

// ---- CFoldersPrefs ----

void CScrivoPrefs::CFoldersPrefs::Default() {
    m_folderDir.clear();
    m_inkCacheDir.clear();
    m_maxTNCacheCount = 1000;
    m_folderExt = ".nbk";
}

int CScrivoPrefs::CFoldersPrefs::ReadFromRegistry() {
    Default();
    const char* section = m_section.c_str();
    m_folderDir = GetStringFromRegistry(section, REG_FOLDER_DIR, m_folderDir.c_str());
    m_inkCacheDir = GetStringFromRegistry(section, REG_INK_CACHE_DIR, m_inkCacheDir.c_str());
    m_maxTNCacheCount =
        GetIntFromRegistry(section, REG_MAX_TNCACHE_COUNT, static_cast<int>(m_maxTNCacheCount));
    m_folderExt = GetStringFromRegistry(section, REG_FOLDER_EXT, m_folderExt.c_str());
    ReadList(REG_FOLDER_COUNT, REG_FOLDER_FORMAT, m_folders);
    ReadList(REG_RECENT_COUNT, REG_RECENT_FORMAT, m_files);
    return 1;
}

void CScrivoPrefs::CFoldersPrefs::ReadList(const char* countName, const char* format,
                                           std::vector<std::string>& list) {
    // A second read replaces the list rather than appending a copy of it.
    list.clear();
    const auto count = static_cast<int>(GetIntFromRegistry(m_section.c_str(), countName, 0));
    const std::string_view prefix = formatPrefix(format);
    for (unsigned index : storedIndexes(m_section, prefix, count)) {
        const std::string name = numberedName(std::string(prefix).c_str(), index);
        std::string path = GetStringFromRegistry(m_section.c_str(), name.c_str(), "");
        if (!path.empty()) {
            list.push_back(std::move(path));
        }
    }
}

int CScrivoPrefs::CFoldersPrefs::WriteToRegistry() {
    // One change: a reader never sees a count that disagrees with its values.
    reg::RegistryTransaction transaction;
    const char* section = m_section.c_str();
    WriteStringToRegistry(section, REG_FOLDER_DIR, m_folderDir.c_str());
    WriteStringToRegistry(section, REG_FOLDER_EXT, m_folderExt.c_str());
    WriteList(REG_FOLDER_COUNT, REG_FOLDER_FORMAT, m_folders);
    WriteList(REG_RECENT_COUNT, REG_RECENT_FORMAT, m_files);
    WriteStringToRegistry(section, REG_INK_CACHE_DIR, m_inkCacheDir.c_str());
    WriteIntToRegistry(section, REG_MAX_TNCACHE_COUNT, static_cast<int>(m_maxTNCacheCount));
    transaction.commit();
    return 1;
}

void CScrivoPrefs::CFoldersPrefs::WriteList(const char* countName, const char* format,
                                            const std::vector<std::string>& list) {
    const char* section = m_section.c_str();
    const std::string prefix(formatPrefix(format));
    const auto count = static_cast<unsigned>(list.size());
    for (unsigned index = 0; index < count; ++index) {
        WriteStringToRegistry(section, numberedName(prefix.c_str(), index).c_str(),
                              list[index].c_str());
    }
    const auto stored = static_cast<int>(GetIntFromRegistry(section, countName, 0));
    for (unsigned index : storedIndexes(m_section, prefix, stored)) {
        if (index >= count) {
            WriteStringToRegistry(section, numberedName(prefix.c_str(), index).c_str(), nullptr);
        }
    }
    WriteIntToRegistry(section, countName, static_cast<int>(count));
}

void CScrivoPrefs::CFoldersPrefs::AddFolder(const char* path) {
    m_folders.emplace_back(path != nullptr ? path : "");
    WriteToRegistry();
}

void CScrivoPrefs::CFoldersPrefs::RemoveFolder(const char* path) {
    const auto it = std::find(m_folders.begin(), m_folders.end(), path != nullptr ? path : "");
    if (it == m_folders.end()) {
        return;
    }
    m_folders.erase(it);
    WriteToRegistry();
}

void CScrivoPrefs::CFoldersPrefs::AddFile(const char* path) {
    m_files.emplace_back(path != nullptr ? path : "");
    WriteToRegistry();
}

void CScrivoPrefs::CFoldersPrefs::RemoveFile(const char* path) {
    const auto it = std::find(m_files.begin(), m_files.end(), path != nullptr ? path : "");
    if (it == m_files.end()) {
        return;
    }
    m_files.erase(it);
    WriteToRegistry();
}

// ---- CDesktopPrefs ----

void CScrivoPrefs::CDesktopPrefs::Default() {
    m_autoAcceptAll = 0;
    m_uploadViewIndex = 0;
    m_activePad.clear();
    m_lastRefresh = 0;
}

int CScrivoPrefs::CDesktopPrefs::ReadFromRegistry() {
    Default();
    const char* section = m_section.c_str();
    m_autoAcceptAll =
        static_cast<int>(GetIntFromRegistry(section, REG_AUTO_ACCEPT_UPLOAD, m_autoAcceptAll));
    m_uploadViewIndex =
        static_cast<int>(GetIntFromRegistry(section, REG_UPLOAD_VIEW_INDEX, m_uploadViewIndex));
    m_activePad = GetStringFromRegistry(section, REG_ACTIVE_PAD, m_activePad.c_str());
    // Stored as 32 bits; the sign comes back with the value.
    m_lastRefresh = static_cast<int>(
        GetIntFromRegistry(section, REG_LAST_REFRESH, static_cast<int>(m_lastRefresh)));
    return 1;
}

int CScrivoPrefs::CDesktopPrefs::WriteToRegistry() {
    const char* section = m_section.c_str();
    WriteIntToRegistry(section, REG_AUTO_ACCEPT_UPLOAD, m_autoAcceptAll);
    WriteIntToRegistry(section, REG_UPLOAD_VIEW_INDEX, m_uploadViewIndex);
    WriteStringToRegistry(section, REG_ACTIVE_PAD, m_activePad.c_str());
    WriteIntToRegistry(section, REG_LAST_REFRESH, static_cast<int>(m_lastRefresh));
    return 1;
}

// ---- CDisplaySettingsPrefs ----

void CScrivoPrefs::CDisplaySettingsPrefs::Default() {
    m_inkColor = 0;
    m_inkWidth = 1;
    m_annotatedInkColor = 0;
    m_annotatedInkWidth = 1;
    m_antiAliasing = 1;
    m_upperPaneHeight = 0;
    m_inkOrText = 0;
}

int CScrivoPrefs::CDisplaySettingsPrefs::ReadFromRegistry() {
    Default();
    const char* section = m_section.c_str();
    auto readInt = [&](const char* name, int current) {
        return GetIntFromRegistry(section, name, current);
    };
    m_inkColor = readInt(REG_DEFAULT_INK_COLOR, static_cast<int>(m_inkColor));
    m_inkWidth = readInt(REG_DEFAULT_INK_WIDTH, static_cast<int>(m_inkWidth));
    m_annotatedInkColor = readInt(REG_ANNOTATED_INK_COLOR, static_cast<int>(m_annotatedInkColor));
    m_annotatedInkWidth = readInt(REG_ANNOTATED_INK_WIDTH, static_cast<int>(m_annotatedInkWidth));
    m_antiAliasing = static_cast<int>(readInt(REG_USE_ANTI_ALIASING, m_antiAliasing));
    m_upperPaneHeight = static_cast<int>(readInt(REG_UPPER_PANE_HEIGHT, m_upperPaneHeight));
    m_inkOrText = static_cast<int>(readInt(REG_DISPLAY_PREFS_COMMENTED_INK, m_inkOrText));
    return 1;
}

int CScrivoPrefs::CDisplaySettingsPrefs::WriteToRegistry() {
    const char* section = m_section.c_str();
    WriteIntToRegistry(section, REG_DEFAULT_INK_COLOR, static_cast<int>(m_inkColor));
    WriteIntToRegistry(section, REG_DEFAULT_INK_WIDTH, static_cast<int>(m_inkWidth));
    WriteIntToRegistry(section, REG_ANNOTATED_INK_COLOR, static_cast<int>(m_annotatedInkColor));
    WriteIntToRegistry(section, REG_ANNOTATED_INK_WIDTH, static_cast<int>(m_annotatedInkWidth));
    WriteIntToRegistry(section, REG_USE_ANTI_ALIASING, m_antiAliasing);
    WriteIntToRegistry(section, REG_UPPER_PANE_HEIGHT, m_upperPaneHeight);
    WriteIntToRegistry(section, REG_DISPLAY_PREFS_COMMENTED_INK, m_inkOrText);
    return 1;
}

// ---- CLabelsPrefs ----

CScrivoPrefs::CLabelsPrefs::LabelType::LabelType(std::string name, std::string attributeName,
                                                 unsigned long inkColor, unsigned inkWidth,
                                                 int hasMarrinText, int recognize)
    : m_name(std::move(name)),
      m_attributeName(std::move(attributeName)),
      m_inkColor(inkColor),
      m_inkWidth(inkWidth),
      m_hasMarrinText(hasMarrinText),
      m_recognize(recognize) {}

int CScrivoPrefs::CLabelsPrefs::LabelType::ReadFromRegistry() {
    const char* section = m_section.c_str();
    m_inkColor = GetIntFromRegistry(section, REG_INK_COLOR, static_cast<int>(m_inkColor));
    m_inkWidth = GetIntFromRegistry(section, REG_INK_WIDTH, static_cast<int>(m_inkWidth));
    m_hasMarrinText =
        static_cast<int>(GetIntFromRegistry(section, REG_HAS_MARRIN_TEXT, m_hasMarrinText));
    m_recognize = static_cast<int>(GetIntFromRegistry(section, REG_RECOGNIZE_LABEL, m_recognize));
    return 1;
}

int CScrivoPrefs::CLabelsPrefs::LabelType::WriteToRegistry() {
    const char* section = m_section.c_str();
    WriteIntToRegistry(section, REG_INK_COLOR, static_cast<int>(m_inkColor));
    WriteIntToRegistry(section, REG_INK_WIDTH, static_cast<int>(m_inkWidth));
    WriteIntToRegistry(section, REG_HAS_MARRIN_TEXT, m_hasMarrinText);
    WriteIntToRegistry(section, REG_RECOGNIZE_LABEL, m_recognize);
    return 1;
}

void CScrivoPrefs::CLabelsPrefs::SetRegSection(const char* name, const char* parent) {
    CScrivoPrefsBase::SetRegSection(name, parent);
    for (auto& [typeName, type] : m_labelTypes) {
        PlaceType(type);
    }
}

// A type always lives below its group, so one tracked or set after the group
// was placed never writes its values into "Software\" itself.
void CScrivoPrefs::CLabelsPrefs::PlaceType(LabelType& type) const {
    if (m_section.empty()) {
        type.SetRegSection("", nullptr);
        return;
    }
    type.SetRegSection(type.m_name.c_str(), m_section.c_str());
}

void CScrivoPrefs::CLabelsPrefs::Default() {
    m_marrinAltCount = 5;
}

int CScrivoPrefs::CLabelsPrefs::ReadFromRegistry() {
    Default();
    for (auto& [name, type] : m_labelTypes) {
        type.ReadFromRegistry();
    }
    m_marrinAltCount = static_cast<int>(
        GetIntFromRegistry(m_section.c_str(), REG_MARRIN_ALT_COUNT, m_marrinAltCount));
    return 1;
}

int CScrivoPrefs::CLabelsPrefs::WriteToRegistry() {
    WriteIntToRegistry(m_section.c_str(), REG_MARRIN_ALT_COUNT, m_marrinAltCount);
    for (auto& [name, type] : m_labelTypes) {
        type.WriteToRegistry();
    }
    return 1;
}

CScrivoPrefs::CLabelsPrefs::LabelType CScrivoPrefs::CLabelsPrefs::GetLabelType(int index) const {
    if (index < 0 || index >= GetLabelTypeCount()) {
        throw std::out_of_range("CLabelsPrefs::GetLabelType: index out of range");
    }
    return std::next(m_labelTypes.begin(), index)->second;
}

int CScrivoPrefs::CLabelsPrefs::SetLabelType(const LabelType& type) {
    auto [it, added] = m_labelTypes.try_emplace(type.m_name, type);
    LabelType& tracked = it->second;
    const bool changed =
        added || tracked.m_inkColor != type.m_inkColor || tracked.m_inkWidth != type.m_inkWidth;
    tracked = type;
    PlaceType(tracked);
    return changed ? 1 : 0;
}

void CScrivoPrefs::CLabelsPrefs::TrackLabelPref(const std::string& name,
                                                const std::string& attributeName,
                                                unsigned long inkColor, unsigned inkWidth,
                                                int hasMarrinText, int recognize) {
    auto [it, added] = m_labelTypes.try_emplace(name, name, attributeName, inkColor, inkWidth,
                                                hasMarrinText, recognize);
    if (added) {
        PlaceType(it->second);
    }
}

unsigned long CScrivoPrefs::CLabelsPrefs::GetLabelsInkColor(const std::string& name) const {
    const auto it = m_labelTypes.find(name);
    return it != m_labelTypes.end() ? it->second.m_inkColor : 0;
}

void CScrivoPrefs::CLabelsPrefs::SetLabelsInkColor(const std::string& name, unsigned long color) {
    if (auto it = m_labelTypes.find(name); it != m_labelTypes.end()) {
        it->second.m_inkColor = color;
    }
}

unsigned CScrivoPrefs::CLabelsPrefs::GetLabelsInkWidth(const std::string& name) const {
    const auto it = m_labelTypes.find(name);
    return it != m_labelTypes.end() ? it->second.m_inkWidth : 1;
}

void CScrivoPrefs::CLabelsPrefs::SetLabelsInkWidth(const std::string& name, int width) {
    if (auto it = m_labelTypes.find(name); it != m_labelTypes.end()) {
        it->second.m_inkWidth = static_cast<unsigned>(width);
    }
}

// ---- CScrivoPrefs ----

// Each group applies its defaults as it is built.
CScrivoPrefs::CScrivoPrefs() = default;

CScrivoPrefs& CScrivoPrefs::GetPrefs() {
    static CScrivoPrefs prefs;
    return prefs;
}

void CScrivoPrefs::SetSections(const char* root) {
    CScrivoPrefsBase::SetRegSection(REG_PREFERENCES, root);
    const std::string preferences = m_section;
    m_appPrefs.SetRegSection(REG_APP_PREFS, preferences.c_str());
    m_desktopPrefs.SetRegSection(REG_DESKTOP_PREFS, preferences.c_str());
    m_displayPrefs.SetRegSection(REG_DISP_SETTING_PREFS, preferences.c_str());
    m_labelsPrefs.SetRegSection(REG_LABELS_PREFS, preferences.c_str());
    m_foldersPrefs.SetRegSection(REG_FOLDERS_PREFS, root);
}

void CScrivoPrefs::SetRegSection() {
    SetSections(REG_APP_DEFAULT);
}

int CScrivoPrefs::ReadFromRegistry(const char* root) {
    SetSections(root);
    return ReadFromRegistry();
}

int CScrivoPrefs::ReadFromRegistry() {
    Default();
    if (m_section.empty()) {
        SetRegSection();
    }
    m_appPrefs.ReadFromRegistry();
    m_desktopPrefs.ReadFromRegistry();
    m_foldersPrefs.ReadFromRegistry();
    m_displayPrefs.ReadFromRegistry();
    m_labelsPrefs.ReadFromRegistry();
    return 1;
}

int CScrivoPrefs::WriteToRegistry() {
    if (m_section.empty()) {
        SetRegSection();
    }
    // One change: another program never reads half of the store.
    reg::RegistryTransaction transaction;
    m_appPrefs.WriteToRegistry();
    m_desktopPrefs.WriteToRegistry();
    m_foldersPrefs.WriteToRegistry();
    m_displayPrefs.WriteToRegistry();
    m_labelsPrefs.WriteToRegistry();
    transaction.commit();
    return 1;
}

void CScrivoPrefs::Default() {
    m_appPrefs.Default();
    m_desktopPrefs.Default();
    m_foldersPrefs.Default();
    m_displayPrefs.Default();
    m_labelsPrefs.Default();
}
