// An append into a named pad writes the new events in chunks while it reads the
// upload. These tests hold it to the bytes of the append that collects the
// whole upload first, and to the old pad after a truncated upload, a crash or
// a failing write at any step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageID.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::RecordingHandler;
using test::standardHead;
using test::Upload;

// Page IDs counted from 1, so that two appends of the same upload give the
// same bytes.
class CountedPageIDs {
public:
    CountedPageIDs() {
        next() = 0;
        detail::PageIDSources sources = detail::defaultPageIDSources();
        sources.createUuid = [](std::uint8_t* id) {
            std::fill(id, id + 16, ++next());
            return 0;
        };
        previous_ = detail::setPageIDSources(sources);
    }
    ~CountedPageIDs() { detail::setPageIDSources(previous_); }
    CountedPageIDs(const CountedPageIDs&) = delete;
    CountedPageIDs& operator=(const CountedPageIDs&) = delete;

private:
    static std::uint8_t& next() {
        static std::uint8_t value = 0;
        return value;
    }
    detail::PageIDSources previous_{};
};

// What an append left: the pad's bytes, and what the caller heard.
struct Outcome {
    std::string pad;
    std::optional<std::string> error;
    std::int64_t latest = 0;
    std::vector<std::string> heard;

    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& o, std::ostream* out) {
        *out << o.pad.size() << " bytes, " << (o.error ? *o.error : "no error") << ", latest "
             << o.latest << ", heard " << o.heard.size();
    }
};

std::vector<std::string> heardBy(const RecordingHandler& handler) {
    std::vector<std::string> heard;
    for (const auto time : handler.starts) {
        heard.push_back("start " + std::to_string(time));
    }
    for (const auto time : handler.times) {
        heard.push_back("time " + std::to_string(time));
    }
    heard.insert(heard.end(), handler.left.begin(), handler.left.end());
    heard.insert(heard.end(), handler.right.begin(), handler.right.end());
    heard.insert(heard.end(), handler.errors.begin(), handler.errors.end());
    return heard;
}

Outcome runAppend(std::iostream& stream, const std::string& upload,
                  const std::filesystem::path& path, std::size_t chunkSize) {
    CountedPageIDs ids;
    Outcome outcome;
    RecordingHandler handler;
    try {
        IndexedDeviceFileWriter writer(stream, 20.0f, 27.0f, 1, 2, path);
        writer.setChunkSize(chunkSize);
        std::istringstream in(upload);
        outcome.latest = writer.append(in, &handler);
    } catch (const IOException& e) {
        outcome.error = e.what();
    }
    outcome.heard = heardBy(handler);
    return outcome;
}

// The append that collects the whole upload before it writes.
Outcome appendWhole(const std::string& pad, const std::string& upload) {
    std::stringstream stream(pad, std::ios::in | std::ios::out | std::ios::binary);
    Outcome outcome = runAppend(stream, upload, {}, IndexedDeviceFileWriter::defaultChunkSize);
    outcome.pad = stream.str();
    return outcome;
}

Outcome appendInChunks(const std::filesystem::path& path, const std::string& pad,
                       const std::string& upload, std::size_t chunkSize) {
    zoq::test::writePlainFile(path, pad);
    Outcome outcome;
    {
        std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
        outcome = runAppend(stream, upload, path, chunkSize);
    }
    outcome.pad = zoq::test::readFile(path);
    return outcome;
}

std::string newPad() {
    const auto& header = PadLayout::newPadHeader;
    return {header.data(), header.size()};
}

std::string padAfter(const std::string& pad, const std::string& upload) {
    return appendWhole(pad, upload).pad;
}

// Visits pages 1 to 6 in turn with strokes, menu items and a time event.
Upload manyPages(std::int64_t start, int visits) {
    Upload upload = standardHead();
    std::int64_t time = start;
    for (int visit = 0; visit < visits; ++visit) {
        upload.page(visit % 6 + 1, ++time);
        for (int s = 0; s < 4; ++s) {
            upload.stroke(++time, 100 + visit, 200 + s);
        }
        if (visit % 3 == 0) {
            upload.rightItem(visit % 2 + 1, ++time);
            upload.leftItem(1, ++time);
        }
        if (visit % 5 == 0) {
            upload.timeEvent(++time);
        }
    }
    return upload;
}

struct AppendCase {
    std::string name;
    std::string pad;
    std::string upload;
};

