#include <cctype>
#include <cstring>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOf(Handle section) {
    return *fileOf(sectionOf(section).file).store;
}

LinkWalk& walkOf(Handle walk) {
    if (LinkWalk* w = backend().walks.find(walk)) {
        return *w;
    }
    almutil::raise(kErrorHandle, {static_cast<long long>(walk)});
}

long long savedId(const OpenRecord& r) {
    if (r.id == 0) {
        almutil::raise(kErrorNotEditing, {std::string("the record is not saved")});
    }
    return r.id;
}

}  // namespace

int AlmLinks::add(Handle from, Handle to, int kind, int backKind) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& a = recordOf(from);
    const OpenRecord& c = recordOf(to);
    PlannerStore& store = storeOf(a.section);
    if (sectionOf(a.section).file != sectionOf(c.section).file) {
        return 0;
    }
    store.begin(true);
    try {
        store.addLink(savedId(a), savedId(c), kind);
        store.addLink(c.id, a.id, backKind);
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
    return 1;
}

int AlmLinks::test(Handle record, int kind) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    return r.id != 0 && !storeOf(r.section).links(r.id, kind).empty() ? 1 : 0;
}

Handle AlmLinks::first(Handle record, int kind) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    if (r.id == 0) {
        return kNoHandle;
    }
    auto walk = std::make_unique<LinkWalk>();
    walk->section = r.section;
    walk->from = r.id;
    walk->links = storeOf(r.section).links(r.id, kind);
    if (walk->links.empty()) {
        return kNoHandle;
    }
    // Where the record form of 1228 goes on from.
    OpenRecord& walked = recordOf(record);
    walked.walkKind = kind;
    walked.lastLink = walk->links.front().first;
    return b.walks.add(std::move(walk));
}

int AlmLinks::next(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    LinkWalk& w = walkOf(walk);
    if (w.at + 1 >= w.links.size()) {
        return 0;
    }
    ++w.at;
    return 1;
}

Handle AlmLinks::other(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const LinkWalk& w = walkOf(walk);
    if (w.at >= w.links.size()) {
        return kNoHandle;
    }
    const long long row = w.links[w.at].second;
    PlannerStore& store = storeOf(w.section);
    const auto section = store.recordSection(row);
    if (!section) {
        return kNoHandle;
    }
    // The other end may lie in another section: open that section for it.
    const OpenSection& from = sectionOf(w.section);
    Handle target = kNoHandle;
    b.sections.forEach([&](Handle h, const OpenSection& s) {
        if (target == kNoHandle && s.file == from.file && s.id == *section) {
            target = h;
        }
    });
    bool owns = false;
    if (target == kNoHandle) {
        auto info = store.sectionById(*section);
        if (!info) {
            return kNoHandle;
        }
        target = AlmSections::open(from.file, info->name.c_str());
        owns = true;
    }
    auto record = std::make_unique<OpenRecord>();
    record->ownsSection = owns;
    record->section = target;
    record->id = row;
    record->values = store.load(row);
    return b.records.add(std::move(record));
}

int AlmLinks::release(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return b.walks.remove(walk) ? 1 : 0;
}

int AlmLinks::remove(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    LinkWalk& w = walkOf(walk);
    if (w.at >= w.links.size()) {
        return 0;
    }
    PlannerStore& store = storeOf(w.section);
    const auto [link, to] = w.links[w.at];
    store.begin(true);
    try {
        store.removeLink(link);
        for (const auto& [back, end] : store.links(to, 0)) {
            if (end == w.from) {
                store.removeLink(back);
                break;
            }
        }
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
    w.links.erase(w.links.begin() + static_cast<std::ptrdiff_t>(w.at));
    return 1;
}

int AlmCollate::compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const int cx = x < 0x80 ? std::tolower(x) : x;
        const int cy = y < 0x80 ? std::tolower(y) : y;
        if (cx != cy) {
            return cx < cy ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int AlmCollate::collate(Handle /*file*/, const char* a, const char* b) {
    auto trimmed = [](const char* s) {
        std::string_view v = s != nullptr ? s : "";
        while (!v.empty() && v.front() == ' ') {
            v.remove_prefix(1);
        }
        return v;
    };
    return compare(trimmed(a), trimmed(b));
}

}  // namespace almback
