// Sending pages by mail, with a fake mail program on PATH that notes its
// arguments and export formats of the tests' own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/fs/TempFolders.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/CQVExportFormatManager.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/shell/CQVRadioListBox.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/CSendMailFormatDlg.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/tests/FirstListSource.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

namespace {

using shell::test::FolderListModel;

// The thumbnail frame as the document sees it: some pages selected.
class Selection : public CScrivoDoc::ThumbnailSelection {
public:
    int GetSelectedPages(Lumora::PageSet& pages) override {
        for (int i = 0; i < selected.pageCount(); ++i) {
            pages.addPage(selected.pageAt(i));
        }
        return selected.pageCount();
    }
    Lumora::PageSet selected;
};

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class SendMailTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
        const fs::path notebooks = home_.path() / "Notebooks";
        fs::create_directories(notebooks);
        writeNotebook(notebooks / "Work.nbk", 5);
        writeNotebook(notebooks / "Empty.nbk", 0);
        CScrivoPrefs::GetPrefs().GetFoldersPrefs().AddFolder("Work");
        CScrivoPrefs::GetPrefs().GetFoldersPrefs().AddFolder("Empty");
        device_->unfiledFolder = "Inbox";
        serveArchive();

        // The formats' plug-in alone in a plug-in folder.
        const fs::path plugins = dir_ / "plugins";
        fs::create_directories(plugins);
        fs::create_symlink(MAIL_FORMATS, plugins / fs::path(MAIL_FORMATS).filename());
        formats_ = std::make_unique<CQVExportFormatManager>(plugins);

        // The mail program notes its arguments and ends with $FAKE_MAIL_EXIT.
        bin_ = dir_ / "bin";
        fs::create_directories(bin_);
        std::ofstream(bin_ / "xdg-email")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
            << (dir_ / "argv").string() << "\"; done\nexit ${FAKE_MAIL_EXIT:-0}\n";
        fs::permissions(bin_ / "xdg-email", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
        unsetenv("FAKE_MAIL_EXIT");

        doc_ = std::make_unique<CScrivoDoc>();
        doc_->SetGlyphonFactory(shelltest::fakeGlyphon(device_));
        doc_->SetUIModel(&model_);
        doc_->SetRecognitionManager(marrin_);
        doc_->SetExportFormatManager(*formats_);
        doc_->InitDataModel();
        ASSERT_TRUE(doc_->GetFolderList()->setActiveItem("Work"));
    }
    void TearDown() override {
        CScrivoDoc::DeleteMailAttachments();
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("FAKE_MAIL_EXIT");
        doc_.reset();
        formats_.reset();
        ServedArchiveFixture::TearDown();
    }

