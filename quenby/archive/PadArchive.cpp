/*
 * Keeps the numbered pads of the registry as a list in memory and feeds uploads to the active one.
 * Load fills the list from the stored records, or has CreatePad make the first pad when the stored
 * count is 0. AppendUploadToPad then drives the rest: it appends through the PadFileEditor, moves
 * the pad's end time, tells the sinks, runs the event commands and, if the upload asked for it,
 * creates the next pad. One recursive mutex guards the list, the active number and the sinks,
 * because the public methods call each other while holding it.
 */
#include "quenby/archive/PadArchive.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/PadLayout.h"
#include "platform/fs/AtomicFile.h"
#include "platform/process/Process.h"
#include "platform/random/Random.h"
#include "platform/registry/Registry.h"
#include "quenby/archive/ArchiveKeys.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"

namespace reg = zoq::platform::registry;
namespace keys = quenby::keys;
using namespace zoq::platform::com;

ArchiveEvents::~ArchiveEvents() = default;

namespace {

std::string archivePath(std::string_view sub = {}) {
    std::string path(keys::kPadArchive);
    if (!sub.empty()) {
        path += '\\';
        path += sub;
    }
    return path;
}

// Relative to the archive's root key, so callers either create it below that key or pass it
// through archivePath().
std::string padKeyName(std::int32_t number) {
    return std::string(keys::kArchive) + "\\Pad" + std::to_string(number);
}

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Keeps the low 32 bits; load() widens them again without a sign, so times from 0 to 4294967295
// come back unchanged.
reg::DWORD asDword(std::int64_t seconds) {
    return static_cast<reg::DWORD>(seconds);
}

std::optional<std::string> archiveDir() {
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, archivePath(), reg::KEY_READ);
    if (!key) {
        return std::nullopt;
    }
    std::optional<std::string> dir = key.queryString(keys::kArchiveDir);
    // A missing value and an overlong one both count as having no archive folder.
    if (!dir || dir->size() >= keys::kMaxText) {
        return std::nullopt;
    }
    // Callers append "/" and a name, so trailing slashes go: "/data/pads//" becomes "/data/pads".
    // The size test keeps a bare "/" whole.
    while (dir->size() > 1 && dir->back() == '/') {
        dir->pop_back();
    }
    return dir;
}

// Collects what one append saw.
class PadAppendHandler final : public Lumora::IndexedDeviceFileWriter::AppendHandler {
public:
    struct Event {
        std::string name;
        std::int32_t page;
        std::int64_t time;
    };

    void handleStartTime(std::int64_t) override {}
    void handleLeftMenuItem(const std::string& name, std::int32_t page,
                            std::int64_t time) override {
        // The same name seen twice gives two entries in events but one in names, so its command is
        // looked up once and run twice.
        events.push_back({name, page, time});
        names.insert(name);
    }
    void handleRightMenuItem(const std::string&, std::int32_t, std::int64_t) override {}
    // Only notes the wish for a new pad, which is created after the append has finished. Several
    // time events leave one request, with the last time.
    void handleTimeEvent(std::int64_t time) override {
        newPad = true;
        newPadTime = time;
    }
    // Counted instead of thrown, so the append goes on and AppendUploadToPad answers 1 at the end.
    void handleFormatError(Lumora::FileFormatException&, std::int32_t) override {
        ++formatProblems;
    }

    bool newPad = false;
    std::int64_t newPadTime = 0;
    int formatProblems = 0;
    std::vector<Event> events;
    std::set<std::string> names;
};

// Whether the pad file holds a block of ink: its blocks' times are never 0.
bool padHoldsInk(PadFileEditor& editor, const std::string& padFile) {
    try {
        // Takes the file's lock itself, so the caller must have let go of it: the mutex is not
        // recursive.
        std::lock_guard fileLock(*padFileMutex(padFile));
        return editor.padTimes(padFile).second != 0;
    } catch (const std::exception&) {
        return false;  // a pad that cannot be read keeps its stored times
    }
}

}  // namespace

CPadArchive::CPadArchive(std::shared_ptr<ArchiveServices> services)
    : services_(std::move(services)) {}

// The constructor touches no registry, so a failed load can be answered with an HRESULT and the
// half-filled archive dropped.
std::shared_ptr<CPadArchive> CPadArchive::Load(std::shared_ptr<ArchiveServices> services,
                                               HRESULT* result) {
    auto archive = std::make_shared<CPadArchive>(std::move(services));
    *result = archive->load();
    if (FAILED(*result)) {
        return nullptr;
    }
    return archive;
}

