#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bus/PadListing.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

// The archive's server as the other programs see it: the same objects and
// members, each call answering an HRESULT. The first call starts the server
// when it is registered for activation. Needs a Qt application object.
namespace quenby::client {

using zoq::platform::com::HRESULT;
using zoq::platform::com::Variant;

class Archive;
class PadInfo;
class PadTypes;
class PadType;

// A remote object: its path on the bus.
class Proxy {
public:
    explicit Proxy(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class Application : public Proxy {
public:
    using Proxy::Proxy;
    // Reaches the server (starting it if need be).
    static HRESULT Create(std::shared_ptr<Application>* application);
    HRESULT get_Archive(std::shared_ptr<Archive>* archive) const;
    HRESULT get_PadTypes(std::shared_ptr<PadTypes>* padTypes) const;
};

// One pad as the archive lists it: its object and the values its getters
// answered when the list was made.
struct PadEntry {
    std::shared_ptr<PadInfo> pad;
    std::string fileName;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    std::int32_t padNo = 0;
    std::int32_t visible = 0;
    std::int32_t isEmpty = 0;
};

// One pad as the archive lists it, without a proxy: the path of its object
// (a PadInfo of that path reaches it) and the values its getters answered.
using PadRecord = zoq::platform::bus::PadListEntry;

class Archive : public Proxy {
public:
    using Proxy::Proxy;
    // Every pad in list order with its values, in one round trip where
    // Count, Item and the getters take two or more per pad. E_FAIL for an
    // answer that cannot be read or is larger than any archive.
    HRESULT ListPads(std::vector<PadEntry>* pads) const;
    // The same listing without a proxy a pad, for a caller that wants the
    // values of many pads and the objects of few.
    HRESULT ListPadRecords(std::vector<PadRecord>* pads) const;
    HRESULT get_Count(std::int32_t* count) const;
    HRESULT get_Item(const Variant& index, std::shared_ptr<PadInfo>* pad) const;
    HRESULT _NewEnum(  // NOLINT(bugprone-reserved-identifier): the interface's name
        std::vector<std::shared_ptr<PadInfo>>* pads) const;
    HRESULT get_ActivePad(std::shared_ptr<PadInfo>* pad) const;
    HRESULT GetAppSpecificDataPath(std::string_view appName, std::string* path) const;
};

class PadInfo : public Proxy {
public:
    using Proxy::Proxy;
    HRESULT get_FileName(std::string* value) const;
    HRESULT get_StartTime(std::int64_t* value) const;
    HRESULT get_EndTime(std::int64_t* value) const;
    HRESULT get_PadNo(std::int32_t* value) const;
    HRESULT HideInk(std::int32_t pageIndex, const Variant& scribbleArray) const;
    HRESULT InsertPageEvent(std::int32_t pageIndex, std::int32_t scribbleIndex,
                            std::int32_t newPageIndex, std::int32_t propagate) const;
    HRESULT get_Visible(std::int32_t* value) const;
    // S_FALSE when the server refused the change.
    HRESULT put_Visible(std::int32_t value) const;
    HRESULT IsEmpty(std::int32_t* value) const;
    HRESULT MoveInk(std::int32_t pageIndex, std::int32_t scribbleIndex, std::int32_t count,
                    std::int32_t newPageIndex) const;
};

class PadTypes : public Proxy {
public:
    using Proxy::Proxy;
    HRESULT get_Count(std::int32_t* count) const;
    HRESULT get_CurrentType(std::shared_ptr<PadType>* type) const;
    HRESULT put_CurrentType(std::string_view name) const;
    HRESULT get_Item(const Variant& index, std::shared_ptr<PadType>* type) const;
    HRESULT _NewEnum(  // NOLINT(bugprone-reserved-identifier): the interface's name
        std::vector<std::shared_ptr<PadType>>* types) const;
};

class PadType : public Proxy {
public:
    using Proxy::Proxy;
    HRESULT get_Name(std::string* value) const;
    HRESULT get_PadWidth(std::int32_t* value) const;
    HRESULT get_PadHeight(std::int32_t* value) const;
    HRESULT get_XAdjust(std::int32_t* value) const;
    HRESULT get_YAdjust(std::int32_t* value) const;
};

}  // namespace quenby::client
