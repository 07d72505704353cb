/*
 * Drives the shell's document against a scripted notepad, scripted dialogs and real notebook files
 * below the test's home directory. The fixture starts the preferences afresh; a test then writes
 * notebooks, lists them in the preferences and calls makeDoc(), whose InitDataModel() builds the
 * library. Files and lists must therefore be in place before makeDoc() if the library is to start
 * with them. Answers are queued in a UiScript before the call that opens the dialog, and its
 * messages are counted afterwards. The checks then compare the library in memory with the
 * registry, the disk and the fake notepad's menu and calls.
 */
#include "scrivo/shell/CScrivoDoc.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "lumcore/recognition/tests/VornTestSupport.h"
#include "platform/fs/WriteStep.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/FaultDriver.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/tests/FirstListSource.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;

namespace {

using glyphon::testing::FakeScript;
using Names = std::vector<std::string>;
using quenby::test::archiveKey;
using quenby::test::seedPad;

using shell::test::FolderListModel;

// Writes blank pages straight to disk, behind the document's back. Tests pass different page
// counts where two notebooks have to differ in their bytes.
void writeNotebook(const fs::path& path, int pages) {
    Lumora::CachedPageSet set;
    for (int i = 0; i < pages; ++i) {
        set.addPage(Lumora::Page());
    }
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

// A file that cannot be opened gives an empty string and no error, so tests that depend on the
// file being there check that with fs::exists as well.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The folders group as the registry holds it now.
struct StoredLists {
    Names folders;
    Names files;
};
// Reads into a CScrivoPrefs of its own and not through GetPrefs(), so a change that was made only
// in the process's memory does not show up here.
StoredLists storedLists() {
    CScrivoPrefs prefs;
    prefs.ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
    StoredLists lists;
    auto& folders = prefs.GetFoldersPrefs();
    for (int i = 0; i < folders.GetFolderCount(); ++i) {
        lists.folders.push_back(folders.GetFolder(i));
    }
    for (int i = 0; i < folders.GetFileCount(); ++i) {
        lists.files.push_back(folders.GetFile(i));
    }
    return lists;
}

// The command goes through the document's own routing, and the answer is whatever the handler left
// in cmd.
bool enabled(CScrivoDoc& doc, unsigned command) {
    ui::CmdUI cmd(command);
    doc.onCmdMsg(command, &cmd);
    return cmd.enabled();
}

// The process's preferences and profile start afresh on each test's data root.
class CScrivoDocTest : public quenby::test::ServedArchiveFixture {
protected:
    // Runs the set-up of ArchiveFixture and not that of ServedArchiveFixture; a test that wants
    // its archive served seeds the pads first and then calls serveArchive() itself. The caches are
    // reset before the preferences are read, or values kept from the test before could come back.
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
        notebooks_ = home_.path() / "Notebooks";
        device_->unfiledFolder = "Inbox";
    }
    void TearDown() override {
        // The hook is shared by the whole process. Clearing it here also covers a test that
        // stopped at a failed ASSERT while its hook was still set; the next test's writes would
        // fail otherwise.
        zoq::platform::setWriteErrorHookForTesting({});
        ServedArchiveFixture::TearDown();
    }

    // Names go in as they are given, duplicates and unusable ones included, so a test can see how
    // the document copes with such a list. Call it before makeDoc().
    void listFolders(const Names& folders, const Names& files = {}) {
        auto& prefs = CScrivoPrefs::GetPrefs().GetFoldersPrefs();
        for (const auto& name : folders) {
            prefs.AddFolder(name.c_str());
        }
        for (const auto& path : files) {
            prefs.AddFile(path.c_str());
        }
    }
    // The factory, the model and the recognition manager are set before InitDataModel(), which
    // builds the library. The document and its factory are given the addresses of model_ and
    // devicePresent_, so the document must not outlive the fixture. Because it is an address, a
    // test can take the notepad away by changing devicePresent_ later on.
    std::unique_ptr<CScrivoDoc> makeDoc() {
        auto doc = std::make_unique<CScrivoDoc>();
        doc->SetGlyphonFactory(shelltest::fakeGlyphon(device_, &devicePresent_));
        doc->SetUIModel(&model_);
        doc->SetRecognitionManager(marrin_);
        doc->InitDataModel();
        return doc;
    }
    Names folderNames(const CScrivoDoc& doc) { return doc.GetFolderNames(); }

    fs::path notebooks_;
    std::shared_ptr<FakeScript> device_ = std::make_shared<FakeScript>();
    bool devicePresent_ = true;
    FolderListModel model_;
    MarrinManager marrin_;
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    // Declared after prompter_, which it refers to: members are destroyed in reverse order, so the
    // prompter is uninstalled before it goes.
    zoq::platform::ScopedPrompter installed_{prompter_};
};

TEST_F(CScrivoDocTest, SetUpBuildsTheLibraryFromThePreferences) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Work.nbk", 2);
    writeNotebook(notebooks_ / "Play.nbk", 1);
    const fs::path outside = home_.path() / "elsewhere" / "Notes.nbk";
    fs::create_directories(outside.parent_path());
    writeNotebook(outside, 1);
    // Of these four names the library takes two: the second Work is a duplicate, and ../Escape
    // would leave the notebooks directory. The names come back sorted as Play, Work, while the
    // stored lists have to stay exactly as they were written here.
    listFolders({"Work", "Play", "Work", "../Escape"}, {outside.string()});
    const StoredLists before = storedLists();
    // The last flag given here is the opposite of the last value tracked for the same label below:
    // false against 1 for Note, true against 0 for Task. The recognize checks can therefore pass
    // only if set-up carried the preferences over to the registered labels.
    Lumora::ScrivelloPadAttributeHandler::registerLabel("Note", Lumora::TextNoteAttribute::factory,
                                                        false);
    Lumora::ScrivelloPadAttributeHandler::registerLabel("Task", Lumora::TextNoteAttribute::factory,
                                                        true);
    auto& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    labels.TrackLabelPref("Note", "note.key", 0, 1, 1, 1);
    labels.TrackLabelPref("Task", "task.key", 0, 1, 1, 0);  // recognised text is not shown
    archiveKey("Archive").setDword("Pad Count", 2);
    seedPad(1, archiveDir_ / "p1.pad", 10, 20);
    seedPad(2, archiveDir_ / "p2.pad", 30, 40);
    notebook::test::writePad(archiveDir_ / "p2.pad", 2);
    archiveKey("Archive").setDword("Active Pad", 1);
    serveArchive();