HRESULT CPadArchive::load() {
    // New pads killed before their rename left their files beside the pads.
    if (const std::optional<std::string> dir = archiveDir()) {
        zoq::platform::sweepStaleTemporaries(*dir);
    }
    const reg::RegKey root = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, archivePath());
    const reg::RegKey key = root ? root.createSubKey(keys::kArchive) : reg::RegKey{};
    if (!key) {
        return E_FAIL;
    }
    const reg::DWORD count = key.queryDword(keys::kPadCount).value_or(0);
    // CreatePad stores the count and the active number and also adds the pad to the list, so
    // nothing is left to read.
    if (count == 0) {
        return CreatePad(now(), true) ? S_OK : E_FAIL;
    }
    // Pads are numbered from 1 without gaps. A missing record fails the load, since skipping it
    // would shift the later pads away from their numbers, and CreatePad takes the list's size plus
    // one as the next number.
    for (reg::DWORD n = 1; n <= count; ++n) {
        const reg::RegKey pad = key.openSubKey("Pad" + std::to_string(n));
        if (!pad) {
            return E_FAIL;
        }
        const std::optional<std::string> name = pad.queryString(keys::kName);
        const std::optional<std::string> path = pad.queryString(keys::kPath);
        if (!name || !path) {
            return E_FAIL;
        }
        std::optional<reg::DWORD> start = pad.queryDword(keys::kStartTime);
        std::optional<reg::DWORD> end = pad.queryDword(keys::kEndTime);
        std::int64_t startTime = start.value_or(0);
        std::int64_t endTime = end.value_or(0);
        // One missing time is enough to read both from the file.
        if (!start || !end) {
            // A record of the older layout: its times come from the pad file.
            if (!pad.valueType(keys::kTimestamp)) {
                return E_FAIL;
            }
            bool damaged = false;
            try {
                std::lock_guard fileLock(*padFileMutex(*path));
                std::tie(startTime, endTime) = services_->editor->padTimes(*path);
            } catch (const Lumora::PadDamagedException& damage) {
                // One damaged pad must not cost the whole archive; its record
                // stays as it is until the pad reads whole again.
                logDamagedPad(*path, damage);
                // The tie was not reached, so each time keeps its stored value, or 0 where there
                // was none.
                damaged = true;
            } catch (const std::exception&) {
                return E_FAIL;
            }
            // With both times stored, the next load need not open the pad file.
            if (!damaged) {
                reg::RegKey writable = key.openSubKey("Pad" + std::to_string(n));
                writable.setDword(keys::kStartTime, asDword(startTime));
                writable.setDword(keys::kEndTime, asDword(endTime));
            }
        }
        // The registry stores the opposite, hidden; a record without the value counts as visible.
        const bool visible = pad.queryDword(keys::kHidden).value_or(0) == 0;
        AddPad(std::make_shared<CPadInfo>(*path, startTime, endTime, static_cast<std::int32_t>(n),
                                          visible, services_));
    }
    // A stored number that names no pad keeps the default (the first pad):
    // refusing the whole archive for it would leave every upload unarchived.
    if (const std::optional<reg::DWORD> active = key.queryDword(keys::kActivePad)) {
        SetActivePad(static_cast<std::int32_t>(*active));
        return S_OK;
    }
    // No active number is stored, so the newest pad is taken and recorded: with 4 pads, number 4.
    reg::RegKey writable = root.openSubKey(keys::kArchive);
    writable.setDword(keys::kActivePad, count);
    SetActivePad(static_cast<std::int32_t>(count));
    return S_OK;
}

HRESULT CPadArchive::get_Count(std::int32_t* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *value = static_cast<std::int32_t>(pads_.size());
    return S_OK;
}

HRESULT CPadArchive::get_Item(const Variant& index, std::shared_ptr<CPadInfo>* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    std::size_t position = 0;
    const HRESULT hr = collectionIndex(index, pads_.size(), &position);
    if (SUCCEEDED(hr)) {
        *value = pads_[position];
    }
    return hr;
}

// Hands out a copy of the list, so the caller can walk it without the lock while pads are added;
// the pads themselves are shared.
std::vector<std::shared_ptr<CPadInfo>> CPadArchive::Items() const {
    std::lock_guard lock(mutex_);
    return pads_;
}

