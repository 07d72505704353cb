#include <set>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOf(const OpenSection& s) {
    return *fileOf(s.file).store;
}

std::optional<long long> firstLink(PlannerStore& store, long long from, int kind) {
    const auto links = store.links(from, kind);
    if (links.empty()) {
        return std::nullopt;
    }
    return links.front().second;
}

bool inRepeatSection(PlannerStore& store, long long row) {
    const auto section = store.recordSection(row);
    if (!section) {
        return false;
    }
    const auto info = store.sectionById(*section);
    return info && info->type == kRepeatSectionType;
}

}  // namespace

// The rows of the repeat `row` belongs to, master first, in chain order; empty
// when it belongs to none. A damaged chain that loops ends at the first row met
// twice.
std::vector<long long> repeatChain(PlannerStore& store, long long row) {
    const auto up = firstLink(store, row, kLinkMaster);
    if (!up) {
        return {};
    }
    const long long master = inRepeatSection(store, *up) ? row : *up;
    std::vector<long long> chain;
    std::set<long long> seen;
    for (std::optional<long long> at = master; at && seen.insert(*at).second;
         at = firstLink(store, *at, kLinkNext)) {
        chain.push_back(*at);
    }
    return chain;
}

Handle AlmRepeats::openContext(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    for (const SectionInfo& info : fileOf(file).store->sections()) {
        if (info.type == kRepeatSectionType) {
            return AlmSections::open(file, info.name.c_str());
        }
    }
    return kNoHandle;
}

int AlmRepeats::closeContext(Handle context) {
    return AlmSections::close(context);
}

int AlmRepeats::select(int32_t a, Handle context, Handle record, int32_t b, int32_t* scratch,
                       int32_t /*reserved1*/, int32_t /*reserved2*/, int32_t c,
                       int32_t /*reserved3*/, int32_t d, RepeatSelectCallback callback) {
    BackendState& state = backend();
    std::lock_guard lock(state.mutex);
    sectionOf(context);  // a context that is not open is an error
    const OpenRecord& r = recordOf(record);
    if (r.id == 0) {
        return 0;
    }
    const std::vector<long long> chain = repeatChain(storeOf(sectionOf(r.section)), r.id);
    if (scratch != nullptr) {
        *scratch = static_cast<int32_t>(chain.size());
    }
    int selected = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (callback == nullptr || callback(a, b, static_cast<int32_t>(chain[i]), c, d,
                                            static_cast<int32_t>(i)) != 0) {
            selected = 1;
        }
    }
    return selected;
}

Handle AlmRepeats::linked(Handle record, int kind) {
    const Handle walk = AlmLinks::first(record, kind);
    if (walk == kNoHandle) {
        return kNoHandle;
    }
    Handle other = kNoHandle;
    try {
        other = AlmLinks::other(walk);
    } catch (...) {
        AlmLinks::release(walk);
        throw;
    }
    AlmLinks::release(walk);
    return other;
}

}  // namespace almback
