#pragma once

#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSetValue.h"

namespace Lumora {

// A page set whose pages stand at page numbers of which only a few hold
// anything: a pad or an upload may name page 30,000 after writing on three.
// Once the derived value holds its pages sparsely, the set answers its count
// and hands out its pages through sparsePageAt, which makes a missing page
// when it is first asked for; the whole list is made only when the list
// itself is needed (changed, walked whole or searched by ID), and from then
// on the set is a plain list.
class SparsePageSetValue : public SimplePageSetValue {
public:
    ~SparsePageSetValue() override;

    void addPage(const Page& page) override;
    void deletePageAt(std::int32_t index) override;
    void movePageAt(std::int32_t from, std::int32_t to) override;
    const InkArray<Page>& pages() override;
    std::int32_t indexOf(const Bytes& pageID) override;
    std::int32_t indexOf(const Page& page) override;
    void insertPageAt(const Page& page, std::int32_t index) override;
    Page pageAt(std::int32_t index) override;
    std::int32_t pageCount() override;

protected:
    SparsePageSetValue() = default;

    // From now on the set answers `count` pages through sparsePageAt; called
    // again while the set is sparse, it changes the count. The list must be
    // empty when the set becomes sparse.
    void holdSparse(std::int32_t count);
    bool sparse() const { return sparse_; }
    // Moves every page into the list, in number order.
    void materialise();
    // Takes the other's pages as a list: both must hand out the same page
    // for a number, so the other is made whole first.
    void shareListOf(SparsePageSetValue& other);

    // The page at a number below the count, made now if it is missing; the
    // same page on every call until the set changes.
    virtual Page sparsePageAt(std::int32_t number) = 0;
    // The number of the first page made so far that equals `page`, or the
    // count; a page not made yet cannot be the one asked for.
    virtual std::int32_t sparseIndexOf(const Page& page) = 0;

private:
    std::int32_t sparseCount_ = 0;
    bool sparse_ = false;
};

}  // namespace Lumora
