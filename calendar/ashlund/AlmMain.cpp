#include "calendar/ashlund/AlmMain.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "platform/registry/Registry.h"
#include "platform/resources/Prompter.h"

#define ASHLUND_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kDaySection = "Planner";
constexpr const char* kEntrySection = "CALENDAR";
constexpr std::uint32_t kStartField = 6;
constexpr std::uint32_t kEndField = 7;
constexpr std::uint32_t kUniqueIdField = 0;
constexpr std::uint32_t kFindExact = ALMAPI_FIND_EXACT;
constexpr std::int32_t kFileLevel = 5;
constexpr std::int32_t kInitFlags = 2;
constexpr std::int32_t kLastRecord = -5;
constexpr std::size_t kCostBytes = 40;
// A library that keeps answering must not hold the run for ever.
constexpr int kMaxSteps = 100000;

bool valid(const void* handle) {
    return handle != nullptr && reinterpret_cast<std::uintptr_t>(handle) != ~std::uintptr_t{0};
}

AlmDateTime almDateTime(const std::tm& date, int hour, int minute, int second) {
    AlmDateTime value{};
    value.wYear = static_cast<std::uint16_t>(date.tm_year + 1900);
    value.bMonth = static_cast<std::uint8_t>(date.tm_mon + 1);
    value.bDay = static_cast<std::uint8_t>(date.tm_mday);
    value.bHour = static_cast<std::uint8_t>(hour);
    value.bMinute = static_cast<std::uint8_t>(minute);
    value.bSecond = static_cast<std::uint8_t>(second);
    return value;
}

std::tm localDate(long time) {
    const std::time_t t = time;
    std::tm date{};
    localtime_r(&t, &date);
    return date;
}

AlmDateTime almDateTime(long time) {
    const std::tm date = localDate(time);
    return almDateTime(date, date.tm_hour, date.tm_min, date.tm_sec);
}

long timeOf(const AlmDateTime& value) {
    std::tm date{};
    date.tm_year = value.wYear - 1900;
    date.tm_mon = value.bMonth - 1;
    date.tm_mday = value.bDay;
    date.tm_hour = value.bHour;
    date.tm_min = value.bMinute;
    date.tm_sec = value.bSecond;
    date.tm_isdst = -1;
    return static_cast<long>(std::mktime(&date));
}

bool sameDateTime(const AlmDateTime& a, const AlmDateTime& b) {
    return a.wYear == b.wYear && a.bMonth == b.bMonth && a.bDay == b.bDay && a.bHour == b.bHour &&
           a.bMinute == b.bMinute && a.bSecond == b.bSecond;
}

// The library's errors, shown as it asks.
int showMessage(ALMWND /*window*/, const char* text, const char* caption, unsigned type) {
    namespace zp = zoq::platform;
    zp::PromptIcon icon = zp::PromptIcon::None;
    switch (type & 0xF0U) {
        case 0x10:
            icon = zp::PromptIcon::Error;
            break;
        case 0x20:
            icon = zp::PromptIcon::Question;
            break;
        case 0x30:
            icon = zp::PromptIcon::Warning;
            break;
        case 0x40:
            icon = zp::PromptIcon::Information;
            break;
        default:
            break;
    }
    zp::prompt(zp::PromptRequest{text != nullptr ? text : "", caption != nullptr ? caption : "",
                                 zp::PromptButtons::Ok, icon});
    return 0;
}

// Texts the library takes as fixed 40-byte buffers.
std::array<char, kCostBytes> costText(std::string_view text) {
    std::array<char, kCostBytes> buffer{};
    text.copy(buffer.data(), buffer.size() - 1);
    return buffer;
}

}  // namespace

std::string CAlmMain::accessString() {
    namespace reg = zoq::platform::registry;
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE,
                                              "Software\\Pellar\\Almanor\\Backend", reg::KEY_READ);
    if (key) {
        if (auto text = key.queryString("AccessString")) {
            return *text;
        }
    }
    return "pekt";
}

