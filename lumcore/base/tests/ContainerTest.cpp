#include <gtest/gtest.h>

#include <functional>
#include <string>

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
    static constexpr const char* name = "InkArray<>";
    InkArray<std::string> array;
    explicit InkArrayFace(int capacity = 10) : array(capacity) {}
    void add(int v) { array.add(std::to_string(v)); }
    void insertAt(int v, int i) { array.insertAt(std::to_string(v), i); }
    int at(int i) const { return std::stoi(array.at(i)); }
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
using Faces = ::testing::Types<InkArrayFace, HandleVectorFace>;
TYPED_TEST_SUITE(ArrayTest, Faces);

template <class Face>
Face filled(int n) {
    Face f;
    for (int i = 0; i < n; ++i) {
        f.add(i);
    }
    return f;
}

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
        EXPECT_GE(f.raw().size(), 3);
    }
}

TYPED_TEST(ArrayTest, InsertRemoveKeepOrder) {
    auto f = filled<TypeParam>(3);
    f.insertAt(7, 3);  // at size(): appends
    f.insertAt(8, 0);
    f.raw().removeAt(2);
    ASSERT_EQ(f.raw().size(), 4);
    EXPECT_EQ(f.at(0), 8);
    EXPECT_EQ(f.at(1), 0);
    EXPECT_EQ(f.at(2), 2);
    EXPECT_EQ(f.at(3), 7);
}

TYPED_TEST(ArrayTest, CapacityRules) {
    for (int requested : {0, -3}) {
        EXPECT_EQ(TypeParam(requested).raw().capacity(), 10);
    }
    auto f = filled<TypeParam>(10);
    EXPECT_EQ(f.raw().capacity(), 10);
    f.add(10);
    EXPECT_EQ(f.raw().capacity(), 20);

    auto g = filled<TypeParam>(7);
    g.raw().setCapacity(5);
    EXPECT_EQ(g.raw().capacity(), 10);
    g.raw().setCapacity(7);
    EXPECT_EQ(g.raw().capacity(), 7);
    g.add(7);
    EXPECT_EQ(g.raw().capacity(), 14);
    EXPECT_EQ(g.at(6), 6);

    f.raw().removeAll();
    EXPECT_EQ(f.raw().size(), 0);
    EXPECT_EQ(f.raw().capacity(), 20);
    f.add(42);
    EXPECT_EQ(f.at(0), 42);
}

TYPED_TEST(ArrayTest, ZeroCapacityStillGrows) {
    TypeParam f;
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
    v.remove(b.get());
    v.remove(b.get());
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v.at(0), a);
}

TEST(HandleEnumerationTest, WalksInOrder) {
    HandleVector<Item> empty;
    auto e = empty.getEnumeration();
    EXPECT_FALSE(e.hasMore());
    EXPECT_TRUE(e.getItem().isNull());

    HandleVector<Item> v;
    v.add(makeHandle<Item>(1));
    v.add(makeHandle<Item>(2));
    auto walk = v.getEnumeration();
    int sum = 0;
    for (; walk.hasMore(); walk.advance()) {
        sum = sum * 10 + walk.getItem()->value;
    }
    EXPECT_EQ(sum, 12);
    walk.restart();
    EXPECT_EQ(walk.getItem()->value, 1);
}

// An element whose copy fails on demand.
struct Fragile {
    static inline int alive = 0;
    static inline int copiesBeforeFailure = -1;
    Fragile() { ++alive; }
    Fragile(const Fragile&) {
        if (copiesBeforeFailure == 0) {
            throw Exception("copy failed");
        }
        --copiesBeforeFailure;
        ++alive;
    }
    ~Fragile() { --alive; }
};

TEST(InkArrayTest, FailedElementCopyRollsBackTheWholeCopy) {
    {
        InkArray<Fragile> array;
        for (int i = 0; i < 5; ++i) {
            array.add(Fragile());
        }
        ASSERT_EQ(Fragile::alive, 5);
        Fragile::copiesBeforeFailure = 3;
        EXPECT_THROW(InkArray<Fragile>{array}, Exception);
        EXPECT_EQ(Fragile::alive, 5);

        Fragile::copiesBeforeFailure = -1;
        InkArray<Fragile> target;
        target.add(Fragile());
        Fragile::copiesBeforeFailure = 2;
        EXPECT_THROW(target = array, Exception);
        EXPECT_EQ(target.size(), 1);
        Fragile::copiesBeforeFailure = -1;
    }
    EXPECT_EQ(Fragile::alive, 0);
}

}  // namespace
}  // namespace Lumora
