/*
 * Walks a private copy of a collection's items with a single position that Next and Skip move on
 * and Reset returns to the start.
 */
#include "platform/com/EnumVariant.h"

#include <algorithm>

namespace zoq::platform::com {

HRESULT SnapshotEnum::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
    if (items == nullptr && count > 0) {
        return E_POINTER;
    }
    // The position never passes the end, so the subtraction can't wrap. With five items and three
    // taken, asking for four copies two and gives S_FALSE.
    const std::size_t n = std::min<std::size_t>(count, items_.size() - next_);
    std::copy_n(items_.begin() + static_cast<std::ptrdiff_t>(next_), n, items);
    next_ += n;
    if (fetched != nullptr) {
        *fetched = static_cast<std::uint32_t>(n);
    }
    return n == count ? S_OK : S_FALSE;
}

HRESULT SnapshotEnum::Skip(std::uint32_t count) {
    const std::size_t n = std::min<std::size_t>(count, items_.size() - next_);
    next_ += n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT SnapshotEnum::Reset() {
    next_ = 0;
    return S_OK;
}

// The copy takes over the current position too and then moves independently.
HRESULT SnapshotEnum::Clone(std::shared_ptr<IEnumVARIANT>* copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    *copy = std::make_shared<SnapshotEnum>(*this);
    return S_OK;
}

}  // namespace zoq::platform::com
