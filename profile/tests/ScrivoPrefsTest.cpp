/*
 * Checks that CScrivoPrefs and its groups stay in step with the registry, from section paths and
 * plain values to numbered file lists and label types kept by name. Tests seed keys and read them
 * into a store, or write a store and inspect the keys; a second store serves where the first one's
 * memory could hide a lost write. ReadFromRegistry with a root also moves the groups below it. The
 * failure test puts a switchable SQLite file system under the registry, which has to be installed
 * before the database is opened.
 */
#include "profile/ScrivoPrefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "profile/QVRegKey.h"

namespace reg = zoq::platform::registry;
using reg::ERROR_SUCCESS;
using LabelType = CScrivoPrefs::CLabelsPrefs::LabelType;

namespace {

// Given to the store without "Software\", which the store adds itself; the two paths below carry
// it because the tests use them on the registry directly. Folders lies beside Preferences, not
// inside it.
constexpr const char* kRoot = "ZOQ\\ZOQ Scrivello Pro\\1.0";
const std::string kFolders = std::string("Software\\") + kRoot + "\\Folders";
const std::string kPrefs = std::string("Software\\") + kRoot + "\\Preferences";

class ScrivoPrefsTest : public ::testing::Test {
protected:
    // Opens or creates a key so that a test can seed or alter values behind the store's back.
    CQVRegKey createKey(const std::string& path) {
        CQVRegKey key;
        EXPECT_EQ(key.Create(reg::HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        return key;
    }

    // A missing key and a missing value both give nullopt, which stays distinct from a stored
    // empty string. Opening the key for reading does not create it, so a check leaves no trace.
    std::optional<std::string> storedString(const std::string& path, const char* name) {
        CQVRegKey key;
        std::string value;
        if (key.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) != ERROR_SUCCESS ||
            key.QueryValue(value, name) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return value;
    }

    // The optional keeps a missing number apart from a stored zero.
    std::optional<CQVRegKey::DWORD> storedInt(const std::string& path, const char* name) {
        CQVRegKey key;
        CQVRegKey::DWORD value = 0;
        if (key.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) != ERROR_SUCCESS ||
            key.QueryValue(value, name) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return value;
    }

    // Copies the list through its public count and index, so that content and order can be
    // compared in a single expectation.
    static std::vector<std::string> folderList(CScrivoPrefs::CFoldersPrefs& group) {
        std::vector<std::string> list;
        list.reserve(static_cast<size_t>(group.GetFolderCount()));
        for (int i = 0; i < group.GetFolderCount(); ++i) {
            list.push_back(group.GetFolder(i));
        }
        return list;
    }

    zoq::test::TempHome home_;
};

// A file system for SQLite that refuses every write while armed: a commit then
// fails the way it does on a full or failing disk. Made the default, so the
// registry file of a data root opened afterwards goes through it.
class FailingWrites {
public:
    // The local static makes registration happen once, however often this is called. The instance
    // exists only for its constructor; the state SQLite points to lives in the static members and
    // lasts until the process ends.
    static void install() {
        static FailingWrites instance;
        static_cast<void>(instance);
    }
    // The flag is looked at on each write and sync, so arming also affects files that are already
    // open.
    static void arm(bool on) { armed_ = on; }

private:
    // SQLite allocates one block of szOsFile bytes per file and treats its start as an
    // sqlite3_file. The base must therefore stay the first member, or the casts between the two
    // types break. The wrapped file's own object lies directly behind this struct in the same
    // block, and real points to it.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    // Starts from a copy of the default file system and replaces only its name, object size and
    // open function. Other services, such as deleting files or telling the time, keep the original
    // function pointers.
    FailingWrites() {
        // A null name asks for the current default. This must happen before the registration
        // below, after which the answer would be this wrapper and each open would call itself.
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "failing-writes";
        // Room for the wrapper and for the real file's object behind it. With sizeof(File) alone,
        // the real open would write past the block.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &open;
        // The version of zero marks the table as not filled yet; open tests for it.
        methods_ = {};
        // The second argument makes this the default, so connections that name no file system use
        // it.
        sqlite3_vfs_register(&vfs_, 1);
    }

    // Valid because base is the first member of File, so both pointers have the same address.
    static sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    // Opens the real file in the space behind the wrapper and then puts the forwarding table in
    // front of it. SQLite sees only the wrapper, and the forwarders pass each call on to the real
    // object.
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* wrapper = reinterpret_cast<File*>(file);
        wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        // The real file system gets its own object and the inner file, not the wrapper, since it
        // interprets both by its own layout.
        const int rc = real_->xOpen(real_, name, wrapper->real, flags, outFlags);
        // SQLite calls xClose after a failed open whenever pMethods is set. With no real methods
        // to forward to, the wrapper has to report null as well, or that close would go through a
        // null table.
        if (wrapper->real->pMethods == nullptr) {
            wrapper->base.pMethods = nullptr;
            return rc;
        }
        // Filled at the first open that yields methods and shared by later files. A copied entry
        // left in place would be called with the wrapper instead of the real file, so each one is
        // replaced or cleared. The forwarders look up the real file's own table at each call, so
        // files with different tables can share this one.
        if (methods_.iVersion == 0) {
            methods_ = *wrapper->real->pMethods;
            methods_.xClose = [](sqlite3_file* f) {
                return realOf(f)->pMethods->xClose(realOf(f));
            };
            methods_.xRead = [](sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
                return realOf(f)->pMethods->xRead(realOf(f), data, size, offset);
            };
            // While armed, nothing reaches the real file and SQLite receives a write error. Reads,
            // locks and truncation do not look at the flag and go on working.
            methods_.xWrite = [](sqlite3_file* f, const void* data, int size,
                                 sqlite3_int64 offset) {
                return armed_ ? SQLITE_IOERR_WRITE
                              : realOf(f)->pMethods->xWrite(realOf(f), data, size, offset);
            };
            methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return realOf(f)->pMethods->xTruncate(realOf(f), size);
            };
            // Refused as well, so a commit cannot get through on a sync alone.
            methods_.xSync = [](sqlite3_file* f, int flags) {
                return armed_ ? SQLITE_IOERR_FSYNC : realOf(f)->pMethods->xSync(realOf(f), flags);
            };
            methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return realOf(f)->pMethods->xFileSize(realOf(f), size);
            };
            methods_.xLock = [](sqlite3_file* f, int level) {
                return realOf(f)->pMethods->xLock(realOf(f), level);
            };
            methods_.xUnlock = [](sqlite3_file* f, int level) {
                return realOf(f)->pMethods->xUnlock(realOf(f), level);
            };
            methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
            };
            methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
            };
            methods_.xSectorSize = [](sqlite3_file* f) {
                return realOf(f)->pMethods->xSectorSize(realOf(f));
            };
            methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
                return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
            };
            // The four shared-memory methods serve SQLite's write-ahead log. They are forwarded
            // unchanged, even while armed.
            methods_.xShmMap = [](sqlite3_file* f, int region, int size, int extend,
                                  void volatile** out) {
                return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
            };
            methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
            };
            methods_.xShmBarrier = [](sqlite3_file* f) {
                realOf(f)->pMethods->xShmBarrier(realOf(f));
            };
            methods_.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
                return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
            };
            // Memory mapping would bypass xRead; leave it off.
            methods_.iVersion = 2;
            // SQLite uses these two only from table version 3 on. Clearing them also removes the
            // copied pointers, which expect the real file and not the wrapper.
            methods_.xFetch = nullptr;
            methods_.xUnfetch = nullptr;
        }
        // From here on SQLite's calls for this file go through the forwarding table.
        wrapper->base.pMethods = &methods_;
        return rc;
    }

    // Static because SQLite calls plain function pointers: open and the lambdas have no object to
    // reach state through. SQLite also keeps the address of vfs_, so it must outlive each
    // connection.
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_io_methods methods_{};
    static inline bool armed_ = false;
};

}  // namespace

