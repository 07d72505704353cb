#include <cstring>
#include <string>

#include "almanor/almapi32/AlmFileLinks.h"
#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;
using almback::VIRTUALFILE;

namespace almapi {
namespace {

constexpr int kFileLinkKind = 10;
constexpr int kLink = 1;
// Sections that may not own file links, and those whose links are not
// listed or deleted: two different masks.
constexpr uint32_t kCreateRefused = 0xF000000Fu;
constexpr uint32_t kListRefused = 0x0F00000Fu;
constexpr int32_t kLinkFlags = 4096;

uint32_t sectionTypeOf(Handle record) {
    return almback::AlmSections::type(almback::AlmRecords::section(record));
}

bool isFileLink(Handle record) {
    return RecordKindOfType(sectionTypeOf(record)) == kFileLinkKind;
}

// Walks the record's ordinary links, calling `visit` with each opened record
// at the other end until it answers true; that record is handed back open
// (with its link entry in `entry` when asked for), all others are released.
template <typename Visit>
Handle walkLinks(Handle record, Visit&& visit, Handle* entry = nullptr) {
    for (Handle e = almback::AlmLinks::first(record, kLink); opened(e);
         e = almback::AlmLinks::nextOf(record)) {
        WalkGuard walk(e);
        RecordGuard other(almback::AlmLinks::other(e));
        if (other.get() == almback::kBadHandle) {
            return kNoHandle;
        }
        if (!other.valid() || !visit(other.get())) {
            continue;
        }
        if (entry != nullptr) {
            // The caller releases this one entry.
            *entry = walk.take();
        }
        return other.take();
    }
    return kNoHandle;
}

// The stored value of a file-link record: its path and parameters.
bool linkTarget(Handle link, std::string& path, std::string& parameters) {
    const auto* value = static_cast<const char*>(almback::AlmFields::read(link, 3, 0));
    VIRTUALFILE vf;
    if (value == nullptr || !VIRTUALFILE::fromValue(value, vf)) {
        return false;
    }
    std::string buffer(ALMAPI_PATH_BUFFER, '\0');
    if (!vf.VFToPlatformFile(buffer.data(), buffer.size())) {
        return false;
    }
    path = buffer.c_str();
    parameters = vf.components[VIRTUALFILE::kParameters];
    return true;
}

// Copies `text` into the room at `out`, cut to fit and terminated; the bytes
// written, 0 when fewer than 2 bytes are left.
std::size_t copyInto(char* out, std::size_t room, const std::string& text) {
    if (room < 2) {
        return 0;
    }
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n + 1;
}

// Deletes a written link record that could not be joined.
void discard(Handle link) {
    if (almback::AlmRecords::beginEdit(link) == 1) {
        EditGuard edit(link);
        almback::AlmRecords::remove(link);
    }
}

Handle createFileLink(Handle record, const AlmFileLinkInfo* info) {
    if (!opened(record) || info == nullptr || info->version < ALMAPI_FILELINK_VERSION ||
        info->size < sizeof(AlmFileLinkInfo) || (sectionTypeOf(record) & kCreateRefused) != 0 ||
        info->path == nullptr || info->path[0] == '\0') {
        almutil::raise(9);
    }
    VIRTUALFILE vf;
    if (!VIRTUALFILE::PlatformFileToVF(nullptr, info->path, vf)) {
        almutil::raise(9);
    }
    if (info->parameters != nullptr && info->parameters[0] != '\0' &&
        !vf.ChangeVFComponent(VIRTUALFILE::kParameters, info->parameters)) {
        return kNoHandle;
    }
    const Handle file = almback::AlmSections::file(almback::AlmRecords::section(record));
    RecordGuard link(almback::AlmFileContext::createLink(file, vf, 0));
    if (!link.valid()) {
        return kNoHandle;
    }
    if (info->description != nullptr) {
        almback::AlmFields::write(link.get(), 6, info->description, -1);
    }
    const int32_t flags = kLinkFlags;
    const int32_t zero = 0;
    almback::AlmFields::write(link.get(), 7, &flags, 1);
    almback::AlmFields::write(link.get(), 1, &zero, 1);
    if (almback::AlmRecords::save(link.get()) == 0) {
        return kNoHandle;
    }
    bool joined = false;
    try {
        joined = almback::AlmLinks::add(link.get(), record, kLink, kLink) != 0;
    } catch (const CAlmException&) {
        discard(link.get());
        throw;
    }
    if (!joined) {
        discard(link.get());
        return kNoHandle;
    }
    return link.take();
}

Handle enumFileLink(Handle record, int32_t index) {
    if (!opened(record)) {
        almutil::raise(9);
    }
    if ((sectionTypeOf(record) & kListRefused) != 0 || index < 0) {
        return kNoHandle;
    }
    int32_t seen = 0;
    return walkLinks(record, [&](Handle other) { return isFileLink(other) && seen++ == index; });
}

int32_t fileLinkData(Handle link, AlmFileLinkInfo* block, uint32_t* size) {
    if (!opened(link) || !isFileLink(link)) {
        almutil::raise(9);
    }
    std::string path;
    std::string parameters;
    if (!linkTarget(link, path, parameters)) {
        almutil::raise(9);
    }
    const std::string description = readStoreText(link, 6);
    // The path and its parameters stand in the block as one text, the
    // parameters behind a blank that the copy turns into its end.
    const std::string combined = parameters.empty() ? path : path + " " + parameters;
    const uint32_t needed =
        static_cast<uint32_t>(combined.size() + description.size() + sizeof(AlmFileLinkInfo) + 3);
    if (size == nullptr) {
        return 0;
    }
    const uint32_t room = *size;
    *size = needed;
    if (block == nullptr || room == 0) {
        return 0;
    }
    AlmFileLinkInfo header{};
    const std::size_t headerBytes = std::min<std::size_t>(room, sizeof header);
    header.size = static_cast<uint32_t>(headerBytes);
    header.version = ALMAPI_FILELINK_VERSION;
    std::memcpy(block, &header, headerBytes);
    auto* bytes = reinterpret_cast<char*>(block);
    std::size_t used = headerBytes;
    const std::size_t pathBytes = copyInto(bytes + used, room - used, combined);
    if (pathBytes != 0) {
        block->path = bytes + used;
        if (!parameters.empty() && path.size() + 1 < pathBytes) {
            bytes[used + path.size()] = '\0';
            block->parameters = bytes + used + path.size() + 1;
        }
        used += pathBytes;
        const std::size_t descriptionBytes = copyInto(bytes + used, room - used, description);
        if (descriptionBytes != 0) {
            block->description = bytes + used;
            used += descriptionBytes;
        }
    }
    return static_cast<int32_t>(used);
}

int32_t deleteFileLink(Handle record, Handle link) {
    if (!opened(record) || !opened(link)) {
        almutil::raise(9);
    }
    if ((sectionTypeOf(record) & kListRefused) != 0 || !isFileLink(link)) {
        return 0;
    }
    // Handles are per open, so the ends are matched by their record numbers.
    const int linkNumber = almback::AlmRecords::number(link);
    const int recordNumber = almback::AlmRecords::number(record);
    Handle forward = kNoHandle;
    RecordGuard there(walkLinks(
        record, [&](Handle other) { return almback::AlmRecords::number(other) == linkNumber; },
        &forward));
    WalkGuard forwardEntry(forward);
    Handle backward = kNoHandle;
    RecordGuard back(walkLinks(
        link, [&](Handle other) { return almback::AlmRecords::number(other) == recordNumber; },
        &backward));
    WalkGuard backwardEntry(backward);
    if (!there.valid() || !back.valid()) {
        return 0;
    }
    if (almback::AlmLinks::removeEntry(forward) == 0 ||
        almback::AlmLinks::removeEntry(backward) == 0) {
        return 0;
    }
    const Handle context = almback::AlmFileContext::of(almback::AlmRecords::section(link));
    return almback::AlmFileContext::removeLink(context, link) != 0 ? 1 : 0;
}

}  // namespace

int includedPathOf(const VIRTUALFILE& value, char* path) {
    return path != nullptr && value.VFToPlatformFile(path, ALMAPI_PATH_BUFFER) ? 1 : 0;
}

}  // namespace almapi

