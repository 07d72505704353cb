#include <sqlite3.h>

#include <cstring>
#include <sstream>

#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"

using almtest::ApiTest;

namespace {

struct Expected {
    int32_t store;
    int32_t sub;  // -1: a whole field
    std::string label;
};

// The Address rows, listed independently of the library's table: "api store[.sub]
// [label]" one a line; a range "a-b: s, s, ..." for unlabelled rows.
const char* const kAddressList = R"(0-9: 0, 1, 3, 4, 13, 6, 7, 17, 19, 16
10-16: 22.0, 23.0, 28.0, 29.0, 30.0, 31.0, 32.0
17 33.0 Work Tel 1
18 34.0 Work Ext 1
19 33.6 Work Fax 1
20 35.0 Work Email
21 33.1 Work Tel 2
22-25: 27.0, 39, 43, 44
26 28.1 Home Address
27 29.1 Home City
28 30.1 Home State
29 31.1 Home Zip
30 32.1 Home Country
31 33.3 Home Phone 1
32 34.3 Home Phone 1 Ext
33 33.9 Home Fax
34 35.3 Home Email
35 33.7 Home Unused1
36 37.2 Home Unused2
37 39 Home Notes
38-46: 66, 67, 68, 69, 70, 21, 24, 18, 20
47-47: 25.0
48 34.6 Business Fax Ext
49 37.0 Business Url
50 34.9 Home Fax Ext
51 37.3 Home Url
52 25.1 Dept 2
53 22.1 Position 2
54 23.1 Company 2
55 28.2 Address 2
56 29.2 City 2
57 30.2 State 2
58 31.2 Zip 2
59 32.2 Country 2
60 33.1 Work Phone 2
61 34.1 Work Phone 2 Ext
62 33.7 Work Fax 2
63 34.7 Work Fax 2 Ext
64 35.1 Work Email 2
65 37.1 Work URL 2
66 25.2 Dept 3
67 22.2 Position 3
68 23.2 Company 3
69 28.3 Address 3
70 29.3 City 3
71 30.3 State 3
72 31.3 Zip 3
73 32.3 Country 3
74 33.2 Work Phone 3
75 34.2 Work Phone 3 Ext
76 33.8 Work Fax 3
77 34.8 Work Fax 3 Ext
78 35.2 Work Email 3
79 37.2 Work URL 3
80 28.4 Home Address 2
81 29.4 Home City 2
82 30.4 Home State 2
83 31.4 Home Zip 2
84 32.4 Home Country 2
85 33.4 Home Phone 2
86 34.4 Home Phone 2 Ext
87 28.5 Home Address 3
88 29.5 Home City 3
89 30.5 Home State 3
90 31.5 Home Zip 3
91 32.5 Home Country 3
92 33.5 Home Phone 3
93 34.5 Home Phone 3 Ext
94 27.0 Assistant 1
95 27.1 Assistant 2
96 27.2 Assistant 3
97 33.10 Car Phone
98 34.10 Car Phone Ext
99 33.11 Mobile Phone
100 34.11 Mobile Phone Ext
101 33.12 Pager
102 34.12 Pager Ext
103 33.13 Assistant 1 Phone
104 34.13 Assistant 1 Phone Ext
105 33.14 Assistant 2 Phone
106 34.14 Assistant 2 Phone Ext
107 33.15 Assistant 3 Phone
108 34.15 Assistant 3 Phone Ext
109 33.16 School Phone
110 34.16 School Phone Ext
111 33.17 Other Phone
112 34.17 Other Phone Ext
113 33.18 Other Fax
114 34.18 Other Fax Ext
115 33.19 ISDN
116 34.19 ISDN Ext
117 14 Members
118 35.4 School Email
119 37.4 School URL
120 35.5 Other Email
121 37.5 Other URL
122-125: 38, 40, 41, 42
126-145: 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65
146 10.0 Business Visible Field 1
147 10.1 Home Visible Field 1
148 10.2 Business Visible Field 2
149 10.3 Business Visible Field 3
150 10.4 Home Visible Field 2
151 10.5 Home Visible Field 3
152 10.6 General Visible Field
153-156: 2, 71, 72, 45)";

// Rows of flag 1 or 3 address whole fields even where a sub-field is listed.
bool wholeRow(uint32_t a) {
    return a <= 9 || (a >= 38 && a <= 46) || a == 117 || (a >= 122 && a <= 145) || a >= 153 ||
           a == 23 || a == 24 || a == 25 || a == 37;
}

Expected parseTarget(const std::string& text) {
    Expected e{};
    const auto dot = text.find('.');
    e.store = std::stoi(text.substr(0, dot));
    e.sub = dot == std::string::npos ? -1 : std::stoi(text.substr(dot + 1));
    return e;
}

