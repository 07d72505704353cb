#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/ScribbleSet.h"

namespace Lumora {

class Attribute;
class PageListener;
class PageValue;

// One sheet of the notepad: ordered scribbles with a size, creation and
// modification dates, a page ID, an origin ID, attributes and listeners.
// Copies share one value; the listeners are told after every change made
// through the page.
class Page : public ScribbleSet {
public:
    // Fixed width: callers may pass any number, and an unknown one gives an empty page.
    enum Rotation : std::int32_t { threeQuarterTurn = 0, quarterTurn = 1, halfTurn = 2 };

    // An empty page; a creation time not above 0 means now.
    explicit Page(const PageSize& size = PageSize::_letterSize, std::int64_t creationTime = 0);
    Page(const InkArray<Scribble>& scribbles, const PageSize& size, std::int64_t creationTime);
    explicit Page(Handle<PageValue> value);
    Page(const Page& other);
    Page& operator=(const Page& other);
    ~Page() override;

    void addScribble(const Scribble& scribble);
    // Listeners are told of the addition, not of the index.
    void insertScribbleAt(const Scribble& scribble, std::int32_t index);
    // A bad index does nothing.
    void deleteScribbleAt(std::int32_t index);
    void remove(const Scribble& scribble);

    // Groups the scribbles' ink into one scribble carrying the attribute and
    // returns it; nobody is told.
    Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                   const Handle<Attribute>& attribute);
    Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                   const Handle<Attribute>& attribute,
                                   const std::int64_t& timestamp);
    // Takes the scribble off the page and puts back, in its place, those of
    // its strokes that no other scribble holds, one scribble each.
    InkArray<Scribble> removeAttributedScribble(const Scribble& scribble);

    // The index of the scribble (identity), or scribbleCount() when absent.
    std::int32_t indexOf(const Scribble& scribble) const;

    Scribble scribbleAt(std::int32_t index) const override;
    std::int32_t scribbleCount() const override;
    const InkArray<Scribble>& scribbles() const override;
    void status(const char* prefix, std::ostream& os) const override;
    void statusOfScribbles(const char* prefix, std::ostream& os) const override;
    void transferScribblesTo(Page& page) override;
    void visitScribbleSet(ScribbleSetWalker& walker) override;

    AttributeSet getAttributes() const;
    void setAttributes(const AttributeSet& attributes);
    void notifyAttributeChanged();
    // Callers that change an attribute of a scribble on the page call this.
    void notifyScribbleAttributeChanged(const Scribble& scribble);

    std::int64_t getCreateDate() const;
    std::int64_t getModifyDate() const;
    void setModifyDate(std::int64_t time);
    PageSize getPageSize() const;
    void setPageSize(const PageSize& size);
    // Copies of the 16-byte IDs.
    Bytes getPageID() const;
    Bytes getOriginID() const;

    void addListener(const Handle<PageListener>& listener);
    void removeListener(const Handle<PageListener>& listener);

    // Same IDs and scribble objects.
    Page clone() const;
    // New page ID, same origin ID, copies of everything.
    Page deepclone() const;
    // A new page; an unknown rotation gives an empty letter page.
    Page rotate(Rotation rotation) const;

    // The size reaching from (0, 0) to the lowest, rightmost ink.
    PageSize getMinimumPageSize() const;
    // Strokes held by more than one scribble, once per holder.
    InkArray<Stroke> getSharedStrokes() const;
    // The scribble whose upper-left corner is nearest to (0, 0); 0 when none
    // is nearer than the page's diagonal.
    std::int32_t upperLeftScribble() const;

    const Handle<PageValue>& getPageValue() const { return value_; }

    friend bool operator==(const Page& a, const Page& b);

private:
    template <class Notify>
    void notifyListeners(Notify&& notify) const;

    Handle<PageValue> value_;
};

inline bool operator!=(const Page& a, const Page& b) {
    return !(a == b);
}

}  // namespace Lumora
