/*
 * Runs the same index, order, capacity and copy cases on InkArray and HandleVector, then tests
 * what is particular to each. The typed tests reach an array through a small face class that turns
 * ints into elements and back, so one test body fits every element type. The handle tests follow
 * reference counts to see who still holds an element. The last group uses an element that counts
 * its live objects and can fail while being copied, to show that a failed operation leaves the
 * array as it was and leaks nothing. Its counters are static, so each test has to set them before
 * the step it measures.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/base/HandleVector.h"
#include "lumcore/base/InkArray.h"

namespace Lumora {
namespace {

struct Item : TakesHandle {
    explicit Item(int v = 0) : value(v) {}
    int value;
};

// Both array templates behind one face, so every case runs on each.
struct InkArrayFace {
    // The array puts this name into its error messages, so it has to match them exactly; both
    // InkArray faces share it, whatever the element type.
    static constexpr const char* name = "InkArray<>";
    InkArray<std::string> array;
    explicit InkArrayFace(int capacity = 10) : array(capacity) {}
    void add(int v) { array.add(std::to_string(v)); }
    void insertAt(int v, int i) { array.insertAt(std::to_string(v), i); }
    int at(int i) const { return std::stoi(array.at(i)); }
    // Gives the tests direct access to the calls that take no element, such as removeAt() and
    // setCapacity().
    auto& raw() { return array; }
};

// An element that cannot move without the risk of throwing, which the array
// keeps in a heap object of its own rather than side by side.
struct Boxed {
    explicit Boxed(int v) : value(v) {}
    Boxed(const Boxed&) = default;
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): the case under test
    Boxed(Boxed&& other) noexcept(false) : value(other.value) {}
    int value;
};
// If Boxed could move without throwing, its face would only repeat the storage that the string
// face already covers.
static_assert(!std::is_nothrow_move_constructible_v<Boxed>);

struct BoxedInkArrayFace {
    static constexpr const char* name = "InkArray<>";
    InkArray<Boxed> array;
    explicit BoxedInkArrayFace(int capacity = 10) : array(capacity) {}
    void add(int v) { array.add(Boxed(v)); }
    void insertAt(int v, int i) { array.insertAt(Boxed(v), i); }
    int at(int i) const { return array.at(i).value; }
    auto& raw() { return array; }
};

struct HandleVectorFace {
    static constexpr const char* name = "HandleVector<>";
    HandleVector<Item> array;
    explicit HandleVectorFace(int capacity = 10) : array(capacity) {}
    void add(int v) { array.add(makeHandle<Item>(v)); }
    void insertAt(int v, int i) { array.insertAt(makeHandle<Item>(v), i); }
    int at(int i) const { return array.at(i)->value; }
    auto& raw() { return array; }
};

template <class Face>
class ArrayTest : public ::testing::Test {};
using Faces = ::testing::Types<InkArrayFace, BoxedInkArrayFace, HandleVectorFace>;
TYPED_TEST_SUITE(ArrayTest, Faces);

// Holds the values 0 to n-1, each equal to its index, in an array that starts with capacity 10.
template <class Face>
Face filled(int n) {
    Face f;
    for (int i = 0; i < n; ++i) {
        f.add(i);
    }
    return f;
}

// Returns text for success as well, so a table can list "no exception" beside the real messages.
// Exceptions of other classes pass through and fail the test.
template <class Face>
std::string messageOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "no exception";
}

TYPED_TEST(ArrayTest, BadIndexesGiveTheExactMessages) {
    const std::string prefix = std::string("Attempt to access ") + TypeParam::name + " element at ";
    const std::string negative = prefix + "negative index!";
    const std::string tooLarge = prefix + "index > size()!";
    struct Case {
        int index;
        std::string at;
        std::string insertAt;
    };
    // With three elements, index 3 is the boundary: at() rejects it because no element is there,
    // while insertAt() accepts it as an append.
    const Case cases[] = {
        {-1, negative, negative},
        {3, tooLarge, "no exception"},
        {4, tooLarge, tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto f = filled<TypeParam>(3);
        EXPECT_EQ(messageOf<TypeParam>([&] { f.at(c.index); }), c.at);
        EXPECT_EQ(messageOf<TypeParam>([&] { f.insertAt(99, c.index); }), c.insertAt);
        f.raw().removeAt(c.index);  // silent
        // For index 3 the insert made four elements and removeAt(3) took the new one away again;
        // for -1 and 4 neither call changes anything. Three remain each time.
        EXPECT_GE(f.raw().size(), 3);
    }
}

TYPED_TEST(ArrayTest, InsertRemoveKeepOrder) {
    auto f = filled<TypeParam>(3);
    f.insertAt(7, 3);  // at size(): appends
    f.insertAt(8, 0);
    // The array is now 8, 0, 1, 2, 7, so this drops the 1 and leaves 8, 0, 2, 7.
    f.raw().removeAt(2);
    ASSERT_EQ(f.raw().size(), 4);
    EXPECT_EQ(f.at(0), 8);
    EXPECT_EQ(f.at(1), 0);
    EXPECT_EQ(f.at(2), 2);
    EXPECT_EQ(f.at(3), 7);
}

TYPED_TEST(ArrayTest, CapacityRules) {
    // A capacity of zero or less falls back to the default of 10.
    for (int requested : {0, -3}) {
        EXPECT_EQ(TypeParam(requested).raw().capacity(), 10);
    }
    auto f = filled<TypeParam>(10);
    EXPECT_EQ(f.raw().capacity(), 10);
    // The eleventh element does not fit, and growth doubles the capacity from 10 to 20.
    f.add(10);
    EXPECT_EQ(f.raw().capacity(), 20);

    auto g = filled<TypeParam>(7);
    // A capacity below the size would cut off elements, so 5 is ignored for seven elements; 7 just
    // fits and is taken, and the next add doubles it to 14.
    g.raw().setCapacity(5);
    EXPECT_EQ(g.raw().capacity(), 10);
    g.raw().setCapacity(7);
    EXPECT_EQ(g.raw().capacity(), 7);
    g.add(7);
    EXPECT_EQ(g.raw().capacity(), 14);
    EXPECT_EQ(g.at(6), 6);

    // Emptying the array keeps its storage for reuse, so the capacity stays at 20.
    f.raw().removeAll();
    EXPECT_EQ(f.raw().size(), 0);
    EXPECT_EQ(f.raw().capacity(), 20);
    f.add(42);
    EXPECT_EQ(f.at(0), 42);
}

TYPED_TEST(ArrayTest, ZeroCapacityStillGrows) {
    TypeParam f;
    // Unlike the constructor, setCapacity() is given zero for an empty array here. Doubling alone
    // would stay at zero, so growth needs a minimum step.
    f.raw().setCapacity(0);
    f.add(1);
    EXPECT_EQ(f.at(0), 1);
}

TYPED_TEST(ArrayTest, CopiesAndSelfAssignment) {
    auto f = filled<TypeParam>(3);
    auto copy = f;
    copy.add(3);
    EXPECT_EQ(f.raw().size(), 3);
    EXPECT_EQ(copy.raw().size(), 4);
    auto& self = f.raw();
    // An assignment that emptied its target before copying would lose the elements here.
    f.raw() = self;
    EXPECT_EQ(f.raw().size(), 3);
    EXPECT_EQ(f.at(2), 2);
}

TEST(HandleVectorTest, SharesElementsAndReleasesThem) {
    auto item = makeHandle<Item>(1);
    {
        HandleVector<Item> v;
        v.add(item);
        HandleVector<Item> copy = v;
        EXPECT_EQ(copy.at(0), item);
        // The three references are the local handle, the one in v and the one in the copy: copying
        // the vector shares the item instead of cloning it.
        EXPECT_EQ(item->getRefs(), 3);
        v.removeAll();
        EXPECT_EQ(item->getRefs(), 2);
    }
    EXPECT_EQ(item->getRefs(), 1);
}

TEST(HandleVectorTest, RemoveByIdentity) {
    HandleVector<Item> v;
    auto a = makeHandle<Item>(1);
    auto b = makeHandle<Item>(1);
    v.add(a);
    v.add(b);
    // Both items hold the value 1, so only a comparison of pointers removes the right one. The
    // second call finds nothing and must leave a alone.
    v.remove(b.get());
    v.remove(b.get());
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v.at(0), a);
}

TEST(HandleEnumerationTest, WalksInOrder) {
    HandleVector<Item> empty;
    auto e = empty.getEnumeration();
    EXPECT_FALSE(e.hasMore());
    // Reading past the end gives a null handle and does not throw.
    EXPECT_TRUE(e.getItem().isNull());

    HandleVector<Item> v;
    v.add(makeHandle<Item>(1));
    v.add(makeHandle<Item>(2));
    auto walk = v.getEnumeration();
    int sum = 0;
    for (; walk.hasMore(); walk.advance()) {
        // Builds a number from the digits in walking order: 1, then 1 * 10 + 2 = 12. The reverse
        // order would give 21.
        sum = sum * 10 + walk.getItem()->value;
    }
    EXPECT_EQ(sum, 12);
    walk.restart();
    EXPECT_EQ(walk.getItem()->value, 1);
}

// An element whose copy fails on demand; it keeps the live ones in order of
// their ids and notes the order in which they go. With `Movable` it moves
// without throwing, so the array keeps it side by side; otherwise each
// element sits in a heap object of its own.
template <bool Movable>
struct FragileOf {
    static inline int alive = 0;
    // The number of copies that still succeed: 0 makes the next copy throw, 3 lets three pass and
    // fails the fourth. Starting from -1 the count only moves further from zero, so copies do not
    // fail.
    static inline int copiesBeforeFailure = -1;
    static inline std::vector<int> destroyed;
    explicit FragileOf(int id = 0) : id(id) { ++alive; }
    FragileOf(const FragileOf& other) : id(other.id) {
        // Throws before counting, because the destructor does not run for an object whose
        // constructor failed; alive would otherwise stay one too high.
        if (copiesBeforeFailure == 0) {
            throw Exception("copy failed");
        }
        --copiesBeforeFailure;
        ++alive;
    }
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): a move that may throw is the case
    FragileOf(FragileOf&& other) noexcept(Movable) : id(std::exchange(other.id, -1)) { ++alive; }
    ~FragileOf() {
        --alive;
        // A moved-from object has id -1 and stays out of the log, so moving elements about inside
        // the array does not look like destroying them.
        if (id >= 0) {
            destroyed.push_back(id);
        }
    }
    int id;
};

template <class T>
class FragileArrayTest : public ::testing::Test {};
using FragileKinds = ::testing::Types<FragileOf<true>, FragileOf<false>>;
TYPED_TEST_SUITE(FragileArrayTest, FragileKinds);

TYPED_TEST(FragileArrayTest, ElementsGoFromTheLastToTheFirst) {
    using Fragile = TypeParam;
    Fragile::destroyed.clear();
    {
        InkArray<Fragile> array(2);
        for (int id = 1; id <= 5; ++id) {
            array.add(Fragile(id));
        }
        // Filling the array past its capacity of 2 may have logged temporaries, so the log starts
        // afresh before the removal.
        Fragile::destroyed.clear();
        array.removeAt(1);
        // Closing the gap moves 3, 4 and 5 down, yet only the removed element may appear in the
        // log.
        EXPECT_EQ(Fragile::destroyed, std::vector<int>{2});
        EXPECT_EQ(array.at(1).id, 3);
        Fragile::destroyed.clear();
        array.removeAll();
        EXPECT_EQ(Fragile::destroyed, (std::vector<int>{5, 4, 3, 1}));
        array.add(Fragile(6));
        Fragile::destroyed.clear();
    }
    // Only 6 goes with the array: the elements that removeAll() destroyed must not be destroyed a
    // second time.
    EXPECT_EQ(Fragile::destroyed, std::vector<int>{6});
    EXPECT_EQ(Fragile::alive, 0);
}

TYPED_TEST(FragileArrayTest, FailedInsertChangesNothing) {
    using Fragile = TypeParam;
    {
        InkArray<Fragile> array(3);
        for (int id = 1; id <= 3; ++id) {
            array.add(Fragile(id));
        }
        // Set only after the array is full, since filling it may copy too. With three elements in
        // capacity 3 the insert also needs more room, and the failed copy must leave size,
        // capacity and order untouched.
        Fragile::copiesBeforeFailure = 0;
        EXPECT_THROW(array.insertAt(Fragile(9), 1), Exception);
        Fragile::copiesBeforeFailure = -1;
        EXPECT_EQ(array.size(), 3);
        EXPECT_EQ(array.capacity(), 3);
        EXPECT_EQ(array.at(1).id, 2);
    }
    EXPECT_EQ(Fragile::alive, 0);
}

TYPED_TEST(FragileArrayTest, FailedElementCopyRollsBackTheWholeCopy) {
    using Fragile = TypeParam;
    {
        InkArray<Fragile> array;
        for (int i = 0; i < 5; ++i) {
            array.add(Fragile());
        }
        ASSERT_EQ(Fragile::alive, 5);
        // Three elements are copied and the fourth copy throws. The three finished ones must be
        // destroyed again, which brings the count back to five.
        Fragile::copiesBeforeFailure = 3;
        EXPECT_THROW(InkArray<Fragile>{array}, Exception);
        EXPECT_EQ(Fragile::alive, 5);

        Fragile::copiesBeforeFailure = -1;
        InkArray<Fragile> target;
        target.add(Fragile());
        // The third copy fails in the middle of the assignment, and the target must still hold its
        // own single element.
        Fragile::copiesBeforeFailure = 2;
        EXPECT_THROW(target = array, Exception);
        EXPECT_EQ(target.size(), 1);
        Fragile::copiesBeforeFailure = -1;
    }
    EXPECT_EQ(Fragile::alive, 0);
}

}  // namespace
}  // namespace Lumora
