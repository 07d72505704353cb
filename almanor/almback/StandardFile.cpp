#include "almanor/almback/StandardFile.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "almanor/almback/PlannerStore.h"
#include "almanor/almutil/AlmUtil.h"

// Field definitions of the standard sections. Store field 0 is the record's
// unique id and store field 1 the private mark in every section; the rest
// follow what the interface library's field maps and typed inserts write.
namespace almback {
namespace {

constexpr int kList = 0x10000;  // marks a list field in the tables below
// The fields holding the cutout records' letters, indexed in letter order.
constexpr int kAddressLetterField = 67;
constexpr int kWebLetterField = 43;

struct SectionSpec {
    const char* name;
    uint32_t type;
    int storeFields;             // store fields 0 .. storeFields - 1
    std::map<int, int> types;    // store field -> type (| kList); default text
    std::set<int> indexed = {};  // beyond 3, 6 and 7
};

void addSection(PlannerStore& store, const SectionSpec& spec, const std::map<int, int>& common) {
    const long long id = store.addSection(spec.name, spec.type);
    for (int f = 0; f < spec.storeFields; ++f) {
        int type = kTypeText;
        if (auto it = common.find(f); it != common.end()) {
            type = it->second;
        }
        if (auto it = spec.types.find(f); it != spec.types.end()) {
            type = it->second;
        }
        FieldDef def;
        def.field = f;
        def.name = "Field " + std::to_string(f);
        def.type = type & ~kList;
        def.list = (type & kList) != 0;
        def.indexed = f == 3 || f == 6 || f == 7 || spec.indexed.count(f) != 0;
        store.defineField(id, def);
    }
}

std::vector<char> text(std::string_view s) {
    std::vector<char> bytes(s.begin(), s.end());
    bytes.push_back('\0');
    return bytes;
}

std::vector<char> number(int32_t value) {
    std::vector<char> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<char> shortNumber(int16_t value) {
    std::vector<char> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

// The field types of the user sections, by store field.
// The private mark is one byte; 32-bit writes of it keep their low byte.
const std::map<int, int> kCommon = {{0, kTypeUniqueId}, {1, kTypeByte}};
// Calendar, planner, to-do, anniversary and phone log (API fields shifted by
// the maps: API 2 -> 3, 6 -> 7, 8 -> 9, 15 -> 18, 16 -> 19, 17 -> 2).
const std::map<int, int> kDiary = {{3, kTypeText | kList}, {4, kTypeByte},  {7, kTypeDateTime},
                                   {8, kTypeDateTime},     {9, kTypeMemo},  {11, kTypeByte},
                                   {15, kTypeByte},        {16, kTypeLong}, {17, kTypeLong}};

std::map<int, int> with(std::map<int, int> base, const std::map<int, int>& more) {
    for (const auto& [k, v] : more) {
        base[k] = v;
    }
    return base;
}

}  // namespace

void makeStandardFile(const std::string& path, int kind) {
    auto store = PlannerStore::create(path);
    try {
        store->begin(true);
        const std::map<int, int> addressTypes = {
            {3, kTypeText | kList},        {7, kTypeShort},
            {9, kTypeShort | kTypeArray},  {10, kTypeText | kList},
            {11, kTypeShort | kTypeArray}, {12, kTypeByte},
            {22, kTypeText | kList},       {23, kTypeText | kList},
            {24, kTypeText | kList},       {25, kTypeText | kList},
            {26, kTypeText | kList},       {27, kTypeText | kList},
            {28, kTypeText | kList},       {29, kTypeText | kList},
            {30, kTypeText | kList},       {31, kTypeText | kList},
            {32, kTypeText | kList},       {33, kTypeText | kList},
            {34, kTypeText | kList},       {35, kTypeText | kList},
            {37, kTypeText | kList},       {41, kTypeDateTime},
            {42, kTypeDateTime},           {68, kTypeText | kList},
            {69, kTypeText | kList},       {70, kTypeText | kList},
            {72, kTypeText | kList}};
        const std::map<int, int> webTypes = {
            {3, kTypeText | kList}, {7, kTypeShort},        {8, kTypeLong},  {9, kTypeLong},
            {10, kTypeLong},        {16, kTypeDateTime},    {39, kTypeLong}, {40, kTypeLong},
            {41, kTypeLong},        {42, kTypeText | kList}};
        const std::map<int, int> notepadTypes = {
            {3, kTypeText | kList}, {8, kTypeMemo},      {9, kTypeLong},     {10, kTypeLong},
            {12, kTypeDateTime},    {15, kTypeDateTime}, {16, kTypeDateTime}};
        const std::string addressName = kind == 1 ? "NAB Address" : "Address";
        const SectionSpec catalogue{
            "__SECTIONS",
            0xFEFFFFFFu,
            20,
            {{5, kTypeLong}, {6, kTypeLong}, {7, kTypeLong}, {12, kTypeLong}}};
        addSection(*store, catalogue, kCommon);
        const SectionSpec users[] = {
            {"CALENDAR", 256, 22, with(kDiary, {{18, kTypeLong}, {19, kTypeByte}, {2, kTypeLong}})},
            {"Planner", 512, 23,
             with(kDiary, {{18, kTypeByte}, {19, kTypeByte}, {2, kTypeLong}, {20, kTypeLong}})},
            // Store field 20 is the status, found by value when it is updated.
            {"To Do",
             768,
             23,
             with(kDiary, {{18, kTypeLong}, {19, kTypeDateTime}, {2, kTypeLong}, {20, kTypeLong}}),
             {20}},
            {addressName.c_str(), 1024, 77, addressTypes, {kAddressLetterField, 68, 69, 70, 72}},
            {"Notepad", 1296, 18, notepadTypes},
            {"Anniversary", 1536, 23,
             with(kDiary, {{18, kTypeLong}, {19, kTypeByte}, {2, kTypeByte}, {20, kTypeByte}})},
            {"Phone log", 1792, 31, with(kDiary, {{24, kTypeLong}})},
            {"Web Address", 2304, 46, webTypes, {42, kWebLetterField, 44}},
        };
        const char* optionNames[] = {"CalendarOptions", "PlannerOptions",   "TodoOptions",
                                     "Address Options", "NotepadOptions",   "AnniversaryOptions",
                                     "PhoneLogOptions", "WebAddressOptions"};
        const int optionFields[] = {18, 13, 13, 17, 9, 9, 9, 9};
        // Field 3 keys an option record by its catalogue record's unique id.
        const std::map<int, int> optionTypes[] = {
            {{3, kTypeIdValue}}, {{3, kTypeIdValue}, {10, kTypeText | kList}},
            {{3, kTypeIdValue}}, {{3, kTypeIdValue}, {6, kTypeLong}, {16, kTypeLong}},
            {{3, kTypeIdValue}}, {{3, kTypeIdValue}},
            {{3, kTypeIdValue}}, {{3, kTypeIdValue}},
        };
        const long long catalogueId = store->section("__SECTIONS")->id;
        // The catalogue's user group: a header record, then one record per section.
        const int32_t group = 1;
        RecordValues header;
        header[{3, 0}] = text("User");
        header[{5, 0}] = number(static_cast<int32_t>(0xFEFFFFFCu));
        header[{6, 0}] = number(group);
        store->store(0, catalogueId, header);
        for (std::size_t i = 0; i < std::size(users); ++i) {
            addSection(*store, users[i], kCommon);
            SectionSpec option{optionNames[i], users[i].type + 1, optionFields[i], optionTypes[i]};
            addSection(*store, option, kCommon);
            RecordValues entry;
            entry[{3, 0}] = text(users[i].name);
            entry[{5, 0}] = number(static_cast<int32_t>(users[i].type));
            entry[{6, 0}] = number(group);
            entry[{10, 0}] = text(users[i].name);
            entry[{12, 0}] = number(0);
            const long long row = store->store(0, catalogueId, entry);
            RecordValues options;
            const UniqueId id = store->uniqueId(row);
            std::vector<char> key(8);
            std::memcpy(key.data(), &id.serial, 4);
            std::memcpy(key.data() + 4, &id.tick, 4);
            options[{3, 0}] = std::move(key);
            store->store(0, store->section(optionNames[i])->id, options);
        }
        const SectionSpec metas[] = {
            {"__CATEGORIES", 0xFEFFFFFDu, 8, {}},
            {"__COSTCODE", 0xFEFFFFFBu, 8, {}},
            {"__COSTCOST", 0xFEFFFFFAu, 8, {}},
            {"__REMINDER",
             0xFEFFFFF5u,
             15,
             {{3, kTypeDateTime},
              {4, kTypeByte},
              {5, kTypeByte},
              {6, kTypeByte},
              {10, kTypeByte},
              {12, kTypeByte}}},
            // Field 3 holds a file link's virtual-file value.
            {"__FILELINKS", 0xFFFFFFF9u, 8, {{7, kTypeLong}}},
            {"__REPEAT",
             0xFEFFFFEDu,
             14,
             {{3, kTypeShort},
              {4, kTypeShort},
              {5, kTypeShort | kTypeArray},
              {6, kTypeLong},
              {7, kTypeDateTime},
              {8, kTypeShort},
              {10, kTypeShort},
              {11, kTypeShort},
              {12, kTypeDateTime | kTypeArray},
              {13, kTypeDateTime | kTypeArray}}},
        };
        for (const SectionSpec& meta : metas) {
            addSection(*store, meta, kCommon);
            store->declareKey(store->section(meta.name)->id, 3);
        }
        // Each address-type section's cutout records (the index tabs), chained
        // in order by kind-2 links; the letter is in the section's letter field.
        const std::pair<std::string, int> tabbed[] = {{addressName, kAddressLetterField},
                                                      {"Web Address", kWebLetterField}};
        for (const auto& [name, letterField] : tabbed) {
            const long long section = store->section(name)->id;
            long long previous = 0;
            std::vector<std::string> letters = {"#"};
            for (char c = 'A'; c <= 'Z'; ++c) {
                letters.emplace_back(1, c);
            }
            letters.emplace_back("");
            for (const std::string& letter : letters) {
                RecordValues cutout;
                cutout[{7, 0}] = shortNumber(-1);
                cutout[{letterField, 0}] = text(letter);
                const long long row = store->store(0, section, cutout);
                if (previous != 0) {
                    store->addLink(previous, row, 2);
                }
                previous = row;
            }
        }
        store->end(true);
    } catch (...) {
        while (store->depth() > 0) {
            store->end(false);
        }
        store.reset();
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + suffix, ec);
        }
        throw;
    }
}

}  // namespace almback
