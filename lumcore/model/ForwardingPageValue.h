#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// A page value that stands for another value holding the data, read late.
// Dates, size and IDs come from the held value without reading; everything
// else reads first. Listeners wait here while the value is unread, and go
// to the held value afterwards.
class ForwardingPageValue : public PageValue {
public:
    ~ForwardingPageValue() override;

    Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                   const Handle<Attribute>& attribute,
                                   const std::int64_t& timestamp) override;
    void addScribble(const Scribble& scribble) override;
    Handle<PageValue> clone() override;
    Handle<PageValue> deepclone() override;
    void deleteScribbleAt(std::int32_t index) override;
    AttributeSet getAttributes() override;
    std::int64_t getCreateDate() override { return held().getCreateDate(); }
    std::int64_t getModifyDate() override { return held().getModifyDate(); }
    PageSize getPageSize() override { return held().getPageSize(); }
    Bytes getOriginID() override { return held().getOriginID(); }
    Bytes getPageID() override { return held().getPageID(); }
    std::int32_t indexOf(const Scribble& scribble) override;
    void insertScribbleAt(const Scribble& scribble, std::int32_t index) override;
    Page rotate(Page::Rotation rotation) override;
    Scribble scribbleAt(std::int32_t index) override;
    std::int32_t scribbleCount() override;
    const InkArray<Scribble>& scribbles() override;
    void setAttributes(const AttributeSet& attributes) override;
    void setModifyDate(std::int64_t time) override;
    void setPageSize(const PageSize& size) override;
    void statusOfScribbles(const char* prefix, std::ostream& os) override;

    ListenerEnumeration getListenerEnumeration() const override;
    void addListener(const Handle<Listener>& listener) override;
    void removeListener(const Handle<Listener>& listener) override;

    bool isUnread() const { return unread_; }

protected:
    explicit ForwardingPageValue(bool unread) : unread_(unread) {}

    // The value holding the data, as it stands (unread or not).
    virtual PageValue& held() const = 0;
    // Reads the data into the held value when still unread; throws on failure.
    virtual void readContent() = 0;
    // Called after each change made through this value.
    virtual void changed() {}

    PageValue& content() {
        readContent();
        return held();
    }

    bool unread_;
};

}  // namespace Lumora
