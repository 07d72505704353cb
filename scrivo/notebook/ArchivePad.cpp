#include "scrivo/notebook/ArchivePad.h"

#include <ctime>
#include <memory>
#include <utility>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/pad/PadLayout.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

constexpr unsigned kPadLocationString = 2578;
constexpr unsigned kPadNameString = 2579;

std::string resourceOr(unsigned id, const char* fallback) {
    std::string text = zoq::platform::resourceString(id);
    return text.empty() ? fallback : text;
}

// The two formats of a pad's names, looked up again only when the program's
// resource library changes: every pad of the archive is named at each start.
struct NameFormats {
    // Not kept alive here: a library that went is never the current one.
    std::weak_ptr<const zoq::platform::ResourceLibrary> from;
    bool fromNone = false;
    bool made = false;
    std::string location;
    std::string name;
};

const NameFormats& nameFormats() {
    thread_local NameFormats formats;
    const std::shared_ptr<const zoq::platform::ResourceLibrary> current =
        zoq::platform::currentResources();
    const bool same =
        formats.made &&
        (current ? !formats.from.expired() && formats.from.lock() == current : formats.fromNone);
    if (!same) {
        formats.location = resourceOr(kPadLocationString, "Pad %d");
        formats.name = resourceOr(kPadNameString, "Pad %d (%s - %s)");
        formats.from = current;
        formats.fromNone = !current;
        formats.made = true;
    }
    return formats;
}

// The day of a time, in local time, in the locale's standard short form.
std::string dateText(std::int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        return {};
    }
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%x", &local);
    return std::string(buffer, length);
}

}  // namespace

ArchivePad::ArchivePad(std::string padFileName, std::int32_t padNumber, std::int64_t startTime,
                       std::int64_t endTime)
    : padFileName_(std::move(padFileName)),
      padNumber_(padNumber),
      startTime_(startTime),
      endTime_(endTime) {}

ArchivePad::~ArchivePad() = default;

std::string ArchivePad::getName() const {
    if (!name_) {
        name_ = formatName(padNumber_, startTime_, endTime_);
    }
    return *name_;
}

std::string ArchivePad::getLocation() const {
    if (!location_) {
        location_ = formatLocation(padNumber_);
    }
    return *location_;
}

std::string ArchivePad::formatLocation(std::int32_t padNumber) {
    return zoq::platform::formatMessage(nameFormats().location, {padNumber});
}

std::string ArchivePad::formatName(std::int32_t padNumber, std::int64_t startTime,
                                   std::int64_t endTime) {
    const std::string start = dateText(startTime);
    const std::string end = dateText(endTime);
    return zoq::platform::formatMessage(nameFormats().name, {padNumber, start, end});
}

Lumora::PageSet ArchivePad::getPageSet() {
    return getPadPageSet();
}

Lumora::ScribbleAttributeIndex ArchivePad::getIndex() {
    Lumora::PageSet pageSet = getPageSet();
    return Lumora::ScribbleAttributeIndex(pageSet);
}

Lumora::PadPageSet ArchivePad::getPadPageSet() {
    if (!padPageSet_) {
        try {
            setPadPageSet(Lumora::PadPageSet(padFileName_, 0, nullptr, false));
        } catch (const Lumora::PadDamagedException& damage) {
            // The pages before the damage are what the pad shows until it is
            // opened again; the damage goes to this first reader alone.
            setPadPageSet(Lumora::PadPageSet::fromPageSet(damage.pageSet()));
            throw;
        }
    }
    return *padPageSet_;
}

Lumora::PadPageSet ArchivePad::getAllPages() {
    return getPadPageSet();
}

void ArchivePad::unload() {
    save();
    closePadPageSet();
}

void ArchivePad::setEndTime(std::int64_t endTime) {
    if (endTime == endTime_) {
        return;
    }
    unload();
    endTime_ = endTime;
    name_.reset();
}

void ArchivePad::setPadPageSet(Lumora::PadPageSet pageSet) {
    Lumora::LocationAttribute::setLocation(pageSet, getLocation());
    padPageSet_ = std::move(pageSet);
}

void ArchivePad::closePadPageSet() {
    padPageSet_.reset();
}

Lumora::Handle<ArchivePad> PadCreator::createPad(const std::string& padFileName,
                                                 std::int32_t padNumber, std::int64_t startTime,
                                                 std::int64_t endTime, std::int32_t) {
    return Lumora::makeHandle<ArchivePad>(padFileName, padNumber, startTime, endTime);
}

PadCreator& PadCreator::defaultInstance() {
    static PadCreator creator;
    return creator;
}