std::map<uint32_t, Expected> parseAddressList() {
    std::map<uint32_t, Expected> rows;
    std::istringstream lines(kAddressList);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            const uint32_t first = std::stoul(line.substr(0, line.find('-')));
            std::istringstream items(line.substr(colon + 1));
            std::string item;
            uint32_t a = first;
            while (std::getline(items, item, ',')) {
                rows[a++] = parseTarget(item.substr(item.find_first_not_of(' ')));
            }
            continue;
        }
        std::istringstream words(line);
        uint32_t a = 0;
        std::string target;
        words >> a >> target;
        Expected e = parseTarget(target);
        std::getline(words >> std::ws, e.label);
        rows[a] = e;
    }
    return rows;
}

}  // namespace

TEST(FieldMapTest, MovedMapsShiftAroundTheMovedField) {
    const CFieldMap* calendar = FieldMapForType(256);
    ASSERT_NE(calendar, nullptr);
    const std::pair<uint32_t, int32_t> calendarCases[] = {
        {0, 0}, {1, 1}, {2, 3}, {14, 15}, {15, 18}, {16, 19}, {17, 2}, {18, -1}, {0xFFFFFFFFu, -1}};
    for (const auto& [a, s] : calendarCases) {
        EXPECT_EQ(calendar->storeField(a), s) << a;
        EXPECT_EQ(calendar->subField(a), -1);
    }
    EXPECT_EQ(calendar->fieldLimit(), 19u);

    const CFieldMap* syncLog = FieldMapForType(4097);
    const std::pair<uint32_t, int32_t> syncLogCases[] = {{2, 3}, {9, 10}, {10, 2}, {11, -1}};
    for (const auto& [a, s] : syncLogCases) {
        EXPECT_EQ(syncLog->storeField(a), s) << a;
    }
    const CFieldMap* syncSet = FieldMapForType(4096);
    const int32_t syncSetStore[] = {0, 1, 3, 4, 5, 6, 2, -1};
    for (uint32_t a = 0; a < 8; ++a) {
        EXPECT_EQ(syncSet->storeField(a), syncSetStore[a]) << a;
    }
}