TEST_F(ScrivoPrefsTest, SectionsFollowTheRoot) {
    CScrivoPrefs prefs;
    // Without an argument the store is placed below the default root, and the groups' sections are
    // derived from it.
    prefs.SetRegSection();
    const std::string base = CScrivoPrefs::REG_APP_DEFAULT;
    EXPECT_EQ(prefs.GetRegSection(), base + "\\Preferences");
    EXPECT_EQ(prefs.GetAppPrefs().GetRegSection(), base + "\\Preferences\\Application");
    EXPECT_EQ(prefs.GetDesktopPrefs().GetRegSection(), base + "\\Preferences\\Desktop");
    EXPECT_EQ(prefs.GetDisplaySettingsPrefs().GetRegSection(), base + "\\Preferences\\Display");
    EXPECT_EQ(prefs.GetLabelsPrefs().GetRegSection(), base + "\\Preferences\\Labels");
    EXPECT_EQ(prefs.GetFoldersPrefs().GetRegSection(), base + "\\Folders");

    // Seeded below kRoot before the read, which has to move the groups there and find both values.
    createKey(kPrefs + "\\Application").SetValue(3u, "Undo Levels");
    createKey(kFolders).SetValue("/data/ink", "Folder Dir");
    prefs.ReadFromRegistry(kRoot);
    EXPECT_EQ(prefs.GetAppPrefs().GetUndoLevels(), 3u);
    EXPECT_EQ(prefs.GetFoldersPrefs().GetFolderDirectory(), "/data/ink");

    // A store that was never placed reads and writes below the default root.
    CScrivoPrefs unplaced;
    // Writing stores values nobody has set too, so the default of 10 undo levels appears in the
    // registry.
    unplaced.WriteToRegistry();
    EXPECT_EQ(storedInt("Software\\" + base + "\\Preferences\\Application", "Undo Levels"), 10u);
}

