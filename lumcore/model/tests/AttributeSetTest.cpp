#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/model/AttributeSet.h"

namespace Lumora {
namespace {

// A test attribute with a value; its class key and uniqueness are chosen per
// subclass.
template <bool Unique>
struct Tagged : Attribute {
    explicit Tagged(int v = 0) : value(v) {}
    Handle<Attribute> clone() override { return makeHandle<Tagged>(value); }
    Handle<Attribute> deepclone() override { return makeHandle<Tagged>(value); }
    const char* getAttributeName() const override { return className; }
    bool mustBeUnique() const override { return Unique; }
    int value;
    static constexpr const char* className =
        Unique ? "test.UniqueAttribute" : "test.RepeatableAttribute";
};
using Unique = Tagged<true>;
using Repeatable = Tagged<false>;

template <class T>
Handle<Attribute> make(int value) {
    return makeHandle<T>(value);
}

// The set's contents as "U1 R2 ..." in list order.
std::string contents(const AttributeSet& set) {
    std::string text;
    for (auto e = set.getEnumeration(); e.hasMore(); e.advance()) {
        const Handle<Attribute> a = e.getItem();
        const bool unique = a->mustBeUnique();
        const int value = unique ? Handle<Unique>(a)->value : Handle<Repeatable>(a)->value;
        text += (text.empty() ? "" : " ") + std::string(unique ? "U" : "R") + std::to_string(value);
    }
    return text;
}

TEST(AttributeSetTest, EmptySetAndNullHandles) {
    AttributeSet set;
    EXPECT_EQ(set.attributeCount(), 0);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_FALSE(set.getEnumeration().hasMore());
    EXPECT_TRUE(set.getEnumeration().getItem().isNull());
    EXPECT_TRUE(set.getAttributeOfClass(Unique::className).isNull());
    set.addAttribute(Handle<Attribute>());
    set.setAttributeOfClass(Handle<Attribute>());
    set.removeAttribute(Handle<Attribute>());
    set.removeAttributeOfClass(Unique::className);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_FALSE(AttributeEnumeration().hasMore());
}

TEST(AttributeSetTest, CopyOfAListlessSetSharesFromThenOn) {
    const AttributeSet source;
    AttributeSet copy = source;
    copy.addAttribute(make<Unique>(1));
    EXPECT_EQ(contents(source), "U1");

    AttributeSet assigned;
    assigned = source;
    assigned.addAttribute(make<Repeatable>(2));
    EXPECT_EQ(contents(copy), "U1 R2");

    AttributeSet listless;
    AttributeSet target;
    target.addAttribute(make<Unique>(5));
    target = listless;
    EXPECT_TRUE(target.isEmpty());
    target.addAttribute(make<Unique>(6));
    EXPECT_EQ(contents(listless), "U6");
}

TEST(AttributeSetTest, UniqueClassesAreReplacedInPlace) {
    AttributeSet set;
    set.addAttribute(make<Repeatable>(1));
    set.addAttribute(make<Unique>(2));
    set.addAttribute(make<Repeatable>(3));
    set.addAttribute(make<Unique>(4));
    EXPECT_EQ(contents(set), "R1 U4 R3");
    EXPECT_EQ(set.attributeCount(), 3);

    // setAttributeOfClass replaces the first of the class even when it may repeat.
    set.setAttributeOfClass(make<Repeatable>(5));
    EXPECT_EQ(contents(set), "R5 U4 R3");
    AttributeSet other;
    other.setAttributeOfClass(make<Repeatable>(6));
    other.setAttributeOfClass(make<Unique>(7));
    EXPECT_EQ(contents(other), "R6 U7");
}

TEST(AttributeSetTest, LookupAndRemovalByClassAndIdentity) {
    AttributeSet set;
    const Handle<Attribute> first = make<Repeatable>(1);
    set.addAttribute(first);
    set.addAttribute(make<Unique>(2));
    set.addAttribute(make<Repeatable>(3));
    set.addAttribute(make<Repeatable>(4));

    EXPECT_EQ(set.getAttributeOfClass(Repeatable::className), first);
    const AttributeSet ofClass = set.getAttributeSetOfClass(Repeatable::className);
    EXPECT_EQ(contents(ofClass), "R1 R3 R4");
    EXPECT_EQ(ofClass.getAttributeOfClass(Repeatable::className), first);  // shared objects
    EXPECT_EQ(set.getAttributeSetOfClass("test.Other").attributeCount(), 0);

    set.removeAttribute(make<Repeatable>(1));  // equal values, another object
    EXPECT_EQ(set.attributeCount(), 4);
    set.removeAttributeOfClass(Repeatable::className);
    EXPECT_EQ(contents(set), "U2 R3 R4");
    set.removeAttributeSetOfClass(Repeatable::className);
    EXPECT_EQ(contents(set), "U2");
    EXPECT_EQ(set.attributeCount(), 1);
    EXPECT_EQ(contents(ofClass), "R1 R3 R4");  // independent of the set
    set.removeAttribute(set.getAttributeOfClass(Unique::className));
    EXPECT_TRUE(set.isEmpty());
    set.addAttribute(make<Unique>(9));
    EXPECT_EQ(contents(set), "U9");
}

TEST(AttributeSetTest, EnumerationSurvivesRemovals) {
    AttributeSet set;
    const Handle<Attribute> a = make<Repeatable>(1);
    const Handle<Attribute> b = make<Repeatable>(2);
    set.addAttribute(a);
    set.addAttribute(b);
    set.addAttribute(make<Repeatable>(3));

    auto e = set.getEnumeration();
    e.advance();
    ASSERT_EQ(e.getItem(), b);
    set.removeAttribute(b);
    e.advance();
    EXPECT_EQ(Handle<Repeatable>(e.getItem())->value, 3);

    set.removeAttribute(a);
    e.restart();
    EXPECT_EQ(e.getItem(), a);  // the removed first node
    EXPECT_EQ(contents(set), "R3");

    auto copy = e;
    copy.advance();
    EXPECT_EQ(e.getItem(), a);
    EXPECT_FALSE(copy.getItem().isNull());
}

TEST(AttributeSetTest, ClonesAreIndependent) {
    AttributeSet set;
    set.addAttribute(make<Unique>(1));
    set.addAttribute(make<Repeatable>(2));
    for (const AttributeSet& copy : {set.clone(), set.deepclone()}) {
        AttributeSet c = copy;
        EXPECT_EQ(contents(c), "U1 R2");
        EXPECT_NE(c.getAttributeOfClass(Unique::className),
                  set.getAttributeOfClass(Unique::className));
        c.addAttribute(make<Repeatable>(3));
        c.removeAttributeOfClass(Unique::className);
        EXPECT_EQ(contents(set), "U1 R2");
    }
}

TEST(AttributeSetTest, StatusListsClassKeys) {
    AttributeSet set;
    std::ostringstream empty;
    set.status("x", empty);
    EXPECT_EQ(empty.str(), "xAttributeSet's size == 0\n");

    set.addAttribute(make<Unique>(1));
    set.addAttribute(make<Repeatable>(2));
    std::ostringstream os;
    set.status("x", os);
    EXPECT_EQ(os.str(),
              "xAttributeSet's size == 2\n"
              "\t\t Attribute # 0 == test.UniqueAttribute\n"
              "\t\t Attribute # 1 == test.RepeatableAttribute\n");
}

TEST(AttributeSetTest, LongListsAreFreedWithoutDeepRecursion) {
    const Handle<Attribute> shared = make<Repeatable>(0);
    auto enumeration = std::make_unique<AttributeEnumeration>();
    {
        AttributeSet set;
        for (int i = 0; i < 1000000; ++i) {
            set.addAttribute(shared);
        }
        EXPECT_EQ(set.attributeCount(), 1000000);
        AttributeSet other;
        for (int i = 0; i < 1000000; ++i) {
            other.addAttribute(shared);
        }
        // This list outlives its set through an enumeration on its first node.
        *enumeration = other.getEnumeration();
    }
    EXPECT_TRUE(enumeration->hasMore());
    enumeration.reset();
    EXPECT_EQ(shared->getRefs(), 1);
}

}  // namespace
}  // namespace Lumora
