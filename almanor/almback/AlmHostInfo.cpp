#include <cstdio>
#include <cstring>
#include <string>

#include "almanor/almback/BackendState.h"

// What a host session asks of the back end, and the attendee classification.
namespace almback {
namespace {

int copyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= static_cast<int>(text.size())) {
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

int AlmHostInfo::startupText(void* /*window*/, const DirectoryCache* cache, char* buffer, int size,
                             int32_t* scratch) {
    if (cache == nullptr) {
        return 0;
    }
    if (scratch != nullptr) {
        *scratch = 0;
    }
    const std::string text = "ALMBACK 1.0; data folder " + cache->folder.string();
    return copyOut(text, buffer, size);
}

int AlmHostInfo::fileName(Handle file, VIRTUALFILE& out) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenFile* f = b.files.find(file);
    if (f == nullptr || !f->store) {
        return 0;
    }
    return VIRTUALFILE::PlatformFileToVF(nullptr, f->store->path().c_str(), out) ? 1 : 0;
}

int AlmHostInfo::characterSet(Handle file, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    fileOf(file);
    // Every text of a planner file is UTF-8.
    return copyOut("UTF-8", buffer, size);
}

int AlmAttendees::classify(const char* name, Handle /*record*/, int32_t* type, int32_t* kind,
                           int /*reserved*/) {
    if (name == nullptr) {
        return 0;
    }
    const std::string_view n(name);
    int32_t t = 1;
    int32_t k = 1;
    if (!n.empty() && n.front() == '#') {
        t = 8;
        k = 3;
    } else if (!n.empty() && n.front() == '*') {
        t = 64;
        k = 4;
    } else if (n.find('@') != std::string_view::npos) {
        t = 2;
    }
    if (k == 1 && n.size() >= 2 && n.front() == '[' && n.back() == ']') {
        k = 2;
    } else if (k == 1 && endsWith(n, " (organiser)")) {
        k = 0;
    }
    if (type != nullptr) {
        *type = t;
    }
    if (kind != nullptr) {
        *kind = k;
    }
    return 1;
}

}  // namespace almback
