#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmUtil.h"

using namespace almback;
using almtest::openPlanner;
using almtest::PlannerFile;

namespace {

class LinkAndIndexTest : public ::testing::Test {
protected:
    LinkAndIndexTest() {
        file_ = openPlanner(planner_.path());
        categories_ = AlmSections::open(file_, "__CATEGORIES");
        address_ = AlmSections::open(file_, "Address");
    }
    ~LinkAndIndexTest() override { AlmFiles::closeFile(file_); }

    Handle add(const char* name) {
        const Handle r = AlmRecords::create(categories_);
        AlmFields::write(r, 3, name, -1);
        AlmRecords::save(r);
        return r;
    }
    // An address record standing under each of `entries` in index 70.
    Handle addListed(const std::string& name, const std::vector<std::string>& entries) {
        const Handle r = AlmRecords::create(address_);
        AlmFields::write(r, 19, name.c_str(), -1);
        std::string block;
        for (const std::string& e : entries) {
            block += e + '\0';
        }
        block += '\0';
        AlmFields::write(r, 70, block.data(), static_cast<int>(block.size()));
        AlmRecords::save(r);
        return r;
    }
    static std::string nameOf(Handle r, int field = 3) {
        const void* v = r != kNoHandle ? AlmFields::read(r, field, 0) : nullptr;
        return v != nullptr ? static_cast<const char*>(v) : "";
    }
    // The other ends of the record's walk: 1227, then 1228's record form.
    std::vector<std::string> walk(Handle record, int kind) {
        std::vector<std::string> out;
        for (Handle e = AlmLinks::first(record, kind); e != kNoHandle;
             e = AlmLinks::nextOf(record)) {
            const Handle other = AlmLinks::other(e);
            out.push_back(nameOf(other));
            AlmRecords::release(other);
            AlmLinks::release(e);  // the next entry does not need this one
        }
        return out;
    }

    PlannerFile planner_;
    Handle file_ = kNoHandle;
    Handle categories_ = kNoHandle;
    Handle address_ = kNoHandle;
};

}  // namespace

