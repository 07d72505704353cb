#include <cstring>
#include <new>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmUtil.h"

namespace almapi {
namespace {

constexpr uint32_t kCatalogueGroupHeader = 0xFEFFFFFCu;

bool isUserSectionType(uint32_t type) {
    switch (type) {
        case 256:
        case 512:
        case 768:
        case 1024:
        case 1296:
        case 1536:
        case 1792:
        case 2304:
            return true;
        default:
            return false;
    }
}

int backendOpenFlags(uint32_t flags) {
    int out = 0;
    out |= (flags & 4u) != 0 ? 4 : 0;
    out |= (flags & 2u) != 0 ? 2 : 0;
    out |= (flags & 1u) != 0 ? 1 : 0;
    out |= (flags & 0x80000000u) != 0 ? 0x40 : 0;
    return out;
}

void copyText(char* destination, std::size_t capacity, const void* value) {
    const char* text = value != nullptr ? static_cast<const char*>(value) : "";
    std::strncpy(destination, text, capacity - 1);
    destination[capacity - 1] = '\0';
}

// Resume position of AlmAPISectionClass, shared by the whole process.
int gSectionClassPosition = 1;

int sectionClass(almback::Handle file, AlmSectionClassEntry* entries, int32_t* count) {
    if (count == nullptr) {
        return -1;
    }
    const int32_t capacity = entries != nullptr && *count > 0 ? *count : 0;
    int32_t filled = 0;
    const almback::Handle catalogue = almback::AlmSections::open(file, "__SECTIONS");
    if (catalogue == almback::kNoHandle) {
        *count = 0;
        return -1;
    }
    SectionGuard sectionGuard(catalogue);
    int& position = gSectionClassPosition;
    RecordGuard record(almback::AlmRecords::byPosition(catalogue, 6, position));
    ++position;
    int result = 0;
    while (record.get() != almback::kNoHandle) {
        const uint32_t type = static_cast<uint32_t>(readStoreLong(record.get(), 5));
        const void* name = almback::AlmFields::read(record.get(), 3, 0);
        if (isUserSectionType(type) && filled < capacity) {
            AlmSectionClassEntry& entry = entries[filled];
            copyText(entry.sectionName, sizeof entry.sectionName, name);
            entry.value = readStoreLong(record.get(), 12);
            entry.type = static_cast<int32_t>(type);
            ++filled;
        } else if (type == kCatalogueGroupHeader && filled < capacity) {
            copyText(entries[filled].ownerName, sizeof entries[filled].ownerName, name);
        }
        if (!record.release()) {
            result = -1;
            break;
        }
        if (filled == capacity) {
            // Full: say whether any user section follows.
            for (int p = position;; ++p) {
                RecordGuard next(almback::AlmRecords::byPosition(catalogue, 6, p));
                if (next.get() == almback::kNoHandle) {
                    break;
                }
                const bool user =
                    isUserSectionType(static_cast<uint32_t>(readStoreLong(next.get(), 5)));
                if (!next.release()) {
                    result = -1;
                    break;
                }
                if (user) {
                    result = 1;
                    break;
                }
            }
            break;
        }
        record.reset(almback::AlmRecords::byPosition(catalogue, 6, almback::kNext));
        ++position;
    }
    *count = filled;
    if (result != 1) {
        position = 1;
    }
    return result;
}

}  // namespace

AlmFileEntry* findFileEntry(almback::Handle file) {
    AlmSession* session = processSession();
    if (session == nullptr) {
        return nullptr;
    }
    for (const auto& entry : session->openFiles) {
        if (entry->file == file) {
            return entry.get();
        }
    }
    return nullptr;
}

int checkFileAccess(almback::Handle file, int level, bool raise) {
    {
        std::lock_guard lock(libraryLock());
        const AlmFileEntry* entry = findFileEntry(file);
        if (entry == nullptr) {
            return 2;
        }
        if (entry->level >= level) {
            return 1;
        }
    }
    if (raise) {
        almutil::ScopedErrorSetting setting(44, 2);
        almutil::raise(44, {2LL, 5LL});
    }
    return 0;
}

int checkSectionAccess(almback::Handle section, int level, bool raise) {
    const almback::Handle file = almback::AlmSections::file(section);
    if (file == almback::kNoHandle) {
        return 2;
    }
    int mark = 0;
    const bool marked = almback::AlmSections::mark(section, &mark) != 0 && mark != 0;
    if (marked && almback::AlmSections::type(section) != 1024 &&
        almback::AlmLogin::backendKind() != 1 && level > 2) {
        if (raise) {
            almutil::ScopedErrorSetting setting(44, 2);
            almutil::raise(44, {2LL, 5LL});
        }
        return 0;
    }
    return checkFileAccess(file, level, raise);
}

}  // namespace almapi

using namespace almapi;

