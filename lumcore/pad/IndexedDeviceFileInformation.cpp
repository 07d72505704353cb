/*
 * Reads byte ranges of a pad file and looks up the blocks and menu names its index gave. A
 * constructor passes its stream to attach, which fixes the base and length that readAt bounds its
 * reads by. Streams opened by name also enter one process-wide list, which closes those read
 * longest ago; readAt brings a closed one back through reopen. Streams handed in by a caller are
 * not listed and stay open. The stream lock covers reading, closing and reopening, but not the
 * blocks and names.
 */
#include "lumcore/pad/IndexedDeviceFileInformation.h"

#include <sys/stat.h>

#include <algorithm>
#include <istream>
#include <list>

namespace Lumora {

namespace {

// The device and inode the name leads to now; none when it leads nowhere.
std::optional<std::pair<std::uint64_t, std::uint64_t>> padFileIdentity(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>(status.st_dev, status.st_ino);
}

}  // namespace

// The pad files opened by name whose streams are open, the one read last
// first. Lock order: a file's own stream lock, then this list's; the list
// closes another file only when it can take that file's lock at once.
class OpenPadFiles {
public:
    using Information = IndexedDeviceFileInformation;

    // Never destroyed: a file may outlive the statics, at exit.
    static OpenPadFiles& instance() {
        static auto* files = new OpenPadFiles;
        return *files;
    }

    // Makes room for one more open file; `opening` is locked by the caller.
    void makeRoom(const Information& opening) {
        const std::lock_guard lock(mutex_);
        // One below the limit, because the file about to open takes the last place: with 64
        // listed, one is closed and 63 stay.
        closeOldest(opening, kept_ - 1);
    }
    // Puts an open file first, adding it when it is not listed.
    void used(const Information& information) {
        const std::lock_guard lock(mutex_);
        const auto found = std::find(order_.begin(), order_.end(), &information);
        if (found == order_.begin() && found != order_.end()) {
            return;
        }
        if (found != order_.end()) {
            order_.splice(order_.begin(), order_, found);
            return;
        }
        order_.push_front(&information);
        // Several threads may each have made room before any of them was listed, so the limit is
        // checked again, now with this file counted.
        closeOldest(information, kept_);
    }
    // A file that closed or went.
    void forget(const Information& information) {
        const std::lock_guard lock(mutex_);
        order_.remove(&information);
    }
    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return order_.size();
    }

private:
    // Closes the files read longest ago until at most `keep` are open,
    // passing over `self` and any file another thread is reading.
    void closeOldest(const Information& self, std::size_t keep) {
        // Walks from the back, where the file read longest ago stands. erase gives the element
        // after the removed one, so the next step back lands on the neighbour before it and none
        // is skipped. The list stays above `keep` when the other files are locked.
        for (auto it = order_.end(); order_.size() > keep && it != order_.begin();) {
            --it;
            const Information* oldest = *it;
            // The caller already holds this file's lock, and trying a std::mutex again from the
            // thread that holds it is undefined.
            if (oldest == &self) {
                continue;
            }
            // Waiting here could deadlock: a reading thread holds its file's lock and then asks
            // for this list's lock, the reverse order. A file whose lock is taken is in use, so it
            // stays open.
            std::unique_lock other(oldest->streamMutex_, std::try_to_lock);
            if (!other.owns_lock()) {
                continue;
            }
            oldest->named_->close();
            it = order_.erase(it);
        }
    }

    mutable std::mutex mutex_;
    std::list<const Information*> order_;
    std::size_t kept_ = Information::kOpenPadFiles;
};

