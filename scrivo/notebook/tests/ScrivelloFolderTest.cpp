#include "scrivo/notebook/ScrivelloFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/fs/UniqueFd.h"
#include "platform/fs/WriteStep.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

void writeNotebook(const fs::path& path, int pages) {
    Lumora::CachedPageSet set;
    for (int i = 0; i < pages; ++i) {
        set.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1000 + i));
    }
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

// Pages of the file as a fresh opener sees them, every page read; -1 when the
// file cannot be read.
int pagesIn(const fs::path& path) {
    try {
        Lumora::FileStorage storage(path.string());
        Lumora::CachedPageSet set(storage, nullptr);
        for (int i = 0; i < set.pageCount(); ++i) {
            set.pageAt(i).scribbles();
        }
        return set.pageCount();
    } catch (const std::exception&) {
        return -1;
    }
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Names in the folder other than the notebooks a scenario made itself.
std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".nbk") {
            names.push_back(name);
        }
    }
    return names;
}

void change(ScrivelloFolder& folder) {
    folder.getPageSet().addPage(Lumora::Page(Lumora::PageSize::_letterSize, 5000));
    folder.addChange();
}

struct Library {
    zoq::test::TempDir dir;
    fs::path notebook = dir / "Work.nbk";
    fs::path backup = dir / "#Work#.BAK";

    Library() { writeNotebook(notebook, 1); }
};

// A notebook with one change auto-saved and one more to save, made afresh for
// each run of a fault test.
struct SaveAfterAutoSave {
    std::unique_ptr<ScrivelloFolder> folder;
    std::unique_ptr<Library> lib;

    void setUp() {
        folder.reset();
        lib = std::make_unique<Library>();
        folder = std::make_unique<ScrivelloFolder>("Work", lib->notebook.string(), 10);
        change(*folder);
        ASSERT_TRUE(folder->autoSave());
        change(*folder);
    }
};

}  // namespace

