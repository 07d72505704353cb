#include <array>

#include "almanor/almapi32/AlmSession.h"

namespace {

struct ChangeEntry {
    almback::Handle key = almback::kNoHandle;
    AlmChangeCallback callback = nullptr;
};

// Ten entries, never removed; unlocked by contract (one thread at a time).
std::array<ChangeEntry, 10> gEntries;
std::size_t gCount = 0;

// Called by the back end's change check for a changed file.
int dispatch(int /*value*/, almback::Handle key) {
    for (std::size_t i = 0; i < gCount; ++i) {
        if (gEntries[i].key == key) {
            try {
                if (gEntries[i].callback != nullptr) {
                    gEntries[i].callback(0, almapi::toApi(key));
                }
            } catch (...) {
                // The back end's loop goes on to the other files.
            }
            break;
        }
    }
    return 0;
}

}  // namespace

extern "C" int AlmAPISetChangeCallBack(HALMFILE key, AlmChangeCallback callback) {
    return almapi::exportFrame(0, [&] {
        if (gCount == gEntries.size()) {
            return 0;
        }
        gEntries[gCount] = {almapi::fromApi(key), callback};
        ++gCount;
        const int answer = almback::AlmFiles::registerChange(almapi::fromApi(key), &dispatch, 0, 0);
        return answer == -1 ? 0 : 1;
    });
}

extern "C" int AlmAPIPerformChangeCheck(int32_t value) {
    return almapi::exportFrame(0, [&] { return almback::AlmFiles::changeCheck(value); });
}
