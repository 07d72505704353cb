#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "lumcore/Library.h"
#include "lumcore/base/Handle.h"

namespace Lumora {
namespace {

// Counts how many objects are alive, so each case can see exactly when the
// last handle deletes its object.
struct Counted : TakesHandle {
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted& other) : TakesHandle(other) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() override { --alive; }
};
struct Derived : Counted {};
struct Other : Counted {};

TEST(LibraryTest, IsLoadedWithTheLibrary) {
    EXPECT_TRUE(Library::isLoaded());
}

TEST(TakesHandleTest, CopyAndAssignmentNeverCopyTheCount) {
    auto a = makeHandle<Counted>();
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a second holder
    Handle<Counted> extra = a;
    Counted copy(*a);
    EXPECT_EQ(copy.getRefs(), 0);
    Counted other;
    other = *a;
    *a = other;
    EXPECT_EQ(other.getRefs(), 0);
    EXPECT_EQ(a->getRefs(), 2);
}

struct HandleCase {
    const char* name;
    // Runs with two fresh objects held by `a` and `b`; returns nothing, the
    // expectations are in the table.
    std::function<void(Handle<Counted>& a, Handle<Counted>& b)> act;
    int refsOfA;  // -1: a is empty
    int alive;
};

TEST(HandleTest, SharingAndReleaseTable) {
    const HandleCase cases[] = {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is tested
        {"copy shares", [](auto& a, auto&) { Handle<Counted> c(a); }, 1, 2},
        {"copy kept", [](auto& a, auto& b) { b = Handle<Counted>(a); }, 2, 1},
        {"assign releases old", [](auto& a, auto& b) { b = a; }, 2, 1},
        {"self assign", [](auto& a, auto&) { a = *&a; }, 1, 2},
        {"assign same object",
         [](auto& a, auto& b) {
             b = a;
             a = b;
         },
         2, 1},
        {"reset", [](auto& a, auto&) { a.reset(); }, -1, 1},
        {"assign to empty",
         [](auto& a, auto& b) {
             b = a;
             a = Handle<Counted>();
         },
         -1, 1},
        {"move", [](auto& a, auto& b) { b = std::move(a); }, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto a = makeHandle<Counted>();
            auto b = makeHandle<Counted>();
            c.act(a, b);
            EXPECT_EQ(a ? a->getRefs() : -1, c.refsOfA);
            EXPECT_EQ(Counted::alive, c.alive);
        }
        EXPECT_EQ(Counted::alive, 0);
    }
}

TEST(HandleTest, LastOfTwoHandlesDeletesOnce) {
    auto a = makeHandle<Counted>();
    {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a second holder
        Handle<Counted> b = a;
        EXPECT_EQ(a->getRefs(), 2);
    }
    EXPECT_EQ(Counted::alive, 1);
    a.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(HandleTest, AssignmentFromAMemberOfTheReleasedObject) {
    // The old object owns the only handle to the new one: referring first
    // keeps the new object alive through the release.
    struct Holder : TakesHandle {
        Handle<Counted> inner = makeHandle<Counted>();
    };
    auto holder = makeHandle<Holder>();
    Handle<TakesHandle> h(holder);
    holder.reset();
    h = Handle<TakesHandle>(static_cast<Holder*>(h.get())->inner);
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(h->getRefs(), 1);
    h.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(HandleTest, BaseToDerivedConversionChecksTheClass) {
    Handle<Counted> base = makeHandle<Derived>();
    Handle<Derived> right(base);
    Handle<Other> wrong(base);
    Handle<Derived> fromEmpty{Handle<Counted>()};
    EXPECT_TRUE(right == base);
    EXPECT_TRUE(wrong.isNull());
    EXPECT_TRUE(fromEmpty.isNull());
    EXPECT_EQ(base->getRefs(), 2);
}

TEST(HandleTest, StatusShowsIdentityAndCount) {
    auto a = makeHandle<Counted>();
    std::ostringstream os;
    a.status("a", os);
    std::ostringstream address;
    address << static_cast<const void*>(a.get());
    EXPECT_EQ(os.str(), "a  &data: " + address.str() + ", Refs: 1\n");
}

}  // namespace
}  // namespace Lumora
