// A repeat record of any shape in a planner file: day lists and date lists of
// any length (odd byte counts included), fields left out, and a caller's date
// array of any size. Reading the repeat back through the library must never
// crash, read past a value or allocate without bound; making a repeat from
// the same bytes must end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/almapi32.h"
#include "almanor/almapi32/fuzz/FuzzPlanner.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/testing/FuzzInput.h"

namespace {

using almback::Handle;

// Reads the input front to back; past its end everything reads as 0.
using Input = zoq::test::FuzzInput;

struct Planner {
    HALMFILE file = nullptr;
    HALMSECTION calendar = nullptr;
    HALMSECTION repeats = nullptr;
};

const Planner& planner() {
    static const Planner p = [] {
        Planner made;
        made.file = almfuzz::plannerFile();
        made.calendar = AlmAPISectionOpen(made.file, "CALENDAR");
        made.repeats = AlmAPISectionOpen(made.file, "__REPEAT");
        return made;
    }();
    return p;
}

// Fields of the pattern record, in the order the input gives them; a bit of
// `present` left clear leaves the field out.
constexpr int kFields[] = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13};

void readBack(HALMRECORD master, HALMRECORD repeat, Input& in) {
    AlmDateTime end{};
    AlmRepeatInfo info{};
    info.lpdtEndTime = (in.take<uint8_t>() & 1) != 0 ? &end : nullptr;
    int32_t count = 0;
    const AlmDateTime* first = nullptr;
    const AlmDateTime* second = nullptr;
    if (AlmAPIRecordRepeatInfo(repeat, &info, &count, &first, &second) == 1) {
        // Every entry the count promises must be there to read.
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum = static_cast<uint8_t>(sum + first[i].bDay + second[i].bDay);
        }
    }
    AlmAPIRecordRepeatInfo(repeat, &info, nullptr, nullptr, nullptr);
    AlmRepeatDate dates[8] = {};
    auto size = static_cast<int32_t>(in.take<uint16_t>() % (sizeof dates + 1));
    AlmAPIRecordGetRepeatInfo(master, &info, dates, &size);
    AlmAPIRecordRepeatSelect(master, 1, 2, 3, 4);
}

void makeFrom(HALMRECORD master, Input& in) {
    AlmRepeatInfo info{};
    info.rptTimeFrame = in.take<int16_t>();
    info.rptEvery = in.take<int16_t>();
    for (int& day : info.rptDay) {
        day = in.take<uint8_t>() & 1;
    }
    info.bQtyOrEndTme = in.take<int16_t>();
    // Small quantities keep an input quick; the engine caps the rest.
    info.rptCount = in.take<uint8_t>() % 16;
    info.rptUnit = in.take<int16_t>();
    AlmDateTime end = in.take<AlmDateTime>();
    info.lpdtEndTime = (in.take<uint8_t>() & 1) != 0 ? &end : nullptr;
    info.wAtWeekends = in.take<int16_t>();
    char text[1024];
    if (AlmAPIRecordRepeatInsert(master, &info, text) == 1) {
        AlmAPIRecordRepeatDelete(master, 100, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Planner& p = planner();
    Input in(data, size);
    const Handle master = almback::AlmRecords::create(almapi::fromApi(p.calendar));
    const AlmDateTime start = in.take<AlmDateTime>();
    const AlmDateTime finish = in.take<AlmDateTime>();
    almback::AlmFields::write(master, 7, &start, 1);
    almback::AlmFields::write(master, 8, &finish, 1);
    almback::AlmRecords::save(master);
    const HALMRECORD masterApi = almapi::toApi(master);

    if ((in.take<uint8_t>() & 1) != 0) {
        makeFrom(masterApi, in);
    } else {
        const Handle pattern = almback::AlmRecords::create(almapi::fromApi(p.repeats));
        const auto present = in.take<uint16_t>();
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const auto length = in.take<uint16_t>() % 512;
            const std::string given = in.bytes(length);
            std::vector<char> value(given.begin(), given.end());
            value.resize(std::max<std::size_t>(length, 8));
            if ((present & (1u << i)) != 0) {
                // Fixed-size fields take what their type needs of the bytes.
                almback::AlmFields::write(pattern, kFields[i], value.data(),
                                          static_cast<int>(length));
            }
        }
        almback::AlmRecords::save(pattern);
        almback::AlmLinks::add(master, pattern, almback::kLinkMaster, almback::kLinkPatternMaster);
        HALMRECORD repeat = AlmAPIRecordRepeatOpen(masterApi);
        if (repeat != nullptr) {
            readBack(masterApi, repeat, in);
            AlmAPIRecordRepeatClose(repeat);
        }
        almback::AlmRecords::beginEdit(pattern);
        almback::AlmRecords::remove(pattern);
        almback::AlmRecords::release(pattern);
    }
    almutil::clearError();
    AlmAPIRecordDelete(masterApi);
    AlmAPIRecordClose(masterApi);
    return 0;
}
