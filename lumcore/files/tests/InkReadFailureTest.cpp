/*
 * Checks the sentence describeInkReadFailure gives for each way an ink file can fail to open or
 * read. Each case creates a file, or none, in a temporary directory; readFailureOf then reads it
 * and turns whatever exception arises into text. An intact file at the end shows that the same
 * path succeeds on good data.
 */
#include "lumcore/files/InkReadFailure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "platform/testing/TempDir.h"

namespace Lumora::test {
namespace {

namespace fs = std::filesystem;

// What a viewer does with a file: read its first page's ink.
std::string readFailureOf(const fs::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            // Throwing here sends an unopenable file through the same catch as reader errors, so
            // one place produces every description.
            throw IOException("The file cannot be opened: " + file.string());
        }
        Reader reader(in, nullptr);
        TrivialDemarshaller demarshaller;
        // Asking for the first page is what makes a valid file with no pages fail, as blank.ink
        // expects.
        reader.readPageSet(&demarshaller).pageAt(0);
    } catch (const std::exception& error) {
        return describeInkReadFailure(file, error);
    }
    // This marker is returned only when nothing was thrown.
    return "read";
}

TEST(InkReadFailureTest, TellsMissingEmptyForeignAndDamagedFilesApart) {
    const zoq::test::TempDir dir;
    InkArray<Stroke> strokes;
    strokes.add(strokeAt(10, 1, 1, 40));
    Page page;
    page.addScribble(Scribble(10, strokes));
    PageSet pages;
    pages.addPage(page);
    const std::string ink = write<WriterV10>(pages);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string said;
    } cases[] = {
        {"missing.ink", [](const fs::path&) {}, "does not exist."},
        {"folder.ink", [](const fs::path& f) { fs::create_directory(f); },
         "is a folder, not an ink file."},
        {"empty.ink", [](const fs::path& f) { std::ofstream(f).close(); }, "is empty."},
        {"notes.ink", [](const fs::path& f) { std::ofstream(f) << "shopping list\nmilk\n"; },
         "is not an ink file."},
        {"picture.ink",
         [](const fs::path& f) {
             // The count of bytes is explicit in the list, so the zeros are written too, and the
             // first four bytes are not an ink version number.
             std::ofstream(f, std::ios::binary) << bytesOf({0x89, 'P', 'N', 'G', 0, 0, 0, 13});
         },
         "is not an ink file."},
        {"cut.ink",
         [&](const fs::path& f) {
             // Half the file keeps the version number at the front but loses the end, so it is
             // reported as damaged rather than as foreign.
             std::ofstream(f, std::ios::binary) << ink.substr(0, ink.size() / 2);
         },
         "is damaged and cannot be read."},
        {"blank.ink",
         [](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << write<WriterV10>(PageSet());
         },
         "holds no pages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / c.name;
        // The missing.ink case creates nothing here, leaving a path that does not exist.
        c.make(file);
        const std::string said = readFailureOf(file);
        EXPECT_EQ(said, file.string() + " " + c.said);
    }
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the read below.
    std::ofstream(dir.path() / "whole.ink", std::ios::binary) << ink;
    EXPECT_EQ(readFailureOf(dir.path() / "whole.ink"), "read");
}

}  // namespace
}  // namespace Lumora::test