TEST_F(ScrivoPrefsTest, RoundTripsAndReadsChangesUnderneath) {
    CScrivoPrefs prefs;
    auto& app = prefs.GetAppPrefs();
    auto& desktop = prefs.GetDesktopPrefs();
    auto& display = prefs.GetDisplaySettingsPrefs();
    auto& folders = prefs.GetFoldersPrefs();
    auto& labels = prefs.GetLabelsPrefs();
    // Tracked before the read so that the label takes part in it. Nothing is stored for it yet, so
    // the tracked colour and width stay.
    labels.TrackLabelPref("Keyword", "lumora.util.KeywordAttribute", 0xFF0000, 1, 1, 1);
    prefs.ReadFromRegistry(kRoot);

    app.SetUndoLevels(25);
    app.SetAutoSaveInterval(120);
    desktop.SetAutoAcceptAll(1);
    desktop.SetUploadViewIndex(2);
    desktop.SetActivePad("Pad 7");
    // A negative number shows that the sign survives storage.
    desktop.SetLastRefresh(-5);
    display.SetDefaultInkColor(0x0000FF);  // red, as a Windows colour value
    display.SetDefaultInkWidth(3);
    display.SetDefaultAnnotatedInkColor(0x00FF00);
    display.SetDefaultAnnotatedInkWidth(2);
    display.SetAntiAliasing(0);
    display.SetUpperPaneHeight(240);
    display.SetDisplayInkOrTextForCommentedInk(1);
    // 8 + 300 + 4 = 312 characters, so a short fixed buffer anywhere on the way would cut the
    // path.
    const std::string longPath = "/home/u/" + std::string(300, 'n') + ".nbk";
    folders.SetFolderDirectory(longPath.c_str());
    folders.SetFolderExtension(".ink");
    folders.SetMaxTNCacheCount(50);
    labels.SetMarrinAltCount(7);
    labels.SetLabelsInkWidth("Keyword", 4);
    ASSERT_EQ(prefs.WriteToRegistry(), 1);
    // Added after the whole store was written: both calls have to save the lists themselves, since
    // nothing else writes before the copy reads.
    folders.AddFolder(longPath.c_str());
    folders.AddFile("/tmp/recent.nbk");

    EXPECT_EQ(storedInt(kPrefs + "\\Display", "Default Ink Color"), 0x0000FFu);
    EXPECT_EQ(storedInt(kPrefs + "\\Labels\\Keyword", "Ink Width"), 4u);

    // A fresh store can have these values only from the registry, not from the memory of the one
    // that wrote them.
    CScrivoPrefs copy;
    // Tracked with other values on purpose: colour 0, width 1 and no recognition must give way to
    // the stored 0xFF0000, 4 and 1.
    copy.GetLabelsPrefs().TrackLabelPref("Keyword", "k", 0, 1, 0, 0);
    copy.ReadFromRegistry(kRoot);
    EXPECT_EQ(copy.GetAppPrefs().GetUndoLevels(), 25u);
    EXPECT_EQ(copy.GetAppPrefs().GetAutoSaveInterval(), 120u);
    EXPECT_EQ(copy.GetDesktopPrefs().IsAutoAcceptAll(), 1);
    EXPECT_EQ(copy.GetDesktopPrefs().GetUploadViewIndex(), 2);
    EXPECT_EQ(copy.GetDesktopPrefs().GetActivePad(), "Pad 7");
    EXPECT_EQ(copy.GetDesktopPrefs().GetLastRefresh(), -5);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetDefaultInkColor(), 0x0000FFu);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetDefaultInkWidth(), 3u);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetDefaultAnnotatedInkColor(), 0x00FF00u);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetDefaultAnnotatedInkWidth(), 2u);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().IsAntiAliasing(), 0);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetUpperPaneHeight(), 240);
    EXPECT_EQ(copy.GetDisplaySettingsPrefs().GetDisplayInkOrTextForCommentedInk(), 1);
    EXPECT_EQ(copy.GetFoldersPrefs().GetFolderDirectory(), longPath);
    EXPECT_EQ(copy.GetFoldersPrefs().GetFolderExtension(), ".ink");
    EXPECT_EQ(copy.GetFoldersPrefs().GetMaxTNCacheCount(), 50u);
    EXPECT_EQ(folderList(copy.GetFoldersPrefs()), std::vector<std::string>{longPath});
    ASSERT_EQ(copy.GetFoldersPrefs().GetFileCount(), 1);
    EXPECT_EQ(copy.GetFoldersPrefs().GetFile(0), "/tmp/recent.nbk");
    EXPECT_EQ(copy.GetLabelsPrefs().GetMarrinAltCount(), 7);
    EXPECT_EQ(copy.GetLabelsPrefs().GetLabelsInkColor("Keyword"), 0xFF0000u);
    EXPECT_EQ(copy.GetLabelsPrefs().GetLabelsInkWidth("Keyword"), 4u);
    EXPECT_EQ(copy.GetLabelsPrefs().GetLabelType(0).recognize, 1);

    // Changed underneath, then read again: the registry wins, lists are not doubled.
    createKey(kPrefs + "\\Application").SetValue(4u, "Undo Levels");
    // With the stored 3 deleted, the next read has to return to the default of 1 and not keep the
    // 3 still held in memory.
    createKey(kPrefs + "\\Display").DeleteValue("Default Ink Width");
    // Without an argument the store reads again from the root it was already placed at.
    prefs.ReadFromRegistry();
    EXPECT_EQ(app.GetUndoLevels(), 4u);
    EXPECT_EQ(display.GetDefaultInkWidth(), 1u);
    EXPECT_EQ(folders.GetFolderCount(), 1);
    EXPECT_EQ(folders.GetFileCount(), 1);
    EXPECT_EQ(folders.EraseTNCache(), 0);
}

