// The find pair with arbitrary sections, field numbers, flags and patterns
// over a small planner file: a search answers a record or null, with an error
// pending for bad input; it never crashes, loops or reads past the pattern's
// bytes (the pattern is padded to the widest fixed-size value).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/fuzz/FuzzPlanner.h"
#include "almanor/almback/AlmBackend.h"

namespace {

constexpr const char* kSections[] = {"CALENDAR", "Address", "Web Address", "Planner"};
constexpr int kMostSteps = 8;

// A few records in each section, written once through the interface.
void fill(HALMFILE file) {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const char* names[] = {"Mason", "miller", "  Ray", ""};
    const char* categories[] = {"B,A", "C", "", "A"};
    for (const char* name : kSections) {
        HALMSECTION section = AlmAPISectionOpen(file, name);
        for (int i = 0; i < 4; ++i) {
            const almback::Handle r = almback::AlmRecords::create(almapi::fromApi(section));
            const int16_t mark = 0;
            const int32_t isPrivate = i == 2 ? 1 : 0;
            const AlmDateTime start{2026, 1, static_cast<uint8_t>(10 + i % 2), 9, 0, 0, 0};
            almback::AlmFields::write(r, 1, &isPrivate, 1);
            almback::AlmFields::write(r, 7,
                                      name[0] == 'C' || name[0] == 'P'
                                          ? static_cast<const void*>(&start)
                                          : static_cast<const void*>(&mark),
                                      1);
            almback::AlmRecords::save(r);
            // Wide enough for any fixed-size field these API numbers map to.
            char text[32] = {};
            char list[32] = {};
            std::strncpy(text, names[i], sizeof text - 1);
            std::strncpy(list, categories[i], sizeof list - 1);
            AlmAPIFieldUpdate(almapi::toApi(r), 8, -1, text);
            AlmAPIFieldUpdate(almapi::toApi(r), 2, -1, list);
            almback::AlmRecords::release(r);
        }
        AlmAPISectionClose(section);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    HALMFILE file = almfuzz::plannerFile();
    fill(file);
    HALMSECTION section = AlmAPISectionOpen(file, kSections[data[0] % std::size(kSections)]);
    if (section == nullptr) {
        return 0;
    }
    const uint32_t field = data[1] % 64;
    const uint32_t flags = data[2] & 3;
    const bool almanorStyle = (data[3] & 1) != 0;
    const int steps = (data[3] >> 1) % kMostSteps;
    std::vector<char> pattern(data + 4, data + size);
    pattern.resize(pattern.size() + 16, '\0');

    HALMRECORD found =
        almanorStyle ? AlmAPIRecordFindFirstAlmanorStyle(section, field, pattern.data(), flags)
                     : AlmAPIRecordFindFirst(section, field, pattern.data(), flags);
    AlmAPIRecordClose(found);
    for (int i = 0; i < steps; ++i) {
        HALMRECORD next = almanorStyle ? AlmAPIRecordFindNextAlmanorStyle(section, field)
                                       : AlmAPIRecordFindNext(section, field);
        if (next == nullptr) {
            break;
        }
        AlmAPIRecordClose(next);
    }
    AlmAPIGetErrorCode();
    AlmAPISectionClose(section);
    return 0;
}