std::size_t IndexedDeviceFileInformation::openPadFileCount() {
    return OpenPadFiles::instance().count();
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(const std::string& fileName,
                                                           std::int64_t readMarker, bool pageFlag)
    : fileName_(fileName),
      named_(std::make_unique<std::ifstream>()),
      readMarker_(readMarker),
      pageFlag_(pageFlag) {
    const std::lock_guard lock(streamMutex_);
    OpenPadFiles::instance().makeRoom(*this);
    named_->open(fileName, std::ios::in | std::ios::binary);
    attach(*named_, 0);
    // A file that did not open is neither identified nor listed. Its length stays 0, so readAt
    // returns empty bytes before it would come to reopen.
    if (named_->is_open()) {
        identity_ = padFileIdentity(fileName);
        OpenPadFiles::instance().used(*this);
    }
}

bool IndexedDeviceFileInformation::reopen() const {
    // With no identity there is nothing to compare against, so the file stays closed. Checking
    // before makeRoom keeps a replaced file from costing another one its place in the list.
    if (!identity_ || padFileIdentity(fileName_) != identity_) {
        return false;
    }
    OpenPadFiles::instance().makeRoom(*this);
    named_->clear();
    named_->open(fileName_, std::ios::in | std::ios::binary);
    // Opened by another name's file in between, it is not the file read.
    if (!named_->is_open() || padFileIdentity(fileName_) != identity_) {
        named_->close();
        return false;
    }
    return true;
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::unique_ptr<std::istream> stream,
                                                           std::int64_t readMarker, bool pageFlag)
    : owned_(std::move(stream)), readMarker_(readMarker), pageFlag_(pageFlag) {
    if (owned_) {
        attach(*owned_, 0);
    } else {
        codec_.setTransform(true);
    }
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::istream& stream,
                                                           std::int64_t readMarker, bool pageFlag)
    : readMarker_(readMarker), pageFlag_(pageFlag) {
    attach(stream, 0);
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::istream& stream, const char*,
                                                           std::uint32_t count,
                                                           std::int64_t readMarker, bool pageFlag)
    : readMarker_(readMarker), pageFlag_(pageFlag) {
    // The bytes taken are still in the file; reading goes back to them.
    attach(stream, count);
}

IndexedDeviceFileInformation::~IndexedDeviceFileInformation() {
    if (named_) {
        OpenPadFiles::instance().forget(*this);
    }
}

void IndexedDeviceFileInformation::attach(std::istream& stream, std::uint32_t alreadyTaken) {
    stream_ = &stream;
    codec_.setTransform(true);
    if (!stream) {
        return;
    }
    opened_ = true;
    const std::streamoff here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    // A stream that cannot tell its position answers -1. It then counts as opened but keeps length
    // 0, so reads give nothing; clear drops the failure state the seeks may have left.
    if (here < 0 || end < 0 || here < static_cast<std::streamoff>(alreadyTaken)) {
        stream.clear();
        return;
    }
    stream.seekg(here);
    // With the stream at 104 and 4 bytes already taken, base_ is 100; an end at 1100 makes length_
    // 1000, and file offset 0 leads back to the first byte taken.
    base_ = here - alreadyTaken;
    length_ = end - base_;
}

Bytes IndexedDeviceFileInformation::readAt(std::int64_t offset, std::uint32_t count) const {
    if (!stream_ || offset < 0 || offset >= length_) {
        return {};
    }
    const std::lock_guard lock(streamMutex_);
    if (named_) {
        if (!named_->is_open() && !reopen()) {
            return {};
        }
        OpenPadFiles::instance().used(*this);
    }
    // With length 1000, offset 990 and count 20 this is 10. The length dates from attach and is
    // not measured again on reopening, so bytes appended later are not read.
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, length_ - offset));
    std::istream& in = *stream_;
    // A failure or end-of-file state from an earlier read would make tellg answer -1, and the
    // position could not be put back afterwards.
    in.clear();
    const std::streamoff kept = in.tellg();
    in.seekg(base_ + offset);
    Bytes bytes(n);
    in.read(bytes.data(), n);
    // Fewer bytes than asked can arrive if the file was shortened after it was opened; the result
    // shrinks to what was read.
    bytes.setLength(static_cast<std::uint32_t>(std::max<std::streamsize>(0, in.gcount())));
    in.clear();
    if (kept >= 0) {
        in.seekg(kept);
    }
    return bytes;
}

