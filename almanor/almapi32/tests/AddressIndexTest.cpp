#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmAddressIndex.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

constexpr const char* kLetters = "#ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class AddressIndexTest : public PlannerTest {
protected:
    AddressIndexTest() { address_ = AlmAPISectionOpen(file_, "Address"); }

    std::string text(HALMRECORD record, int storeField) {
        const void* v = almback::AlmFields::read(almapi::fromApi(record), storeField, 0);
        return v != nullptr ? static_cast<const char*>(v) : "";
    }
    std::vector<std::string> list(HALMRECORD record, int storeField) {
        std::vector<std::string> out;
        for (int n = 0;; ++n) {
            const void* v = almback::AlmFields::readElement(almapi::fromApi(record), storeField, n);
            if (v == nullptr) {
                return out;
            }
            out.emplace_back(static_cast<const char*>(v));
        }
    }
    AlmSectionEntry entry(HALMSECTION section) {
        std::lock_guard lock(almapi::libraryLock());
        return *almapi::findSectionEntry(almapi::fromApi(section));
    }

    HALMSECTION address_ = nullptr;
};

}  // namespace

TEST_F(AddressIndexTest, CutoutLetters) {
    const struct {
        const char* text;
        char letter;
    } cases[] = {{"smith", 'S'}, {"Zorro", 'Z'}, {"42nd Street", '#'}, {"~tilde", '#'}, {"", '#'}};
    for (const auto& c : cases) {
        char out[2] = "?";
        almapi::cutoutLetter(almapi::fromApi(file_), kLetters, c.text, out);
        EXPECT_EQ(out[0], c.letter) << c.text;
        EXPECT_EQ(out[1], '\0');
    }
    // Letters missing from the string fall to the tab before them.
    char out[2];
    almapi::cutoutLetter(almapi::fromApi(file_), "#ACE", "bob", out);
    EXPECT_EQ(out[0], 'A');
}

TEST_F(AddressIndexTest, UpdatingANameRecomputesTheIndexFields) {
    HALMRECORD person = addRecord(address_, {}, {{7, 0}});
    char name[] = "smith";
    ASSERT_EQ(AlmAPIFieldUpdate(person, 8, -1, name), 1);  // store field 19
    EXPECT_EQ(text(person, 67), "S");
    EXPECT_EQ(text(person, 71), "S");
    EXPECT_EQ(list(person, 68), (std::vector<std::string>{"Ssmith"}));
    EXPECT_EQ(list(person, 69), (std::vector<std::string>{"#"}));
    EXPECT_EQ(list(person, 70), (std::vector<std::string>{"#"}));

    char categories[] = "B,A,B";
    ASSERT_EQ(AlmAPIFieldUpdate(person, 2, -1, categories), 1);
    EXPECT_EQ(list(person, 3), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list(person, 70), (std::vector<std::string>{"AA", "BB"}));
    AlmAPIRecordClose(person);
}

TEST_F(AddressIndexTest, OrderedCategoriesAreNotWrittenAgain) {
    HALMRECORD person = addRecord(address_, {{19, "Jones"}}, {{7, 0}});
    const almback::Handle r = almapi::fromApi(person);
    ASSERT_EQ(almback::AlmRecords::beginEdit(r), 1);
    almback::AlmFields::write(r, 3, "A\0B\0", 5);
    const void* before = almback::AlmFields::readElement(r, 3, 0);
    EXPECT_EQ(almapi::updateAddressIndexFields(entry(address_), r), 1);
    EXPECT_EQ(almback::AlmFields::readElement(r, 3, 0), before);
    EXPECT_EQ(text(person, 67), "J");
    almback::AlmRecords::cancelEdit(r);
    AlmAPIRecordClose(person);
}

TEST_F(AddressIndexTest, NameEntriesFollowTheFlags) {
    HALMRECORD person = addRecord(address_, {{19, "Smith"}}, {{7, 0}});
    const almback::Handle r = almapi::fromApi(person);
    ASSERT_EQ(almback::AlmRecords::beginEdit(r), 1);
    const int16_t flags[4] = {1, 1, 1, 0};
    almback::AlmFields::write(r, 9, flags, sizeof flags);
    const char* companies[] = {"Pellar", "", "Acme", "pellar"};
    const char* departments[] = {"Sales", "", "", "Sales"};
    for (int n = 0; n < 4; ++n) {
        almback::AlmFields::writeElement(r, 23, n, companies[n], -1);
        almback::AlmFields::writeElement(r, 24, n, departments[n], -1);
    }
    EXPECT_EQ(almapi::updateAddressIndexFields(entry(address_), r), 1);
    // Entry 1 is never used, entry 3's flag is off.
    EXPECT_EQ(list(person, 68), (std::vector<std::string>{"SSales\tPellar", "AAcme"}));
    EXPECT_EQ(text(person, 73), "Pellar");
    EXPECT_EQ(text(person, 75), "Sales");
    almback::AlmRecords::cancelEdit(r);
    AlmAPIRecordClose(person);
}

TEST_F(AddressIndexTest, TabRecordsAreLeftAlone) {
    const almback::Handle tab =
        almback::AlmRecords::byPosition(almapi::fromApi(address_), 0, almback::kFirst);
    ASSERT_EQ(almback::AlmRecords::beginEdit(tab), 1);
    EXPECT_EQ(almapi::updateAddressIndexFields(entry(address_), tab), 0);
    EXPECT_EQ(almback::AlmFields::read(tab, 73, 0), nullptr);
    almback::AlmRecords::cancelEdit(tab);
    almback::AlmRecords::release(tab);
}

TEST_F(AddressIndexTest, WebAddressesAreListedUnderTheirHost) {
    HALMSECTION web = AlmAPISectionOpen(file_, "Web Address");
    const struct {
        const char* address;
        const char* letter;
    } cases[] = {
        {"http://www.zebra.com/animals", "Z"}, {"http://apple.com/", "A"}, {"  http://", "#"}};
    for (const auto& c : cases) {
        HALMRECORD site = addRecord(web, {}, {{7, 0}});
        std::string value = c.address;
        ASSERT_EQ(AlmAPIFieldUpdate(site, 14, -1, value.data()), 1)
            << std::hex << AlmAPIGetErrorCode();
        EXPECT_EQ(text(site, 44), c.letter) << c.address;
        EXPECT_EQ(list(site, 42), (std::vector<std::string>{"#"}));
        AlmAPIRecordClose(site);
    }
    char out[2];
    almapi::searchKeyCutoutLetter(almapi::fromApi(file_), kLetters, " http://www.mango.org", out);
    EXPECT_STREQ(out, "M");
}
