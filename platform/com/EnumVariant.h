#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"

// The enumerator a collection's _NewEnum hands out.
namespace zoq::platform::com {

class IEnumVARIANT : public virtual Object {
public:
    // Copies up to `count` items into `items`; S_OK when all came, S_FALSE
    // when the end came first. `fetched`, when given, receives how many.
    virtual HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) = 0;
    // S_FALSE when fewer than `count` items were left.
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(std::shared_ptr<IEnumVARIANT>* copy) = 0;
};

// An enumerator over the items a collection held when it was made: a later
// change to the collection (an item removed under the walk) cannot leave it
// on a released object.
class SnapshotEnum final : public IEnumVARIANT {
public:
    explicit SnapshotEnum(std::vector<Variant> items) : items_(std::move(items)) {}

    HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(std::shared_ptr<IEnumVARIANT>* copy) override;

private:
    std::vector<Variant> items_;
    std::size_t next_ = 0;
};

// A snapshot of object references, each item a VT_DISPATCH.
template <typename Interface>
std::shared_ptr<IEnumVARIANT> snapshotOf(const std::vector<std::shared_ptr<Interface>>& objects) {
    std::vector<Variant> items;
    items.reserve(objects.size());
    for (const auto& object : objects) {
        items.push_back(Variant::fromDispatch(object));
    }
    return std::make_shared<SnapshotEnum>(std::move(items));
}

}  // namespace zoq::platform::com