TEST_F(ScrivoPrefsTest, FolderListsSkipGapsAndShrinkOnRemoval) {
    {
        CQVRegKey key = createKey(kFolders);
        // A count of 3 covers the indexes 0 to 2. The empty Folder1 is skipped and Folder3 lies
        // outside, which leaves /a.nbk and /c.nbk.
        key.SetValue(3u, "Folder Count");
        key.SetValue("/a.nbk", "Folder0");
        key.SetValue("", "Folder1");
        key.SetValue("/c.nbk", "Folder2");
        key.SetValue("/beyond.nbk", "Folder3");
        // A damaged count is bounded by the values that exist.
        key.SetValue(0x7FFFFFFFu, "Recent Count");
        // Stored in reverse to show that the list follows the number in the name, not the order of
        // writing.
        key.SetValue("/r1", "Recent1");
        key.SetValue("/r0", "Recent0");
        // Not the way index 1 is spelled in a value name, so it must not become a third entry.
        key.SetValue("/odd", "Recent01");
    }
    CScrivoPrefs prefs;
    prefs.ReadFromRegistry(kRoot);
    auto& group = prefs.GetFoldersPrefs();
    EXPECT_EQ(folderList(group), (std::vector<std::string>{"/a.nbk", "/c.nbk"}));
    ASSERT_EQ(group.GetFileCount(), 2);
    EXPECT_EQ(group.GetFile(0), "/r0");
    EXPECT_EQ(group.GetFile(1), "/r1");

    group.AddFolder("/d.nbk");
    // A path that is not in the list changes nothing.
    group.RemoveFolder("/nothing");
    // The list a, c, d becomes c, d, and the stored values are renumbered from zero. The former
    // Folder2 has to go, or the registry would keep a leftover of the longer list.
    group.RemoveFolder("/a.nbk");
    EXPECT_EQ(folderList(group), (std::vector<std::string>{"/c.nbk", "/d.nbk"}));
    EXPECT_EQ(storedString(kFolders, "Folder0"), "/c.nbk");
    EXPECT_EQ(storedString(kFolders, "Folder1"), "/d.nbk");
    EXPECT_EQ(storedString(kFolders, "Folder2"), std::nullopt);
    EXPECT_EQ(storedInt(kFolders, "Folder Count"), 2u);
    // Values at or past the stored count were never part of the list.
    EXPECT_EQ(storedString(kFolders, "Folder3"), "/beyond.nbk");

    // Two entries allow only the indexes 0 and 1; the access is checked and throws.
    EXPECT_THROW(group.GetFolder(2), std::out_of_range);
}