TEST(ScrivelloFolderTest, BackupNameDropsOnlyTheNotebookExtension) {
    const struct {
        const char* path;
        const char* backup;
    } cases[] = {
        {"/lib/Work.nbk", "/lib/#Work#.BAK"},     {"/lib/Work.old", "/lib/#Work.old#.BAK"},
        {"/lib/Work.NBK", "/lib/#Work.NBK#.BAK"}, {"/lib/Work", "/lib/#Work#.BAK"},
        {"/lib.d/Work", "/lib.d/#Work#.BAK"},     {"/lib/Work.old.nbk", "/lib/#Work.old#.BAK"},
        {"/lib/.nbk", "/lib/#.nbk#.BAK"},         {"Work.nbk", "#Work#.BAK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrivelloFolder::makeAutoSaveFileName(c.path), c.backup) << c.path;
    }
}

TEST(ScrivelloFolderTest, LoadingNamesThePagesAndRefusesAMissingFile) {
    Library lib;
    ScrivelloFolder folder("Work", lib.notebook.string(), 10);
    EXPECT_EQ(Lumora::LocationAttribute::getLocation(folder.getPageSet()), "Work");
    EXPECT_FALSE(folder.hasUnsavedChanges());

    ScrivelloFolder missing("Gone", (lib.dir / "Gone.nbk").string(), 10);
    try {
        missing.getPageSet();
        FAIL() << "loaded a missing file";
    } catch (const Lumora::IOException& e) {
        EXPECT_STREQ(e.what(), "Unable to Access File");
    }
    EXPECT_FALSE(missing.isLoaded());
}

TEST(ScrivelloFolderTest, Scenarios) {
    const struct {
        const char* name;
        std::function<void(Library&, ScrivelloFolder&)> run;
    } scenarios[] = {
        {"auto-save without changes creates nothing",
         [](Library& lib, ScrivelloFolder& folder) {
             EXPECT_FALSE(folder.autoSave());
             folder.getPageSet();
             EXPECT_FALSE(folder.autoSave());
             EXPECT_FALSE(fs::exists(lib.backup));
         }},
        {"auto-saves write only the back-up",
         [](Library& lib, ScrivelloFolder& folder) {
             const std::string before = bytesOf(lib.notebook);
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             EXPECT_TRUE(folder.isBackupInUse());
             EXPECT_EQ(pagesIn(lib.backup), 2);
             EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(lib.backup),
                       std::chrono::minutes(1));
             change(folder);
             EXPECT_TRUE(folder.autoSave());
             EXPECT_EQ(pagesIn(lib.backup), 3);
             EXPECT_FALSE(folder.autoSave());
             EXPECT_EQ(bytesOf(lib.notebook), before);
         }},
        {"save after auto-save keeps the saved state and the mode bits",
         [](Library& lib, ScrivelloFolder& folder) {
             fs::permissions(lib.notebook, fs::perms(0640));
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             change(folder);
             ASSERT_TRUE(folder.save());
             EXPECT_EQ(pagesIn(lib.notebook), 3);
             EXPECT_EQ(fs::status(lib.notebook).permissions(), fs::perms(0640));
             EXPECT_EQ(strays(lib.dir.path()), std::vector<std::string>{});
             EXPECT_FALSE(folder.isBackupInUse());
             EXPECT_EQ(folder.getStorageName(), lib.notebook.string());
             change(folder);  // the page set writes to the notebook again
             ASSERT_TRUE(folder.save());
             EXPECT_EQ(pagesIn(lib.notebook), 4);
         }},
        {"change, save, undo, auto-save, save",
         [](Library& lib, ScrivelloFolder& folder) {
             change(folder);
             ASSERT_TRUE(folder.save());
             auto pages = folder.getPageSet();
             pages.deletePageAt(pages.pageCount() - 1);
             folder.removeChange();
             ASSERT_TRUE(folder.autoSave());
             EXPECT_EQ(pagesIn(lib.backup), 1);
             EXPECT_EQ(pagesIn(lib.notebook), 2);
             ASSERT_TRUE(folder.save());
             EXPECT_EQ(pagesIn(lib.notebook), 1);
             EXPECT_FALSE(fs::exists(lib.backup));
         }},
        {"a read-only notebook is not auto-saved",
         [](Library& lib, ScrivelloFolder& folder) {
             change(folder);
             fs::permissions(lib.notebook, fs::perms(0444));
             EXPECT_FALSE(folder.canAutoSave());
             EXPECT_FALSE(folder.autoSave());
             EXPECT_FALSE(fs::exists(lib.backup));
         }},
        {"renaming onto an existing name changes nothing",
         [](Library& lib, ScrivelloFolder& folder) {
             writeNotebook(lib.dir / "Home.nbk", 4);
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             EXPECT_FALSE(folder.rename("Home"));
             EXPECT_EQ(folder.getName(), "Work");
             EXPECT_EQ(pagesIn(lib.dir / "Home.nbk"), 4);
             EXPECT_EQ(pagesIn(lib.notebook), 1);
             EXPECT_TRUE(fs::exists(lib.backup));
         }},
        {"renaming moves the notebook and its back-up",
         [](Library& lib, ScrivelloFolder& folder) {
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             ASSERT_TRUE(folder.rename("Home"));
             EXPECT_EQ(folder.getName(), "Home");
             EXPECT_EQ(Lumora::LocationAttribute::getLocation(folder.getPageSet()), "Home");
             EXPECT_FALSE(fs::exists(lib.notebook));
             EXPECT_FALSE(fs::exists(lib.backup));
             ASSERT_TRUE(folder.save());
             EXPECT_EQ(pagesIn(lib.dir / "Home.nbk"), 2);
             EXPECT_EQ(strays(lib.dir.path()), std::vector<std::string>{});
         }},
        {"close discards auto-saved changes",
         [](Library& lib, ScrivelloFolder& folder) {
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             folder.close();
             EXPECT_FALSE(fs::exists(lib.backup));
             EXPECT_EQ(pagesIn(lib.notebook), 1);
             EXPECT_EQ(folder.getPageSet().pageCount(), 1);
         }},
        {"an empty notebook auto-saves and saves",
         [](Library& lib, ScrivelloFolder& folder) {
             folder.close();
             std::ofstream(lib.notebook, std::ios::trunc).close();
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             EXPECT_EQ(pagesIn(lib.backup), 1);
             ASSERT_TRUE(folder.save());
             EXPECT_EQ(pagesIn(lib.notebook), 1);
         }},
        {"reset empties the notebook",
         [](Library& lib, ScrivelloFolder& folder) {
             change(folder);
             ASSERT_TRUE(folder.autoSave());
             ASSERT_TRUE(folder.reset());
             EXPECT_FALSE(folder.isLoaded());
             EXPECT_EQ(fs::file_size(lib.notebook), 0u);
             EXPECT_FALSE(fs::exists(lib.backup));
             EXPECT_EQ(folder.getPageSet().pageCount(), 0);
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Library lib;
        {
            ScrivelloFolder folder("Work", lib.notebook.string(), 10);
            scenario.run(lib, folder);
        }
        EXPECT_FALSE(fs::exists(lib.backup)) << "the folder left its back-up";
    }
}

// A crash at any step of a save after an auto-save leaves a whole notebook.
// Work.nbk and Work beside it have one back-up name: the second may not take
// over, or delete, the back-up that holds the first one's changes.
TEST(ScrivelloFolderTest, NotebooksSharingABackupNameKeepTheirOwnContent) {
    Library library;
    const fs::path other = library.dir / "Work";
    writeNotebook(other, 3);
    ScrivelloFolder first(library.notebook.string(), 10);
    change(first);
    ASSERT_TRUE(first.autoSave());
    {
        ScrivelloFolder second(other.string(), 10);
        change(second);
        EXPECT_FALSE(second.autoSave());
        EXPECT_FALSE(second.isBackupInUse());
        EXPECT_EQ(pagesIn(library.backup), 2);
        ASSERT_TRUE(second.save());
        second.close();
    }  // closed and destroyed: the first one's back-up stays
    EXPECT_EQ(pagesIn(library.backup), 2);
    change(first);
    ASSERT_TRUE(first.autoSave());
    ASSERT_TRUE(first.save());
    EXPECT_EQ(pagesIn(library.notebook), 3);
    EXPECT_EQ(pagesIn(other), 4);
    EXPECT_FALSE(fs::exists(library.backup));

    // Once the first has let go, the second may use the name.
    ScrivelloFolder second(other.string(), 10);
    change(second);
    EXPECT_TRUE(second.autoSave());
}

// What a program that ends abnormally leaves for the restore offer, which
// looks for each notebook's back-up under makeAutoSaveFileName.
TEST(ScrivelloFolderTest, NotebooksDifferingInExtensionEachLeaveTheirOwnBackup) {
    Library lib;
    const fs::path other = lib.dir / "Work.old";
    writeNotebook(other, 3);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScrivelloFolder work(lib.notebook.string(), 10);
        ScrivelloFolder old(other.string(), 10);
        change(work);
        change(old);
        const bool both = work.autoSave() && old.autoSave();
        ::_exit(both ? 0 : 1);  // no clean-up: the back-ups stay behind
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a notebook got no back-up";
    EXPECT_EQ(pagesIn(ScrivelloFolder::makeAutoSaveFileName(lib.notebook.string())), 2);
    EXPECT_EQ(pagesIn(ScrivelloFolder::makeAutoSaveFileName(other.string())), 4);
}

// A second program that opens a notebook gets it read-only and is told; it
// can neither save, auto-save, move nor empty it, nor delete its back-up.
TEST(ScrivelloFolderTest, ASecondProgramOpensTheNotebookReadOnly) {
    Library lib;
    ScrivelloFolder writer("Work", lib.notebook.string(), 10);
    change(writer);
    ASSERT_TRUE(writer.autoSave());
    EXPECT_FALSE(writer.isOpenElsewhere());
    const std::string notebookBytes = bytesOf(lib.notebook);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        const auto check = [&](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "second program: %s\n", what);
                ++failures;
            }
        };
        zoq::platform::ScriptedPrompter prompter;
        zoq::platform::ScopedPrompter installed(prompter);
        {
            ScrivelloFolder second(lib.notebook.string(), 10);
            check(ScrivelloFolder::isOpenForWriting(lib.notebook.string()), "lock not seen");
            check(second.getPageSet().pageCount() == 1, "not loaded");
            check(second.isOpenElsewhere(), "not read-only");
            const auto requests = prompter.requests();
            check(requests.size() == 1, "not told at open");
            const std::string told = requests.empty() ? std::string() : requests[0].text;
            check(told.find(lib.notebook.string()) != std::string::npos, "file not named");
            change(second);
            check(!second.canAutoSave() && !second.autoSave(), "auto-saved");
            try {
                second.save();
                check(false, "saved");
            } catch (const Lumora::IOException& e) {
                check(e.what() == told, "save error differs from the message at open");
            }
            check(!second.rename("Moved"), "renamed");
            check(!second.reset(), "emptied");
        }
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bytesOf(lib.notebook), notebookBytes);
    EXPECT_EQ(pagesIn(lib.backup), 2) << "the second program touched the back-up";

    // Another spelling of the path, in this program too, is still a second opener.
    const fs::path link = lib.dir / "Link.nbk";
    fs::create_symlink(lib.notebook, link);
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    ScrivelloFolder again(link.string(), 10);
    again.getPageSet();
    EXPECT_TRUE(again.isOpenElsewhere());
    again.close();

    change(writer);
    ASSERT_TRUE(writer.save());
    EXPECT_EQ(pagesIn(lib.notebook), 3);
    writer.close();
    EXPECT_FALSE(ScrivelloFolder::isOpenForWriting(lib.notebook.string()));
    again.getPageSet();
    EXPECT_FALSE(again.isOpenElsewhere()) << "the lock outlived the writer";
    EXPECT_EQ(prompter.requests().size(), 1u);
}