    auto doc = makeDoc();
    ASSERT_NE(doc->GetFolderList(), nullptr);
    ASSERT_NE(doc->GetPadList(), nullptr);
    ASSERT_NE(doc->GetSearchList(), nullptr);
    EXPECT_EQ(doc->GetFolderList()->getDirectory(), notebooks_.string());
    EXPECT_EQ(folderNames(*doc), (Names{"Play", "Work"}));
    EXPECT_FALSE(doc->GetFolderList()->find(outside.string()).atEnd());
    // Set-up wrote nothing back.
    EXPECT_EQ(storedLists().folders, before.folders);
    EXPECT_EQ(storedLists().files, before.files);

    const auto live = doc->GetPadList()->getLivePad();
    ASSERT_TRUE(live);
    EXPECT_EQ(doc->GetPadList()->getActivePad(), live);
    EXPECT_EQ(Lumora::ScrivelloPadAttributeHandler::_maximumTextLength, 100);
    EXPECT_TRUE(Lumora::ScrivelloPadAttributeHandler::registeredLabel("Note")->recognize);
    EXPECT_FALSE(Lumora::ScrivelloPadAttributeHandler::registeredLabel("Task")->recognize);
    // Labels are registered for the whole process, so they are taken out again; tests that run
    // later would find them otherwise.
    Lumora::ScrivelloPadAttributeHandler::deregisterLabel("Note");
    Lumora::ScrivelloPadAttributeHandler::deregisterLabel("Task");

    // The default folder was not among the names above. It takes the name the notepad gives for
    // its unfiled folder, and its file is there once getDefaultFolder() has returned.
    EXPECT_EQ(doc->GetFolderList()->getDefaultFolder()->getName(), "Inbox");
    EXPECT_TRUE(fs::exists(notebooks_ / "Inbox.nbk"));
}

TEST_F(CScrivoDocTest, TheDefaultFolderNameNeedsAUsableAnswer) {
    // The notepad's name counts only if the notepad is present, the call succeeds and the name can
    // serve as a file name in the notebooks directory. An empty name, a/b and .. fail the last of
    // these, and the folder is then called Unfiled.
    const struct {
        const char* answer;
        glyphon::HRESULT result;
        bool present;
        const char* expected;
    } cases[] = {
        {"Inbox", glyphon::S_OK, true, "Inbox"},     {"", glyphon::S_OK, true, "Unfiled"},
        {"a/b", glyphon::S_OK, true, "Unfiled"},     {"..", glyphon::S_OK, true, "Unfiled"},
        {"Inbox", glyphon::E_FAIL, true, "Unfiled"}, {"Inbox", glyphon::S_OK, false, "Unfiled"},
    };
    for (const auto& c : cases) {
        device_->unfiledFolder = c.answer;
        device_->unfiledResult = c.result;
        devicePresent_ = c.present;
        // Each case gets a document of its own, so a folder list built for one answer is not used
        // again for the next.
        auto doc = makeDoc();
        EXPECT_EQ(doc->GetFolderList()->getDefaultFolder()->getName(), c.expected) << c.answer;
    }
}

// No directory is made and no folder is listed beforehand, so the Notebooks and Cache directories
// found here were made by the document's set-up or by the first use of the default folder.
TEST_F(CScrivoDocTest, FirstRunPutsNotebooksBelowTheDataRoot) {
    auto doc = makeDoc();
    EXPECT_EQ(CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetFolderDirectory(), notebooks_.string());
    EXPECT_TRUE(fs::is_directory(home_.path() / "Cache"));
    doc->GetFolderList()->getDefaultFolder();
    EXPECT_TRUE(fs::exists(notebooks_ / "Inbox.nbk"));
}

