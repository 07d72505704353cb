#pragma once

#include <cstdint>
#include <optional>

// The two things the document base needs of the navigation model and the pad
// list, kept to one operation each so that the shell does not depend on how
// they are built.

// The UI model's active entity, as the list number of the list it shows;
// nothing when no entity is active.
class ActiveListSource {
public:
    virtual ~ActiveListSource() = default;
    virtual std::optional<std::int32_t> activeListNumber() const = 0;
};

// A list that mirrors the transfer program's archive and can read it again.
class ArchiveMirror {
public:
    virtual ~ArchiveMirror() = default;
    virtual void updateFromArchive() = 0;
};