// Holds the lock across both steps, so the active number cannot change between reading it and the
// lookup; get_Item locks again, which the recursive mutex allows.
HRESULT CPadArchive::get_ActivePad(std::shared_ptr<CPadInfo>* value) const {
    std::lock_guard lock(mutex_);
    return get_Item(Variant::fromI4(active_), value);
}

HRESULT CPadArchive::GetAppSpecificDataPath(std::string_view appName, std::string* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    if (appName.find('/') != std::string_view::npos ||
        appName.find("..") != std::string_view::npos) {
        return E_INVALIDARG;
    }
    // Read from the registry on each call, so a changed folder applies without a reload. The path
    // is only put together here; no folder is created.
    const std::optional<std::string> dir = archiveDir();
    if (!dir) {
        return E_FAIL;
    }
    *value = *dir + "/app-data/" + std::string(appName);
    return S_OK;
}

// Callers hold the archive's lock, which keeps other threads from changing the sinks during the
// walk.
template <class F>
void CPadArchive::fire(F&& call) {
    for (const auto& [cookie, sink] : sinks_) {
        call(*sink);
    }
}

void CPadArchive::AddPad(std::shared_ptr<CPadInfo> pad) {
    std::lock_guard lock(mutex_);
    // Added before the event, so a sink that asks the archive already finds the pad.
    pads_.push_back(pad);
    fire([&](ArchiveEvents& sink) { sink.OnAddNewPad(pad); });
}

// Tries the number by looking it up as the active pad and puts the old one back if that fails.
// Changes memory only: CreatePad and load() write the stored number.
HRESULT CPadArchive::SetActivePad(std::int32_t number) {
    std::lock_guard lock(mutex_);
    const std::int32_t old = active_;
    active_ = number;
    std::shared_ptr<CPadInfo> pad;
    const HRESULT hr = get_ActivePad(&pad);
    if (FAILED(hr)) {
        active_ = old;
        return hr;
    }
    fire([&](ArchiveEvents& sink) { sink.OnSetActivePad(pad); });
    return S_OK;
}

// Makes the record but no pad file; the first append to the pad creates that.
bool CPadArchive::CreatePad(std::int64_t startTime, bool makeActive) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> dir = archiveDir();
    if (!dir) {
        return false;
    }
    const auto n = static_cast<std::int32_t>(pads_.size() + 1);
    const std::string file = *dir + "/" + zoq::platform::newUuidText() + ".pad";
    {
        // The record, the count and the active number land together or not at all.
        reg::RegistryTransaction transaction;
        if (transaction.status() != reg::ERROR_SUCCESS) {
            return false;
        }
        const reg::RegKey root = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, archivePath());
        reg::RegKey pad = root ? root.createSubKey(padKeyName(n)) : reg::RegKey{};
        // The setters return an error code, 0 for success, so the chain stops at the first failure
        // and leaves without a commit. Both times get the same value, which is what marks a pad as
        // empty.
        if (!pad || pad.setString(keys::kName, "Pad " + std::to_string(n)) ||
            pad.setString(keys::kPath, file) ||
            pad.setDword(keys::kStartTime, asDword(startTime)) ||
            pad.setDword(keys::kEndTime, asDword(startTime)) || pad.setDword(keys::kHidden, 0)) {
            return false;
        }
        reg::RegKey archive = root.createSubKey(keys::kArchive);
        if (!archive || archive.setDword(keys::kPadCount, static_cast<reg::DWORD>(n)) ||
            (makeActive && archive.setDword(keys::kActivePad, static_cast<reg::DWORD>(n)))) {
            return false;
        }
        if (transaction.commit() != reg::ERROR_SUCCESS) {
            return false;
        }
    }
    // Done only after the commit, so the list holds no pad that the registry lacks. AddPad must
    // come before SetActivePad, which looks the number up in the list.
    AddPad(std::make_shared<CPadInfo>(file, startTime, startTime, n, true, services_));
    if (makeActive) {
        SetActivePad(n);
    }
    return true;
}

