#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

class Page;
class ScribbleEnumeration;

// Receives the scribbles of a set one by one, in order.
class ScribbleSetWalker {
public:
    ScribbleSetWalker() = default;
    ScribbleSetWalker(const ScribbleSetWalker&) = default;
    ScribbleSetWalker& operator=(const ScribbleSetWalker&) = default;
    virtual ~ScribbleSetWalker();

    virtual void thruScribble(Scribble& scribble) = 0;
};

// Anything that holds an ordered set of scribbles: a page or a region of one.
class ScribbleSet {
public:
    virtual ~ScribbleSet();

    virtual Scribble scribbleAt(std::int32_t index) const = 0;
    virtual std::int32_t scribbleCount() const = 0;
    virtual const InkArray<Scribble>& scribbles() const = 0;
    virtual void status(const char* prefix, std::ostream& os) const = 0;
    virtual void statusOfScribbles(const char* prefix, std::ostream& os) const = 0;
    virtual void transferScribblesTo(Page& page) = 0;
    virtual void visitScribbleSet(ScribbleSetWalker& walker) = 0;

    ScribbleEnumeration getEnumeration() const;

protected:
    ScribbleSet() = default;
    // Copying a set copies nothing of the set itself.
    ScribbleSet(const ScribbleSet&) = default;
    ScribbleSet& operator=(const ScribbleSet&) = default;
};

// Walks a scribble set, which must outlive the enumeration.
class ScribbleEnumeration : public Enumeration<Scribble> {
public:
    explicit ScribbleEnumeration(const ScribbleSet& set) : set_(&set) {}

    void advance() override;
    Scribble getItem() const override { return set_->scribbleAt(index_); }
    bool hasMore() const override { return index_ < set_->scribbleCount(); }
    void restart() override { index_ = 0; }

private:
    const ScribbleSet* set_;
    std::int32_t index_ = 0;
};

inline ScribbleEnumeration ScribbleSet::getEnumeration() const {
    return ScribbleEnumeration(*this);
}

}  // namespace Lumora