TEST_F(CScrivoDocTest, PreferenceListsFollowTheLibrary) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Twice.nbk", 1);
    writeNotebook(notebooks_ / "Again.nbk", 1);
    listFolders({"Twice", "Again", "Twice", "Again"});
    auto doc = makeDoc();
    device_->folderMenu = {{"Inbox"}};
    ui::UiScript script;  // the notepad's menu offer is cancelled

    doc->AddFolder("Fresh", true, false);
    EXPECT_EQ(storedLists().folders, (Names{"Twice", "Again", "Twice", "Again", "Fresh"}));
    // The preferences hold each of the two names twice. Removing Twice drops both of its entries.
    // Renaming Again takes out both of its entries too and puts a single Renamed at the end, which
    // gives Fresh, Renamed.
    EXPECT_TRUE(doc->RemoveFolder("Twice"));
    EXPECT_EQ(storedLists().folders, (Names{"Again", "Again", "Fresh"}));
    EXPECT_TRUE(doc->RenameFolder("Again", "Renamed"));
    EXPECT_EQ(storedLists().folders, (Names{"Fresh", "Renamed"}));

    const fs::path outside = home_.path() / "Notes.nbk";
    writeNotebook(outside, 1);
    EXPECT_TRUE(doc->onOpenDocument(outside.string()));
    EXPECT_EQ(storedLists().files, Names{outside.string()});
    // The file is removed through the folder list and not through the document, and the stored
    // list has to follow all the same.
    EXPECT_TRUE(doc->GetFolderList()->removeFile(outside.string()));
    EXPECT_TRUE(storedLists().files.empty());
}

TEST_F(CScrivoDocTest, RenamingTheActiveFolderRetitlesTheMainWindow) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Work.nbk", 1);
    writeNotebook(notebooks_ / "Play.nbk", 1);
    listFolders({"Work", "Play"});
    ui::App app;
    app.setMainWindow(std::make_unique<QWidget>());
    // A title the document would not produce, so that a retitling shows, whether it is wanted or
    // not.
    app.mainWindow()->setWindowTitle("before");
    auto doc = makeDoc();
    ui::UiScript script;
    ASSERT_TRUE(doc->GetFolderList()->setActiveItem("Work"));
    // Play is not the active folder, so its new name must leave the title alone.
    EXPECT_TRUE(doc->RenameFolder("Play", "Games"));
    EXPECT_EQ(app.mainWindow()->windowTitle().toStdString(), "before");
    EXPECT_TRUE(doc->RenameFolder("Work", "Job"));
    EXPECT_EQ(app.mainWindow()->windowTitle().toStdString(), "Scrivello - Job");
    // A new spelling of its own name is a rename too.
    EXPECT_TRUE(doc->RenameFolder("Job", "JOB"));
    EXPECT_TRUE(fs::exists(notebooks_ / "JOB.nbk"));
    EXPECT_FALSE(fs::exists(notebooks_ / "Job.nbk"));
    // The document goes while the application, its main window and the script still exist.
    doc.reset();
}

TEST_F(CScrivoDocTest, AddingAFolderWhoseFileExists) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Old.nbk", 2);
    const std::string oldBytes = bytesOf(notebooks_ / "Old.nbk");
    auto doc = makeDoc();
    device_->folderMenu = {{"Inbox"}, {"Spare"}};
    ui::UiScript script;

    // Cancel: nothing changes, and the notepad is not asked.
    script.answerDialog(CFolderExistsDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDCANCEL); });
    doc->AddFolder("Old", true, true);
    EXPECT_TRUE(doc->GetFolderList()->find("Old").atEnd());
    EXPECT_EQ(bytesOf(notebooks_ / "Old.nbk"), oldBytes);
    EXPECT_TRUE(device_->calls.empty());

    // Keep: the file stays and is listed; the notepad's menu is offered.
    script.answerDialog(CFolderExistsDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDOK); });
    script.answerDialog(CReplaceFolderDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDCANCEL); });
    doc->AddFolder("Old", true, true);
    EXPECT_FALSE(doc->GetFolderList()->find("Old").atEnd());
    EXPECT_EQ(bytesOf(notebooks_ / "Old.nbk"), oldBytes);
    // Both queued answers are used up, which shows that the question about the existing file and
    // the offer of the notepad's menu both came up.
    EXPECT_TRUE(script.unanswered().empty());

    // A name listed in another case leaves no file of its own behind.
    doc->AddFolder("old", true, true);
    doc->AddFolder("OLD", true, true);
    EXPECT_FALSE(fs::exists(notebooks_ / "old.nbk"));
    EXPECT_FALSE(fs::exists(notebooks_ / "OLD.nbk"));

    // Names that would leave the folders directory touch no file.
    for (const char* name : {"../Escape", "a/b", "..", "."}) {
        doc->AddFolder(name, true, true);
    }
    // These are places the names would reach if they were simply joined to the notebooks
    // directory: ../Escape would land beside it, and a/b would need a directory a inside it.
    EXPECT_FALSE(fs::exists(home_.path() / "Escape.nbk"));
    EXPECT_FALSE(fs::exists(notebooks_ / "a"));
    EXPECT_FALSE(fs::exists(home_.path() / "Notebooks.nbk"));
}

