#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/base/Talker.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

class Attribute;

// The store behind a page. Values that stand for another page (a cached or
// pad page) answer resolve with the value that holds the data.
class PageValue : public TakesHandle, public Talker {
public:
    ~PageValue() override;

    virtual Handle<PageValue> resolve();
    virtual Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                           const Handle<Attribute>& attribute,
                                           const std::int64_t& timestamp) = 0;
    virtual void addScribble(const Scribble& scribble) = 0;
    virtual Handle<PageValue> clone() = 0;
    virtual Handle<PageValue> deepclone() = 0;
    virtual void deleteScribbleAt(std::int32_t index) = 0;
    virtual AttributeSet getAttributes() = 0;
    virtual std::int64_t getCreateDate() = 0;
    virtual std::int64_t getModifyDate() = 0;
    virtual PageSize getPageSize() = 0;
    virtual Bytes getOriginID() = 0;
    virtual Bytes getPageID() = 0;
    virtual std::int32_t indexOf(const Scribble& scribble) = 0;
    virtual void insertScribbleAt(const Scribble& scribble, std::int32_t index) = 0;
    virtual Page rotate(Page::Rotation rotation) = 0;
    virtual Scribble scribbleAt(std::int32_t index) = 0;
    virtual std::int32_t scribbleCount() = 0;
    virtual const InkArray<Scribble>& scribbles() = 0;
    virtual void setAttributes(const AttributeSet& attributes) = 0;
    virtual void setModifyDate(std::int64_t time) = 0;
    virtual void setPageSize(const PageSize& size) = 0;
    virtual void statusOfScribbles(const char* prefix, std::ostream& os) = 0;

    using Talker::addListener;
    using Talker::removeListener;

protected:
    PageValue() = default;
    PageValue(const PageValue&) = delete;
    PageValue& operator=(const PageValue&) = delete;
};

// A page held in memory. Each scribble's sharing count is raised while the
// value holds it; every change made through the value stamps the
// modification date.
class SimplePageValue : public PageValue {
public:
    // A creation time not above 0 means now. A 16-byte origin ID is kept,
    // and with it a 16-byte page ID (else a new one); without a usable
    // origin ID one new ID serves as both.
    SimplePageValue(const PageSize& size, std::int64_t creationTime, const Bytes& originID,
                    const Bytes& pageID);
    SimplePageValue(const InkArray<Scribble>& scribbles, const PageSize& size,
                    std::int64_t creationTime, const Bytes& originID, const Bytes& pageID);
    ~SimplePageValue() override;

    Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                   const Handle<Attribute>& attribute,
                                   const std::int64_t& timestamp) override;
    void addScribble(const Scribble& scribble) override;
    Handle<PageValue> clone() override;
    Handle<PageValue> deepclone() override;
    void deleteScribbleAt(std::int32_t index) override;
    AttributeSet getAttributes() override;
    std::int64_t getCreateDate() override { return createDate_; }
    std::int64_t getModifyDate() override { return modifyDate_; }
    PageSize getPageSize() override { return pageSize_; }
    Bytes getOriginID() override;
    Bytes getPageID() override;
    std::int32_t indexOf(const Scribble& scribble) override;
    void insertScribbleAt(const Scribble& scribble, std::int32_t index) override;
    Page rotate(Page::Rotation rotation) override;
    Scribble scribbleAt(std::int32_t index) override;
    std::int32_t scribbleCount() override { return scribbles_.size(); }
    const InkArray<Scribble>& scribbles() override { return scribbles_; }
    void setAttributes(const AttributeSet& attributes) override;
    void setModifyDate(std::int64_t time) override { modifyDate_ = time; }
    void setPageSize(const PageSize& size) override;
    void statusOfScribbles(const char* prefix, std::ostream& os) override;

private:
    using ID = std::array<std::uint8_t, 16>;

    void stamp();

    InkArray<Scribble> scribbles_;
    AttributeSet attributes_;
    PageSize pageSize_;
    std::int64_t createDate_;
    std::int64_t modifyDate_;
    ID pageID_{};
    ID originID_{};
};

}  // namespace Lumora
