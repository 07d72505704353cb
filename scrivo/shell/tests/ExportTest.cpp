// Exporting a page and the active notebook through the build's export-format
// plug-in: the suggested names, the exact extension match, the path limit,
// the start folder of the first notebook export and the writers' failures.
#include <gtest/gtest.h>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/CQVExportFormatManager.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/shell/tests/FirstListSource.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;

namespace {

using shell::test::FolderListModel;

std::string head(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Lumora::Page inkPage() {
    const float xs[] = {2.0f, 6.0f};
    const float ys[] = {2.0f, 4.0f};
    Lumora::Page page(Lumora::PageSize::_letterSize, 0);
    page.addScribble(Lumora::Scribble(Lumora::Stroke(xs, ys, 2)));
    return page;
}

// A path of exactly `length` characters in `folder`, ending ".nbk".
std::string pathOfLength(const fs::path& folder, std::size_t length) {
    const std::string stem = folder.string() + "/";
    return stem + std::string(length - stem.size() - 4, 'n') + ".nbk";
}

class ExportTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
        const fs::path notebooks = home_.path() / "Notebooks";
        fs::create_directories(notebooks);
        Lumora::CachedPageSet set;
        set.addPage(inkPage());
        set.addPage(Lumora::Page());
        Lumora::FileStorage storage((notebooks / "Work.nbk").string());
        set.writeToStorage(storage, nullptr);
        CScrivoPrefs::GetPrefs().GetFoldersPrefs().AddFolder("Work");

        doc_ = std::make_unique<CScrivoDoc>();
        doc_->SetGlyphonFactory(shelltest::fakeGlyphon(device_));
        doc_->SetUIModel(&model_);
        doc_->SetRecognitionManager(marrin_);
        doc_->InitDataModel();
        doc_->SetExportFormatManager(formats_);
        ASSERT_TRUE(doc_->GetFolderList()->setActiveItem("Work"));
        CScrivoDoc::ForgetFirstExport();
        out_ = home_.path() / "out";
        fs::create_directories(out_);
    }
    void TearDown() override {
        doc_.reset();
        ServedArchiveFixture::TearDown();
    }

    bool enabled(unsigned command) {
        ui::CmdUI cmd(command);
        doc_->onCmdMsg(command, &cmd);
        return cmd.enabled();
    }

    std::shared_ptr<glyphon::testing::FakeScript> device_ =
        std::make_shared<glyphon::testing::FakeScript>();
    FolderListModel model_;
    MarrinManager marrin_;
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
    // The plug-in folder of the build, which holds the export formats.
    CQVExportFormatManager formats_{fs::path(QV_EXPORT_FORMATS).parent_path()};
    std::unique_ptr<CScrivoDoc> doc_;
    fs::path out_;
};

}  // namespace