// Two programs of one user with different data roots meet one lock: the
// second opens the notebook read-only and cannot save over the first.
TEST(ScrivelloFolderTest, ProgramsWithTwoDataRootsMeetOneNotebookLock) {
    const zoq::test::TempDir runtime;
    const zoq::test::ScopedEnv session("XDG_RUNTIME_DIR", runtime.path().string());
    const zoq::test::TempDir firstRoot;
    const zoq::test::TempDir secondRoot;
    Library lib;
    const zoq::test::ScopedEnv first("ZOQ_HOME", firstRoot.path().string());
    ScrivelloFolder writer("Work", lib.notebook.string(), 10);
    change(writer);
    ASSERT_FALSE(writer.isOpenElsewhere());
    const std::string notebookBytes = bytesOf(lib.notebook);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ZOQ_HOME", secondRoot.path().c_str(), 1);
        zoq::platform::ScriptedPrompter prompter;
        zoq::platform::ScopedPrompter installed(prompter);
        int failures = 0;
        {
            ScrivelloFolder second(lib.notebook.string(), 10);
            second.getPageSet();
            failures += second.isOpenElsewhere() ? 0 : 1;
            change(second);
            try {
                second.save();
                ++failures;
            } catch (const Lumora::IOException&) {
            }
        }
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second program could write the notebook";
    EXPECT_EQ(bytesOf(lib.notebook), notebookBytes);
    ASSERT_TRUE(writer.save());
    EXPECT_EQ(pagesIn(lib.notebook), 2);
    writer.close();
    EXPECT_FALSE(ScrivelloFolder::isOpenForWriting(lib.notebook.string()));
}