    static void writeNotebook(const fs::path& path, int pages) {
        Lumora::CachedPageSet set;
        for (int i = 0; i < pages; ++i) {
            set.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1000 + i));
        }
        Lumora::FileStorage storage(path.string());
        set.writeToStorage(storage, nullptr);
    }

    // Answers the format dialog, choosing `row` unless it is -1, and notes
    // the entries and the row chosen first.
    void answerFormat(int row = -1) {
        script_.answerDialog(CSendMailFormatDlg::IDD, [this, row](ui::Dialog& dialog) {
            auto& formats = static_cast<CSendMailFormatDlg&>(dialog);
            entries_.clear();
            for (const auto& item : formats.list()->items()) {
                entries_.push_back(item.text);
            }
            preselected_ = formats.list()->GetSelection();
            if (row >= 0) {
                formats.list()->setCurrentRow(row);
            }
            dialog.clickButton(ui::IDOK);
        });
    }
    Texts mailArguments() {
        Texts lines;
        std::istringstream in(contentsOf(dir_ / "argv"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    fs::path temp() const { return zoq::platform::privateTempFolder(); }

    zoq::test::TempDir dir_;
    fs::path bin_;
    std::string oldPath_;
    std::unique_ptr<CQVExportFormatManager> formats_;
    std::shared_ptr<glyphon::testing::FakeScript> device_ =
        std::make_shared<glyphon::testing::FakeScript>();
    FolderListModel model_;
    MarrinManager marrin_;
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::unique_ptr<CScrivoDoc> doc_;
    ui::UiScript script_;
    Texts entries_;
    int preselected_ = -2;
};

}  // namespace

TEST_F(SendMailTest, SelectedPagesGoAloneAsANumberedAttachmentKeptUntilExit) {
    Selection selection;
    for (const std::int64_t date : {1001, 1002, 1004}) {
        selection.selected.addPage(Lumora::Page(Lumora::PageSize::_letterSize, date));
    }
    doc_->SetThumbnailFrame(&selection);
    answerFormat();
    doc_->OnFileSendMail();
    EXPECT_EQ(entries_, (Texts{"Text (*.txt)", "Portable Document (*.PDF)", "Broken (*.bad)"}));
    EXPECT_EQ(preselected_, 1);  // "PDF" without regard to case
    const fs::path first = temp() / "Work.PDF";
    EXPECT_EQ(contentsOf(first), "Portable Document 3");
    EXPECT_EQ(mailArguments(), (Texts{"--attach", first.string()}));
    EXPECT_TRUE(first.is_absolute());

    // The first attachment is still there: the second is numbered. With no
    // selection the whole notebook goes.
    selection.selected = Lumora::PageSet();
    answerFormat();
    doc_->OnFileSendMail();
    const fs::path second = temp() / "Work1.PDF";
    EXPECT_EQ(contentsOf(second), "Portable Document 5");
    EXPECT_EQ(CScrivoDoc::MailAttachments(), (Texts{first.string(), second.string()}));
    EXPECT_TRUE(script_.messages().empty());

    CScrivoDoc::DeleteMailAttachments();  // as at the program's exit
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    doc_->SetThumbnailFrame(nullptr);
}

TEST_F(SendMailTest, TheMailProgramsExitStatusAloneTellsFailure) {
    struct Case {
        const char* exit;
        Texts messages;
    };
    const std::vector<Case> cases = {
        {"0", {}},
        {"1", {zoq::platform::resourceString(CScrivoDoc::kMailFailed)}},
        {"3", {zoq::platform::resourceString(CScrivoDoc::kMailFailed)}},
    };
    for (const Case& c : cases) {
        ui::UiScript script;
        setenv("FAKE_MAIL_EXIT", c.exit, 1);
        script.answerDialog(CSendMailFormatDlg::IDD,
                            [](ui::Dialog& dialog) { dialog.clickButton(ui::IDOK); });
        doc_->OnFileSendMail();
        EXPECT_EQ(script.messages(), c.messages) << "exit " << c.exit;
    }
}

TEST_F(SendMailTest, NothingToSendNoMailProgramAWriterFailureAndCancelling) {
    // The writer fails part way: the message, and no file left.
    answerFormat(2);
    doc_->OnFileSendMail();
    EXPECT_EQ(script_.messages(),
              Texts{zoq::platform::resourceString(CScrivoDoc::kAttachmentFailed)});
    EXPECT_FALSE(fs::exists(temp() / "Work.bad"));
    EXPECT_FALSE(fs::exists(dir_ / "argv"));

    // Cancelled in the format dialog: nothing written, nothing said.
    script_.answerDialog(CSendMailFormatDlg::IDD,
                         [](ui::Dialog& dialog) { dialog.clickButton(ui::IDCANCEL); });
    doc_->OnFileSendMail();
    EXPECT_EQ(script_.messages().size(), 1U);
    EXPECT_TRUE(CScrivoDoc::MailAttachments().empty());

    ASSERT_TRUE(doc_->GetFolderList()->setActiveItem("Empty"));
    doc_->OnFileSendMail();
    EXPECT_EQ(script_.messages().back(), zoq::platform::resourceString(CScrivoDoc::kNothingToSend));

    ASSERT_TRUE(doc_->GetFolderList()->setActiveItem("Work"));
    setenv("PATH", (dir_ / "nothing").c_str(), 1);
    doc_->OnFileSendMail();
    EXPECT_EQ(script_.messages().back(), zoq::platform::resourceString(CScrivoDoc::kNoMailProgram));
    ui::CmdUI cmd(CScrivoDoc::ID_FILE_SEND_MAIL);
    doc_->onCmdMsg(CScrivoDoc::ID_FILE_SEND_MAIL, &cmd);
    EXPECT_FALSE(cmd.enabled());
}
