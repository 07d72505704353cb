/*
 * Writes small uploads to temporary files and checks which types UploadTypeReader finds in them.
 * Upload builds the bytes, rightMenu() makes the body of the list event, and typesOf() collects
 * the result through the enumeration. A listed type counts only if a page table uses its item; an
 * upload without a list yields the default type.
 */
#include "lumcore/files/UploadTypeReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::Upload;

// A right-menu list whose items carry the given types.
std::string rightMenu(const std::vector<std::pair<int, std::string>>& items) {
    // One count byte, then 25 bytes for an item: id 1, type 8, name 16. Five items make 126 bytes.
    std::string body(1, static_cast<char>(items.size()));
    for (const auto& [id, type] : items) {
        body.push_back(static_cast<char>(id));
        body += Upload::padded(type, 8) + Upload::padded("Name", 16);
    }
    return body;
}

std::vector<std::string> typesOf(const std::string& bytes) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "upload.bin").string();
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    const UploadTypeReader reader(path);
    std::vector<std::string> types;
    for (UploadedTypeEnumeration e = reader.getEnumeration(); e.hasMore(); e.advance()) {
        types.push_back(e.getItem());
    }
    return types;
}

TEST(UploadTypeReaderTest, TypesComeFromTheUsedItemsInListOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> types;
    };
    const auto upload = [] {
        Upload u;
        u.start3();
        return u;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"no right-menu list", upload().pageTable({1}).page(1, 2).stroke(2).bytes(), {"Notebook"}});
    cases.push_back({"list before any page table",
                     upload().event(78, rightMenu({{1, "Memo"}}), 1).pageTable({1}).bytes(),
                     {}});
    // Item 1 is not in the page table and drops out. " Zeta " is trimmed, which makes item 5 a
    // duplicate, and the blank type of item 7 becomes an empty string. The order is that of the
    // list, not of the table.
    cases.push_back(
        {"used items only, each type once, trimmed, in list order",
         upload()
             .pageTable({5, 2, 7, 9})
             .event(
                 78,
                 rightMenu({{9, " Zeta "}, {1, "Unused"}, {2, "Alpha"}, {5, "Zeta"}, {7, "     "}}),
                 1)
             .bytes(),
         {"Zeta", "Alpha", ""}});
    for (const Case& c : cases) {
        EXPECT_EQ(typesOf(c.bytes), c.types) << c.name;
    }
}

TEST(UploadTypeReaderTest, ContainsTypeIsCaseSensitiveAndTheDefaultCanChange) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "upload.bin").string();
    Upload u;
    u.start3().pageTable({1});
    std::ofstream(path, std::ios::binary) << u.bytes();
    {
        const UploadTypeReader reader(path);
        EXPECT_TRUE(reader.containsType("Notebook"));
        EXPECT_FALSE(reader.containsType("notebook"));
        UploadedTypeEnumeration e = reader.getEnumeration();
        // There is one type, so the second advance() steps past the end; restart() must still lead
        // back to it.
        e.advance();
        e.advance();
        EXPECT_FALSE(e.hasMore());
        e.restart();
        EXPECT_EQ(e.getItem(), "Notebook");
    }
    UploadTypeReader::setDefaultType("Calendar");
    const UploadTypeReader changed(path);
    // The default is shared by the whole process, so it is put back for other tests. Doing so
    // before the checks also shows that a reader keeps the default it was built with.
    UploadTypeReader::setDefaultType("Notebook");
    EXPECT_TRUE(changed.containsType("Calendar"));
    EXPECT_FALSE(changed.containsType("Notebook"));
}

TEST(UploadTypeReaderTest, AFileOfNoKnownFormatFailsWithTheReadersError) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "text.txt").string();
    std::ofstream(path, std::ios::binary) << "hello world";
    EXPECT_THROW(UploadTypeReader{path}, FileFormatException);
    EXPECT_THROW(UploadTypeReader{(dir.path() / "missing").string()}, IOException);
}

}  // namespace
}  // namespace Lumora