int CAlmMain::Initialize(const char* title, const char* linkLabel, const char* /*marker*/,
                         HWND owner, HINSTANCE instance, HINSTANCE resourceInstance,
                         const char* calendarFile) {
    if (ready_) {
        return 1;
    }
    const auto api = ashlund::AlmApi::bind();
    if (!api || calendarFile == nullptr) {
        return 0;
    }
    api_ = *api;
    const std::string access = accessString();
    std::int32_t error = 0;
    session_ =
        api_.init(owner, instance,
                  static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(resourceInstance)),
                  &showMessage, 0, access.c_str(), credentials_.data(), kInitFlags, &error);
    if (session_ == nullptr) {
        return 0;
    }
    // A file that did not open would fail every later call, one message box
    // each: the planner is not served instead.
    file_ = api_.fileOpen(session_, owner, calendarFile, credentials_.data(), kFileLevel, 0);
    if (!valid(file_)) {
        api_.term(session_);
        session_ = nullptr;
        file_ = nullptr;
        return 0;
    }
    fileName_ = calendarFile;
    calendar_ = nullptr;
    current_ = nullptr;
    if (title != nullptr) {
        title_ = title;
    }
    if (linkLabel != nullptr) {
        linkLabel_ = linkLabel;
    }
    ready_ = true;
    return 1;
}

void CAlmMain::Terminate() {
    if (!ready_) {
        return;
    }
    endIteration();
    api_.fileClose(file_);
    api_.term(session_);
    file_ = nullptr;
    session_ = nullptr;
    ready_ = false;
}

void CAlmMain::CreateDayEntry(long dayTime, const char* application, const char* arguments) {
    if (!ready_) {
        return;
    }
    const std::tm day = localDate(dayTime);
    const AlmDateTime dayStart = almDateTime(day, 0, 0, 1);
    const AlmDateTime dayEnd = almDateTime(day, 23, 59, 59);

    HALMSECTION section = api_.sectionOpen(file_, kDaySection);
    if (!valid(section)) {
        return;
    }
    const bool exists = hasDayEntry(section, dayStart);
    closeSection(section);
    if (exists) {
        return;
    }
    section = api_.sectionOpen(file_, kDaySection);
    if (!valid(section)) {
        return;
    }
    insertDayEntry(section, dayStart, dayEnd);
    closeSection(section);

    section = api_.sectionOpen(file_, kDaySection);
    if (!valid(section)) {
        return;
    }
    linkNewestEntry(section, application, arguments);
    closeSection(section);
}

bool CAlmMain::hasDayEntry(HALMSECTION section, const AlmDateTime& dayStart) const {
    // The find stands on the first entry of the day; stepping does not
    // compare, so the walk ends at the first entry of another start.
    HALMRECORD record = api_.findFirst(section, kStartField, &dayStart, kFindExact);
    for (int step = 0; valid(record) && step < kMaxSteps; ++step) {
        const auto* start = static_cast<const AlmDateTime*>(api_.fieldGet(record, kStartField));
        if (start == nullptr || !sameDateTime(*start, dayStart)) {
            break;
        }
        if (hasNamedLink(record)) {
            closeRecord(record);
            return true;
        }
        HALMRECORD next = api_.findNext(section, kStartField);
        closeRecord(record);
        record = next;
    }
    closeRecord(record);
    return false;
}

void CAlmMain::insertDayEntry(HALMSECTION section, AlmDateTime dayStart, AlmDateTime dayEnd) const {
    std::string title = title_;
    std::uint8_t value15 = 4;
    std::uint8_t value16 = 4;
    auto costCode = costText("Certified");
    auto cost = costText("SP004");
    std::uint8_t privateMark = 0;
    AlmPlannerInput input{title.data(), nullptr,         &value15,    &value16,    &dayStart,
                          &dayEnd,      costCode.data(), cost.data(), &privateMark};
    closeRecord(api_.plannerInsert(file_, section, &input));
}

void CAlmMain::linkNewestEntry(HALMSECTION section, const char* application,
                               const char* arguments) const {
    HALMRECORD record = api_.recordOpen(section, kLastRecord);
    if (!valid(record)) {
        return;
    }
    if (api_.linkExists(record) == 0) {
        addFileLink(record, application, arguments);
    }
    closeRecord(record);
}

bool CAlmMain::hasNamedLink(HALMRECORD record) const {
    if (api_.linkExists(record) != 1) {
        return false;
    }
    AlmLinkDescription description{};
    int found = api_.linkGetFirst(record, &description);
    for (int step = 0; found == 1 && step < kMaxSteps; ++step) {
        const std::string_view text(description.text,
                                    strnlen(description.text, sizeof description.text));
        if (text.starts_with(linkLabel_)) {
            return true;
        }
        found = api_.linkGetNext(record, &description);
    }
    return false;
}

