#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

// The per-section-type options records, with the library's own defaults for
// a file that has none.
namespace almapi {
namespace {

struct OptionsSection {
    const char* name;
    intptr_t none;  // the handle without a record; 0: the planner's default block
    uint32_t type;
    uint32_t mapType;
};

constexpr OptionsSection kOptionSections[] = {
    {"CalendarOptions", -1, 256, 257},      {"PlannerOptions", 0, 512, 513},
    {"TodoOptions", -3, 768, 769},          {"Address Options", -4, 1024, 1025},
    {"NotepadOptions", -7, 1280, 1281},     {"NotepadOptions", -7, 1296, 1281},
    {"AnniversaryOptions", -5, 1536, 1537}, {"PhoneLogOptions", -6, 1792, 1793},
};

constexpr int kDefaultTextFirst = 3606;
constexpr int kDefaultTextLast = 3620;

// The planner's default options: the first word -2 as callers know it, then
// the default text list, built on first use.
struct PlannerDefaults {
    int32_t marker = -2;
    std::unique_ptr<char[]> texts;
};

// The blocks this library handed out. Record handles are ids, not addresses,
// so a handle is told to be a block by being one of these, never by reading it.
std::mutex gBlocksLock;
std::set<const void*> gBlocks;

bool isBlock(const void* handle) {
    std::lock_guard lock(gBlocksLock);
    return gBlocks.count(handle) != 0;
}

constexpr int16_t kCalendarField6 = 1;
constexpr int16_t kPlannerField5 = 0;
constexpr int16_t kPlannerField6 = 0;
constexpr int16_t kPlannerField7 = 8;
constexpr int32_t kPlannerField8 = 18;

// The fifteen default texts, each terminated, and one more zero at the end.
const char* defaultTexts(PlannerDefaults& block) {
    if (block.texts) {
        return block.texts.get();
    }
    {
        std::lock_guard lock(libraryLock());
        if (processSession() == nullptr) {
            return nullptr;
        }
    }
    std::vector<std::string> texts;
    std::size_t total = 1;
    for (int id = kDefaultTextFirst; id <= kDefaultTextLast; ++id) {
        std::optional<std::string> text = loadResourceText(id);
        if (!text) {
            return nullptr;
        }
        total += text->size() + 1;
        texts.push_back(std::move(*text));
    }
    auto list = std::make_unique<char[]>(total);
    char* p = list.get();
    for (const std::string& text : texts) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        p += text.size() + 1;
    }
    *p = '\0';
    block.texts = std::move(list);
    return block.texts.get();
}

const void* plannerDefault(PlannerDefaults& block, uint32_t field) {
    switch (field) {
        case 5:
            return &kPlannerField5;
        case 6:
            return &kPlannerField6;
        case 7:
            return &kPlannerField7;
        case 8:
            return &kPlannerField8;
        case 9:
            return defaultTexts(block);
        default:
            return nullptr;
    }
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" HALMOPTIONS AlmAPIOptionsOpen(HALMFILE file, uint32_t type, const char* key) {
    return exportFrame<HALMOPTIONS>(nullptr, [&]() -> HALMOPTIONS {
        const OptionsSection* options = nullptr;
        for (const OptionsSection& row : kOptionSections) {
            if (row.type == type) {
                options = &row;
            }
        }
        if (options == nullptr) {
            return nullptr;
        }
        const CFieldMap* map = FieldMapForType(options->mapType);
        const auto keyField = static_cast<int16_t>(map->storeField(2));
        const almback::Handle section = almback::AlmSections::open(fromApi(file), options->name);
        if (section == almback::kNoHandle || section == almback::kBadHandle) {
            return nullptr;
        }
        SectionGuard guard(section);
        const almback::Handle record = almback::AlmRecords::find(section, keyField, key, -1);
        if (record == almback::kBadHandle) {
            return nullptr;
        }
        if (record != almback::kNoHandle) {
            // The back end releases a section's records when the section closes,
            // so the options record keeps it open until AlmAPIOptionsClose.
            almback::AlmSections::open(fromApi(file), options->name);
            return toApi(record);
        }
        if (options->none != 0) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): a marker value, never dereferenced
            return reinterpret_cast<HALMOPTIONS>(options->none);
        }
        try {
            auto block = std::make_unique<PlannerDefaults>();
            std::lock_guard lock(gBlocksLock);
            gBlocks.insert(block.get());
            return block.release();
        } catch (const std::bad_alloc&) {
            almutil::raise(3, {8LL});
        }
    });
}

extern "C" const void* AlmAPIOptionsFieldGet(HALMOPTIONS options, uint32_t field) {
    const auto value = reinterpret_cast<intptr_t>(options);
    field &= 0xFFFFu;
    if (value >= -7 && value <= -3) {
        return nullptr;
    }
    if (value == -1) {
        return field == 6 ? &kCalendarField6 : nullptr;
    }
    if (options == nullptr || value == -2) {
        return nullptr;
    }
    if (isBlock(options)) {
        return plannerDefault(*static_cast<PlannerDefaults*>(options), field);
    }
    return FieldValueGet(fromApi(options), field);
}

extern "C" int AlmAPIOptionsClose(HALMOPTIONS options) {
    const auto value = reinterpret_cast<intptr_t>(options);
    if (options == nullptr || (value >= -7 && value <= -1)) {
        return 1;
    }
    {
        std::lock_guard lock(gBlocksLock);
        if (gBlocks.erase(options) != 0) {
            std::unique_ptr<PlannerDefaults> block(static_cast<PlannerDefaults*>(options));
            return 1;
        }
    }
    exportFrameVoid([&] {
        const almback::Handle record = fromApi(options);
        const almback::Handle section = almback::AlmRecords::section(record);
        almback::AlmRecords::release(record);
        if (section != almback::kNoHandle) {
            almback::AlmSections::close(section);
        }
    });
    return 1;
}
