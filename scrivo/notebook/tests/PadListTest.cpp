#include "scrivo/notebook/PadList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <filesystem>
#include <fstream>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/PadLayout.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/CoreApplication.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/ScrivelloPadCreator.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

using Lumora::Handle;
using namespace quenby::test;

// Writes what it hears as "event:location".
class PadRecorder : public PadListListener {
public:
    void padAdded(const Handle<ArchivePad>& pad) override { note("added", pad); }
    void livePadChanged(const Handle<ArchivePad>& pad) override { note("live", pad); }
    void activePadChanged(const Handle<ArchivePad>& pad) override { note("active", pad); }
    void padChanged(const Handle<ArchivePad>& pad) override { note("changed", pad); }
    void padRemoved(const Handle<ArchivePad>& pad) override { note("removed", pad); }

    std::vector<std::string> events;

private:
    void note(const char* what, const Handle<ArchivePad>& pad) {
        events.push_back(std::string(what) + ":" + (pad ? pad->getLocation() : "none"));
    }
};

// Three pads in the archive, the third active, served on a connection of
// their own in this process; pad 3 has three pages of ink.
class PadListTest : public ServedArchiveFixture {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        ArchiveFixture::SetUp();
        archiveKey("Archive").setDword("Pad Count", 3);
        for (int n = 1; n <= 3; ++n) {
            seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 10 * n);
        }
        notebook::test::writePad(archiveDir_ / "p3.pad", 3);
        archiveKey("Archive").setDword("Active Pad", 3);
    }
    std::shared_ptr<CPadInfo> localPad(int index) {
        std::shared_ptr<CPadArchive> archive;
        application_->get_Archive(&archive);
        return archive->Items().at(static_cast<std::size_t>(index));
    }
    std::vector<std::string> locations(const PadList& list) {
        std::vector<std::string> names;
        for (Handle<ArchivePad> pad = list.getFirstPad(); pad; pad = pad->getNext()) {
            names.push_back(pad->getLocation());
        }
        return names;
    }
    // A list made with its listener in place from the start.
    std::unique_ptr<PadList> makeList() {
        auto list = std::make_unique<PadList>(creator_);
        list->addListener(&recorder_);
        return list;
    }

    ScrivelloPadCreator creator_{(home_.path() / "info").string()};
    PadRecorder recorder_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
};

TEST_F(PadListTest, MirrorsTheArchiveInOrder) {
    serveArchive();
    PadList list(creator_);
    EXPECT_EQ(locations(list), (std::vector<std::string>{"Pad 1", "Pad 2", "Pad 3"}));
    ASSERT_TRUE(list.getLivePad());
    EXPECT_EQ(list.getLivePad()->getLocation(), "Pad 3");
    EXPECT_EQ(list.getActivePad(), list.getLivePad());
    EXPECT_EQ(list.getCurrentPage(), 2);  // the page written last
    EXPECT_TRUE(prompter_.requests().empty());

    for (std::int32_t page : {-5, 3}) {
        list.setCurrentPage(page);
        EXPECT_EQ(list.getCurrentPage(), 2) << page;
    }
    list.setCurrentPage(1);
    EXPECT_EQ(list.getCurrentPage(), 1);
    EXPECT_TRUE(list.selectPad(list.getActivePad()->getName()));
    EXPECT_EQ(list.getCurrentPage(), 1);
}

// A damaged live pad still leaves every pad mirrored, the live one active.
TEST_F(PadListTest, ADamagedLivePadIsMirroredLikeTheOthers) {
    std::ofstream(archiveDir_ / "p3.pad", std::ios::binary | std::ios::trunc) << "PadX";
    serveArchive();
    PadList list(creator_);
    EXPECT_EQ(locations(list), (std::vector<std::string>{"Pad 1", "Pad 2", "Pad 3"}));
    ASSERT_TRUE(list.getLivePad());
    EXPECT_EQ(list.getActivePad(), list.getLivePad());
    // The view that reads it first is told, naming the file; it then shows
    // what could be read, here nothing.
    try {
        list.getPadPageSet();
        ADD_FAILURE() << "a damaged pad read whole";
    } catch (const Lumora::PadDamagedException& damage) {
        EXPECT_EQ(damage.fileName(), (archiveDir_ / "p3.pad").string());
    }
    EXPECT_EQ(list.getPadPageSet().pageCount(), 0);
}