TEST_F(CScrivoDocTest, OnlyAFolderPathOpensAsAFolder) {
    fs::create_directories(notebooks_);
    // Only Work.nbk belongs to a listed folder. Work.old and Work.NBK share its stem and differ in
    // the extension alone, so a comparison by stem, or one that ignores case, would take them for
    // the folder.
    for (const char* name : {"Work.nbk", "Work.old", "Work.NBK", "Stray.nbk"}) {
        writeNotebook(notebooks_ / name, 1);
    }
    listFolders({"Work"});
    auto doc = makeDoc();
    ui::UiScript script;

    for (const char* name : {"Work.old", "Work.NBK"}) {
        const std::string path = (notebooks_ / name).string();
        ASSERT_TRUE(doc->onOpenDocument(path)) << name;
        // The item goes by its full path and not by a folder name, as it does for a notebook file
        // from elsewhere.
        EXPECT_EQ(doc->GetActiveItem()->getName(), path);
    }
    // The folder's own file, by any spelling of its path, is the folder.
    ASSERT_TRUE(doc->onOpenDocument((notebooks_ / "." / "Work.nbk").string()));
    EXPECT_EQ(doc->GetActiveItem()->getName(), "Work");

    // An unlisted notebook of the folders directory is asked about.
    script.answerMessageBox(ui::IDCANCEL);
    // Cancel leaves the notebook unopened and unlisted. OK opens it and makes it the folder Stray.
    EXPECT_FALSE(doc->onOpenDocument((notebooks_ / "Stray.nbk").string()));
    script.answerMessageBox(ui::IDOK);
    EXPECT_TRUE(doc->onOpenDocument((notebooks_ / "Stray.nbk").string()));
    EXPECT_EQ(folderNames(*doc), (Names{"Stray", "Work"}));
    // Both messages belong to Stray.nbk; the two look-alikes and the folder's own file were opened
    // without a question.
    EXPECT_EQ(script.messages().size(), 2u);
}

TEST_F(CScrivoDocTest, RemovingAndRenamingFollowTheRules) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "A.nbk", 1);
    writeNotebook(notebooks_ / "B.nbk", 1);
    const fs::path outside = home_.path() / "Notes.nbk";
    writeNotebook(outside, 1);
    listFolders({"A", "B"}, {outside.string()});
    // With no notepad the default folder is called Unfiled, the name used further down.
    devicePresent_ = false;
    auto doc = makeDoc();
    FolderList& folders = *doc->GetFolderList();
    // Called for its effect: it puts the default folder into the list, where setActiveItem() can
    // then find it.
    folders.getDefaultFolder();

    ASSERT_TRUE(folders.setActiveItem("Unfiled"));
    // The default folder can be neither removed nor renamed. A notebook from outside the directory
    // can be removed from the list but not renamed, and an ordinary folder can be renamed.
    EXPECT_FALSE(enabled(*doc, CScrivoDoc::kRemoveFolderCommand));
    EXPECT_FALSE(enabled(*doc, CScrivoDoc::kRenameFolderCommand));
    ASSERT_TRUE(folders.setActiveItem(outside.string()));
    EXPECT_TRUE(enabled(*doc, CScrivoDoc::kRemoveFolderCommand));
    EXPECT_FALSE(enabled(*doc, CScrivoDoc::kRenameFolderCommand));
    ASSERT_TRUE(folders.setActiveItem("A"));
    EXPECT_TRUE(enabled(*doc, CScrivoDoc::kRenameFolderCommand));

    ui::UiScript script;
    // The answer is queued before OnRemoveFolder() because the dialog opens and closes inside that
    // call. The delete option has to be chosen before OK, which ends the dialog.
    const auto removeActive = [&](bool deleteFile) {
        script.answerDialog(CRemoveFolderDlg::IDD, [deleteFile](ui::Dialog& d) {
            if (deleteFile) {
                d.clickButton(CRemoveFolderDlg::kDeleteFile);
            }
            d.clickButton(ui::IDOK);
        });
        doc->OnRemoveFolder();
    };
    // A changed notebook: Cancel keeps it; the delete option does not ask.
    folders.getActiveItem()->addChange();
    // OK without the delete option would drop a changed notebook from the list, so a message box
    // asks first. Cancel there has to leave the folder in place.
    script.answerDialog(CRemoveFolderDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDOK); });
    script.answerMessageBox(ui::IDCANCEL);
    doc->OnRemoveFolder();
    EXPECT_FALSE(folders.find("A").atEnd());
    removeActive(true);
    EXPECT_TRUE(folders.find("A").atEnd());
    EXPECT_FALSE(fs::exists(notebooks_ / "A.nbk"));
    // The one message comes from the cancelled attempt. Deleting the file asked nothing more,
    // although the notebook still had its change.
    EXPECT_EQ(script.messages().size(), 1u);
    // The next item became active; after the last, the one before it.
    EXPECT_EQ(folders.getActiveItem()->getName(), "B");
    // From here the list shrinks to its default folder: removing the outside notebook makes B
    // active, and removing B makes Unfiled active. Neither removal uses the delete option, so both
    // files stay on disk.
    ASSERT_TRUE(folders.setActiveItem(outside.string()));
    removeActive(false);
    EXPECT_EQ(folders.getActiveItem()->getName(), "B");
    EXPECT_TRUE(fs::exists(outside));
    removeActive(false);
    EXPECT_EQ(folders.getActiveItem()->getName(), "Unfiled");
    EXPECT_TRUE(fs::exists(notebooks_ / "B.nbk"));
}

