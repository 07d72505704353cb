#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

// The link forms of the interface library: walking on from a record, testing
// and removing one direction, deleting one entry.
namespace almback {
namespace {

PlannerStore& storeOf(Handle section) {
    return *fileOf(sectionOf(section).file).store;
}

// Runs `body` as one update of the store.
template <typename Body>
void update(PlannerStore& store, Body&& body) {
    store.begin(true);
    try {
        body();
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
}

}  // namespace

Handle AlmLinks::nextOf(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (r.id == 0 || r.lastLink == 0) {
        return kNoHandle;
    }
    auto links = storeOf(r.section).links(r.id, r.walkKind);
    std::erase_if(links, [&](const auto& link) { return link.first <= r.lastLink; });
    if (links.empty()) {
        return kNoHandle;
    }
    auto walk = std::make_unique<LinkWalk>();
    walk->section = r.section;
    walk->from = r.id;
    walk->links = std::move(links);
    r.lastLink = walk->links.front().first;
    return b.walks.add(std::move(walk));
}

int AlmLinks::test(Handle from, Handle to, int kind) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& a = recordOf(from);
    const OpenRecord& c = recordOf(to);
    if (a.id == 0 || c.id == 0) {
        return 0;
    }
    for (const auto& link : storeOf(a.section).links(a.id, kind)) {
        if (link.second == c.id) {
            return 1;
        }
    }
    return 0;
}

int AlmLinks::remove(Handle from, Handle to, int kind) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& a = recordOf(from);
    const OpenRecord& c = recordOf(to);
    if (a.id == 0 || c.id == 0) {
        return 0;
    }
    PlannerStore& store = storeOf(a.section);
    for (const auto& [link, end] : store.links(a.id, kind)) {
        if (end == c.id) {
            update(store, [&, id = link] { store.removeLink(id); });
            return 1;
        }
    }
    return 0;
}

int AlmLinks::removeEntry(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    LinkWalk* w = b.walks.find(walk);
    if (w == nullptr) {
        almutil::raise(kErrorHandle, {static_cast<long long>(walk)});
    }
    if (w->at >= w->links.size()) {
        return 0;
    }
    PlannerStore& store = storeOf(w->section);
    const long long link = w->links[w->at].first;
    update(store, [&] { store.removeLink(link); });
    w->links.erase(w->links.begin() + static_cast<std::ptrdiff_t>(w->at));
    return 1;
}

}  // namespace almback
