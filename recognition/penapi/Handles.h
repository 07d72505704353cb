#pragma once

// The handles of the pen recognizer interface. Every handle is the address of
// a record that a process-wide table owns and knows by kind, so that a stale,
// foreign or wrong-kind value is answered without touching its memory.

#include <cstdint>
#include <memory>
#include <optional>

namespace zoq::rec::vorn {

enum class HandleKind { recognizer, context, result, wordList, grammar, penData };

class HandleRecord {
public:
    virtual ~HandleRecord() = default;
};

// Takes over a record and answers its handle.
std::intptr_t adoptHandle(std::unique_ptr<HandleRecord> record, HandleKind kind);
// The record of a live handle of that kind, else null.
HandleRecord* findHandle(std::intptr_t handle, HandleKind kind);
std::optional<HandleKind> handleKind(std::intptr_t handle);
// Destroys the record; false for a value that is no live handle.
bool destroyHandle(std::intptr_t handle);

template <typename Record>
Record* handleOf(std::intptr_t handle) {
    return static_cast<Record*>(findHandle(handle, Record::kKind));
}

template <typename Record>
std::intptr_t handleFor(const Record* record) {
    return reinterpret_cast<std::intptr_t>(record);
}

}  // namespace zoq::rec::vorn
