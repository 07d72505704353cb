#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "platform/com/HResult.h"

namespace Lumora {
class PadDamagedException;
}

// The answer for a pad whose file is damaged, the system's "file is corrupt"
// (0x80070570): the archive's callers and the bus hear it, and the file is
// left as it is for repair.
inline constexpr zoq::platform::com::HRESULT kPadDamaged =
    static_cast<zoq::platform::com::HRESULT>(0x80070570);

// The pad geometry handed to the writer: centimetres and device points.
struct PadGeometry {
    float width = 0;
    float height = 0;
    std::int32_t xAdjust = 0;
    std::int32_t yAdjust = 0;
};

// Thrown when the pad file cannot be opened for an edit.
class PadFileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pad file operations the archive and its pads need. Every call throws
// what the ink library throws (Lumora::PadDamagedException for a damaged pad,
// which is left untouched); callers hold the file's lock (padFileMutex).
class PadFileEditor {
public:
    virtual ~PadFileEditor();

    // Appends `upload` to the pad (creating a missing pad file); the latest
    // event time written.
    virtual std::int64_t append(const std::filesystem::path& pad,
                                const std::filesystem::path& upload, const PadGeometry& geometry,
                                Lumora::IndexedDeviceFileWriter::AppendHandler& handler);
    // True when something was hidden.
    virtual bool hideInk(const std::filesystem::path& pad, std::int32_t page,
                         const std::vector<std::int32_t>& scribbles);
    virtual bool insertPageEvent(const std::filesystem::path& pad, std::int32_t page,
                                 std::int32_t scribble, std::int32_t newPage, bool propagate);
    // The scribbles of a page; 0 for a page past the last.
    virtual std::int32_t scribbleCount(const std::filesystem::path& pad, std::int32_t page);
    // The times of the pad's first and last event.
    virtual std::pair<std::int64_t, std::int64_t> padTimes(const std::filesystem::path& pad);
};

// Logs that the pad at `pad` is damaged, and where.
void logDamagedPad(const std::filesystem::path& pad, const Lumora::PadDamagedException& damage);

// The one lock every writer of a pad file takes, so that appends and edits of
// the same file never interleave.
std::shared_ptr<std::mutex> padFileMutex(const std::filesystem::path& pad);

// What the archive and its pads call outside themselves.
struct ArchiveServices {
    std::shared_ptr<PadFileEditor> editor = std::make_shared<PadFileEditor>();
    // Tells every program to re-read the archive ("ZOQ Mervane").
    std::function<void()> broadcastMervane = [] {};
    // Starts a program with this argument vector; false when it could not start.
    std::function<bool(const std::vector<std::string>&)> runCommand;
    // What the archive and its pads ask of the Application that holds them;
    // unset while they stand alone. The current pad type's geometry, for
    // appends (all zero without one):
    std::function<PadGeometry()> padGeometry;
    // Whether a pad's visibility must stay as it is: the Application holds no
    // archive, or the pad is the active one.
    std::function<bool(std::int32_t padNo)> visibilityFixed;
};
