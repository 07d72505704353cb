#pragma once

#include <iosfwd>
#include <memory>

namespace Lumora {

// A body of data that hands out fresh streams on it, and says whether it may
// be updated in place or must be written whole.
class Storage {
public:
    virtual ~Storage();

    // A stream at the start of the data; null only when none can be made.
    virtual std::unique_ptr<std::istream> createInputStream() = 0;
    // A stream on the data; null when the data cannot be written.
    virtual std::unique_ptr<std::ostream> createOutputStream() = 0;
    virtual bool supportsIncrementalUpdate() const { return false; }

protected:
    Storage() = default;
    Storage(const Storage&) = default;
    Storage& operator=(const Storage&) = default;
};

}  // namespace Lumora