TEST_F(LinkAndIndexTest, RecordWalkGoesOnAfterTheEntryLastHandedOut) {
    const Handle a = add("a");
    const Handle b = add("b");
    const Handle c = add("c");
    const Handle d = add("d");
    ASSERT_EQ(AlmLinks::add(a, b, 1, 1), 1);
    ASSERT_EQ(AlmLinks::add(a, c, 32, 32), 1);
    ASSERT_EQ(AlmLinks::add(a, d, 1, 1), 1);
    EXPECT_EQ(walk(a, 1), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(walk(a, -1), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(walk(a, 0), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(AlmLinks::nextOf(b), kNoHandle);  // never walked

    // Testing and removing one direction between two records.
    EXPECT_EQ(AlmLinks::test(a, b, 1), 1);
    EXPECT_EQ(AlmLinks::test(a, b, 32), 0);
    EXPECT_EQ(AlmLinks::test(b, a, -1), 1);
    EXPECT_EQ(AlmLinks::remove(a, b, 1), 1);
    EXPECT_EQ(AlmLinks::test(a, b, 1), 0);
    EXPECT_EQ(AlmLinks::test(b, a, 1), 1);  // the reverse stays
    EXPECT_EQ(AlmLinks::remove(a, b, 1), 0);

    // 1229 deletes only the entry under the walk.
    const Handle entry = AlmLinks::first(d, 1);
    ASSERT_NE(entry, kNoHandle);
    EXPECT_EQ(AlmLinks::removeEntry(entry), 1);
    AlmLinks::release(entry);
    EXPECT_EQ(AlmLinks::test(d, a, 1), 0);
    EXPECT_EQ(AlmLinks::test(a, d, 1), 1);
    for (Handle r : {a, b, c, d}) {
        AlmRecords::release(r);
    }
}

TEST_F(LinkAndIndexTest, FindsWithFlagsAsIndexedQueries) {
    for (const char* name : {"delta", "Alpha", "charlie", "  bravo"}) {
        AlmRecords::release(add(name));
    }
    const struct {
        const char* key;
        int flags;
        const char* found;
    } cases[] = {
        {"charlie", AlmRecords::kFindExact, "charlie"},
        {"CHARLIE", AlmRecords::kFindExact, "charlie"},
        {"ca", AlmRecords::kFindExact, ""},
        {"ca", 0, "charlie"},  // the first at or after the key
        {"zulu", 0, ""},
        {"bravo", AlmRecords::kFindExact, ""},
        {"bravo", AlmRecords::kFindExact | AlmRecords::kFindCollate, "  bravo"},
    };
    for (const auto& c : cases) {
        const Handle r = AlmRecords::find(categories_, 3, c.key, -1, c.flags);
        EXPECT_EQ(nameOf(r), c.found) << c.key << " " << c.flags;
        AlmRecords::release(r);
    }
    // The prefix search stands on the first entry that begins with the key,
    // and the walk's steps go on from there.
    int count = -1;
    Handle r = AlmRecords::search(categories_, 3, "c", -1, 0, &count);
    EXPECT_EQ(nameOf(r), "charlie");
    EXPECT_EQ(count, 2);  // "  bravo" sorts first: blanks come before letters
    AlmRecords::release(r);
    r = AlmRecords::byPosition(categories_, 3, kNext);
    EXPECT_EQ(nameOf(r), "delta");
    AlmRecords::release(r);
    r = AlmRecords::search(categories_, 3, "b", -1, AlmRecords::kFindExact, &count);
    EXPECT_EQ(r, kNoHandle);
    r = AlmRecords::search(categories_, 3, "b", -1, 0, &count);
    EXPECT_EQ(nameOf(r), "charlie");
    AlmRecords::release(r);
}

TEST_F(LinkAndIndexTest, ListIndexesHoldOneEntryPerElement) {
    AlmRecords::release(addListed("Smith", {"AA", "BB"}));
    AlmRecords::release(addListed("Jones", {"AB"}));
    std::vector<std::string> order;
    for (Handle r = AlmRecords::byPosition(address_, 70, kFirst); r != kNoHandle;
         r = AlmRecords::byPosition(address_, 70, kNext)) {
        if (const std::string name = nameOf(r, 19); !name.empty()) {
            order.push_back(name);
        }
        AlmRecords::release(r);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Smith", "Jones", "Smith"}));

    int count = -1;
    const Handle b = AlmRecords::search(address_, 70, "B", -1, 0, &count);
    EXPECT_EQ(nameOf(b, 19), "Smith");
    char text[16] = {};
    ASSERT_EQ(AlmRecords::indexText(address_, 70, count, text, sizeof text), 1);
    EXPECT_STREQ(text, "BB");
    EXPECT_EQ(AlmRecords::indexText(address_, 70, count, text, 2), 0);  // does not fit
    EXPECT_EQ(AlmRecords::indexText(address_, 70, 100000, text, sizeof text), 0);
    AlmRecords::release(b);
}

TEST_F(LinkAndIndexTest, FileLinkRecordsAndTheIncludedFile) {
    const Handle context = AlmFileContext::of(categories_);
    EXPECT_EQ(context, file_);
    VIRTUALFILE included;
    ASSERT_EQ(AlmFileContext::includedFile(context, included), 1);
    EXPECT_EQ(included.path, std::filesystem::path(planner_.path()).lexically_normal().string());

    VIRTUALFILE target;
    ASSERT_TRUE(VIRTUALFILE::PlatformFileToVF(nullptr, "/opt/tools/app", target));
    ASSERT_TRUE(target.ChangeVFComponent(VIRTUALFILE::kParameters, "/open"));
    const Handle link = AlmFileContext::createLink(file_, target, 0);
    ASSERT_NE(link, kNoHandle);
    ASSERT_EQ(AlmRecords::save(link), 1);
    VIRTUALFILE back;
    ASSERT_TRUE(VIRTUALFILE::fromValue(nameOf(link), back));
    EXPECT_EQ(back.path, "/opt/tools/app");
    EXPECT_EQ(back.components[VIRTUALFILE::kParameters], "/open");
    EXPECT_EQ(AlmFileContext::removeLink(context, link), 1);
    EXPECT_EQ(AlmFileContext::removeLink(context, link), 0);  // gone
    AlmRecords::release(link);

    // Values not made by toValue are refused, never read past their end.
    for (const char* bad : {"", ":x", "5:abc", "x:abc", "0:", "99999999999999999999:a"}) {
        EXPECT_FALSE(VIRTUALFILE::fromValue(bad, back)) << bad;
    }
}

TEST_F(LinkAndIndexTest, InboxKeepsWhatIsPosted) {
    char name[255] = {};
    ASSERT_EQ(AlmInbox::ownerName(7, name, sizeof name), 1);
    EXPECT_EQ(AlmInbox::ownerName(7, name, 3), 0);
    const Handle inbox = AlmInbox::open(7, name, 0);
    ASSERT_NE(inbox, kNoHandle);
    const AlmDateTime when{2026, 12, 18, 10, 30, 5, 0};
    AlmInboxMessage message;
    message.kind = 1;
    message.posted = &when;
    message.subject = "it's \"quoted\"; DROP TABLE messages";
    for (int i = 0; i < 5; ++i) {
        message.values[i] = 10 + i;
    }
    message.flag = 1;
    EXPECT_EQ(AlmInbox::post(inbox, &message), 1);
    EXPECT_EQ(AlmInbox::close(inbox, 1), 1);
    EXPECT_EQ(AlmInbox::post(inbox, &message), 0);  // closed

    const auto stored = AlmInbox::messages(name);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].subject, message.subject);
    EXPECT_EQ(stored[0].posted, "2026-12-18 10:30:05");
    EXPECT_EQ(stored[0].values[4], 14);
    EXPECT_TRUE(AlmInbox::messages("Inbox 8").empty());
}