std::vector<AppendCase> appendCases() {
    std::vector<AppendCase> cases;
    Upload first = standardHead();
    first.page(1, 100).stroke(101).rightItem(1, 102).page(2, 110).stroke(111);
    const std::string withOne = padAfter(newPad(), first.bytes());
    // A shorter rewrite of the index leaves stale bytes after it; an append
    // writes over them.
    const std::string withStale = withOne + std::string(45, '\x5a');

    cases.push_back({"first upload", newPad(), first.bytes()});
    cases.push_back({"many pages", newPad(), manyPages(1000, 40).bytes()});
    cases.push_back({"many pages after stale bytes", withStale, manyPages(2000, 40).bytes()});

    std::vector<std::uint8_t> table(99, 0);
    table[0] = 1;
    table[1] = 5;
    Upload merging;
    merging.start3()
        .pageTable(table)
        .menuList(true, {{5, "Memo"}, {1, "Idea"}})
        .page(2, 200)
        .rightItem(5, 201)
        .stroke(202)
        .page(7, 210)
        .stroke(211);
    cases.push_back({"menus and page table merged", withOne, merging.bytes()});

    Upload odd = standardHead();
    odd.page(0, 100)
        .page(40000, 100)
        .page(1, 105)
        .stroke(106)
        .raw(std::string("\0\0\0\0\x41", 5))
        .page(2, 110)
        .stroke(111);
    cases.push_back({"unknown events and page numbers", withOne, odd.bytes()});
    Upload quiet;
    quiet.start3().raw(std::string("\0\0\0\0\x0e", 5) + std::string(9, '\0'));
    cases.push_back({"no pages", withOne, quiet.bytes()});
    cases.push_back({"empty upload", withOne, ""});

    const std::string whole = manyPages(3000, 12).bytes();
    for (const std::size_t cut : {std::size_t{3}, whole.size() / 2 + 1, whole.size() - 1}) {
        cases.push_back({"cut at " + std::to_string(cut), withStale, whole.substr(0, cut)});
    }

    for (const auto& entry : std::filesystem::directory_iterator(PAD_APPEND_CORPUS)) {
        const std::string seed = zoq::test::readFile(entry.path());
        const std::string name = "seed " + entry.path().filename().string();
        cases.push_back({name, newPad(), seed});
        cases.push_back({name + " after an upload", withOne, seed});
    }
    return cases;
}

TEST(PadAppendChunkTest, ChunksGiveTheBytesOfTheWholeUploadAndTakeBackAFailedOne) {
    zoq::test::TempDir dir;
    const auto path = dir / "notes.pad";
    for (const AppendCase& c : appendCases()) {
        const Outcome whole = appendWhole(c.pad, c.upload);
        if (whole.error) {
            EXPECT_EQ(whole.pad, c.pad) << c.name;
        }
        for (const std::size_t chunkSize :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096},
              IndexedDeviceFileWriter::defaultChunkSize}) {
            SCOPED_TRACE(c.name + ", chunks of " + std::to_string(chunkSize));
            EXPECT_EQ(appendInChunks(path, c.pad, c.upload, chunkSize), whole);
            EXPECT_FALSE(
                std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
        }
    }
}

// A pad with one upload, and an upload of some 2 KB written in chunks of 64
// bytes.
class PadAppendStepsTest : public ::testing::Test {
protected:
    static constexpr std::size_t chunkSize = 64;

    void SetUp() override {
        Upload head = standardHead();
        before_ = padAfter(newPad(), head.page(1, 100).stroke(101).bytes());
        upload_ = manyPages(5000, 20).bytes();
        after_ = appendWhole(before_, upload_).pad;
        ASSERT_GT(after_.size(), before_.size());
    }

    // Runs the append; a failure of it is thrown on.
    void append() {
        CountedPageIDs ids;
        std::fstream stream(path_, std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(stream, 20.0f, 27.0f, 1, 2, path_);
        writer.setChunkSize(chunkSize);
        std::istringstream in(upload_);
        writer.append(in, nullptr);
    }

    // The chunks written while the upload is read: the new events past the
    // old index, which stays in memory.
    std::size_t chunkWrites() const {
        const auto oldIndex = static_cast<std::int32_t>(before_.size()) - test::intAt(before_, 4);
        const std::int32_t events = test::intAt(after_, 4) - test::intAt(before_, 4);
        return static_cast<std::size_t>(events - oldIndex) / chunkSize;
    }
    bool journalLeft() const {
        return std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path_));
    }

    zoq::test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "notes.pad";
    std::string before_;
    std::string upload_;
    std::string after_;
};

// A crash before any step leaves, once the journal is rolled back, the old
// pad, or the new one once the update stands.
TEST_F(PadAppendStepsTest, CrashAtEveryStepLeavesTheOldPadOrTheNew) {
    const int steps = zoq::test::runWithFaults(
        {[&] { zoq::test::writePlainFile(path_, before_); }, [&] { append(); },
         [&](const zoq::test::FaultRun& run) {
             zoq::platform::RollbackJournal::recover(path_);
             EXPECT_FALSE(journalLeft());
             const std::string left = zoq::test::readFile(path_);
             if (!run.met) {
                 EXPECT_EQ(left, after_);
                 return;
             }
             EXPECT_TRUE(left == before_ || left == after_);
             if (static_cast<std::size_t>(run.step) <= chunkWrites()) {
                 EXPECT_EQ(left, before_);
             }
         }},
        zoq::test::kCrashes);
    EXPECT_GT(static_cast<std::size_t>(steps), chunkWrites());
}

// A full or failing disk at any step leaves the old pad and no journal, and
// the error names the pad and the reason; only a failure to flush the folder
// comes after the new pad stands.
TEST_F(PadAppendStepsTest, FailureAtEveryStepKeepsThePadAndSaysWhy) {
    const int steps = zoq::test::runWithFaults(
        {[&] { zoq::test::writePlainFile(path_, before_); }, [&] { append(); },
         [&](const zoq::test::FaultRun& run) {
             EXPECT_FALSE(journalLeft());
             const std::string left = zoq::test::readFile(path_);
             if (!run.met) {
                 EXPECT_EQ(run.error, "");
                 EXPECT_EQ(left, after_);
                 return;
             }
             EXPECT_TRUE(zoq::test::namesFileAndReason(run, path_)) << run.error;
             if (run.where != "flush folder") {
                 EXPECT_EQ(left, before_);
             }
         }},
        zoq::test::kWriteErrors);
    EXPECT_GT(static_cast<std::size_t>(steps), chunkWrites());
}

}  // namespace
}  // namespace Lumora