void CAlmMain::addFileLink(HALMRECORD record, const char* application,
                           const char* arguments) const {
    // The block's texts are copies of our own for the call.
    std::string path = application != nullptr ? application : "";
    std::string parameters = arguments != nullptr ? arguments : "";
    std::string description = linkLabel_;
    AlmFileLinkInfo info{};
    info.size = sizeof info;
    info.version = ALMAPI_FILELINK_VERSION;
    info.path = path.data();
    info.parameters = parameters.data();
    info.description = description.data();
    closeRecord(api_.createFileLink(record, &info));
    // Its one argument is not read.
    api_.fileRefreshAsk(0);
}

std::optional<CAlmMain::UniqueId> CAlmMain::uniqueId(HALMRECORD record) const {
    const void* value = valid(record) ? api_.fieldGet(record, kUniqueIdField) : nullptr;
    if (value == nullptr) {
        return std::nullopt;
    }
    UniqueId id{};
    std::memcpy(id.data(), value, id.size());
    return id;
}

void CAlmMain::closeRecord(HALMRECORD record) const {
    if (valid(record)) {
        api_.recordClose(record);
    }
}

void CAlmMain::closeSection(HALMSECTION section) const {
    if (valid(section)) {
        api_.sectionClose(section);
    }
}

int CAlmMain::GetFirstEntry(long from, long to, long& start, long& end) {
    if (!ready_) {
        return 0;
    }
    endIteration();
    calendar_ = api_.sectionOpen(file_, kEntrySection);
    if (!valid(calendar_)) {
        calendar_ = nullptr;
        return 0;
    }
    const AlmDateTime first = almDateTime(from);
    current_ = api_.findFirst(calendar_, kStartField, &first, 0);
    return readCurrent(to, start, end);
}

int CAlmMain::GetNextEntry(long from, long to, long& start, long& end) {
    if (!ready_ || calendar_ == nullptr) {
        return 0;
    }
    // The section is searched afresh, and its handles are new handles: the
    // entry answered last is found again by its unique id.
    const std::optional<UniqueId> last = uniqueId(current_);
    closeRecord(current_);
    current_ = nullptr;
    closeSection(calendar_);
    calendar_ = api_.sectionOpen(file_, kEntrySection);
    if (!valid(calendar_)) {
        calendar_ = nullptr;
        return 0;
    }
    const AlmDateTime first = almDateTime(from);
    HALMRECORD record = api_.findFirst(calendar_, kStartField, &first, 0);
    for (int step = 0; valid(record) && step < kMaxSteps; ++step) {
        const bool cameUp = last && uniqueId(record) == last;
        HALMRECORD next = api_.findNext(calendar_, kStartField);
        closeRecord(record);
        record = next;
        if (cameUp) {
            current_ = next;
            return readCurrent(to, start, end);
        }
    }
    closeRecord(record);
    return readCurrent(to, start, end);
}

int CAlmMain::readCurrent(long to, long& start, long& end) {
    if (!valid(current_)) {
        endIteration();
        return 0;
    }
    const auto* first = static_cast<const AlmDateTime*>(api_.fieldGet(current_, kStartField));
    const auto* last = static_cast<const AlmDateTime*>(api_.fieldGet(current_, kEndField));
    if (first == nullptr || last == nullptr) {
        endIteration();
        return 0;
    }
    start = timeOf(*first);
    end = timeOf(*last);
    if (to >= start) {
        return 1;
    }
    endIteration();
    return 0;
}

void CAlmMain::endIteration() {
    closeRecord(current_);
    current_ = nullptr;
    closeSection(calendar_);
    calendar_ = nullptr;
}

int CAlmMain::AddLink(long /*time*/, const char* application, const char* arguments) {
    if (!ready_ || !valid(current_)) {
        return 0;
    }
    if (!hasNamedLink(current_)) {
        addFileLink(current_, application, arguments);
    }
    return 1;
}

void CAlmMain::GetMessageA(unsigned long /*code*/, char* /*text*/, unsigned long /*size*/) {}

ASHLUND_EXPORT int GetAlmClass(CCalendarApp** out) {
    if (out == nullptr) {
        return 0;
    }
    *out = new (std::nothrow) CAlmMain;  // to the release
    return *out != nullptr ? 1 : 0;
}

ASHLUND_EXPORT void ReleaseAlmClass(CCalendarApp* app) {
    delete static_cast<CAlmMain*>(app);  // what the create gave
}