TEST_F(ScrivoPrefsTest, LabelTypesAreTrackedByName) {
    CScrivoPrefs prefs;
    auto& labels = prefs.GetLabelsPrefs();
    labels.TrackLabelPref("todo", "lumora.util.ToDoAttribute", 0x0000FF, 2, 1, 1);
    // A name that is already tracked keeps its first values, as the colour and width below show.
    labels.TrackLabelPref("todo", "other", 0x00FF00, 5, 0, 0);
    for (const char* name : {"b", "B", "ab", "a"}) {
        labels.TrackLabelPref(name, "x", 0, 1, 0, 0);
    }
    EXPECT_EQ(labels.GetLabelsInkColor("todo"), 0x0000FFu);
    EXPECT_EQ(labels.GetLabelsInkWidth("todo"), 2u);
    EXPECT_EQ(labels.GetLabelsInkColor("unknown"), 0u);
    EXPECT_EQ(labels.GetLabelsInkWidth("unknown"), 1u);
    // Setting a colour for an unknown name must not add a type; the count stays at five.
    labels.SetLabelsInkColor("unknown", 7);
    EXPECT_EQ(labels.GetLabelTypeCount(), 5);

    std::vector<std::string> order;
    order.reserve(static_cast<size_t>(labels.GetLabelTypeCount()));
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        order.push_back(labels.GetLabelType(i).name);
    }
    // Sorted by character code, so the capital "B" comes before "a". Indexes depend on this order,
    // and adding a name can shift those after it.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b", "todo"}));

    // The rows build on one another, since each starts from what the previous one stored. The
    // expected result is 1 only when the colour or the width differs from the stored type.
    const struct {
        const char* what;
        unsigned long color;
        unsigned width;
        int recognize;
        int expected;
    } changes[] = {
        {"recognise flag only", 0x0000FF, 2, 0, 0},
        {"colour", 0x123456, 2, 0, 1},
        {"width", 0x123456, 3, 0, 1},
        {"nothing", 0x123456, 3, 0, 0},
    };
    for (const auto& c : changes) {
        LabelType type = labels.GetLabelType(4);
        type.inkColor = c.color;
        type.inkWidth = c.width;
        type.recognize = c.recognize;
        EXPECT_EQ(labels.SetLabelType(type), c.expected) << c.what;
    }
    // The first row reported 0, yet its flag was stored: the return value does not cover a change
    // of recognition.
    EXPECT_EQ(labels.GetLabelType(4).recognize, 0);
    // An unknown name is added and counts as a change.
    EXPECT_EQ(labels.SetLabelType(LabelType("new", "n", 0, 1, 0, 0)), 1);
    EXPECT_EQ(labels.GetLabelTypeCount(), 6);

    // Tracked values survive where the registry has none; stored ones win.
    createKey(kPrefs + "\\Labels\\todo").SetValue(9u, "Ink Width");
    prefs.ReadFromRegistry(kRoot);
    // Only the width was stored. The colour keeps the value set in memory by the table, while the
    // width goes from 3 to the stored 9.
    EXPECT_EQ(labels.GetLabelsInkColor("todo"), 0x123456u);
    EXPECT_EQ(labels.GetLabelsInkWidth("todo"), 9u);
    EXPECT_EQ(labels.GetLabelType(0).GetRegSection(),
              std::string(kRoot) + "\\Preferences\\Labels\\B");

    // A type added after the store was placed still writes below its group.
    labels.SetLabelType(LabelType("late", "l", 0x42, 1, 0, 0));
    prefs.WriteToRegistry();
    EXPECT_EQ(storedInt(kPrefs + "\\Labels\\late", "Ink Color"), 0x42u);
    // Nothing may land directly in Software, above the store's root.
    EXPECT_EQ(storedInt("Software", "Ink Color"), std::nullopt);
}

