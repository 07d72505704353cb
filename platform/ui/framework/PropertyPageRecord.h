#pragma once

// The description of a property page that a library hands to a host's sheet:
// the library fills records in the host's array, and the host makes a page of
// each with createPropertyPage(). No Qt here, so that libraries without Qt can
// pass records on.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zoq::platform::ui {

class PropertyPage;
struct PropertyPageRecord;

// Makes the page a record describes; the page may read and change the record
// while it initialises.
using PropertyPageFactory = std::unique_ptr<PropertyPage> (*)(PropertyPageRecord* record);

// Room for a user name and its terminating NUL after the page description.
inline constexpr std::size_t kPageUserNameBytes = 65;

struct PropertyPageRecord {
    std::uint32_t size = 0;  // set by the host: the bytes it reserved for the record
    std::uint32_t flags = 0;
    const void* module = nullptr;  // whose resources the page uses; null: the page's own
    std::int32_t templateId = 0;
    const void* icon = nullptr;
    const char* title = nullptr;
    PropertyPageFactory create = nullptr;
    std::intptr_t param = 0;  // left as the host set it
    void* callback = nullptr;
    // Filled only when `size` reaches past it: the user the page works for.
    char userName[kPageUserNameBytes] = {};
};

// The bytes of the platform's page description, before the user name.
inline constexpr std::size_t kPageRecordBaseBytes = offsetof(PropertyPageRecord, userName);
// A record whose size is at least this carries the user name.
inline constexpr std::size_t kPageRecordUserBytes = kPageRecordBaseBytes + kPageUserNameBytes;

// The page a record describes, or null when it names no factory or the
// factory fails.
std::unique_ptr<PropertyPage> createPropertyPage(PropertyPageRecord* record);

}  // namespace zoq::platform::ui