std::int32_t CPadArchive::AppendUploadToPad(const std::string& uploadFile) {
    // Held to the end, so the active pad stays the same through the append, the events and the
    // commands.
    std::lock_guard lock(mutex_);
    std::shared_ptr<CPadInfo> pad;
    if (const HRESULT hr = get_Item(Variant::fromI4(active_), &pad); FAILED(hr)) {
        return hr;
    }
    std::int32_t result = 0;
    const std::string padFile = pad->fileName();
    const PadGeometry geometry = services_->padGeometry ? services_->padGeometry() : PadGeometry{};
    PadAppendHandler handler;
    std::int64_t latest = 0;
    try {
        // Released at the end of this block, before the pad's own lock is taken below. Pad edits
        // lock the pad first and its file second, so holding both here in the reverse order could
        // deadlock.
        std::lock_guard fileLock(*padFileMutex(padFile));
        latest = services_->editor->append(padFile, uploadFile, geometry, handler);
    } catch (const Lumora::PadDamagedException& damage) {
        // Nothing was written to the pad, and the upload file is the
        // caller's to keep until the pad reads whole again.
        logDamagedPad(padFile, damage);
        return kPadDamaged;
    }
    if (handler.formatProblems > 0) {
        result = 1;
    }

    std::int64_t start = 0;
    std::int64_t end = 0;
    pad->get_StartTime(&start);
    pad->get_EndTime(&end);
    std::int64_t newEnd = end;
    // With start and end 1000 and latest 1500, the end becomes 1500. If the upload also asked for
    // a new pad, a still empty pad keeps 1000 for now, and the ink check below decides.
    if (end < latest && !(handler.newPad && start == end)) {
        newEnd = latest;
    }
    // Equal times would read as empty. With start 1000 and latest 400, a pad with ink gets the end
    // time 1001.
    if (newEnd == start && padHoldsInk(*services_->editor, padFile)) {
        // The device's clock may lie before the pad's creation; a pad with
        // ink is still not empty.
        newEnd = std::max(latest, start + 1);
    }
    if (newEnd != end) {
        pad->SetEndTime(newEnd);
        reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE,
                                            archivePath(padKeyName(pad->padNo())), reg::KEY_WRITE);
        if (key) {
            key.setDword(keys::kEndTime, asDword(newEnd));  // a failure here is not reported
        }
    }
    // Comes before CreatePad, so sinks hear of the pad that took the upload while it is still the
    // active one.
    fire([&](ArchiveEvents& sink) { sink.OnAppendData(pad); });
    services_->broadcastMervane();

    // Event commands: each name's command once from the registry, then one run per event.
    std::map<std::string, std::vector<std::string>> commands;
    const reg::RegKey events =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, archivePath(keys::kEvents), reg::KEY_READ);
    for (const std::string& name : handler.names) {
        const std::optional<std::string> command = events ? events.queryString(name) : std::nullopt;
        if (command && !command->empty() && command->size() < keys::kMaxText) {
            std::vector<std::string> argv = zoq::platform::process::splitCommandLine(*command);
            if (!argv.empty()) {
                commands.emplace(name, std::move(argv));
            }
        }
    }
    for (const PadAppendHandler::Event& event : handler.events) {
        const auto found = commands.find(event.name);
        if (found == commands.end()) {
            continue;
        }
        // A copy, because each event adds its own arguments. A command split into "notify" and
        // "-q" runs for pad 3, page 12, time 1700 as: notify -q 3 12 1700.
        std::vector<std::string> argv = found->second;
        argv.push_back(std::to_string(active_));
        argv.push_back(std::to_string(event.page));
        argv.push_back(std::to_string(event.time));
        const bool started = services_->runCommand ? services_->runCommand(argv)
                                                   : zoq::platform::process::spawnProcess(argv);
        // The remaining events still get their run.
        if (!started) {
            result = 1;
        }
    }

    // Kept for last, since it changes the active number that the commands are given. The ink is
    // already stored, so a failure answers 1 and not an error code.
    if (handler.newPad && !CreatePad(handler.newPadTime, true)) {
        result = 1;
    }
    return result;
}

std::uint32_t CPadArchive::Advise(std::shared_ptr<ArchiveEvents> sink) {
    std::lock_guard lock(mutex_);
    const std::uint32_t cookie = nextCookie_++;
    sinks_.emplace_back(cookie, std::move(sink));
    return cookie;
}

// An unknown cookie removes nothing.
void CPadArchive::Unadvise(std::uint32_t cookie) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [cookie](const auto& entry) { return entry.first == cookie; });
}