using namespace almapi;

extern "C" HALMRECORD AlmAPICreateFileLink(HALMRECORD record, const AlmFileLinkInfo* info) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle link = createFileLink(fromApi(record), info);
        return opened(link) ? toApi(link) : nullptr;
    });
}

extern "C" HALMRECORD AlmAPIEnumFileLink(HALMRECORD record, int32_t index) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle link = enumFileLink(fromApi(record), index);
        return opened(link) ? toApi(link) : nullptr;
    });
}

extern "C" int32_t AlmAPIGetFileLinkData(HALMRECORD link, AlmFileLinkInfo* block, uint32_t* size) {
    return exportFrame<int32_t>(0, [&] { return fileLinkData(fromApi(link), block, size); });
}

extern "C" int32_t AlmAPIDeleteFileLink(HALMRECORD record, HALMRECORD link) {
    return exportFrame<int32_t>(0, [&] { return deleteFileLink(fromApi(record), fromApi(link)); });
}

extern "C" int AlmAPIFileGetIncludedFilename(HALMSECTION section, char* path) {
    return exportFrame(0, [&] {
        const Handle context = almback::AlmFileContext::of(fromApi(section));
        if (context == kNoHandle) {
            almutil::raise(1);
        }
        VIRTUALFILE value;
        if (almback::AlmFileContext::includedFile(context, value) == 0) {
            return 0;
        }
        return includedPathOf(value, path);
    });
}

extern "C" int AlmAPIMessageToInbox(int32_t owner, const int32_t* values) {
    return exportFrame(0, [&] {
        if (values == nullptr) {
            almutil::raise(9);
        }
        const AlmDateTime now = currentLocalTime();
        almback::AlmInboxMessage message;
        message.kind = 1;
        message.posted = &now;
        message.subject = "dummy";
        std::memcpy(message.values, values, sizeof message.values);
        message.flag = 1;
        message.second = 0;
        message.third = 0;
        char name[255] = {};
        if (almback::AlmInbox::ownerName(owner, name, sizeof name) == 0) {
            return 0;
        }
        const Handle inbox = almback::AlmInbox::open(owner, name, 0);
        if (!opened(inbox)) {
            return 0;
        }
        int posted = 0;
        try {
            posted = almback::AlmInbox::post(inbox, &message);
        } catch (...) {
            almback::AlmInbox::close(inbox, 1);
            throw;
        }
        almback::AlmInbox::close(inbox, 1);
        return posted != 0 ? 1 : 0;
    });
}
