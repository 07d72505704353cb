// The preferences as the settings store holds them, which another version, a
// preference page or a hand edit may have left in any shape: every value of
// every group, and of a tracked label type, of any type and any bytes. The
// read must give a value of each preference (the stored one or its default)
// and never crash, hang or allocate without bound; the folder and recent
// lists stay within their counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "profile/ScrivoPrefs.h"

namespace {

namespace reg = zoq::platform::registry;

constexpr const char* kRoot = "ZOQ\\ZOQ Scrivello Pro\\1.0\\Scrivello Pro";
constexpr const char* kGroups[] = {
    "Preferences\\Application", "Preferences\\Desktop", "Folders",
    "Preferences\\Display",     "Preferences\\Labels",  "Preferences\\Labels\\Note"};
constexpr const char* kNames[] = {"Undo Levels",
                                  "Auto Save Interval",
                                  "Folder Dir",
                                  "Cache Dir",
                                  "Thumbnail Cache Limit",
                                  "Folder Ext",
                                  "Folder Count",
                                  "Folder0",
                                  "Folder1",
                                  "Recent Count",
                                  "Recent0",
                                  "Recent1",
                                  "Auto Accept Upload",
                                  "Upload View Index",
                                  "Active Pad",
                                  "Last Refresh",
                                  "Default Ink Color",
                                  "Default Ink Width",
                                  "Default Commented Ink Color",
                                  "Default Commented Ink Width",
                                  "Anti Aliasing",
                                  "Upper Pane Height",
                                  "Marrin Alt Count",
                                  "Ink Color",
                                  "Ink Width",
                                  "Marrin Text",
                                  "Recognize"};
constexpr reg::DWORD kTypes[] = {reg::REG_SZ,    reg::REG_EXPAND_SZ, reg::REG_BINARY,
                                 reg::REG_DWORD, reg::REG_MULTI_SZ,  reg::REG_NONE,
                                 reg::DWORD{11}};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zoq::test::TempHome home;
    const std::string root = std::string("Software\\") + kRoot + "\\";
    reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "Software", reg::KEY_ALL_ACCESS).deleteTree("ZOQ");
    std::size_t at = 0;
    while (at + 4 <= size) {
        const char* group = kGroups[data[at] % std::size(kGroups)];
        const char* name = kNames[data[at + 1] % std::size(kNames)];
        const reg::DWORD type = kTypes[data[at + 2] % std::size(kTypes)];
        const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
        const reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root + group);
        reg::RegSetValueEx(key.handle(), name, type, data + at + 4,
                           static_cast<reg::DWORD>(length));
        at += 4 + length;
    }
    CScrivoPrefs prefs;
    prefs.GetLabelsPrefs().TrackLabelPref("Note", "Note", 0, 1, 0, 0);
    check(prefs.ReadFromRegistry(kRoot) == 1);
    const auto& folders = prefs.GetFoldersPrefs();
    for (int i = 0; i < folders.GetFolderCount(); ++i) {
        (void)const_cast<CScrivoPrefs::CFoldersPrefs&>(folders).GetFolder(i);
    }
    for (int i = 0; i < prefs.GetLabelsPrefs().GetLabelTypeCount(); ++i) {
        (void)prefs.GetLabelsPrefs().GetLabelType(i);
    }
    return 0;
}