TEST_F(CScrivoDocTest, RenamingRetriesAnUnreachableNotepad) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Work.nbk", 1);
    listFolders({"Work"});
    auto doc = makeDoc();
    device_->folderMenu = {{"Inbox"}, {"Work"}};
    // The factory is replaced after makeDoc(), so the count starts with the rename. Call 1
    // succeeds, call 2 fails and brings up the question, and after Yes the later calls succeed
    // again.
    int calls = 0;
    doc->SetGlyphonFactory([&]() -> std::shared_ptr<glyphon::IApplication> {
        // The second call (the first look-up) finds no notepad.
        device_->results[glyphon::testing::kManager] =
            ++calls == 2 ? glyphon::E_FAIL : glyphon::S_OK;
        return std::make_shared<glyphon::testing::FakeApplication>(device_);
    });
    ui::UiScript script;
    script.answerMessageBox(ui::IDYES);
    EXPECT_TRUE(doc->RenameFolder("Work", "Job"));
    // A single message means that one retry was enough.
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("cannot be reached"), std::string::npos);
    EXPECT_EQ(device_->folderMenu[1].name, "Job");
    // The calls count menu entries from 1 and the vector from 0, so entry 2 is folderMenu[1]. The
    // order matters too: the entry is changed before the menu is sent, and the settings are saved
    // last.
    EXPECT_EQ(device_->calls,
              (Names{"SetMenuItem 2 Job", "incrUpload", "setDeviceMenu 2", "saveSettings"}));
    // The default folder cannot be renamed.
    EXPECT_FALSE(doc->RenameFolder("Inbox", "Other"));
}

TEST_F(CScrivoDocTest, SavingAndTheCloseQuestion) {
    fs::create_directories(notebooks_);
    for (const char* name : {"A.nbk", "B.nbk", "C.nbk"}) {
        writeNotebook(notebooks_ / name, 1);
    }
    listFolders({"A", "B", "C"});
    auto doc = makeDoc();
    FolderList& folders = *doc->GetFolderList();
    EXPECT_FALSE(enabled(*doc, CScrivoDoc::kSaveAllCommand));
    // Adds a real page and also marks the change, since editing the page set directly goes past
    // the folder. The returned handle lets the test look at the notebook after later saves.
    const auto change = [&](const char* name) {
        auto item = folders.find(name).get();
        item->getPageSet().addPage(Lumora::Page());
        item->addChange();
        return item;
    };
    const auto a = change("A");
    const auto b = change("B");
    const auto c = change("C");
    EXPECT_TRUE(enabled(*doc, CScrivoDoc::kSaveAllCommand));

    ui::UiScript script;
    const auto answer = [&](int button) {
        script.answerDialog(CFolderSaveDlg::IDD,
                            [button](ui::Dialog& d) { d.clickButton(button); });
    };
    // Cancel at the first question ends the whole close, so saveModified() returns false and one
    // answer is enough for three changed notebooks.
    answer(ui::IDCANCEL);
    EXPECT_FALSE(doc->saveModified());
    EXPECT_TRUE(a->hasUnsavedChanges());

    answer(CFolderSaveDlg::kNo);
    answer(CFolderSaveDlg::kYesToAll);  // B, and C without a question
    EXPECT_TRUE(doc->saveModified());
    // No lets the close go on but does not clear the change, so A is still unsaved in the next
    // round.
    EXPECT_TRUE(a->hasUnsavedChanges());
    EXPECT_FALSE(b->hasUnsavedChanges() || c->hasUnsavedChanges());
    EXPECT_TRUE(script.unanswered().empty());

    // A and B are changed now. No to all at the first question covers the other, so one answer
    // must do for both.
    change("B");
    answer(CFolderSaveDlg::kNoToAll);
    EXPECT_TRUE(doc->saveModified());
    EXPECT_TRUE(a->hasUnsavedChanges() && b->hasUnsavedChanges());
    EXPECT_TRUE(script.unanswered().empty());

    // Save All writes every changed notebook.
    doc->OnFileSaveAll();
    EXPECT_FALSE(a->hasUnsavedChanges() || b->hasUnsavedChanges());
    EXPECT_FALSE(enabled(*doc, CScrivoDoc::kSaveAllCommand));
}

TEST_F(CScrivoDocTest, AFailedSaveAtCloseKeepsTheBackUp) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "A.nbk", 1);
    listFolders({"A"});
    auto doc = makeDoc();
    const auto a = doc->GetFolderList()->find("A").get();
    a->getPageSet().addPage(Lumora::Page());
    a->addChange();
    // The back-up is made while writes still work; the failing hook is set only after its file has
    // been seen on disk.
    a->autoSave();
    const fs::path backup = ScrivelloFolder::makeAutoSaveFileName((notebooks_ / "A.nbk").string());
    ASSERT_TRUE(fs::exists(backup));

    // Fails at each write step that consults the hook, whichever it is, so the notebook cannot be
    // saved in any of the attempts below.
    zoq::platform::setWriteErrorHookForTesting([](zoq::platform::WriteStep) { return EIO; });
    ui::UiScript script;
    doc->OnFileSaveAll();
    ASSERT_EQ(script.messages().size(), 1u);
    // The message names the notebook, the file and the system's reason.
    const std::string& told = script.messages()[0];
    EXPECT_TRUE(told.starts_with("A could not be saved.\n\n")) << told;
    EXPECT_TRUE(zoq::test::namesFileAndReason(told, notebooks_ / "A.nbk", EIO)) << told;
    EXPECT_TRUE(a->hasUnsavedChanges());
    // The save fails again and a message box asks what to do. No makes saveModified() return false
    // and keeps the document open; Yes, in the second round, lets the close go on with the change
    // unsaved. With the message from Save All that makes three.
    script.answerDialog(CFolderSaveDlg::IDD, [](ui::Dialog& d) { d.clickButton(1052); });
    script.answerMessageBox(ui::IDNO);
    EXPECT_FALSE(doc->saveModified());
    script.answerDialog(CFolderSaveDlg::IDD, [](ui::Dialog& d) { d.clickButton(1052); });
    script.answerMessageBox(ui::IDYES);
    EXPECT_TRUE(doc->saveModified());
    ASSERT_EQ(script.messages().size(), 3u);
    // Writes work again before the document goes, so a back-up that survives was kept on purpose
    // and not because of the hook.
    zoq::platform::setWriteErrorHookForTesting({});
    doc.reset();
    EXPECT_TRUE(fs::exists(backup)) << "the next start offers it";
}