// The back-up a crashed writer leaves is for the restore offer, not for a
// program that had the notebook read-only.
TEST(ScrivelloFolderTest, AReadOnlyOpenerKeepsACrashedWritersBackup) {
    using zoq::platform::UniqueFd;
    Library lib;
    std::array<int, 2> ready{};
    std::array<int, 2> crash{};
    ASSERT_EQ(::pipe(ready.data()), 0);
    ASSERT_EQ(::pipe(crash.data()), 0);
    const UniqueFd readyIn(ready[0]), readyOut(ready[1]), crashIn(crash[0]), crashOut(crash[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(crash[1]);  // so that the parent's going away ends the wait
        ScrivelloFolder writer("Work", lib.notebook.string(), 10);
        change(writer);
        const char state = writer.autoSave() ? 'y' : 'n';
        char ignored = 0;
        if (::write(ready[1], &state, 1) != 1 || ::read(crash[0], &ignored, 1) < 0) {
            ::_exit(2);
        }
        ::_exit(0);  // no clean-up, as in a crash
    }
    char state = 0;
    ASSERT_EQ(::read(readyIn.get(), &state, 1), 1);
    ASSERT_EQ(state, 'y');
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    {
        ScrivelloFolder reader("Work", lib.notebook.string(), 10);
        reader.getPageSet();
        EXPECT_TRUE(reader.isOpenElsewhere());
        ASSERT_EQ(::write(crashOut.get(), "x", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_EQ(pagesIn(lib.backup), 2);
}

// Also where the file system refuses hard links: the save then copies.
TEST(ScrivelloFolderTest, SaveAfterAutoSaveSurvivesACrashAtEveryStep) {
    for (const int refusal : {0, EXDEV}) {
        SCOPED_TRACE("links refused with " + std::to_string(refusal));
        const zoq::test::LinksRefused refused(refusal);
        SaveAfterAutoSave work;
        const int steps = zoq::test::runWithFaults(
            {[&] { work.setUp(); }, [&] { work.folder->save(); },
             [&](const zoq::test::FaultRun& run) {
                 const int pages = pagesIn(work.lib->notebook);
                 EXPECT_TRUE(pages == 1 || pages == 2 || pages == 3) << pages;
                 if (!run.met) {
                     EXPECT_EQ(pages, 3);
                 }
             }},
            zoq::test::kCrashes);
        EXPECT_GT(steps, 2);
    }
}

// A full or failing disk or a failed allocation at any step of the save leaves a
// whole notebook (the old one, or the auto-saved one it was moving in), an error
// that names the file and the reason, and a folder that saves everything once
// the disk is fine again. Also where the file system refuses hard links.
TEST(ScrivelloFolderTest, SaveAfterAutoSaveFailingAtEveryStepKeepsAWholeNotebook) {
    for (const int refusal : {0, EXDEV}) {
        SCOPED_TRACE("links refused with " + std::to_string(refusal));
        const zoq::test::LinksRefused refused(refusal);
        SaveAfterAutoSave work;
        const int steps = zoq::test::runWithFaults(
            {[&] { work.setUp(); }, [&] { work.folder->save(); },
             [&](const zoq::test::FaultRun& run) {
                 const auto& notebook = work.lib->notebook;
                 if (!run.met) {
                     EXPECT_EQ(run.error, "");
                     EXPECT_EQ(pagesIn(notebook), 3);
                     return;
                 }
                 EXPECT_TRUE(zoq::test::namesFileAndReason(run, notebook)) << run.error;
                 const int pages = pagesIn(notebook);
                 EXPECT_TRUE(pages == 1 || pages == 2 ||
                             (pages == 3 && run.where == "flush folder"))
                     << pages;
                 EXPECT_TRUE(work.folder->save());
                 EXPECT_EQ(pagesIn(notebook), 3);
             }},
            zoq::test::kFailures);
        EXPECT_GT(steps, 3);
    }
}

// A save the system refuses through the notebook's own stream (here a file
// size limit, as a full disk would) names the file and the system's reason.
TEST(ScrivelloFolderTest, AFailedStreamWriteNamesTheFileAndTheSystemsReason) {
    struct Case {
        const char* name;
        bool autoSave;
    };
    for (const Case& c : {Case{"save", false}, Case{"auto-save", true}}) {
        SCOPED_TRACE(c.name);
        Library lib;
        const fs::path message = lib.dir / "message.txt";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ScrivelloFolder folder("Work", lib.notebook.string(), 10);
            folder.getPageSet();
            for (int i = 0; i < 50; ++i) {
                change(folder);
            }
            std::signal(SIGXFSZ, SIG_IGN);
            const auto room = static_cast<rlim_t>(fs::file_size(lib.notebook) + 64);
            const rlimit limit{room, room};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                c.autoSave ? folder.autoSave() : folder.save();
            } catch (const Lumora::IOException& e) {
                std::ofstream(message) << e.what();
                _exit(0);
            }
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the save did not fail";
        const std::string told = bytesOf(message);
        EXPECT_TRUE(
            zoq::test::namesFileAndReason(told, c.autoSave ? lib.backup : lib.notebook, EFBIG))
            << told;
        EXPECT_EQ(pagesIn(lib.notebook), 1);
    }
}

// The saved notebook keeps its mode and owner, and a notebook that is a
// symbolic link stays one: the file it leads to takes the save, also on
// another file system, where the back-up beside the link is copied over.
TEST(ScrivelloFolderTest, SaveAfterAutoSaveKeepsModeOwnerAndLinks) {
    const bool root = ::geteuid() == 0;
    std::string elsewhere = "/dev/shm/zoq-folder-XXXXXX";
    const bool haveElsewhere = ::mkdtemp(elsewhere.data()) != nullptr;
    const struct {
        const char* what;
        bool linked;
        bool otherFileSystem;
    } cases[] = {
        {"notebook", false, false},
        {"link to a notebook beside it", true, false},
        {"link to a notebook on another file system", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherFileSystem && !haveElsewhere) {
            continue;
        }
        Library lib;
        fs::path real = lib.notebook;
        if (c.linked) {
            real = c.otherFileSystem ? fs::path(elsewhere) / "Real.nbk" : lib.dir / "Real.nbk";
            fs::copy_file(lib.notebook, real);
            fs::remove(lib.notebook);
            fs::create_symlink(real, lib.notebook);
        }
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        }
        {
            ScrivelloFolder folder("Work", lib.notebook.string(), 10);
            change(folder);
            ASSERT_TRUE(folder.autoSave());
            change(folder);
            ASSERT_TRUE(folder.save());
        }
        EXPECT_EQ(fs::is_symlink(lib.notebook), c.linked);
        EXPECT_EQ(pagesIn(real), 3);
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        EXPECT_EQ(strays(lib.dir.path()), std::vector<std::string>{}) << "beside the link";
        EXPECT_EQ(strays(real.parent_path()), std::vector<std::string>{}) << "beside the notebook";
        fs::remove(real);
    }
    if (haveElsewhere) {
        fs::remove_all(elsewhere);
    }
}

// A notebook whose page table lists a page outside the file opens with the
// pages it can read, but neither auto-save nor save may write that table back
// without the lost page.
TEST(ScrivelloFolderTest, DamagedPageTableIsOnlyRead) {
    Library lib;
    writeNotebook(lib.notebook, 3);
    std::string bytes = bytesOf(lib.notebook);
    const auto table = static_cast<std::size_t>(static_cast<unsigned char>(bytes[6]) << 8 |
                                                static_cast<unsigned char>(bytes[7]));
    bytes.replace(table + 64, 4, std::string("\0\x7F\0\0", 4));
    std::ofstream(lib.notebook, std::ios::binary | std::ios::trunc) << bytes;

    ScrivelloFolder folder("Work", lib.notebook.string(), 10);
    EXPECT_EQ(folder.getPageSet().pageCount(), 2);
    change(folder);
    EXPECT_FALSE(folder.canAutoSave());
    EXPECT_FALSE(folder.autoSave());
    try {
        folder.save();
        FAIL() << "saved a damaged notebook";
    } catch (const Lumora::IOException& e) {
        EXPECT_STREQ(e.what(), "Damaged page table: the file can be read but not saved");
    }
    EXPECT_EQ(bytesOf(lib.notebook), bytes);
    EXPECT_FALSE(fs::exists(lib.backup));
}

namespace {

// A page with one stroke that carries a keyword.
Lumora::Page keywordPage(const std::string& word) {
    Lumora::Page page(Lumora::PageSize::_letterSize, 1000);
    const std::array<float, 3> xs{100, 200, 300};
    const std::array<float, 3> ys{100, 150, 100};
    Lumora::Scribble scribble(1, 1, xs.data(), ys.data(), 3);
    Lumora::AttributeSet attributes = scribble.getAttributes();
    attributes.addAttribute(Lumora::makeHandle<Lumora::KeywordAttribute>(word));
    scribble.setAttributes(attributes);
    page.addScribble(scribble);
    return page;
}

// Written as older programs did, with no label index in the file.
void writeUnindexedNotebook(const fs::path& path, int pages) {
    Lumora::CachedPageSet set;
    for (int i = 0; i < pages; ++i) {
        set.addPage(keywordPage("word " + std::to_string(i)));
    }
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

// Pages whose ink was read from the file so far.
int pagesRead(ScrivelloFolder& folder) {
    const Lumora::PageSet pages = folder.getPageSet();
    int read = 0;
    for (int i = 0; i < pages.pageCount(); ++i) {
        read += Lumora::CachedPage(pages.pageAt(i), false).isUnread() ? 0 : 1;
    }
    return read;
}

// What a fresh opener reads: each page's scribbles by their keywords ("-"
// for none), and the file's size.
std::vector<std::string> contentOf(const fs::path& path) {
    Lumora::FileStorage storage(path.string());
    const Lumora::CachedPageSet set(storage, nullptr);
    std::vector<std::string> content{std::to_string(fs::file_size(path))};
    for (int i = 0; i < set.pageCount(); ++i) {
        const Lumora::Page page = set.pageAt(i);
        std::string words;
        for (int s = 0; s < page.scribbleCount(); ++s) {
            const auto keyword = Lumora::KeywordAttribute::getKeywordAttribute(page.scribbleAt(s));
            words += keyword ? keyword->getText() : std::string("-");
        }
        content.push_back(words);
    }
    return content;
}

// The entries a fresh opener finds, and whether it had to read the ink.
struct Reopened {
    std::int32_t entries;
    int pagesRead;
};

Reopened reopen(const fs::path& path) {
    ScrivelloFolder folder("Work", path.string(), 10);
    const std::int32_t entries = folder.getIndex().size();
    EXPECT_FALSE(folder.hasUnsavedChanges());
    return {entries, pagesRead(folder)};
}

}  // namespace

// Building the index reads all the ink; the notebook keeps what was built, so
// the next open reads the index alone, and never asks to save for it.
TEST(ScrivelloFolderTest, ABuiltIndexIsKeptAndReadWithoutTheInk) {
    zoq::test::TempDir dir;
    const fs::path path = dir / "Work.nbk";
    writeUnindexedNotebook(path, 3);
    {
        ScrivelloFolder folder("Work", path.string(), 10);
        EXPECT_EQ(folder.getIndex().size(), 3);
        EXPECT_EQ(pagesRead(folder), 3);
        EXPECT_FALSE(folder.hasUnsavedChanges());
        EXPECT_FALSE(folder.hasUnsavedIndex());
    }
    Reopened again = reopen(path);
    EXPECT_EQ(again.entries, 3);
    EXPECT_EQ(again.pagesRead, 0);

    // Edits keep the kept index in step.
    {
        ScrivelloFolder folder("Work", path.string(), 10);
        folder.getIndex();
        Lumora::PageSet pages = folder.getPageSet();
        pages.addPage(keywordPage("added"));
        pages.deletePageAt(0);
        folder.addChange();
        EXPECT_TRUE(folder.save());
    }
    again = reopen(path);
    EXPECT_EQ(again.entries, 3);
    EXPECT_EQ(again.pagesRead, 0);
}

// The index waits for the user's own save when there are unsaved changes, and
// a notebook nobody may write is left as it is.
TEST(ScrivelloFolderTest, ABuiltIndexWaitsForTheSaveAndSparesAReadOnlyFile) {
    zoq::test::TempDir dir;
    const fs::path path = dir / "Work.nbk";
    writeUnindexedNotebook(path, 2);
    const std::string before = bytesOf(path);
    {
        ScrivelloFolder folder("Work", path.string(), 10);
        folder.getPageSet().addPage(keywordPage("new"));
        folder.addChange();
        EXPECT_EQ(folder.getIndex().size(), 3);
        EXPECT_TRUE(folder.hasUnsavedIndex());
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_TRUE(folder.autoSave());
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_TRUE(folder.save());
        EXPECT_FALSE(folder.hasUnsavedIndex());
    }
    EXPECT_EQ(reopen(path).pagesRead, 0);

    const fs::path readOnly = dir / "Kept.nbk";
    writeUnindexedNotebook(readOnly, 2);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const std::string untouched = bytesOf(readOnly);
    {
        ScrivelloFolder folder("Kept", readOnly.string(), 10);
        EXPECT_EQ(folder.getIndex().size(), 2);
        EXPECT_FALSE(folder.save());
        folder.close();
    }
    EXPECT_EQ(bytesOf(readOnly), untouched);
}

// The first auto-save copies the notebook on a worker: the back-up it leaves
// is the file the auto-save always made (the notebook with the changes written
// in place, as a save writes them), edits made while it ran included.
TEST(ScrivelloFolderTest, AnAutoSaveOnAWorkerKeepsEditsMadeWhileItRuns) {
    Library lib;
    writeNotebook(lib.notebook, 40);
    const fs::path twin = lib.dir / "Twin.nbk";
    fs::copy_file(lib.notebook, twin);
    const std::string before = bytesOf(lib.notebook);
    const auto edit = [](ScrivelloFolder& folder, int page) {
        Lumora::PageSet pages = folder.getPageSet();
        pages.addPage(keywordPage("added " + std::to_string(page)));
        pages.deletePageAt(page);
        folder.addChange();
    };

    ScrivelloFolder folder("Work", lib.notebook.string(), 10);
    edit(folder, 3);
    ASSERT_TRUE(folder.startAutoSave());
    EXPECT_TRUE(folder.isAutoSaveRunning());
    edit(folder, 7);  // while the copy runs, or before its result is taken
    EXPECT_FALSE(folder.startAutoSave()) << "a second auto-save started beside the first";
    EXPECT_TRUE(folder.finishAutoSave(true));
    EXPECT_FALSE(folder.isAutoSaveRunning());
    EXPECT_TRUE(folder.isBackupInUse());
    EXPECT_FALSE(folder.autoSave()) << "the edit made during the copy was not written";
    EXPECT_TRUE(bytesOf(lib.notebook) == before);

    // The same edits saved in place into a copy of the notebook: the page
    // IDs are new in each, the rest is the same file.
    ScrivelloFolder saved("Twin", twin.string(), 10);
    edit(saved, 3);
    edit(saved, 7);
    ASSERT_TRUE(saved.save());
    EXPECT_EQ(contentOf(lib.backup), contentOf(twin));

    EXPECT_TRUE(folder.save());
    EXPECT_EQ(contentOf(lib.notebook), contentOf(twin));
    EXPECT_FALSE(fs::exists(lib.backup));
}

// A save, a rename or a close while the copy runs wins: the copy is dropped
// and leaves no back-up behind.
TEST(ScrivelloFolderTest, ASaveDuringTheBackupCopyDropsTheCopy) {
    const struct {
        const char* name;
        std::function<void(ScrivelloFolder&)> act;
        int notebookPages;
    } cases[] = {
        {"save", [](ScrivelloFolder& f) { EXPECT_TRUE(f.save()); }, 2},
        {"close", [](ScrivelloFolder& f) { f.close(); }, 1},
        {"rename", [](ScrivelloFolder& f) { EXPECT_TRUE(f.rename("Other")); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        ScrivelloFolder folder("Work", lib.notebook.string(), 10);
        change(folder);
        ASSERT_TRUE(folder.startAutoSave());
        c.act(folder);
        EXPECT_FALSE(folder.isAutoSaveRunning());
        EXPECT_FALSE(folder.isBackupInUse());
        EXPECT_EQ(pagesIn(folder.getPath()), c.notebookPages);
        EXPECT_EQ(strays(lib.dir.path()), std::vector<std::string>{});
    }
}

// Later auto-saves write the changes into the back-up on a worker: an edit
// made while one runs goes with the next, and a save, close, rename or reset
// meanwhile waits for the write, so that no file is left half written.
TEST(ScrivelloFolderTest, ALaterAutoSaveWritesOnAWorkerAndEditsMeanwhileGoNext) {
    {
        Library lib;
        ScrivelloFolder folder("Work", lib.notebook.string(), 10);
        change(folder);
        ASSERT_TRUE(folder.autoSave());
        change(folder);
        ASSERT_TRUE(folder.startAutoSave());
        EXPECT_TRUE(folder.isAutoSaveRunning());
        change(folder);  // while the write runs, or before its result is taken
        EXPECT_FALSE(folder.startAutoSave()) << "a second auto-save started beside the first";
        EXPECT_TRUE(folder.finishAutoSave(true));
        EXPECT_FALSE(folder.isAutoSaveRunning());
        EXPECT_EQ(pagesIn(lib.backup), 3);
        EXPECT_TRUE(folder.autoSave()) << "the edit made during the write was dropped";
        EXPECT_EQ(pagesIn(lib.backup), 4);
        EXPECT_EQ(pagesIn(lib.notebook), 1);
    }
    const struct {
        const char* name;
        std::function<void(ScrivelloFolder&)> act;
        int notebookPages;
        int backupPages;  // -1: no back-up
    } cases[] = {
        {"save", [](ScrivelloFolder& f) { EXPECT_TRUE(f.save()); }, 3, -1},
        {"close", [](ScrivelloFolder& f) { f.close(); }, 1, -1},
        {"rename", [](ScrivelloFolder& f) { EXPECT_TRUE(f.rename("Other")); }, 1, 3},
        {"reset", [](ScrivelloFolder& f) { EXPECT_TRUE(f.reset()); }, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        ScrivelloFolder folder("Work", lib.notebook.string(), 10);
        change(folder);
        ASSERT_TRUE(folder.autoSave());
        change(folder);
        ASSERT_TRUE(folder.startAutoSave());
        c.act(folder);
        EXPECT_FALSE(folder.isAutoSaveRunning());
        EXPECT_EQ(pagesIn(folder.getPath()), c.notebookPages);
        const fs::path backup = folder.getBackupName();
        EXPECT_EQ(fs::exists(backup) ? pagesIn(backup) : -1, c.backupPages);
        EXPECT_FALSE(fs::exists(backup.string() + "-journal"));
    }
}

// A write into the back-up that fails on the worker is told when its result
// is taken, with the file and the reason; the back-up stays as it was and the
// changes unsaved, and the next auto-save writes them.
TEST(ScrivelloFolderTest, AFailedWriteIntoTheBackupIsWrittenAgainNextTime) {
    Library lib;
    ScrivelloFolder folder("Work", lib.notebook.string(), 10);
    change(folder);
    ASSERT_TRUE(folder.autoSave());
    const std::string backupBefore = bytesOf(lib.backup);
    change(folder);
    zoq::platform::setWriteErrorHookForTesting([](zoq::platform::WriteStep) { return ENOSPC; });
    ASSERT_TRUE(folder.startAutoSave());
    try {
        folder.finishAutoSave(true);
        ADD_FAILURE() << "a failed write answered success";
    } catch (const Lumora::IOException& e) {
        EXPECT_TRUE(zoq::test::namesFileAndReason(e.what(), lib.backup, ENOSPC)) << e.what();
    }
    zoq::platform::setWriteErrorHookForTesting({});
    EXPECT_FALSE(folder.isAutoSaveRunning());
    EXPECT_TRUE(bytesOf(lib.backup) == backupBefore);
    EXPECT_TRUE(folder.autoSave()) << "the failed changes were taken as written";
    EXPECT_EQ(pagesIn(lib.backup), 3);
    EXPECT_EQ(pagesIn(lib.notebook), 1);
}

// A failed copy is told on the finishing thread with the file and the reason,
// and changes nothing: the edits stay unsaved and the notebook as it was.
TEST(ScrivelloFolderTest, AFailingAutoSaveNamesTheBackupAndTheReason) {
    Library lib;
    const std::string before = bytesOf(lib.notebook);
    fs::create_directories(lib.backup / "taken");  // no file can be made there
    ScrivelloFolder folder("Work", lib.notebook.string(), 10);
    change(folder);
    ASSERT_TRUE(folder.startAutoSave());
    try {
        folder.finishAutoSave(true);
        FAIL() << "a failed auto-save answered success";
    } catch (const Lumora::IOException& e) {
        EXPECT_TRUE(zoq::test::namesFileAndReason(e.what(), lib.backup, EISDIR)) << e.what();
    }
    EXPECT_FALSE(folder.isAutoSaveRunning());
    EXPECT_FALSE(folder.isBackupInUse());
    EXPECT_TRUE(folder.hasUnsavedChanges());
    EXPECT_TRUE(bytesOf(lib.notebook) == before);
}
