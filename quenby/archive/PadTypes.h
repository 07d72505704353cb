#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

// One paper pad the notepad can hold: its size in device points (100 to the
// centimetre) and the adjustments handed to the pad file writer.
class CPadType {
public:
    CPadType(std::string name, std::int32_t width, std::int32_t height, std::int32_t xAdjust,
             std::int32_t yAdjust);

    zoq::platform::com::HRESULT get_Name(std::string* value) const;
    zoq::platform::com::HRESULT get_PadWidth(std::int32_t* value) const;
    zoq::platform::com::HRESULT get_PadHeight(std::int32_t* value) const;
    zoq::platform::com::HRESULT get_XAdjust(std::int32_t* value) const;
    zoq::platform::com::HRESULT get_YAdjust(std::int32_t* value) const;

private:
    mutable std::mutex mutex_;
    std::string name_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t xAdjust_;
    std::int32_t yAdjust_;
};

// The pad types of the registry and the name of the current one. The list is
// fixed at loading; only the current name changes.
class CPadTypes {
public:
    // Loads from "Pad Types"; nullptr with the failure in `*result`.
    static std::shared_ptr<CPadTypes> Load(zoq::platform::com::HRESULT* result);

    zoq::platform::com::HRESULT get_Count(std::int32_t* value) const;
    // 1-based; a position below 1 is the first type.
    zoq::platform::com::HRESULT get_Item(const zoq::platform::com::Variant& index,
                                         std::shared_ptr<CPadType>* value) const;
    // The types in list order, for enumeration.
    std::vector<std::shared_ptr<CPadType>> Items() const;
    zoq::platform::com::HRESULT get_CurrentType(std::shared_ptr<CPadType>* value) const;
    zoq::platform::com::HRESULT put_CurrentType(std::string_view name);

private:
    std::shared_ptr<CPadType> findLocked(std::string_view name) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CPadType>> types_;
    std::string current_;
};

// A 1-based collection index from an automation argument: only 2- and 4-byte
// integers; below 1 means the first. E_INVALIDARG for another kind, E_FAIL past
// the end or for an empty collection; else S_OK with the 0-based position.
zoq::platform::com::HRESULT collectionIndex(const zoq::platform::com::Variant& index,
                                            std::size_t count, std::size_t* position);