TEST_F(ExportTest, APageSuggestsItsNotebookAndNumberAndWritesTheChosenFormat) {
    EXPECT_EQ(CScrivoDoc::SuggestedPageName("/home/u/Notebooks/Work.nbk", 0), "Work_1");
    EXPECT_EQ(CScrivoDoc::SuggestedPageName("p1.pad", 11), "p1_12");

    ui::UiScript script;
    script.answerFileDialog((out_ / "page.png").string());
    script.answerFileDialog((out_ / "plain").string());  // no extension: the default one
    doc_->ExportPages(inkPage(), (home_.path() / "Notebooks" / "Work.nbk").string(), 0);
    doc_->ExportPages(inkPage(), (home_.path() / "Notebooks" / "Work.nbk").string(), 1);

    ASSERT_EQ(script.fileDialogs().size(), 2u);
    const ui::FileDialogRequest& request = script.fileDialogs()[0];
    EXPECT_FALSE(request.open);
    // The first starts in the documents folder, never the working folder;
    // the next where the first went.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(fs::path(request.fileName), fs::path(documents.toStdString()) / "Work_1");
    EXPECT_EQ(fs::path(script.fileDialogs()[1].fileName), out_ / "Work_2");
    EXPECT_EQ(request.title, zoq::platform::resourceString(2551));
    // Only formats that write single pages are offered.
    EXPECT_NE(request.filter.find("(*.png)"), std::string::npos) << request.filter;
    EXPECT_EQ(request.filter.find("(*.nbk)"), std::string::npos) << request.filter;
    EXPECT_EQ(head(out_ / "page.png", 4), "\x89PNG");
    EXPECT_EQ(head(out_ / "plain.bmp", 2), "BM");
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(ExportTest, ExtensionsMatchExactlyAndWriterFailuresAreReported) {
    ui::UiScript script;
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(out_ / "page.PNG").string(), zoq::platform::resourceString(2526) + "PNG"},
        {(out_ / "page.xyz").string(), zoq::platform::resourceString(2526) + "xyz"},
        // The folder does not exist: the writer cannot make the file.
        {(out_ / "missing" / "page.png").string(),
         FormatResourceString(2525, {(out_ / "missing" / "page.png").string()})},
    };
    for (const Case& c : cases) {
        script.answerFileDialog(c.path);
        doc_->ExportPages(inkPage(), "Work.nbk", 0);
        ASSERT_FALSE(script.messages().empty()) << c.path;
        EXPECT_EQ(script.messages().back(), c.message);
        EXPECT_FALSE(fs::exists(c.path));
    }
    EXPECT_EQ(script.messages().size(), std::size(cases));

    // A page no picture can show fails inside the writer; the old file stays.
    std::ofstream(out_ / "old.png") << "old";
    script.answerFileDialog((out_ / "old.png").string());
    doc_->ExportPages(Lumora::Page(Lumora::PageSize(0, 0), 0), "Work.nbk", 0);
    EXPECT_EQ(script.messages().back(), FormatResourceString(2525, {(out_ / "old.png").string()}));
    EXPECT_EQ(head(out_ / "old.png", 10), "old");

    // A cancelled dialog does nothing.
    doc_->ExportPages(inkPage(), "Work.nbk", 0);
    EXPECT_EQ(script.messages().size(), std::size(cases) + 1);
}

TEST_F(ExportTest, TheNotebookExportLimitsThePathAndStartsOnceInTheFoldersDirectory) {
    EXPECT_TRUE(enabled(CScrivoDoc::ID_FILE_SAVE_AS));
    ui::UiScript script;
    const std::string tooLong = pathOfLength(out_, 251);
    const std::string longest = pathOfLength(out_, 250);
    script.answerFileDialog(tooLong);
    script.answerFileDialog(longest);
    script.answerMessageBox(ui::IDOK);
    doc_->OnFileSaveAs();

    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0],
              tooLong +
                  "\n The file name is invalid: \n The length of file name with its path is too "
                  "long");
    EXPECT_FALSE(fs::exists(tooLong));
    ASSERT_TRUE(fs::exists(longest));
    Lumora::FileStorage storage(longest);
    const Lumora::CachedPageSet written(storage, nullptr);
    EXPECT_EQ(written.pageCount(), 2);

    // Both dialogs of the first export start in the folders directory; the
    // next export starts where the last one went.
    ASSERT_EQ(script.fileDialogs().size(), 2u);
    const fs::path first(script.fileDialogs()[0].fileName);
    EXPECT_EQ(first.parent_path(), fs::path(CQVProfile::GetFolderDir(false)));
    EXPECT_EQ(first.filename(), "Work");  // a folder's location is its name
    EXPECT_EQ(script.fileDialogs()[0].title, zoq::platform::resourceString(2524));
    EXPECT_NE(script.fileDialogs()[0].filter.find("(*.ps)"), std::string::npos);
    doc_->OnFileSaveAs();
    ASSERT_EQ(script.fileDialogs().size(), 3u);
    EXPECT_EQ(fs::path(script.fileDialogs()[2].fileName), out_ / "Work");

    // A writer failure keeps the program going.
    script.answerFileDialog((out_ / "missing" / "work.ps").string());
    doc_->OnFileSaveAs();
    EXPECT_EQ(script.messages().back(),
              FormatResourceString(2525, {(out_ / "missing" / "work.ps").string()}));
}
