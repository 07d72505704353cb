#include "lumcore/model/SparsePageSetValue.h"

namespace Lumora {

SparsePageSetValue::~SparsePageSetValue() = default;

void SparsePageSetValue::holdSparse(std::int32_t count) {
    sparseCount_ = count;
    sparse_ = true;
}

void SparsePageSetValue::materialise() {
    if (!sparse_) {
        return;
    }
    // The list is built before the flag drops, so sparsePageAt still sees
    // the sparse state it expects.
    for (std::int32_t i = 0; i < sparseCount_; ++i) {
        SimplePageSetValue::addPage(sparsePageAt(i));
    }
    sparse_ = false;
}

void SparsePageSetValue::shareListOf(SparsePageSetValue& other) {
    other.materialise();
    SimplePageSetValue::operator=(other);
    sparse_ = false;
}

void SparsePageSetValue::addPage(const Page& page) {
    materialise();
    SimplePageSetValue::addPage(page);
}

void SparsePageSetValue::deletePageAt(std::int32_t index) {
    materialise();
    SimplePageSetValue::deletePageAt(index);
}

void SparsePageSetValue::movePageAt(std::int32_t from, std::int32_t to) {
    materialise();
    SimplePageSetValue::movePageAt(from, to);
}

const InkArray<Page>& SparsePageSetValue::pages() {
    materialise();
    return SimplePageSetValue::pages();
}

std::int32_t SparsePageSetValue::indexOf(const Bytes& pageID) {
    materialise();
    return SimplePageSetValue::indexOf(pageID);
}

std::int32_t SparsePageSetValue::indexOf(const Page& page) {
    return sparse_ ? sparseIndexOf(page) : SimplePageSetValue::indexOf(page);
}

void SparsePageSetValue::insertPageAt(const Page& page, std::int32_t index) {
    materialise();
    SimplePageSetValue::insertPageAt(page, index);
}

Page SparsePageSetValue::pageAt(std::int32_t index) {
    if (!sparse_ || index < 0 || index >= sparseCount_) {
        // Out of range the list gives the error a page set gives.
        materialise();
        return SimplePageSetValue::pageAt(index);
    }
    return sparsePageAt(index);
}

std::int32_t SparsePageSetValue::pageCount() {
    return sparse_ ? sparseCount_ : SimplePageSetValue::pageCount();
}

}  // namespace Lumora
