#include "scrivo/notebook/FilePagesCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "scrivo/notebook/CommandHistory.h"
#include "scrivo/notebook/PadList.h"

namespace {

class PadEvents : public PadListListener {
public:
    void padAdded(const Lumora::Handle<ArchivePad>&) override {}
    void livePadChanged(const Lumora::Handle<ArchivePad>&) override {}
    void activePadChanged(const Lumora::Handle<ArchivePad>&) override {}
    void padChanged(const Lumora::Handle<ArchivePad>& pad) override {
        changed.push_back(pad->getPadNumber());
    }
    void padRemoved(const Lumora::Handle<ArchivePad>&) override {}
    std::vector<int> changed;
};

}  // namespace

TEST(FilePagesCommandTest, EveryStepTellsThePadListOnce) {
    zoq::test::TempHome home;
    PadList list(PadCreator::defaultInstance());
    PadEvents events;
    list.addListener(&events);
    auto pad = Lumora::makeHandle<ScrivelloPad>((home.path() / "7.pad").string(),
                                                (home.path() / "7.ppi").string(), 7, 1, 2, 10);
    CommandHistory history(10);

    ASSERT_EQ(history.submit(
                  std::make_unique<FilePagesCommand>(&list, pad, Lumora::InkArray<Lumora::Page>())),
              0);
    EXPECT_EQ(pad->getChangeCount(), 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(pad->getChangeCount(), 0);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(events.changed, (std::vector<int>{7, 7, 7}));
}
