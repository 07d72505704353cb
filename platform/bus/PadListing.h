#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The archive's listing of its pads as it crosses the bus, written by the
// server and read by clients: the packed records that
// com.zoq.Quenby.IArchiveListing.xml describes.
namespace zoq::platform::bus {

struct PadListEntry {
    std::string path;  // the pad's object
    std::string fileName;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    std::int32_t padNo = 0;
    std::int32_t visible = 0;
    std::int32_t isEmpty = 0;
};

// The most a reader takes from a peer: far beyond any archive a notepad
// fills, and they keep a hostile answer from costing more than a few MB here.
inline constexpr std::size_t kMaxListedPads = 100'000;
inline constexpr std::size_t kMaxListedTextBytes = 4096;        // one path or file name
inline constexpr std::size_t kMaxListingTextBytes = 16u << 20;  // all of them

QByteArray packPadListing(const std::vector<PadListEntry>& pads);
// The records of `bytes`, or nothing when they are malformed or past the
// limits above.
std::optional<std::vector<PadListEntry>> unpackPadListing(QByteArrayView bytes);

}  // namespace zoq::platform::bus
