/*
 * Checks how a Talker and its ListenerSet behave when listeners come and go, also in the middle of
 * a round. Each Recorder adds its name to one log string, so the order of a round reads as text
 * such as "ABC". The fixture's make() registers a recorder with the source, and round() clears the
 * log, notifies once and returns what was written. An onNotice callback lets a recorder change the
 * set while source.notify() is still walking it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lumcore/base/Talker.h"

namespace Lumora {
namespace {

// A listener that records its name into a shared log and may act on the set
// while it is being notified.
struct Recorder : Listener {
    // Keeps a reference to the log, which has to outlive the recorder.
    Recorder(std::string n, std::string& l) : name(std::move(n)), log(l) {}
    void notice() {
        log += name;
        if (onNotice) {
            onNotice();
        }
    }
    std::string name;
    std::string& log;
    std::function<void()> onNotice;
};

// Makes the protected add and remove methods public, so the tests can change the set from outside.
class Source : public Talker {
public:
    using Talker::addListener;
    using Talker::removeListener;
    void notify() const {
        for (auto e = getListenerEnumeration(); e.hasMore(); e.advance()) {
            // The conversion checks the class and gives null for a listener that is no Recorder.
            // The handle also keeps the recorder alive during its notice, even if the notice
            // removes it from the set.
            Handle<Recorder> r(e.getItem());
            if (r) {
                r->notice();
            }
        }
    }
};

struct ListenerTest : ::testing::Test {
    // Declared before the source, so it is destroyed after it and outlasts the recorders the
    // source still holds.
    std::string log;
    Source source;
    Handle<Recorder> make(const char* name) {
        auto r = makeHandle<Recorder>(name, log);
        // The set holds a handle of its own, so a test may ignore the returned one and the
        // recorder stays alive.
        source.addListener(Handle<Listener>(r));
        return r;
    }
    std::string round() {
        log.clear();
        source.notify();
        return log;
    }
};

TEST_F(ListenerTest, NotifiesInOrderAndSurvivesSelfRemoval) {
    make("A");
    auto b = make("B");
    make("C");
    EXPECT_EQ(round(), "ABC");
    // B leaves the set during its own notice. The walk must still get from B to C, so this round
    // gives "ABC" and only the next one "AC".
    b->onNotice = [&] { source.removeListener(Handle<Listener>(b)); };
    EXPECT_EQ(round(), "ABC");
    EXPECT_EQ(round(), "AC");
}

TEST_F(ListenerTest, ListenerAddedMidNoticeRunsInTheSameRound) {
    auto a = make("A");
    make("B");
    auto d = makeHandle<Recorder>("D", log);
    a->onNotice = [&] {
        // The enumeration follows the live set and not a snapshot, so D, added while A is being
        // notified, is reached at the end of the same round.
        source.addListener(Handle<Listener>(d));
        a->onNotice = nullptr;
    };
    EXPECT_EQ(round(), "ABD");
    EXPECT_EQ(round(), "ABD");
}

TEST_F(ListenerTest, AddRemoveEdgeCases) {
    ListenerSet set;
    auto a = makeHandle<Recorder>("A", log);
    set.addListener(Handle<Listener>(a));
    // Neither a second add of the same listener nor a null handle enters the set, so the count
    // stays at 1. Removing a stranger, or the same listener twice, is silent as well.
    set.addListener(Handle<Listener>(a));
    set.addListener(Handle<Listener>());
    EXPECT_EQ(set.listenerCount(), 1);
    set.removeListener(Handle<Listener>(makeHandle<Recorder>("X", log)));
    EXPECT_EQ(set.listenerCount(), 1);
    set.removeListener(Handle<Listener>(a));
    EXPECT_EQ(set.listenerCount(), 0);
    EXPECT_FALSE(set.getEnumeration().hasMore());
    set.removeListener(Handle<Listener>(a));
    EXPECT_EQ(set.listenerCount(), 0);
    // A set that has been emptied must accept a listener again as its first.
    set.addListener(Handle<Listener>(a));
    EXPECT_EQ(set.getEnumeration().getItem(), Handle<Listener>(a));
}

TEST_F(ListenerTest, RemovingTheLastThenAddingAppendsAfterTheSecond) {
    make("A");
    make("B");
    auto c = make("C");
    // The end of the set has to move back to B; if it stayed at C, D would be attached to a
    // removed entry and never be notified.
    source.removeListener(Handle<Listener>(c));
    make("D");
    EXPECT_EQ(round(), "ABD");
}

TEST_F(ListenerTest, RestartReturnsToTheOriginalFirst) {
    auto a = make("A");
    make("B");
    auto e = source.getListenerEnumeration();
    e.advance();
    source.removeListener(Handle<Listener>(a));
    // The enumeration keeps the first listener it began with, so it returns to A although the set
    // has dropped it.
    e.restart();
    EXPECT_EQ(e.getItem(), Handle<Listener>(a));
    e.advance();
    e.advance();
    EXPECT_FALSE(e.hasMore());
    // Advancing past the end does nothing, and reading there gives a null handle.
    e.advance();
    EXPECT_TRUE(e.getItem().isNull());
}

// Also copies made before the set has had any listener.
TEST_F(ListenerTest, TalkerCopiesShareOneSet) {
    // All three sources have to share one set from here on, while it is still empty, so it cannot
    // be created only when the first listener arrives.
    Source copy = source;
    Source assigned;
    assigned = copy;
    auto a = make("A");
    auto b = makeHandle<Recorder>("B", log);
    copy.addListener(Handle<Listener>(b));
    log.clear();
    copy.notify();
    EXPECT_EQ(log, "AB");
    log.clear();
    assigned.notify();
    EXPECT_EQ(log, "AB");
    // Removing A through one copy takes it from the others, so the original source notifies only
    // B.
    assigned.removeListener(Handle<Listener>(a));
    EXPECT_EQ(round(), "B");
}

}  // namespace
}  // namespace Lumora
