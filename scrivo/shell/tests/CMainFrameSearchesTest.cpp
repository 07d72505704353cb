/*
 * Starts the program on a small served archive, sends search commands to its main frame and looks
 * at what they leave in the document's search list. The fixture prepares preferences and one pad
 * before the archive is served and the program starts, then keeps pointers to the frame and the
 * list. The tests follow the locations, scope, label types and filter a command sets, the entity
 * it makes active, and the rule that a repeated command leaves fitting criteria alone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "lumcore/attributes/KeywordAttribute.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/CSplash.h"
#include "scrivo/shell/LabelFilter.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/shell/tests/ProgramResources.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;
using Texts = std::vector<std::string>;

namespace {

// The program as it starts, without the transfer program and the splash.
class TestApp : public CScrivoApp {
protected:
    // Keeps the arguments of the test runner away from the program's own parser.
    std::vector<std::string> CommandLineArguments() const override { return {}; }
    void StartTransferProgram() override {}
    std::unique_ptr<CSplash> CreateSplash() override { return nullptr; }
};

class CMainFrameSearchesTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        // Calls the set-up of ArchiveFixture and not that of the direct base, because the pad has
        // to be written first; serveArchive() follows below.
        ArchiveFixture::SetUp();
        // Cached or changed preferences from an earlier test would otherwise decide how the
        // program starts.
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().Default();
        quenby::test::archiveKey("Archive").setDword("Pad Count", 1);
        quenby::test::seedPad(1, archiveDir_ / "p1.pad", 10, 15);
        notebook::test::writePad(archiveDir_ / "p1.pad", 2);
        quenby::test::archiveKey("Archive").setDword("Active Pad", 1);
        // The registry entries and the pad file must be in place by now, since the program reads
        // the archive while it starts.
        serveArchive();
        app_ = std::make_unique<TestApp>();
        // Local to the set-up, so it goes away when the start is over and does not serve the tests
        // themselves.
        ui::UiScript startUp;
        // A failed ASSERT leaves the set-up early, but TearDown() still runs.
        ASSERT_TRUE(app_->initInstance());
        frame_ = dynamic_cast<CMainFrame*>(app_->mainWindow());
        ASSERT_NE(frame_, nullptr);
        auto* document = dynamic_cast<CScrivoDoc*>(frame_->GetDocument());
        ASSERT_NE(document, nullptr);
        list_ = document->GetSearchList();
    }
    void TearDown() override {
        // The set-up can end before the program is made. Otherwise the program has to shut down
        // and go before the archive it works on is taken away.
        if (app_ != nullptr) {
            app_->exitInstance();
            app_.reset();
        }
        ServedArchiveFixture::TearDown();
    }
    bool send(unsigned command) { return ui::sendCommand(frame_, command); }
    // Gives 0 when no entity is active.
    long activeEntity() {
        const Lumora::Handle<UIEntity> entity = UIModel::instance().getActiveEntity();
        return entity ? entity->getId() : 0;
    }
    std::string unfiledName() { return zoq::platform::resourceString(2560); }
    Lumora::Handle<UnfiledPagesFilter> unfiledFilter() {
        return Lumora::Handle<UnfiledPagesFilter>(list_->getExtraFilter());
    }

    // The resources and the prompter are declared before the program, so they outlive it. The
    // prompter also has to precede the object that installs it.
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::unique_ptr<TestApp> app_;
    CMainFrame* frame_ = nullptr;
    SearchList* list_ = nullptr;
};

}  // namespace

TEST_F(CMainFrameSearchesTest, TheUnfiledSearchSetsUpOnceAndKeepsTheUsersCriteria) {
    ASSERT_TRUE(send(CMainFrame::kUnfiledSearch));
    EXPECT_EQ(list_->getLocations(), (Texts{unfiledName()}));
    EXPECT_EQ(list_->getScope(), SearchList::kAllFolders | SearchList::kLivePad);
    ASSERT_TRUE(unfiledFilter());
    // The plain command wraps no further filter; the label searches may put one inside.
    EXPECT_FALSE(unfiledFilter()->innerFilter());
    EXPECT_EQ(activeEntity(), 204);
    EXPECT_EQ(frame_->windowTitle().toStdString(), zoq::platform::resourceString(128));

    // A search of the user's own (no label type) survives the command, twice.
    list_->setCriteria({"General"}, 0, 0, {}, "", {}, 0);
    ASSERT_TRUE(send(CMainFrame::kUnfiledSearch));
    ASSERT_TRUE(send(CMainFrame::kUnfiledSearch));
    EXPECT_EQ(list_->getLocations(), (Texts{"General"}));
    // The entity is made active even when the criteria are left as they were.
    EXPECT_EQ(activeEntity(), 204);

    // A label search gives way to the unfiled pages.
    list_->setCriteria({"General"}, 0, 0, {Lumora::KeywordAttribute::className}, "", {}, 0);
    ASSERT_TRUE(send(CMainFrame::kUnfiledSearch));
    EXPECT_EQ(list_->getLocations(), (Texts{unfiledName()}));
    // The label type must go along with the old location, or the unfiled search would still look
    // for labels.
    EXPECT_TRUE(list_->getAttributeTypes().empty());
    EXPECT_TRUE(unfiledFilter());
}

TEST_F(CMainFrameSearchesTest, LabelSearchesSearchTheirTypeAmongUnfiledPages) {
    int searched = 0;
    for (unsigned id = CMainFrame::kFirstLabelSearch; id <= CMainFrame::kLastLabelSearch; ++id) {
        // Not each id in the range has a record behind it; those without a name are passed over.
        if (frame_->SearchNameOfCommand(id).empty()) {
            continue;
        }
        ++searched;
        // Goes back to a search without a label type, so that the results of the round before
        // cannot satisfy the checks.
        list_->setCriteria({"General"}, 0, 0, {}, "", {}, 0);
        ASSERT_TRUE(send(id));
        ASSERT_EQ(list_->getAttributeTypes().size(), 1u) << id;
        EXPECT_EQ(list_->getLocations(), (Texts{unfiledName()}));
        EXPECT_EQ(list_->getScope(), SearchList::kAllFolders | SearchList::kLivePad);
        ASSERT_TRUE(unfiledFilter());
        const Lumora::Handle<SearchList::Filter> inner = unfiledFilter()->innerFilter();
        // A search for the type alone needs no inner filter; where there is one, it has to be the
        // label filter.
        EXPECT_TRUE(!inner || dynamic_cast<const LabelFilter*>(inner.get()) != nullptr);
        EXPECT_TRUE(activeEntity() == 204 || activeEntity() == 205);

        // Again: the type is set already, so the criteria are left alone.
        const Lumora::Handle<SearchList::Filter> before = list_->getExtraFilter();
        ASSERT_TRUE(send(id));
        // Compared by address, since a rebuilt filter with the same content would be another
        // object. The handle taken before keeps the old filter alive, so its address cannot be
        // used again.
        EXPECT_EQ(list_->getExtraFilter().get(), before.get());
    }
    // Without this count the test would pass even if the loop had skipped the whole range.
    EXPECT_GT(searched, 1) << "the build's label plug-in offers records";
    EXPECT_TRUE(send(CMainFrame::kLastLabelSearch));  // a command without a record
}