TEST(FieldMapTest, RegistryKnowsTwentyMapsAndTheRecordKinds) {
    int maps = 0;
    for (uint32_t type :
         {256u,  257u,  512u,  513u,        768u,        769u,        1024u,       1025u,
          1280u, 1281u, 1296u, 1536u,       1537u,       1792u,       1793u,       2304u,
          4096u, 4097u, 4098u, 0xFEFFFFF5u, 0xFEFFFFFFu, 0xFEFFFFEDu, 0xFEFFFFEEu, 0xFFFFFFF9u}) {
        maps += FieldMapForType(type) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(maps, 20);
    EXPECT_EQ(FieldMapForType(1280), nullptr);
    EXPECT_EQ(FieldMapForType(7), nullptr);
    const std::pair<uint32_t, int> kinds[] = {
        {256, 3},         {1024, 1},         {1280, 5}, {1296, 5}, {1536, 2},
        {1792, 4},        {512, 6},          {768, 7},  {2304, 0}, {0xFEFFFFEDu, 8},
        {0xFEFFFFEEu, 9}, {0xFFFFFFF9u, 10}, {12345, 0}};
    for (const auto& [type, kind] : kinds) {
        EXPECT_EQ(RecordKindOfType(type), kind) << type;
    }
}

TEST(FieldMapTest, AddressRowsMatchAnIndependentListing) {
    const CFieldMap* address = FieldMapForType(1024);
    const std::map<uint32_t, Expected> rows = parseAddressList();
    ASSERT_EQ(rows.size(), 157u);
    EXPECT_EQ(address->fieldLimit(), 157u);
    for (const auto& [a, e] : rows) {
        SCOPED_TRACE(a);
        EXPECT_EQ(address->storeField(a), e.store);
        EXPECT_EQ(address->subField(a), wholeRow(a) ? -1 : e.sub);
        const FieldMapRow& row = addressFieldTable().rows[a];
        EXPECT_EQ(row.label != nullptr ? std::string(row.label) : std::string(), e.label);
    }
    EXPECT_EQ(address->storeField(157), -1);
    EXPECT_EQ(address->subField(157), -1);
    // Flags: bit 0 marks whole fields.
    const FieldMapRow* r = addressFieldTable().rows;
    EXPECT_EQ(r[5].flags, 3u);
    EXPECT_EQ(r[37].flags, 1u);
    EXPECT_EQ(r[47].flags, 2u);
    EXPECT_EQ(r[150].flags, 2u);
    EXPECT_EQ(r[17].flags, 0x1000u);
}

TEST(FieldMapTest, WebRowsMatchAnIndependentListing) {
    const CFieldMap* web = FieldMapForType(2304);
    EXPECT_EQ(web->fieldLimit(), 44u);
    const int32_t first[] = {0, 1, 3, 4, 5, 6, 2, 8, 9, 10, 16};
    for (uint32_t a = 0; a < 44; ++a) {
        const int32_t expected = a <= 10 ? first[a] : (a <= 15 ? int32_t(a) : int32_t(a) + 1);
        EXPECT_EQ(web->storeField(a), expected) << a;
        EXPECT_EQ(web->subField(a), -1);
        EXPECT_EQ(webAddressFieldTable().rows[a].flags, 3u);
    }
    EXPECT_EQ(web->storeField(44), -1);
}

TEST(FieldMapTest, LabelsAreCutWithinTheBuffer) {
    const CFieldMap* address = FieldMapForType(1024);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(address->fieldName(0, 17, buffer, 5), 1);
    EXPECT_STREQ(buffer, "Work");
    EXPECT_EQ(buffer[5], '#');  // nothing written past the size
    EXPECT_EQ(address->fieldName(0, 17, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Work Te");
    EXPECT_EQ(address->fieldName(0, 157, buffer, sizeof buffer), 0);
}

TEST(FieldMapTest, KeyIndexAddsTheSubField) {
    int32_t key = 0, sub = 0;
    EXPECT_EQ(KeyFieldIndex(FieldMapForType(1024), 19, &key, &sub), 1);
    EXPECT_EQ(std::make_pair(key, sub), std::make_pair(39, 6));
    KeyFieldIndex(FieldMapForType(1024), 37, &key, &sub);
    EXPECT_EQ(std::make_pair(key, sub), std::make_pair(39, -1));
    KeyFieldIndex(FieldMapForType(256), 15, &key, &sub);
    EXPECT_EQ(std::make_pair(key, sub), std::make_pair(18, -1));
    KeyFieldIndex(nullptr, 42, &key, &sub);
    EXPECT_EQ(std::make_pair(key, sub), std::make_pair(42, -1));
}

TEST_F(ApiTest, FieldValuesAndTypesGoThroughTheMaps) {
    const std::string path = makePlanner();
    const almback::Handle file = almtest::openPlanner(path);
    const almback::Handle address = almback::AlmSections::open(file, "Address");
    const almback::Handle calendar = almback::AlmSections::open(file, "CALENDAR");

    EXPECT_EQ(FieldTypeOf(address, 2), 1030);
    EXPECT_EQ(FieldTypeOf(address, 19), 6);  // sub-field 6
    EXPECT_EQ(FieldTypeOf(address, 157), -1);
    EXPECT_EQ(FieldTypeOf(address, 6), 2);      // the cutout mark
    EXPECT_EQ(FieldTypeOf(calendar, 8), 6);     // a memo reads as text
    EXPECT_EQ(FieldTypeOf(calendar, 6), 8);     // a date-time
    EXPECT_EQ(FieldTypeOf(calendar, 2), 1030);  // an indexed text
    EXPECT_EQ(FieldTypeOf(calendar, 18), -1);

    // Calendar API 15 is store field 18; a text of length -1 is zero-terminated.
    const almback::Handle record = almback::AlmRecords::create(calendar);
    const int32_t value = 77;
    EXPECT_EQ(FieldValueSet(record, 15, &value, 1), 1);
    EXPECT_EQ(FieldValueSet(record, 8, "note text", -1), 1);
    EXPECT_EQ(FieldValueSet(record, 18, "nowhere", -1), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(almback::AlmFields::read(record, 18, 0)), 77);
    EXPECT_STREQ(static_cast<const char*>(FieldValueGet(record, 8)), "note text");
    // Address API 19 is entry 6 of store field 33.
    const almback::Handle person = almback::AlmRecords::create(address);
    EXPECT_EQ(FieldValueSet(person, 19, "555-0100", -1), 1);
    EXPECT_STREQ(static_cast<const char*>(almback::AlmFields::readElement(person, 33, 6)),
                 "555-0100");
    EXPECT_STREQ(static_cast<const char*>(FieldValueGet(person, 19)), "555-0100");
    EXPECT_EQ(FieldValueGet(0, 19), nullptr);
    EXPECT_EQ(FieldValueSet(0, 19, "x", -1), 0);
    almback::AlmFiles::closeFile(file);
}

TEST_F(ApiTest, SectionWithoutAMapUsesStoreFieldsUnchanged) {
    const std::string path = makePlanner();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO sections(id, name, type) VALUES(100, 'Notes', 1280);"
                           "INSERT INTO fields(section, field, name, type) "
                           "VALUES(100, 9, 'Text', 6), (100, 2, 'Kind', 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const almback::Handle file = almtest::openPlanner(path);
    const almback::Handle notes = almback::AlmSections::open(file, "Notes");
    EXPECT_EQ(FieldMapForSection(notes), nullptr);
    EXPECT_EQ(FieldTypeOf(notes, 2), 3);
    const almback::Handle record = almback::AlmRecords::create(notes);
    EXPECT_EQ(FieldValueSet(record, 9, "plain", -1), 1);
    EXPECT_STREQ(static_cast<const char*>(almback::AlmFields::read(record, 9, 0)), "plain");
    EXPECT_STREQ(static_cast<const char*>(FieldValueGet(record, 9)), "plain");
    EXPECT_EQ(FieldMapForRecord(record), nullptr);
    almback::AlmFiles::closeFile(file);
}