// The auto-save copies on a worker and is finished from the event loop; a
// failure is still told, naming the notebook, the back-up and the reason.
TEST_F(CScrivoDocTest, AFailedAutoSaveNamesTheNotebookTheFileAndTheReason) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "A.nbk", 1);
    listFolders({"A"});
    auto doc = makeDoc();
    const auto a = doc->GetFolderList()->find("A").get();
    a->getPageSet().addPage(Lumora::Page());
    a->addChange();
    const fs::path backup = ScrivelloFolder::makeAutoSaveFileName((notebooks_ / "A.nbk").string());
    // A directory now stands where the back-up file belongs, and the entry inside it keeps it from
    // being removed as an empty one. That is why the reason expected below is EISDIR.
    fs::create_directories(backup / "taken");  // no back-up can be made there

    ui::UiScript script;
    // True means only that an auto-save was started; its failure comes to light in
    // FinishAutoSaves(), which returns true for as long as something is running.
    ASSERT_TRUE(doc->AutoSave());
    // The copy's end sends no notice: as the main window's timer does, the
    // finish is tried again every few milliseconds until nothing runs.
    EXPECT_TRUE(zoq::test::processEventsUntil([&] { return !doc->FinishAutoSaves(); },
                                              std::chrono::seconds(10),
                                              std::chrono::milliseconds(5)));
    ASSERT_EQ(script.messages().size(), 1u);
    const std::string& told = script.messages()[0];
    EXPECT_TRUE(told.starts_with("The automatic back-up of A could not be written.\n\n")) << told;
    EXPECT_TRUE(zoq::test::namesFileAndReason(told, backup, EISDIR)) << told;
    // A failed back-up must not pass for a save: the change stays marked, and the back-up does not
    // count as in use.
    EXPECT_TRUE(a->hasUnsavedChanges());
    EXPECT_FALSE(a->isBackupInUse());
}

TEST_F(CScrivoDocTest, RestoreOffer) {
    fs::create_directories(notebooks_);
    const fs::path notebook = notebooks_ / "Work.old";
    // Written out here and not taken from makeAutoSaveFileName(), so this test also pins the form
    // of the name: the whole file name, extension included, between two number signs.
    const fs::path backup = notebooks_ / "#Work.old#.BAK";
    const fs::path other = home_.path() / "other.nbk";
    writeNotebook(other, 3);
    const std::string saved = bytesOf(other);
    auto doc = makeDoc();

    struct Case {
        const char* what;
        std::string backupBytes;  // empty: no back-up
        int answer;               // 0: no question
        bool failWrite;
        bool restored;
        bool backupLeft;
    };
    // The first two cases both have empty bytes and are told apart by their label: the first
    // writes no file, the second an empty one. An empty or unreadable back-up is removed without a
    // question, and so is a good one after No. After a failed restore it has to stay, as it is
    // still the only copy of that work.
    const Case cases[] = {
        {"no back-up", "", 0, false, false, false},
        {"zero bytes", std::string(), 0, false, false, false},
        {"not ink", "junk", 0, false, false, false},
        {"no", saved, ui::IDNO, false, false, false},
        {"yes", saved, ui::IDYES, false, true, false},
        {"yes, failing", saved, ui::IDYES, true, false, true},
    };
    for (const Case& c : cases) {
        writeNotebook(notebook, 1);
        // Sets a mode the checks can recognise, because a restore that puts a new file in place
        // could lose the notebook's permissions.
        fs::permissions(notebook, fs::perms(0640));
        const std::string before = bytesOf(notebook);
        if (std::string(c.what) != "no back-up") {
            std::ofstream(backup, std::ios::binary) << c.backupBytes;
        }
        ui::UiScript script;
        if (c.answer != 0) {
            script.answerMessageBox(c.answer);
        }
        if (c.failWrite) {
            // Only the rename fails, the step that would put the new content in place. The
            // notebook must keep its old bytes, and a second message reports the failure after the
            // question.
            zoq::platform::setWriteErrorHookForTesting([](zoq::platform::WriteStep step) {
                return step == zoq::platform::WriteStep::Rename ? EIO : 0;
            });
        }
        doc->RestoreFromAutoSave("Work.old", notebook.string());
        // Cleared within the round, because the next one starts by writing the notebook anew.
        zoq::platform::setWriteErrorHookForTesting({});
        EXPECT_EQ(script.messages().size(), c.answer == 0 ? 0u : c.failWrite ? 2u : 1u) << c.what;
        EXPECT_EQ(bytesOf(notebook), c.restored ? saved : before) << c.what;
        EXPECT_EQ(fs::exists(backup), c.backupLeft) << c.what;
        EXPECT_EQ(fs::status(notebook).permissions() & fs::perms::all, fs::perms(0640)) << c.what;
        // The failing case leaves its back-up behind; removing it here gives each round a clean
        // start, and it does no harm when the file is already gone.
        fs::remove(backup);
    }

    // A notebook another program has open keeps its live back-up, unasked.
    writeNotebook(notebooks_ / "Busy.nbk", 1);
    ScrivelloFolder busy((notebooks_ / "Busy.nbk").string(), 10);
    // Loading the pages is what makes the notebook count as open; the folder object must stay
    // alive until the restore has been tried.
    busy.getPageSet();
    const fs::path busyBackup = ScrivelloFolder::makeAutoSaveFileName(busy.getPath());
    // The content is a good notebook, the same that led to a question above, so the silence here
    // can only come from the notebook being in use.
    std::ofstream(busyBackup, std::ios::binary) << saved;
    ui::UiScript script;
    doc->RestoreFromAutoSave("Busy", busy.getPath());
    EXPECT_TRUE(script.messages().empty());
    EXPECT_TRUE(fs::exists(busyBackup));
}

