// The packed pad listing: what is packed reads back the same, and bytes a
// peer made up are refused when they are malformed or too large, without
// reading past them or building more than the limits allow.
#include "platform/bus/PadListing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zoq::platform::bus;

namespace {

PadListEntry pad(std::int32_t number, std::string fileName, std::string path = {}) {
    PadListEntry entry;
    entry.padNo = number;
    entry.path = path.empty() ? "/com/zoq/Quenby/Pad/" + std::to_string(number) : std::move(path);
    entry.fileName = std::move(fileName);
    entry.startTime = 86400LL * number;
    entry.endTime = entry.startTime + 60;
    entry.visible = 1;
    return entry;
}

bool sameEntries(const std::vector<PadListEntry>& a, const std::vector<PadListEntry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].fileName != b[i].fileName ||
            a[i].startTime != b[i].startTime || a[i].endTime != b[i].endTime ||
            a[i].padNo != b[i].padNo || a[i].visible != b[i].visible ||
            a[i].isEmpty != b[i].isEmpty) {
            return false;
        }
    }
    return true;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values) {
        out.append(static_cast<char>(value));
    }
    return out;
}

TEST(PadListing, PackedRecordsReadBackTheSame) {
    PadListEntry extremes = pad(2, "/archive/b\xc3\xa9.pad");
    extremes.startTime = INT64_MIN;
    extremes.endTime = INT64_MAX;
    extremes.visible = INT32_MIN;
    extremes.isEmpty = INT32_MAX;
    PadListEntry unnamed = pad(3, "");
    unnamed.path = "/";
    const std::vector<std::vector<PadListEntry>> cases = {
        {},
        {pad(1, "/archive/1.pad")},
        // Names that share, extend, shorten and differ from the one before.
        {pad(1, "/archive/1.pad"), extremes, unnamed, pad(10, "/archive/1.pad.old"),
         pad(11, "/archive/1"), pad(-1, "/other/x.pad", "/other/pad")},
        {pad(1, std::string(kMaxListedTextBytes, 'n'))},
    };
    for (const auto& pads : cases) {
        const std::optional<std::vector<PadListEntry>> read =
            unpackPadListing(packPadListing(pads));
        ASSERT_TRUE(read);
        EXPECT_TRUE(sameEntries(*read, pads)) << pads.size() << " pads";
    }
    // A thousand pads as an archive names them (a UUID in one folder) stay
    // below the size past which the bus slows down.
    std::mt19937 random(7);
    std::vector<PadListEntry> thousand;
    for (int n = 1; n <= 1000; ++n) {
        std::string uuid = "xxxxxxxx-xxxx-4xxx-axxx-xxxxxxxxxxxx";
        for (char& c : uuid) {
            c = c == 'x' ? "0123456789abcdef"[random() % 16] : c;
        }
        PadListEntry entry = pad(n, "/home/someone/.local/share/zoq/Archive/" + uuid + ".pad");
        entry.startTime = 1'700'000'000 + 86400LL * n;
        entry.endTime = entry.startTime + 3600;
        thousand.push_back(entry);
    }
    const QByteArray packed = packPadListing(thousand);
    EXPECT_LT(packed.size(), 64 * 1024);
    ASSERT_TRUE(unpackPadListing(packed));
    EXPECT_TRUE(sameEntries(*unpackPadListing(packed), thousand));
}

// The bytes themselves, as clients of every version read them: numbers as
// zigzag varints, each text as the length it shares with the one before,
// the length that follows and those bytes.
TEST(PadListing, PacksTheSameBytesAsEveryPeerReads) {
    PadListEntry first = pad(7, "/archive/pads/0007.pad");
    first.startTime = 1'700'000'000;
    first.endTime = -1;
    PadListEntry second = pad(300, "/archive/pads/0300.pad");
    second.startTime = 0;
    second.endTime = 1'700'003'600;
    second.visible = 0;
    second.isEmpty = 1;
    const QByteArray expected =
        bytes({0x0e, 0x80, 0xc4, 0x9f, 0xd5, 0x0c, 0x01, 0x02, 0x00, 0x00, 0x15, 0x2f, 0x63, 0x6f,
               0x6d, 0x2f, 0x7a, 0x6f, 0x71, 0x2f, 0x51, 0x75, 0x65, 0x6e, 0x62, 0x79, 0x2f, 0x50,
               0x61, 0x64, 0x2f, 0x37, 0x00, 0x16, 0x2f, 0x61, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65,
               0x2f, 0x70, 0x61, 0x64, 0x73, 0x2f, 0x30, 0x30, 0x30, 0x37, 0x2e, 0x70, 0x61, 0x64,
               0xd8, 0x04, 0x00, 0xa0, 0xfc, 0x9f, 0xd5, 0x0c, 0x00, 0x02, 0x14, 0x03, 0x33, 0x30,
               0x30, 0x0f, 0x07, 0x33, 0x30, 0x30, 0x2e, 0x70, 0x61, 0x64});
    EXPECT_EQ(packPadListing({first, second}).toHex(), expected.toHex());
}

TEST(PadListing, MalformedOrOversizedBytesAreRefused) {
    std::vector<PadListEntry> many(kMaxListedPads + 1, pad(1, "n", "/p"));
    std::vector<PadListEntry> wide(kMaxListingTextBytes / kMaxListedTextBytes + 1,
                                   pad(1, std::string(kMaxListedTextBytes - 2, 'n'), "/p"));
    // A record: padNo, start, end, visible, isEmpty, then path and name as
    // (shared, following, bytes).
    const QByteArray records = bytes({2, 0, 0, 0, 0, 0, 1, '/', 0, 0});
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut inside a record", records.left(records.size() - 1)},
        {"cut inside a varint", bytes({0x80})},
        {"a varint past 64 bits",
         bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}) + records.mid(1)},
        {"a varint of eleven bytes",
         bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x81, 0x01}) +
             records.mid(1)},
        {"a pad number past 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x10}) + records.mid(1)},
        {"more bytes than there are", bytes({2, 0, 0, 0, 0, 0, 100, '/'})},
        {"a first record sharing", bytes({2, 0, 0, 0, 0, 1, 0, 0, 0})},
        {"sharing past the previous name", records + bytes({4, 0, 0, 0, 0, 1, 0, 1, 0})},
        {"no path", bytes({2, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"a relative path", packPadListing({pad(1, "n", "p")})},
        {"an empty element", packPadListing({pad(1, "n", "/a//b")})},
        {"a trailing slash", packPadListing({pad(1, "n", "/a/")})},
        {"a bad character", packPadListing({pad(1, "n", "/a-b")})},
        {"a name too long", packPadListing({pad(1, std::string(kMaxListedTextBytes + 1, 'n'))})},
        {"too many pads", packPadListing(many)},
        {"too much text in all", packPadListing(wide)},
    };
    ASSERT_TRUE(unpackPadListing(records));
    for (const auto& c : cases) {
        EXPECT_FALSE(unpackPadListing(c.bytes)) << c.what;
    }
    many.pop_back();
    const auto most = unpackPadListing(packPadListing(many));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), kMaxListedPads);
}

}  // namespace
