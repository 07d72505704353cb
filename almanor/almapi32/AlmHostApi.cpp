#include "almanor/almapi32/AlmHostApi.h"

#include <unistd.h>

#include <new>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmUtil.h"

// Host sessions: a process that logged in to the back end itself lends its
// login to the library and reports the files it opens and closes.
namespace almapi {

int platformPath(const almback::VIRTUALFILE& file, char* buffer) {
    return file.VFToPlatformFile(buffer, ALMAPI_PATH_MAX) ? 1 : 0;
}

namespace {

// The session's entry for `file`, or null. Call under the lock.
AlmFileEntry* entryOf(AlmSession* session, almback::Handle file) {
    for (const auto& entry : session->openFiles) {
        if (entry->file == file) {
            return entry.get();
        }
    }
    return nullptr;
}

}  // namespace

}  // namespace almapi

using namespace almapi;

extern "C" HALMSESSION AlmAPIInitFromHost(ALMWND window, ALMINSTANCE instance,
                                          uint32_t backendHandle, int32_t /*unused*/) {
    std::lock_guard lock(libraryLock());
    if (AlmSession* existing = processSession()) {
        ++existing->referenceCount;
        return existing;
    }
    // No window system: a null window stays null, and so does its instance.
    if (!loadSessionStrings()) {
        freeSessionStrings();
        return nullptr;
    }
    std::unique_ptr<AlmSession> session;
    try {
        session = std::make_unique<AlmSession>();
    } catch (const std::bad_alloc&) {
        almutil::setError(3, {static_cast<long long>(sizeof(AlmSession))});
        freeSessionStrings();
        return nullptr;
    }
    session->instance = instance;
    session->window = window;
    session->processKey = getpid();
    session->referenceCount = 1;
    session->flags = AlmSession::kHostSession;
    session->backendHandle = backendHandle;
    session->hostWord = 0;
    AlmSession* made = session.get();
    try {
        addSession(std::move(session));
    } catch (const std::bad_alloc&) {
        almutil::setError(69);
        freeSessionStrings();
        return nullptr;
    }
    return made;
}

extern "C" int AlmAPITermFromHost(int32_t /*unused*/) {
    std::lock_guard lock(libraryLock());
    AlmSession* session = processSession();
    if (session == nullptr || --session->referenceCount != 0) {
        return 1;
    }
    // The host keeps its login, its cache and its files.
    takeSession(session).reset();
    freeSessionStrings();
    return 1;
}

extern "C" HALMFILE AlmAPIFileOpenedByHost(HALMSESSION session, HALMFILE file) {
    return exportFrame<HALMFILE>(nullptr, [&]() -> HALMFILE {
        std::lock_guard lock(libraryLock());
        if (!isProcessSession(session)) {
            return nullptr;
        }
        const almback::Handle handle = fromApi(file);
        const int level = almback::AlmFiles::levelHeld(handle);
        AlmFileEntry* entry = entryOf(session, almback::kNoHandle);
        if (entry == nullptr) {
            try {
                auto fresh = std::make_unique<AlmFileEntry>();
                entry = fresh.get();
                session->openFiles.push_back(std::move(fresh));
            } catch (const std::bad_alloc&) {
                almutil::raise(3, {static_cast<long long>(sizeof(AlmFileEntry))});
            }
        }
        entry->file = handle;
        entry->level = level;
        entry->sections.clear();
        return file;
    });
}

extern "C" int AlmAPIFileClosingByHost(HALMFILE file) {
    std::lock_guard lock(libraryLock());
    AlmSession* session = processSession();
    if (session == nullptr) {
        return 1;
    }
    const almback::Handle handle = fromApi(file);
    // The host closes the back end's sections itself; only the entry goes.
    auto& files = session->openFiles;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if ((*it)->file == handle) {
            files.erase(it);
            break;
        }
    }
    return 1;
}

extern "C" int AlmAPIGetInitInfo(HALMSESSION session, char* buffer) {
    return exportFrame(0, [&] {
        almback::Handle login = almback::kNoHandle;
        ALMWND window = nullptr;
        {
            std::lock_guard lock(libraryLock());
            if (!isProcessSession(session) || buffer == nullptr) {
                return 0;
            }
            login = session->backendHandle;
            window = session->window;
        }
        if (almback::AlmLogin::backendKind() == 2) {
            return almutil::startupText(0, 0, buffer, ALMAPI_INIT_INFO_SIZE) != 0 ? 1 : 0;
        }
        almback::DirectoryCache* cache = almback::AlmLogin::openDirectoryCache(login);
        if (cache == nullptr) {
            return 0;
        }
        int32_t scratch = 0;
        int answer = 0;
        try {
            answer = almback::AlmHostInfo::startupText(window, cache, buffer, ALMAPI_INIT_INFO_SIZE,
                                                       &scratch);
        } catch (...) {
            almback::AlmLogin::closeDirectoryCache(cache);
            throw;
        }
        almback::AlmLogin::closeDirectoryCache(cache);
        return answer != 0 ? 1 : 0;
    });
}

extern "C" int AlmAPIGetFileInfo(HALMFILE file, char* buffer) {
    return exportFrame(0, [&] {
        almback::Handle login = almback::kNoHandle;
        {
            std::lock_guard lock(libraryLock());
            const AlmSession* session = processSession();
            if (session == nullptr) {
                return 0;
            }
            login = session->backendHandle;
        }
        almback::VIRTUALFILE name;
        if (almback::AlmHostInfo::fileName(fromApi(file), name) == 0) {
            return 0;
        }
        almback::DirectoryCache* cache = almback::AlmLogin::openDirectoryCache(login);
        if (cache == nullptr) {
            return 0;
        }
        const int answer = platformPath(name, buffer);
        almback::AlmLogin::closeDirectoryCache(cache);
        return answer;
    });
}

extern "C" int AlmAPIFileCCStrInfo(HALMSESSION session, HALMFILE file, char* language,
                                   int32_t languageSize, char* charset, int32_t charsetSize) {
    return exportFrame(0, [&] {
        const almback::Handle handle = fromApi(file);
        {
            std::lock_guard lock(libraryLock());
            if (!isProcessSession(session) || entryOf(session, handle) == nullptr) {
                return 0;
            }
        }
        almback::AlmHostInfo::characterSet(handle, charset, charsetSize);
        almback::AlmFiles::languageCode(handle, language, languageSize);
        return 1;
    });
}