// Making the list reads no pad but the live one, which is shown at once;
// each other pad is read when it is opened, and only then is a damaged page
// information told.
TEST_F(PadListTest, APadIsReadWhenItIsOpened) {
    const std::filesystem::path info = home_.path() / "info";
    notebook::test::writePad(archiveDir_ / "p1.pad", 2);
    notebook::test::writePad(archiveDir_ / "p2.pad", 2);
    std::filesystem::create_directories(info);
    std::ofstream(info / "p1.ppi", std::ios::binary) << std::string(64, 'x');
    serveArchive();
    PadList list(creator_);
    EXPECT_EQ(locations(list), (std::vector<std::string>{"Pad 1", "Pad 2", "Pad 3"}));
    EXPECT_TRUE(std::filesystem::exists(info / "p3.ppi"));
    EXPECT_FALSE(std::filesystem::exists(info / "p2.ppi"));
    EXPECT_EQ(notebook::test::readAll(info / "p1.ppi"), std::string(64, 'x'));
    EXPECT_TRUE(prompter_.requests().empty());
    // The pads only listed hold their records and nothing they would need
    // to be read.
    const Handle<ScrivelloPad> second(list.findPadByLocation("Pad 2"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->wasRead());
    EXPECT_FALSE(Handle<ScrivelloPad>(list.findPadByLocation("Pad 1"))->wasRead());
    EXPECT_TRUE(Handle<ScrivelloPad>(list.getLivePad())->wasRead());
    EXPECT_EQ(second->getPageInfoPath(), (info / "p2.ppi").string());

    ASSERT_TRUE(list.selectPad(second->getName()));
    EXPECT_EQ(list.getPadPageSet().pageCount(), 2);
    EXPECT_TRUE(second->wasRead());
    EXPECT_TRUE(std::filesystem::exists(info / "p2.ppi"));
    EXPECT_TRUE(prompter_.requests().empty());

    ASSERT_TRUE(list.selectPad(list.findPadByLocation("Pad 1")->getName()));
    EXPECT_EQ(list.getPadPageSet().pageCount(), 2);
    ASSERT_EQ(prompter_.requests().size(), 1u);
    EXPECT_NE(prompter_.requests()[0].text.find("Pad 1"), std::string::npos);
    EXPECT_EQ(notebook::test::readAll(info / "#p1#1.ppi"), std::string(64, 'x'));
}

TEST_F(PadListTest, NotifiesInOrderWhileMirroring) {
    // Made while the archive is away, so the listener hears the first
    // synchronisation.
    auto list = makeList();
    serveArchive();
    list->updateFromArchive();
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"added:Pad 1", "added:Pad 2", "added:Pad 3", "live:Pad 3",
                                        "active:Pad 3"}));
    recorder_.events.clear();
    // Nothing changed in the archive: only the active pad is read again.
    list->updateFromArchive();
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"changed:Pad 3"});
    EXPECT_EQ(prompter_.requests().size(), 1u);
}

TEST_F(PadListTest, FollowsChangesOfTheArchive) {
    serveArchive();
    auto list = makeList();
    list->setCurrentPage(1);
    const Handle<ArchivePad> first = list->getFirstPad();
    const std::string oldName = first->getName();
    localPad(0)->SetEndTime(10 + 5 * 86400);

    list->updateFromArchive();
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"changed:Pad 1", "changed:Pad 3"}));
    EXPECT_NE(first->getName(), oldName);
    EXPECT_FALSE(list->findPad(oldName));
    EXPECT_EQ(list->findPad(first->getName()), first);
    EXPECT_EQ(list->findPadByLocation("Pad 1"), first);
    EXPECT_EQ(first->getEndTime(), 10 + 5 * 86400);
    // The active pad was read again and kept its page.
    EXPECT_EQ(list->getCurrentPage(), 1);
    EXPECT_TRUE(prompter_.requests().empty());
}

// Pads the list holds beside the archive's, with keys below, between and
// above theirs: the archive's pads are still found, not made again.
TEST_F(PadListTest, FindsItsPadsWhateverOrderTheyCameIn) {
    serveArchive();
    auto list = makeList();
    struct Extra {
        std::int32_t number;
        std::int64_t start;
    };
    for (const Extra extra : {Extra{9, 1}, Extra{2, 5}, Extra{4, 10}, Extra{0, 1}}) {
        list->addPad(creator_.createPad("x.pad", extra.number, extra.start, extra.start, 10));
    }
    recorder_.events.clear();

    list->updateFromArchive();
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"changed:Pad 3"}));
    EXPECT_EQ(locations(*list), (std::vector<std::string>{"Pad 1", "Pad 2", "Pad 3", "Pad 9",
                                                          "Pad 2", "Pad 4", "Pad 0"}));
}

