#include <cstring>
#include <exception>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

// Runs `body` and turns a store failure into a pending error and `failure`.
template <typename Body>
auto guarded(long long failure, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const CAlmException&) {
        return static_cast<decltype(body())>(failure);
    }
}

}  // namespace

Handle AlmFiles::open(void* window, int /*reserved*/, const VIRTUALFILE& file,
                      const uint32_t openRecord[2], Handle /*login*/,
                      const DirectoryCache* /*cache*/, int level, int flags,
                      const void* /*credentials*/) {
    if (auto forced = fault(5012)) {
        return static_cast<Handle>(*forced);
    }
    if (openRecord == nullptr || openRecord[0] != kOpenSignature) {
        almutil::raise(kErrorFile, {std::string("bad open record")});
    }
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    Handle existing = kNoHandle;
    b.files.forEach([&](Handle h, const OpenFile& f) {
        if (f.store->path() == file.path) {
            existing = h;
        }
    });
    if (existing != kNoHandle) {
        return existing;
    }
    auto entry = std::make_unique<OpenFile>();
    entry->store = PlannerStore::open(file.path);  // raises for a missing or foreign file
    entry->window = window;
    entry->level = level;
    entry->flags = flags;
    return b.files.add(std::move(entry));
}

int AlmFiles::levelHeld(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenFile& f = fileOf(file);
    return static_cast<int>(f.store->metaNumber("level", 5));
}

int AlmFiles::setGrantedLevel(Handle file, int level) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    fileOf(file).store->setMeta("level", std::to_string(level));
    return 1;
}

int AlmFiles::confirmOpen(Handle file, void* window) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenFile* f = b.files.find(file);
    return f != nullptr && f->window == window ? 1 : 0;
}

int AlmFiles::beforeClose(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return b.files.find(file) != nullptr ? 1 : 0;
}

namespace {

int closeHandle(Handle file) {
    BackendState& b = backend();
    OpenFile* f = b.files.find(file);
    if (f == nullptr) {
        return 0;
    }
    // Drop what hangs on the file first: records, then sections.
    std::vector<Handle> records;
    b.records.forEach([&](Handle h, const OpenRecord& r) {
        const OpenSection* s = b.sections.find(r.section);
        if (s != nullptr && s->file == file) {
            records.push_back(h);
        }
    });
    for (Handle h : records) {
        AlmRecords::release(h);
    }
    std::vector<Handle> sections;
    b.sections.forEach([&](Handle h, const OpenSection& s) {
        if (s.file == file) {
            sections.push_back(h);
        }
    });
    for (Handle h : sections) {
        b.sections.remove(h);
    }
    while (f->store->depth() > 0) {
        f->store->end(false);
    }
    b.files.remove(file);
    return 1;
}

}  // namespace

int AlmFiles::close(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    ++b.closes1104;
    return guarded(0, [&] { return closeHandle(file); });
}

int AlmFiles::closeFile(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    ++b.closes1118;
    return guarded(0, [&] { return closeHandle(file); });
}

int AlmFiles::beginStep(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        fileOf(file).store->begin(false);
        return 1;
    });
}

int AlmFiles::endStep(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        fileOf(file).store->end(true);
        return 1;
    });
}

int AlmFiles::beginUpdate(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        fileOf(file).store->begin(true);
        return 1;
    });
}

int AlmFiles::endUpdate(Handle file, int commit) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        fileOf(file).store->end(commit != 0);
        return 1;
    });
}

int AlmFiles::sectionCount(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] { return static_cast<int>(fileOf(file).store->sections().size()); });
}

int AlmFiles::sectionName(Handle file, int position, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    return guarded(0, [&] {
        const auto sections = fileOf(file).store->sections();
        if (position < 1 || static_cast<std::size_t>(position) > sections.size()) {
            return 0;
        }
        const std::string& name = sections[position - 1].name;
        const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        return 1;
    });
}

int AlmFiles::getSingleUser(Handle file, int /*reserved*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0,
                   [&] { return fileOf(file).store->metaNumber("single_user", 0) != 0 ? 1 : 0; });
}

int AlmFiles::setSingleUser(Handle file, int singleUser) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return guarded(0, [&] {
        fileOf(file).store->setMeta("single_user", singleUser != 0 ? "1" : "0");
        return 1;
    });
}

int AlmFiles::registerChange(Handle key, ChangeDispatcher dispatcher, int, int) {
    if (auto forced = fault(1155)) {
        return static_cast<int>(*forced);
    }
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenFile* f = b.files.find(key);
    if (f == nullptr || dispatcher == nullptr) {
        return -1;
    }
    return guarded(-1, [&] {
        if (f->dispatchers.empty()) {
            f->seenVersion = f->store->dataVersion();
        }
        f->dispatchers.push_back(dispatcher);
        return 1;
    });
}

int AlmFiles::changeCheck(int value) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    std::vector<std::pair<Handle, std::vector<ChangeDispatcher>>> changed;
    const int ok = guarded(0, [&] {
        b.files.forEach([&](Handle h, OpenFile& f) {
            if (f.dispatchers.empty()) {
                return;
            }
            const long long version = f.store->dataVersion();
            if (version != f.seenVersion) {
                f.seenVersion = version;
                changed.emplace_back(h, f.dispatchers);
            }
        });
        return 1;
    });
    for (const auto& [h, dispatchers] : changed) {
        for (ChangeDispatcher d : dispatchers) {
            d(value, h);
        }
    }
    return ok;
}

AlmFiles::State AlmFiles::state() {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return {b.files.size(), b.closes1104, b.closes1118};
}

}  // namespace almback