TEST_F(CScrivoDocTest, OffersEachUnknownWord) {
    Lumora::test::FakeVornInstall vorn{FAKE_VORN};
    const fs::path dictionary = home_.path() / "words.txt";
    // Creates the user dictionary as an empty file, so that the path given to the recognizer
    // exists.
    std::ofstream(dictionary) << "";
    auto doc = makeDoc();
    MarrinManager manager;
    manager.addRecognizer("vorn.dll", dictionary.string(), true, true);
    doc->SetRecognitionManager(manager);

    // Words end at blanks and punctuation, but an apostrophe within a word stays: don't is one
    // word, and stop loses its full stop. Accented letters belong to the word, while the dash and
    // the quotation marks around words do not. A byte that is not valid UTF-8 ends the search, so
    // never is not offered after stop.
    const struct {
        const char* text;
        Names offered;
    } cases[] = {
        {"don't stop.", {"don't", "stop"}},
        {" ,.;  !? ", {}},
        {"  two  words", {"two", "words"}},
        {"caf\xC3\xA9\xE2\x80\x94na\xC3\xAFve", {"caf\xC3\xA9", "na\xC3\xAFve"}},
        {"\xC2\xABquoted\xC2\xBB it's", {"quoted", "it's"}},
        {"stop\xFFnever", {"stop"}},
    };
    // The words have to come out the same in both locales, which they would not if the split
    // relied on the character classes of the current one.
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const auto& c : cases) {
            ui::UiScript script;
            // One No for each word expected, so that no word reaches the dictionary and the next
            // case starts from the same state.
            for (std::size_t i = 0; i < c.offered.size(); ++i) {
                script.answerMessageBox(ui::IDNO);
            }
            doc->OfferNewWordsForDictionary(c.text);
            Names offered;
            for (const std::string& message : script.messages()) {
                const auto open = message.find('"');
                // Takes the text between the first two double quotes. With quotes at positions 4
                // and 8 it starts at 5 and is 8 - 4 - 1 = 3 characters long.
                offered.push_back(message.substr(open + 1, message.find('"', open + 1) - open - 1));
            }
            EXPECT_EQ(offered, c.offered) << c.text << " in " << locale;
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");

    ui::UiScript script;
    // No for one and Yes for two, in the order of the text.
    script.answerMessageBox(ui::IDNO);
    script.answerMessageBox(ui::IDYES);
    doc->OfferNewWordsForDictionary("one two");
    const std::string log = vorn.log();
    EXPECT_EQ(log.find("AddWordsHWL") == std::string::npos, false) << log;
    EXPECT_NE(log.find(" two"), std::string::npos) << log;
    // The second search starts one character after the first hit, so it finds only another call.
    // One call in the log, with two in it and without one, shows that just the accepted word was
    // added.
    EXPECT_EQ(log.find("AddWordsHWL", log.find("AddWordsHWL") + 1), std::string::npos) << log;
    EXPECT_EQ(log.find(" one"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(CScrivoDocTest, ADamagedNotebookSaysWhyAtOpen) {
    fs::create_directories(notebooks_);
    const fs::path path = notebooks_ / "Work.nbk";
    writeNotebook(path, 3);
    // A page table entry pointing outside the file.
    std::string bytes = bytesOf(path);
    // The file keeps the table's offset in bytes 6 and 7, high byte first: 0x01 and 0x20 would
    // give 0x0120, or 288. The casts matter because a plain char may be signed, and a byte of 0x80
    // or more would then spoil the sum.
    const auto table = static_cast<std::size_t>(static_cast<unsigned char>(bytes[6]) << 8 |
                                                static_cast<unsigned char>(bytes[7]));
    // The length is passed because the text starts with a zero byte; without it the string would
    // be empty and the four bytes would be cut out of the file instead of replaced.
    bytes.replace(table + 64, 4, std::string("\0\x7F\0\0", 4));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    writeNotebook(notebooks_ / "Play.nbk", 1);
    listFolders({"Work", "Play"});
    auto doc = makeDoc();

    ui::UiScript script;
    // The damaged notebook still becomes the active item; the damage is reported in a message and
    // not through the result.
    ASSERT_TRUE(doc->GetFolderList()->setActiveItem("Work"));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("Damaged page table"), std::string::npos)
        << script.messages()[0];
    // Told once, not at every visit.
    ASSERT_TRUE(doc->GetFolderList()->setActiveItem("Play"));
    ASSERT_TRUE(doc->GetFolderList()->setActiveItem("Work"));
    EXPECT_EQ(script.messages().size(), 1u);
}

TEST_F(CScrivoDocTest, OfferingAFolderToTheNotepad) {
    auto doc = makeDoc();
    device_->folderMenu = {{"Inbox"}, {"Work"}, {"Spare"}};
    ui::UiScript script;
    // Needs at least one message, since back() of an empty list is undefined. It returns a copy,
    // so later messages do not disturb the text.
    const auto lastMessage = [&] { return script.messages().back(); };

    // The menu holds Work, and work counts as the same folder: the comparison ignores case.
    doc->PutFolderOnDeviceMenu("work");  // on the menu already
    EXPECT_NE(lastMessage().find("already"), std::string::npos) << lastMessage();

    // Yes tries again and fails again, No gives up. With the message from the call before, that
    // makes three.
    device_->results[glyphon::testing::kState] = glyphon::E_FAIL;
    script.answerMessageBox(ui::IDYES);
    script.answerMessageBox(ui::IDNO);
    doc->PutFolderOnDeviceMenu("New");
    EXPECT_EQ(script.messages().size(), 3u);
    EXPECT_NE(lastMessage().find("cannot be reached"), std::string::npos) << lastMessage();
    device_->results[glyphon::testing::kState] = glyphon::S_OK;

    // The menu changed but its settings were not saved.
    device_->results[glyphon::testing::kSaveSettings] = glyphon::E_FAIL;
    // Row 1 of the dialog's list stands for folderMenu[2], Spare, so the rows run one behind the
    // menu.
    script.answerDialog(CReplaceFolderDlg::IDD, [](ui::Dialog& d) {
        d.control<QListWidget>(CReplaceFolderDlg::kList)->setCurrentRow(1);
        d.clickButton(ui::IDOK);
    });
    doc->PutFolderOnDeviceMenu("New");
    EXPECT_NE(lastMessage().find("could not be saved"), std::string::npos) << lastMessage();
    // The new entry stays on the menu although saving the settings failed; the message tells of
    // the failure, and nothing is taken back.
    EXPECT_EQ(device_->folderMenu[2].name, "New");

    // Without the server nothing is asked.
    devicePresent_ = false;
    // The count is taken before the call, so that any message at all, a question or a report,
    // would show.
    const std::size_t shown = script.messages().size();
    doc->PutFolderOnDeviceMenu("Other");
    EXPECT_EQ(script.messages().size(), shown);
}

TEST_F(CScrivoDocTest, FolderNotFoundCanMakeTheFolder) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Work.nbk", 1);
    listFolders({"Work"});
    devicePresent_ = false;
    auto doc = makeDoc();
    CFolderNotFoundDlg dialog(*doc, "Meetings");
    ui::UiScript script;
    // This answer runs inside doModal(). OK is disabled until a folder is chosen; the click on New
    // Folder opens a second dialog within this one, and when that returns the new folder is
    // already the current row and OK is enabled.
    script.answerDialog(CFolderNotFoundDlg::IDD, [](ui::Dialog& d) {
        EXPECT_FALSE(d.control(ui::IDOK)->isEnabled());
        d.clickButton(CFolderNotFoundDlg::kNewFolder);
        auto* list = d.control<QListWidget>(CFolderNotFoundDlg::kList);
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text().toStdString(), "Meetings");
        EXPECT_TRUE(d.control(ui::IDOK)->isEnabled());
        d.clickButton(ui::IDOK);
    });
    // Queued before doModal(), although it is used only from within the answer above; the nested
    // dialog would find no answer otherwise.
    script.answerDialog(CNewFolderDlg::IDD, [](ui::Dialog& d) {
        d.setControlText(CNewFolderDlg::kNameEdit, "Meetings");
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(dialog.doModal(), ui::IDOK);
    EXPECT_EQ(dialog.GetFolder(), "Meetings");
    // The folder is a real one by now: its file is on disk and the document lists it, so the
    // caller can file pages into it at once.
    EXPECT_TRUE(fs::exists(notebooks_ / "Meetings.nbk"));
    EXPECT_FALSE(doc->GetFolderList()->find("Meetings").atEnd());
}

// Pages that carry no folder name are filed into the unfiled folder, not
// asked about as a folder named "".
TEST_F(CScrivoDocTest, PagesWithoutAFolderNameGoToTheUnfiledFolder) {
    fs::create_directories(notebooks_);
    writeNotebook(notebooks_ / "Work.nbk", 1);
    writeNotebook(notebooks_ / "Unfiled.nbk", 1);
    listFolders({"Work", "Unfiled"});
    // With no notepad to name it, the default folder is Unfiled, which is also one of the listed
    // folders.
    devicePresent_ = false;
    auto doc = makeDoc();
    const ui::UiScript script;
    // The empty name leads to the default folder with no dialog on the way; none is given an
    // answer here.
    const Lumora::Handle<ScrivelloFolder> folder =
        FindFilingFolder(*doc, *doc->GetFolderList(), "");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getName(), "Unfiled");
    EXPECT_TRUE(script.unanswered().empty());
}

}  // namespace