TEST_F(PadListTest, HidingTheActivePadHandsActivityOn) {
    serveArchive();
    auto list = makeList();
    ASSERT_TRUE(list->selectPad(list->getFirstPad()->getName()));
    recorder_.events.clear();
    ASSERT_EQ(localPad(0)->put_Visible(0), 0);

    list->updateFromArchive();
    ASSERT_GE(recorder_.events.size(), 2u);
    EXPECT_EQ(recorder_.events[0], "active:Pad 2");
    EXPECT_EQ(recorder_.events[1], "removed:Pad 1");
    EXPECT_FALSE(list->findPadByLocation("Pad 1"));
    EXPECT_EQ(locations(*list), (std::vector<std::string>{"Pad 2", "Pad 3"}));
    // Pad 2 has no pages, so its page is none once it is read again.
    EXPECT_EQ(list->getCurrentPage(), -1);
}

// The maps by name and by location are made at the first question; asked
// before the changes (true) or only after them (false), they answer alike.
class PadListLookUpTest : public PadListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PadListLookUpTest, FindsByNameAndLocationAfterEveryChange) {
    serveArchive();
    auto list = makeList();
    const Handle<ArchivePad> first = list->getFirstPad();
    const Handle<ArchivePad> second = first->getNext();
    const std::string oldName = first->getName();
    const std::string secondName = second->getName();
    if (GetParam()) {
        ASSERT_EQ(list->findPad(oldName), first);
        ASSERT_EQ(list->findPadByLocation("Pad 2"), second);
    }
    localPad(0)->SetEndTime(10 + 5 * 86400);
    ASSERT_EQ(localPad(1)->put_Visible(0), 0);
    list->updateFromArchive();
    const auto added = creator_.createPad("p9.pad", 9, 1, 2, 10);
    list->addPad(added);

    EXPECT_NE(first->getName(), oldName);
    EXPECT_FALSE(list->findPad(oldName));
    EXPECT_EQ(list->findPad(first->getName()), first);
    EXPECT_EQ(list->findPadByLocation("Pad 1"), first);
    EXPECT_FALSE(list->findPad(secondName));
    EXPECT_FALSE(list->findPadByLocation("Pad 2"));
    EXPECT_EQ(list->findPadByLocation("Pad 3"), list->getLivePad());
    EXPECT_EQ(list->findPad(added->getName()), added);
    EXPECT_EQ(list->findPadByLocation("Pad 9"), added);
    EXPECT_TRUE(list->selectPad(added->getName()));
    EXPECT_EQ(list->getActivePad(), added);
    EXPECT_FALSE(list->selectPad(oldName));
    EXPECT_EQ(list->getActivePad(), added);
}

INSTANTIATE_TEST_SUITE_P(AskedBeforeTheChanges, PadListLookUpTest, ::testing::Bool());

TEST_F(PadListTest, WithoutTheArchiveShowsOneMessageAndStaysEmpty) {
    auto list = makeList();
    ASSERT_EQ(prompter_.requests().size(), 1u);
    EXPECT_FALSE(list->getFirstPad());
    EXPECT_FALSE(list->getActivePad());
    list->setCurrentPage(0);
    EXPECT_EQ(list->getCurrentPage(), -1);

    // The only pad, active and not live, leaves the list empty.
    const auto pad = PadCreator::defaultInstance().createPad("nowhere.pad", 4, 1, 2, 10);
    list->addPad(pad);
    list->setActivePad(pad);
    EXPECT_EQ(list->getCurrentPage(), 0);
    recorder_.events.clear();
    list->removePad(pad);
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"active:none", "removed:Pad 4"}));
    EXPECT_FALSE(list->getActivePad());
    EXPECT_EQ(list->getCurrentPage(), -1);
    EXPECT_FALSE(list->getFirstPad());

    // A creator that cannot reach the archive puts page information under
    // the data root.
    ScrivelloPadCreator unreachable;
    EXPECT_EQ(unreachable.getDirectory(), "");
    EXPECT_EQ(unreachable.pageInfoPath("/a/P9.pad", 9),
              (home_.path() / "app-data" / "Scrivello Pro" / "P9.ppi").string());
}

}  // namespace
