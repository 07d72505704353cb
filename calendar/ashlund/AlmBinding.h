#pragma once

#include <cstdint>
#include <optional>

#include "almanor/almapi32/almapi32.h"

// The planner interface library as Ashlund binds it: by ordinal, through the
// library's AlmAPIProcByOrdinal, in whichever library the host loaded with
// global scope before it (the suite's own or the product's).
namespace ashlund {

// What a link walk describes of the record at the other end.
struct LinkDescription {
    int32_t kind;
    char text[1024];
    uint8_t uniqueId[8];
    char sectionName[128];
};

// The block that names a file link's target.
struct FileLinkInfo {
    uint32_t size;
    uint32_t version;
    uint32_t reserved1;
    uint32_t reserved2;
    const char* path;
    const char* parameters;
    const char* description;
};

struct AlmApi {
    decltype(&AlmAPIInit) init = nullptr;                                             // 101
    decltype(&AlmAPITerm) term = nullptr;                                             // 102
    decltype(&AlmAPIFileOpen) fileOpen = nullptr;                                     // 200
    decltype(&AlmAPIFileClose) fileClose = nullptr;                                   // 204
    decltype(&AlmAPISectionOpen) sectionOpen = nullptr;                               // 300
    decltype(&AlmAPISectionClose) sectionClose = nullptr;                             // 303
    decltype(&AlmAPIRecordOpen) recordOpen = nullptr;                                 // 400
    decltype(&AlmAPIRecordClose) recordClose = nullptr;                               // 403
    decltype(&AlmAPIFieldGet) fieldGet = nullptr;                                     // 404
    int (*linkGetFirst)(HALMRECORD, LinkDescription*) = nullptr;                      // 493
    int (*linkGetNext)(HALMRECORD, LinkDescription*) = nullptr;                       // 494
    int (*linkExists)(HALMRECORD) = nullptr;                                          // 496
    HALMRECORD (*plannerInsert)(HALMFILE, HALMSECTION, void**) = nullptr;             // 506
    HALMRECORD (*createFileLink)(HALMRECORD, FileLinkInfo*) = nullptr;                // 613
    HALMRECORD (*findFirst)(HALMSECTION, uint32_t, const void*, uint32_t) = nullptr;  // 703
    HALMRECORD (*findNext)(HALMSECTION, uint32_t) = nullptr;                          // 704
    decltype(&AlmAPIFileRefreshAsk) fileRefreshAsk = nullptr;                         // 1605

    // Every export bound, or nothing when the library is not loaded or lacks
    // one of them.
    static std::optional<AlmApi> bind();
    // The same through a given ordinal lookup (tests).
    static std::optional<AlmApi> bind(void* (*procByOrdinal)(int));
};

}  // namespace ashlund
