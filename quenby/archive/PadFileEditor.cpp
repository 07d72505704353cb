/*
 * Carries out the file work behind the archive and its pads by handing open streams to the ink
 * library's writer and reading page data through its page set. Each call opens the pad afresh and
 * closes it on return, so no state is kept between calls except the table of locks. Callers take
 * the lock from padFileMutex before they call, as the editor does not lock by itself. Only append
 * may create a missing pad.
 */
#include "quenby/archive/PadFileEditor.h"

#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPageSet.h"
#include "platform/fs/AtomicFile.h"
#include "platform/log/Log.h"

PadFileEditor::~PadFileEditor() = default;

namespace {

constexpr zoq::platform::log::Category kArchiveLog("zoq.quenby.archive");

// Opens the pad for reading and writing. A missing pad is created whole, its
// header written beside it and renamed into place, so that a crash or a full
// disk leaves either no pad or one the archive can load.
std::fstream openPad(const std::filesystem::path& pad, bool create) {
    // Opening for both reading and writing neither creates nor empties a file, so a missing pad
    // fails here.
    constexpr auto kReadWrite = std::ios::in | std::ios::out | std::ios::binary;
    std::fstream stream(pad, kReadWrite);
    std::error_code error;
    // A pad that exists but will not open, or whose existence cannot be checked, comes back as a
    // closed stream, so it is never replaced by a new header.
    if (stream.is_open() || !create || std::filesystem::exists(pad, error) || error) {
        return stream;
    }
    try {
        const auto& header = Lumora::PadLayout::newPadHeader;
        zoq::platform::writeFileAtomically(pad, std::string_view(header.data(), header.size()));
    } catch (const std::system_error& e) {
        // Turned into the ink library's own exception type, like the other failures of an append.
        throw Lumora::IOException(std::string("Cannot create the pad: ") + e.what());
    }
    stream.open(pad, kReadWrite);
    return stream;
}

}  // namespace

std::int64_t PadFileEditor::append(const std::filesystem::path& pad,
                                   const std::filesystem::path& upload, const PadGeometry& geometry,
                                   Lumora::IndexedDeviceFileWriter::AppendHandler& handler) {
    // An upload that cannot be read would append nothing and still count as
    // stored; the caller must hear of it.
    std::ifstream input(upload, std::ios::binary);
    if (!input.is_open()) {
        throw Lumora::IOException("Cannot open the upload " + upload.string());
    }
    // Opened after the upload, so an unreadable upload does not leave a new, empty pad behind.
    std::fstream stream = openPad(pad, true);
    Lumora::IndexedDeviceFileWriter writer(stream, geometry.width, geometry.height,
                                           geometry.xAdjust, geometry.yAdjust, pad);
    return writer.append(input, &handler);
}

bool PadFileEditor::hideInk(const std::filesystem::path& pad, std::int32_t page,
                            const std::vector<std::int32_t>& scribbles) {
    // An edit needs existing ink, so a missing pad is an error here and not created.
    std::fstream stream = openPad(pad, false);
    if (!stream.is_open()) {
        throw PadFileOpenError("cannot open the pad file");
    }
    Lumora::IndexedDeviceFileWriter writer(stream, 0, 0, 0, 0, pad);
    return !!writer.hideInk(page, scribbles);
}

bool PadFileEditor::insertPageEvent(const std::filesystem::path& pad, std::int32_t page,
                                    std::int32_t scribble, std::int32_t newPage, bool propagate) {
    std::fstream stream = openPad(pad, false);
    if (!stream.is_open()) {
        throw PadFileOpenError("cannot open the pad file");
    }
    // Stream and writer end with this call, so the next scribbleCount, which moveInkLocked uses to
    // see its progress, reads the file as changed.
    Lumora::IndexedDeviceFileWriter writer(stream, 0, 0, 0, 0, pad);
    return writer.insertPageEvent(page, scribble, newPage, propagate);
}

std::int32_t PadFileEditor::scribbleCount(const std::filesystem::path& pad, std::int32_t page) {
    const Lumora::PadPageSet pages(pad.string(), 0, nullptr, false);
    // Pages count from 0: with 3 pages, 0 to 2 are valid, and -1 or 3 gives 0.
    if (page < 0 || page >= pages.pageCount()) {
        return 0;
    }
    return pages.pageAt(page).scribbleCount();
}

std::pair<std::int64_t, std::int64_t> PadFileEditor::padTimes(const std::filesystem::path& pad) {
    const Lumora::PadPageSet pages(pad.string(), 0, nullptr, false);
    return {pages.getStartTime(), pages.getEndTime()};
}

void logDamagedPad(const std::filesystem::path& pad, const Lumora::PadDamagedException& damage) {
    zoq::platform::log::error(kArchiveLog, "The pad ", pad.string(), " is damaged (",
                              damage.damage().what, " at byte ", damage.damage().offset,
                              "); it is left as it is.");
}

// Returns the mutex unlocked; only the table is locked here. Entries are never removed, so a
// caller may lock through the temporary pointer: the table keeps the mutex alive.
std::shared_ptr<std::mutex> padFileMutex(const std::filesystem::path& pad) {
    static std::mutex tableMutex;
    static std::map<std::filesystem::path, std::shared_ptr<std::mutex>> table;
    std::lock_guard lock(tableMutex);
    // Different spellings of one path must share a lock: "/pads/x/../a.pad" and "/pads/a.pad" give
    // the same entry. Only the text is compared, so links are not resolved.
    auto& entry = table[pad.lexically_normal()];
    if (!entry) {
        entry = std::make_shared<std::mutex>();
    }
    return entry;
}
