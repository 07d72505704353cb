#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "calendar/wendle/DayTime.h"

// What the synchronisation run reads of the transfer program's archive and of
// its pads, behind seams: the programs use the archive's server and the pad
// files, tests in-memory stand-ins.
namespace wendle {

class InkArchive {
public:
    virtual ~InkArchive() = default;
    // False when the archive cannot be reached.
    virtual bool padCount(std::int32_t* count) = 0;
    // The file of the pad at a 1-based item index; false when it cannot be fetched.
    virtual bool padFileName(std::int32_t index, std::string* fileName) = 0;
    // The archive's folder for an application's own files.
    virtual bool appDataPath(std::string_view application, std::string* path) = 0;
};

// Reaches the archive; null when it cannot be reached.
using ArchiveOpener = std::function<std::unique_ptr<InkArchive>()>;

class InkPad {
public:
    virtual ~InkPad() = default;
    virtual Seconds startTime() const = 0;  // 0 for a pad without ink
    virtual Seconds endTime() const = 0;
    // The page holding the first stroke within [from, to], or pageCount().
    virtual std::int32_t firstPageWithin(Seconds from, Seconds to) const = 0;
    virtual std::int32_t pageCount() const = 0;
    // Where the pad's ink ends so far. Uploads append, so the mark only
    // grows; ink beyond an earlier mark is what arrived since.
    virtual std::int64_t inkMark() const = 0;
    // The earliest time of the ink beyond `mark`; 0 when there is none.
    virtual Seconds earliestInkAfter(std::int64_t mark) const = 0;
};

// Opens a pad file; throws when it is no readable pad (Lumora::Exception or
// another std::exception).
using PadOpener = std::function<std::unique_ptr<InkPad>(const std::string& fileName)>;

// The real ones: the archive's server on the session bus, and pad files.
ArchiveOpener quenbyArchiveOpener();
PadOpener padFileOpener();

}  // namespace wendle
