#include <charconv>
#include <cstring>
#include <filesystem>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {

std::string VIRTUALFILE::toValue() const {
    return std::to_string(path.size()) + ":" + path + components[kParameters];
}

bool VIRTUALFILE::fromValue(std::string_view value, VIRTUALFILE& out) {
    std::size_t length = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    const auto [stop, ec] = std::from_chars(begin, end, length);
    if (ec != std::errc() || stop == end || *stop != ':' || stop == begin) {
        return false;
    }
    const std::string_view rest(stop + 1, static_cast<std::size_t>(end - stop - 1));
    if (length == 0 || length > rest.size()) {
        return false;
    }
    out = VIRTUALFILE{};
    out.path = std::string(rest.substr(0, length));
    const std::filesystem::path p(out.path);
    out.components[0] = p.parent_path().string();
    out.components[1] = p.stem().string();
    out.components[2] = p.extension().string();
    out.components[kParameters] = std::string(rest.substr(length));
    return true;
}

int AlmSections::name(Handle section, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const OpenSection& s = sectionOf(section);
    const auto info = fileOf(s.file).store->sectionById(s.id);
    if (!info) {
        return 0;
    }
    const std::size_t n = std::min(info->name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, info->name.data(), n);
    buffer[n] = '\0';
    return 1;
}

Handle AlmFileContext::of(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection* s = b.sections.find(section);
    return s != nullptr ? s->file : kNoHandle;
}

int AlmFileContext::includedFile(Handle context, VIRTUALFILE& out) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return VIRTUALFILE::PlatformFileToVF(nullptr, fileOf(context).store->path().c_str(), out) ? 1
                                                                                              : 0;
}

Handle AlmFileContext::createLink(Handle file, const VIRTUALFILE& value, int /*reserved*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    PlannerStore& store = *fileOf(file).store;
    std::string name;
    for (const SectionInfo& info : store.sections()) {
        if (info.type == kFileLinkSection) {
            name = info.name;
            break;
        }
    }
    if (name.empty()) {
        return kNoHandle;
    }
    const Handle section = AlmSections::open(file, name.c_str());
    if (section == kNoHandle) {
        return kNoHandle;
    }
    const Handle record = AlmRecords::create(section);
    recordOf(record).ownsSection = true;
    try {
        const std::string text = value.toValue();
        AlmFields::write(record, 3, text.c_str(), static_cast<int>(text.size()));
    } catch (...) {
        AlmRecords::release(record);
        throw;
    }
    return record;
}

int AlmFileContext::removeLink(Handle context, Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    const OpenSection& s = sectionOf(r.section);
    if (s.file != context || s.type != kFileLinkSection || r.id == 0) {
        return 0;
    }
    fileOf(context).store->removeRecord(r.id);
    r.forgetStored();
    return 1;
}

}  // namespace almback
