#pragma once

#include <cstdint>
#include <optional>

class PadListListener;

// The two things the document base needs of the navigation model and the pad
// list, kept small so that the shell does not depend on how they are built.

// The UI model's active entity, as the list number of the list it shows;
// nothing when no entity is active.
class ActiveListSource {
public:
    virtual ~ActiveListSource() = default;
    virtual std::optional<std::int32_t> activeListNumber() const = 0;
};

// A list that mirrors the transfer program's archive, can read it again and
// tells its listeners what changed.
class ArchiveMirror {
public:
    virtual ~ArchiveMirror() = default;
    virtual void updateFromArchive() = 0;
    virtual void addListener(PadListListener* listener) = 0;
    virtual void removeListener(PadListListener* listener) = 0;
};
