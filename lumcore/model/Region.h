#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Handle.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/ScribbleSet.h"

namespace Lumora {

class Region;

// A region's listener on its page: passes on the changes of that page only.
class RegionValue : public PageListener {
public:
    explicit RegionValue(Region* region) : region_(region) {}
    ~RegionValue() override;

    void updateAttributeChanged(const Page& page) override;
    void updateScribbleAdded(const Page& page, const Scribble& scribble) override;
    void updateScribbleDeleted(const Page& page, const Scribble& scribble,
                               std::int32_t index) override;
    void updatePageSizeChanged(const Page& page, const PageSize& size) override;
    void updateScribbleAttributeChanged(const Page& page, const Scribble& scribble) override;

private:
    friend class Region;

    // The region, if this value still serves it and the page is its page.
    Region* regionFor(const Page& page) const;

    // Cleared when the region lets go of this value, so a notification
    // already under way cannot reach a region that is gone.
    Region* region_;
};

// A part of one page that follows the page's changes through a listener of
// its own. Each copy registers a listener of its own.
class Region : public ScribbleSet {
public:
    explicit Region(const Page& page);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region() override;

    void attach();
    void release();
    Page pageOnWhich() const { return page_; }

    virtual bool isWithinRegion(const Scribble& scribble) const;

    void status(const char* prefix, std::ostream& os) const override;
    void statusOfScribbles(const char* prefix, std::ostream& os) const override;
    void transferScribblesTo(Page& page) override;
    void visitScribbleSet(ScribbleSetWalker& walker) override;

protected:
    friend class RegionValue;

    virtual void updateAttributeChanged() = 0;
    virtual void updateScribbleAdded(const Scribble& scribble) = 0;
    virtual void updateScribbleDeleted(const Scribble& scribble, std::int32_t index) = 0;
    virtual void updatePageSizeChanged(const PageSize& size);
    virtual void updateScribbleAttributeChanged(const Scribble& scribble);

private:
    Page page_;
    Handle<RegionValue> listener_;
};

}  // namespace Lumora
