#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"

// Store-field values of a record as another process reads them from the file.
namespace almtest {

struct Stored {
    int field;
    std::vector<char> bytes;  // the whole value; texts with their terminator
};

template <typename T>
Stored stored(int field, const T& value) {
    const auto* p = reinterpret_cast<const char*>(&value);
    return {field, std::vector<char>(p, p + sizeof value)};
}

inline Stored storedText(int field, const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return {field, bytes};
}

inline std::vector<char> uniqueIdOf(const void* id) {
    const auto* p = static_cast<const char*>(id);
    return p != nullptr ? std::vector<char>(p, p + 8) : std::vector<char>(8, '\0');
}

// In a forked child: 0 when the record of `section` with unique id `id`
// holds every expected value; 1 + the index of the first that differs; 100
// when the record is missing.
inline int readBack(const std::string& path, const char* section, const std::vector<char>& id,
                    const std::vector<Stored>& expected) {
    return inChild([&] {
        const almback::Handle file = openPlanner(path);
        const almback::Handle s = almback::AlmSections::open(file, section);
        const almback::Handle record = almback::AlmRecords::find(s, 0, id.data(), 8);
        if (record == almback::kNoHandle) {
            return 100;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Stored& want = expected[i];
            const void* got = almback::AlmFields::read(record, want.field, 0);
            if (got == nullptr ||
                almback::AlmFields::size(record, want.field) !=
                    static_cast<int>(want.bytes.size()) ||
                std::memcmp(got, want.bytes.data(), want.bytes.size()) != 0) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    });
}

// The records of `section` as a forked child counts them in the file.
inline int countInFile(const std::string& path, const char* section) {
    return inChild([&] {
        const almback::Handle file = openPlanner(path);
        return almback::AlmSections::recordCount(almback::AlmSections::open(file, section));
    });
}

}  // namespace almtest
