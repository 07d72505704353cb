#include "platform/bus/PadListing.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace zoq::platform::bus {
namespace {

// The most bytes a varint of 64 bits takes.
constexpr std::size_t kMaxVarintBytes = 10;
// A record's five numbers and the two lengths of each of its two texts.
constexpr std::size_t kMaxRecordNumberBytes = 9 * kMaxVarintBytes;

// Each writes at `out` and answers the end: the listing is written into a
// buffer sized for the most it can take, with no check an append.
char* putVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

char* putSigned(char* out, std::int64_t value) {
    // Zigzag: small magnitudes of either sign take few bytes.
    const auto bits = static_cast<std::uint64_t>(value);
    return putVarint(out, (bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
}

// Compared a word at a time: a listed path shares most of its length with
// the one before.
std::size_t sharedLength(std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    for (; n + sizeof(std::uint64_t) <= limit; n += sizeof(std::uint64_t)) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a.data() + n, sizeof left);
        std::memcpy(&right, b.data() + n, sizeof right);
        if (left != right) {
            break;
        }
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// The length `text` shares with `previous`, the length that follows, and
// those bytes.
char* putText(char* out, std::string_view text, std::string_view previous) {
    const std::size_t shared = sharedLength(text, previous);
    out = putVarint(out, shared);
    out = putVarint(out, text.size() - shared);
    const std::string_view rest = text.substr(shared);
    std::memcpy(out, rest.data(), rest.size());
    return out + rest.size();
}

bool isPathElementChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A D-Bus object path: "/", or "/"-separated non-empty elements of
// [A-Za-z0-9_] after a leading "/".
bool isObjectPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    bool elementStart = true;
    for (const char c : path.substr(1)) {
        if (c == '/') {
            if (elementStart) {
                return false;
            }
            elementStart = true;
        } else if (isPathElementChar(c)) {
            elementStart = false;
        } else {
            return false;
        }
    }
    return !elementStart;
}

// Reads the records of one listing; every read checks what is left, so a
// record cut short or a length past the end is an error, not a read beyond.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : next_(reinterpret_cast<const std::uint8_t*>(bytes.data())), end_(next_ + bytes.size()) {}

    bool atEnd() const { return next_ == end_; }

    bool varint(std::uint64_t* value) {
        std::uint64_t result = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (next_ == end_) {
                return false;
            }
            const std::uint8_t byte = *next_++;
            const std::uint64_t bits = byte & 0x7f;
            if (shift == 63 && bits > 1) {
                return false;  // past 64 bits
            }
            result |= bits << shift;
            if ((byte & 0x80) == 0) {
                *value = result;
                return true;
            }
        }
        return false;
    }

    template <class T>
    bool signedValue(T* value) {
        std::uint64_t bits = 0;
        if (!varint(&bits)) {
            return false;
        }
        const auto decoded = static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
        if (decoded < std::numeric_limits<T>::min() || decoded > std::numeric_limits<T>::max()) {
            return false;
        }
        *value = static_cast<T>(decoded);
        return true;
    }

    // A text sharing its start with `previous`; `budget` is what the whole
    // listing may still hold.
    bool text(const std::string& previous, std::string* value, std::size_t* budget) {
        std::uint64_t shared = 0;
        std::uint64_t following = 0;
        if (!varint(&shared) || !varint(&following) || shared > previous.size() ||
            following > static_cast<std::uint64_t>(end_ - next_) ||
            shared + following > kMaxListedTextBytes || shared + following > *budget) {
            return false;
        }
        value->reserve(shared + following);
        value->assign(previous, 0, shared);
        value->append(reinterpret_cast<const char*>(next_), following);
        next_ += following;
        *budget -= shared + following;
        return true;
    }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
};

std::optional<std::vector<PadListEntry>> records(std::string_view bytes) {
    Reader reader(bytes);
    std::vector<PadListEntry> pads;
    // A record takes at least nine bytes, so the bytes bound what is reserved.
    pads.reserve(std::min(bytes.size() / 9, kMaxListedPads));
    std::size_t budget = kMaxListingTextBytes;
    const std::string none;
    while (!reader.atEnd()) {
        if (pads.size() == kMaxListedPads) {
            return std::nullopt;
        }
        PadListEntry pad;
        const PadListEntry* previous = pads.empty() ? nullptr : &pads.back();
        if (!reader.signedValue(&pad.padNo) || !reader.signedValue(&pad.startTime) ||
            !reader.signedValue(&pad.endTime) || !reader.signedValue(&pad.visible) ||
            !reader.signedValue(&pad.isEmpty) ||
            !reader.text(previous != nullptr ? previous->path : none, &pad.path, &budget) ||
            !reader.text(previous != nullptr ? previous->fileName : none, &pad.fileName, &budget) ||
            !isObjectPath(pad.path)) {
            return std::nullopt;
        }
        pads.push_back(std::move(pad));
    }
    return pads;
}

}  // namespace

QByteArray packPadListing(const std::vector<PadListEntry>& pads) {
    std::size_t most = 0;
    for (const PadListEntry& pad : pads) {
        most += kMaxRecordNumberBytes + pad.path.size() + pad.fileName.size();
    }
    QByteArray records(static_cast<qsizetype>(most), Qt::Uninitialized);
    char* const start = records.data();
    char* out = start;
    std::string_view previousPath;
    std::string_view previousName;
    for (const PadListEntry& pad : pads) {
        out = putSigned(out, pad.padNo);
        out = putSigned(out, pad.startTime);
        out = putSigned(out, pad.endTime);
        out = putSigned(out, pad.visible);
        out = putSigned(out, pad.isEmpty);
        out = putText(out, pad.path, previousPath);
        out = putText(out, pad.fileName, previousName);
        previousPath = pad.path;
        previousName = pad.fileName;
    }
    records.truncate(out - start);
    return records;
}

std::optional<std::vector<PadListEntry>> unpackPadListing(QByteArrayView bytes) {
    return records(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace zoq::platform::bus
