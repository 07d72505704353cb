#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/resources/Prompter.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace viewstest {

// Which of the document's lists the navigation shows.
class ActiveList : public ActiveListSource {
public:
    std::optional<std::int32_t> activeListNumber() const override { return number; }
    std::int32_t number = 0;
};

// The main document over a served archive of two pads (pad 2 live, pad 1 with
// two pages) and the folders "Inbox" (default, one page) and "Work" (two pages).
class SearchDocFixture : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
        const std::filesystem::path notebooks = home_.path() / "Notebooks";
        std::filesystem::create_directories(notebooks);
        writeNotebook(notebooks / "Work.nbk", 2);
        writeNotebook(notebooks / "Inbox.nbk", 1);
        CScrivoPrefs::GetPrefs().GetFoldersPrefs().AddFolder("Work");
        device_->unfiledFolder = "Inbox";

        using quenby::test::archiveKey;
        archiveKey("Archive").setDword("Pad Count", 2);
        quenby::test::seedPad(1, archiveDir_ / "p1.pad", 10, 20);
        quenby::test::seedPad(2, archiveDir_ / "p2.pad", 30, 40);
        notebook::test::writePad(archiveDir_ / "p1.pad", 2);
        notebook::test::writePad(archiveDir_ / "p2.pad", 1);
        archiveKey("Archive").setDword("Active Pad", 2);
        serveArchive();

        doc_ = std::make_unique<CScrivoDoc>();
        doc_->SetGlyphonFactory(shelltest::fakeGlyphon(device_));
        doc_->SetUIModel(&active_);
        doc_->SetRecognitionManager(marrin_);
        doc_->InitDataModel();
        ASSERT_NE(doc_->GetSearchList(), nullptr);
        ASSERT_TRUE(doc_->GetPadList()->getLivePad());
    }
    void TearDown() override {
        doc_.reset();
        ServedArchiveFixture::TearDown();
    }

    static void writeNotebook(const std::filesystem::path& path, int pages) {
        Lumora::CachedPageSet set;
        for (int i = 0; i < pages; ++i) {
            set.addPage(Lumora::Page());
        }
        Lumora::FileStorage storage(path.string());
        set.writeToStorage(storage, nullptr);
    }

    SearchList& searchList() { return *doc_->GetSearchList(); }

    std::shared_ptr<glyphon::testing::FakeScript> device_ =
        std::make_shared<glyphon::testing::FakeScript>();
    ActiveList active_;
    MarrinManager marrin_;
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::unique_ptr<CScrivoDoc> doc_;
};

}  // namespace viewstest
