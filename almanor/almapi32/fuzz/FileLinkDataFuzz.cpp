// A stored file-link record from untrusted bytes, read into a block of any
// size: the stored value of field 3 and the description come from the input,
// as a damaged or foreign file could hold them. Reading never writes past the
// block, never crashes and never allocates without bound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/fuzz/FuzzPlanner.h"
#include "almanor/almback/AlmBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    HALMSECTION links = AlmAPISectionOpen(almfuzz::plannerFile(), "__FILELINKS");
    if (links == nullptr) {
        return 0;
    }
    // Byte 0 and 1: the block's size; then the stored value, a NUL, the description.
    const uint32_t room = static_cast<uint32_t>(data[0]) << 2 | data[1] >> 6;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = rest.find('\0');
    const std::string value = rest.substr(0, split);
    const std::string description = split == std::string::npos ? "" : rest.substr(split + 1);

    const almback::Handle record = almback::AlmRecords::create(almapi::fromApi(links));
    almback::AlmFields::write(record, 3, value.data(), static_cast<int>(value.size()));
    almback::AlmFields::write(record, 6, description.data(), static_cast<int>(description.size()));
    almback::AlmRecords::save(record);

    // Exactly the block's bytes, so a sanitizer sees any write past them.
    std::vector<char> block(room);
    uint32_t given = room;
    AlmAPIGetFileLinkData(almapi::toApi(record), reinterpret_cast<AlmFileLinkInfo*>(block.data()),
                          &given);
    uint32_t needed = 0;
    AlmAPIGetFileLinkData(almapi::toApi(record), nullptr, &needed);

    if (almback::AlmRecords::beginEdit(record) == 1) {
        almback::AlmRecords::remove(record);
    }
    almback::AlmRecords::release(record);
    AlmAPISectionClose(links);
    return 0;
}