// Halves the range, so it needs blocks added in ascending time; addBlock keeps the order it is
// given. Among equal times the earliest block wins: for times 10, 20, 20, 30 and a search for 20
// the result is 1.
std::int32_t IndexedDeviceFileInformation::firstBlockAtOrAfter(std::int64_t time) const {
    std::int32_t low = 0;
    std::int32_t high = blocks_.size();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (blocks_.at(middle)->time < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Needs blocks in ascending, non-overlapping offsets. A block at 100 with length 50 holds 100 to
// 149, and one of length 0 holds no position. The end is summed in 64 bits, so an offset near the
// 32-bit limit does not overflow.
std::int32_t IndexedDeviceFileInformation::blockAtOffset(std::int64_t position) const {
    std::int32_t low = 0;
    std::int32_t high = blocks_.size();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const Handle<IndexedDeviceFileBlock> block = blocks_.at(middle);
        if (position < block->offset) {
            high = middle;
        } else if (position >= std::int64_t{block->offset} + block->length) {
            low = middle + 1;
        } else {
            return middle;
        }
    }
    return blocks_.size();
}

Bytes IndexedDeviceFileInformation::readBlockBytes(std::int32_t index) const {
    if (index < 0 || index >= blocks_.size()) {
        return {};
    }
    const Handle<IndexedDeviceFileBlock> block = blocks_.at(index);
    // Must come before the unsigned cast below, where a length of -1 would turn into 4294967295.
    if (block->length <= 0) {
        return {};
    }
    return readAt(block->offset, static_cast<std::uint32_t>(block->length));
}

bool IndexedDeviceFileInformation::addName(std::vector<NameMapping>& names, std::int32_t identifier,
                                           const std::string& longName,
                                           const std::string& shortName) {
    // Inserting at the lower bound keeps the vector sorted, which this search and the one in
    // findRight depend on. It also places a known identifier exactly at `at`, so one comparison
    // finds a duplicate.
    const auto at =
        std::lower_bound(names.begin(), names.end(), identifier,
                         [](const NameMapping& m, std::int32_t id) { return m.identifier < id; });
    if (at != names.end() && at->identifier == identifier) {
        return false;
    }
    names.insert(at, NameMapping{identifier, longName, shortName});
    return true;
}

bool IndexedDeviceFileInformation::addRightMenuName(std::int32_t identifier,
                                                    const std::string& longName,
                                                    const std::string& shortName) {
    return addName(rightMenu_, identifier, longName, shortName);
}

bool IndexedDeviceFileInformation::addLeftMenuName(std::int32_t identifier,
                                                   const std::string& longName,
                                                   const std::string& shortName) {
    return addName(leftMenu_, identifier, longName, shortName);
}

const IndexedDeviceFileInformation::NameMapping* IndexedDeviceFileInformation::findRight(
    std::int32_t identifier) const {
    // The pointer returned leads into rightMenu_ and holds until the next name is added there, as
    // an insertion may move the elements.
    const auto at =
        std::lower_bound(rightMenu_.begin(), rightMenu_.end(), identifier,
                         [](const NameMapping& m, std::int32_t id) { return m.identifier < id; });
    return at != rightMenu_.end() && at->identifier == identifier ? &*at : nullptr;
}

std::string IndexedDeviceFileInformation::rightMenuLongName(std::int32_t identifier) const {
    const NameMapping* mapping = findRight(identifier);
    return mapping ? mapping->longName : std::string();
}

std::string IndexedDeviceFileInformation::rightMenuShortName(std::int32_t identifier) const {
    const NameMapping* mapping = findRight(identifier);
    return mapping ? mapping->shortName : std::string();
}

}  // namespace Lumora