// A commit that fails is reported, and none of the change is stored.
TEST(ScrivoPrefsFailureTest, FailedCommitIsReportedAndStoresNothing) {
    // Installed before the temporary home exists, so that its registry file is opened through the
    // wrapper. The fixture used above would build its home before the test body runs, hence a
    // plain TEST.
    FailingWrites::install();
    zoq::test::TempHome home;
    CScrivoPrefs prefs;
    prefs.ReadFromRegistry(kRoot);
    auto& folders = prefs.GetFoldersPrefs();
    // Together with the undo level of 4, this is the last good state the failed writes must leave
    // untouched.
    folders.SetFolderDirectory("/before");
    prefs.GetAppPrefs().SetUndoLevels(4);
    ASSERT_EQ(prefs.WriteToRegistry(), 1);

    folders.AddFolder("/notebooks/a");  // writes the folders group alone
    // Changed in memory only, like the undo level after it, so the coming writes have something to
    // lose.
    folders.SetFolderDirectory("/after");
    prefs.GetAppPrefs().SetUndoLevels(9);
    // Three writes are tried while the disk refuses: the whole store, the folders group and the
    // application group. Their results are kept and compared only after writing is allowed again.
    FailingWrites::arm(true);
    const int whole = prefs.WriteToRegistry();
    const int group = folders.WriteToRegistry();
    const int app = prefs.GetAppPrefs().WriteToRegistry();
    FailingWrites::arm(false);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(app, 0);

    // A new store shows what was really committed. The old one still holds "/after" and 9 in
    // memory and would hide the difference.
    CScrivoPrefs stored;
    stored.ReadFromRegistry(kRoot);
    EXPECT_EQ(stored.GetFoldersPrefs().GetFolderDirectory(), "/before");
    EXPECT_EQ(stored.GetFoldersPrefs().GetFolderCount(), 1);  // AddFolder's own write held
    EXPECT_EQ(stored.GetAppPrefs().GetUndoLevels(), 4u);

    // Once the disk takes writes again, so does the store.
    EXPECT_EQ(prefs.WriteToRegistry(), 1);
    // The failed attempts did not discard the changes held in memory, so writing again is enough
    // and nothing has to be set a second time.
    stored.ReadFromRegistry(kRoot);
    EXPECT_EQ(stored.GetFoldersPrefs().GetFolderDirectory(), "/after");
    EXPECT_EQ(stored.GetAppPrefs().GetUndoLevels(), 9u);
}