extern "C" HALMFILE AlmAPIFileOpen(HALMSESSION session, ALMWND window, const char* name,
                                   void* credentials, int32_t level, uint32_t flags) {
    return exportFrame<HALMFILE>(nullptr, [&]() -> HALMFILE {
        almback::DirectoryCache* cache = nullptr;
        almback::Handle login = almback::kNoHandle;
        {
            std::lock_guard lock(libraryLock());
            if (!isProcessSession(session)) {
                almutil::raise(9);
            }
            cache = session->directoryCache;
            login = session->backendHandle;
        }
        if (level < 2) {
            return nullptr;
        }
        almback::VIRTUALFILE file;
        if (!almback::VIRTUALFILE::PlatformFileToVF(cache, name, file)) {
            almutil::setError(50, {std::string(name != nullptr ? name : "")});
            return nullptr;
        }
        almutil::clearError();
        almutil::ScopedErrorSetting settings;
        settings.add(44, 0);
        settings.add(44, 2);
        settings.add(18, 2);
        settings.add(45, 0);
        settings.add(21, 0);
        settings.add(102, 0);
        settings.add(120, 0);
        settings.add(99, 2);
        const uint32_t openRecord[2] = {almback::kOpenSignature, 0};
        const almback::Handle handle = almback::AlmFiles::open(
            window, 0, file, openRecord, login, cache, level, backendOpenFlags(flags), credentials);
        if (handle == almback::kNoHandle || handle == almback::kBadHandle) {
            return nullptr;
        }
        const int held = almback::AlmFiles::levelHeld(handle);
        std::unique_lock lock(libraryLock());
        AlmFileEntry* entry = findFileEntry(handle);
        if (almback::AlmFiles::confirmOpen(handle, window) != 0 && held >= level) {
            if (entry == nullptr) {
                try {
                    auto fresh = std::make_unique<AlmFileEntry>();
                    fresh->thread = std::this_thread::get_id();
                    entry = fresh.get();
                    session->openFiles.push_back(std::move(fresh));
                } catch (const std::bad_alloc&) {
                    // The file is open all the same; it stays unrecorded.
                    almutil::setError(3, {static_cast<long long>(sizeof(AlmFileEntry))});
                }
            }
            if (entry != nullptr) {
                ++entry->openCount;
                entry->file = handle;
                entry->level = level;
                if (almback::AlmLogin::backendKind() == 1) {
                    entry->textBuffer.reset();
                    entry->textOffset = 0;
                }
            }
            return toApi(handle);
        }
        // Refused. A handle the session already holds stays open for it.
        if (entry == nullptr) {
            almback::AlmFiles::close(handle);
        }
        lock.unlock();
        if (held < level) {
            almutil::raise(44, {static_cast<long long>(held), static_cast<long long>(level)});
        }
        return nullptr;
    });
}

extern "C" int AlmAPIFileClose(HALMFILE file) {
    return exportFrame(0, [&] {
        const almback::Handle handle = fromApi(file);
        bool last = true;
        bool host = false;
        {
            std::lock_guard lock(libraryLock());
            if (AlmSession* session = processSession()) {
                host = (session->flags & AlmSession::kHostSession) != 0;
                for (auto it = session->openFiles.begin(); it != session->openFiles.end(); ++it) {
                    if ((*it)->file != handle) {
                        continue;
                    }
                    last = --(*it)->openCount <= 0;
                    if (last) {
                        session->openFiles.erase(it);
                    }
                    break;
                }
            }
        }
        const int answer = almback::AlmFiles::beforeClose(handle);
        if (!last) {
            return answer;
        }
        return host ? almback::AlmFiles::close(handle) : almback::AlmFiles::closeFile(handle);
    });
}

extern "C" int AlmAPIFileGetPrivilege(HALMFILE file) {
    std::lock_guard lock(libraryLock());
    const AlmFileEntry* entry = findFileEntry(fromApi(file));
    return entry != nullptr ? entry->level : -1;
}

extern "C" int AlmAPIEnumerateSections(HALMFILE file, AlmSectionCallback callback, intptr_t user) {
    return exportFrame(0, [&] {
        const almback::Handle handle = fromApi(file);
        if (almback::AlmFiles::beginStep(handle) == 0) {
            return 0;
        }
        StepGuard step(handle);
        const int count = almback::AlmFiles::sectionCount(handle);
        if (count == 0) {
            return 0;
        }
        for (int position = 1; position <= count; ++position) {
            char name[128];
            if (almback::AlmFiles::sectionName(handle, position, name, sizeof name) != 0 &&
                callback != nullptr) {
                callback(name, user);
            }
        }
        return 1;
    });
}

extern "C" int AlmAPIEnumerateSectionsAlt(HALMFILE file, uint16_t* position, char* buffer,
                                          int32_t size) {
    return exportFrame(0, [&] {
        const almback::Handle handle = fromApi(file);
        const int count = almback::AlmFiles::sectionCount(handle);
        if (position == nullptr || count == 0 || *position > count) {
            return 0;
        }
        if (almback::AlmFiles::sectionName(handle, *position, buffer, size) == 0) {
            return 0;
        }
        ++*position;
        return 1;
    });
}

extern "C" int AlmAPISectionClass(HALMFILE file, AlmSectionClassEntry* entries, int32_t* count) {
    return exportFrame(-1, [&] {
        try {
            return sectionClass(fromApi(file), entries, count);
        } catch (const CAlmException&) {
            gSectionClassPosition = 1;
            throw;
        }
    });
}

extern "C" int AlmAPIDBGetSingleUser(HALMFILE file, int32_t reserved) {
    return exportFrame(
        0, [&] { return almback::AlmFiles::getSingleUser(fromApi(file), reserved) != 0 ? 1 : 0; });
}

extern "C" int AlmAPIDBSetSingleUser(HALMFILE file, int32_t singleUser) {
    return exportFrame(0, [&] {
        return almback::AlmFiles::setSingleUser(fromApi(file), singleUser) != 0 ? 1 : 0;
    });
}
