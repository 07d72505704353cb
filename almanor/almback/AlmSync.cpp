#include <algorithm>
#include <string>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOf(const OpenSection& s) {
    return *fileOf(s.file).store;
}

// Runs `body` and turns a store failure into a pending error and `failure`.
template <typename Body>
int guarded(int failure, Body&& body) {
    try {
        return body();
    } catch (const CAlmException&) {
        return failure;
    }
}

int beginBracket(Handle section, bool write) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        OpenSection& s = sectionOf(section);
        storeOf(s).begin(write);
        s.brackets.push_back(write);
        return 1;
    });
}

int endBracket(Handle section, bool write) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        OpenSection& s = sectionOf(section);
        if (s.brackets.empty() || s.brackets.back() != write) {
            return 0;
        }
        s.brackets.pop_back();
        storeOf(s).end(true);
        return 1;
    });
}

// The meta key that marks a record as a conflict copy, by its unique id
// (unique ids are never reused, record rows may be).
std::string conflictKey(const UniqueId& id) {
    return "conflict." + std::to_string(id.serial) + "." + std::to_string(id.tick);
}

}  // namespace

void endBrackets(OpenSection& section) {
    while (!section.brackets.empty()) {
        section.brackets.pop_back();
        try {
            storeOf(section).end(true);
        } catch (const CAlmException&) {
            // The failed update is rolled back; the rest are still ended.
        }
    }
}

int AlmSync::startWriting(Handle section) {
    return beginBracket(section, true);
}

int AlmSync::finishedWriting(Handle section, int /*changed*/) {
    return endBracket(section, true);
}

int AlmSync::startReading(Handle section) {
    return beginBracket(section, false);
}

int AlmSync::finishedReading(Handle section) {
    return endBracket(section, false);
}

int AlmSync::sequence(Handle record, int32_t* out) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    if (r.id == 0 || out == nullptr) {
        return 0;
    }
    Statement st = storeOf(sectionOf(r.section)).db().prepare(
        "SELECT sequence FROM records WHERE id = ?1");
    st.bind(1, r.id);
    if (!st.step()) {
        return 0;
    }
    *out = static_cast<int32_t>(st.integer(0));
    return 1;
}

int AlmSync::createConflict(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    if (r.id == 0) {
        almutil::raise(kErrorNotEditing, {std::string("the record is not saved")});
    }
    const OpenSection& s = sectionOf(r.section);
    PlannerStore& store = storeOf(s);
    store.begin(true);
    try {
        const long long copy = store.store(0, s.id, r.values);
        const UniqueId original = store.uniqueId(r.id);
        store.setMeta(conflictKey(store.uniqueId(copy)),
                      std::to_string(original.serial) + "." + std::to_string(original.tick));
        store.end(true);
        return static_cast<int>(copy);
    } catch (...) {
        store.end(false);
        throw;
    }
}

int AlmSync::conflictOf(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    if (r.id == 0) {
        return 0;
    }
    const OpenSection& s = sectionOf(r.section);
    PlannerStore& store = storeOf(s);
    const auto mark = store.meta(conflictKey(store.uniqueId(r.id)));
    if (!mark) {
        return 0;
    }
    UniqueId original;
    const std::size_t dot = mark->find('.');
    try {
        original.serial = static_cast<uint32_t>(std::stoul(mark->substr(0, dot)));
        original.tick = static_cast<uint32_t>(std::stoul(mark->substr(dot + 1)));
    } catch (const std::exception&) {
        return 0;  // a damaged mark names no record
    }
    const auto row = store.recordById(s.id, original);
    return row ? static_cast<int>(*row) : 0;
}

int AlmSync::removeFromKeyRange(Handle* records, Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (records == nullptr || record == kNoHandle) {
        return 0;
    }
    for (std::vector<Handle>& range : b.keyRanges) {
        if (range.data() != records) {
            continue;
        }
        // The last entry is the terminator, never a record.
        auto end = range.end() - 1;
        auto it = std::find(range.begin(), end, record);
        if (it == end) {
            return 0;
        }
        // Erasing keeps the storage, so the caller's pointer stays valid.
        range.erase(it);
        AlmRecords::release(record);
        return 1;
    }
    return 0;
}

int AlmSync::beingEdited(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord* r = b.records.find(record);
    return r != nullptr && r->editing ? 1 : 0;
}

}  // namespace almback
