#include "scrivo/notebook/ArrayFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fs/RollbackJournal.h"
#include "platform/testing/TempDir.h"

namespace {

using Lumora::Bytes;
using Lumora::Handle;

Bytes bytes(const std::string& text) {
    return Bytes(text.data(), static_cast<std::uint32_t>(text.size()));
}

class NoteItem : public ArrayFileItem {
public:
    NoteItem(const Bytes& key, std::string type = "Note")
        : ArrayFileItem(key), type_(std::move(type)) {}

    std::string getTypeName() const override { return type_; }
    void readFrom(const Bytes& record) override {
        ++reads;
        data = record.length() ? std::string(record.data(), record.length()) : "";
    }
    Bytes writeTo() override {
        ++writes;
        if (failWrite) {
            throw std::runtime_error("disk full");
        }
        return bytes(data);
    }
    void set(std::string text) {
        data = std::move(text);
        setMustWrite();
    }

    std::string data;
    int reads = 0;
    int writes = 0;
    bool failWrite = false;

private:
    std::string type_;
};

class NoteFactory : public ArrayFileItemFactory {
public:
    std::string getTypeName() const override { return name; }
    Handle<ArrayFileItem> createItem(const Bytes& key) override {
        return Lumora::makeHandle<NoteItem>(key, name);
    }
    std::string name = "Note";
};

Handle<NoteItem> note(const std::string& key, const std::string& data) {
    auto item = Lumora::makeHandle<NoteItem>(bytes(key));
    item->data = data;
    return item;
}

NoteItem& as(const Handle<ArrayFileItem>& item) {
    return static_cast<NoteItem&>(*item);
}

// Builds record-file bytes by hand, as another writer would have.
struct Writer {
    std::string out;
    Writer& i32(std::int32_t v) {
        for (int s = 0; s < 32; s += 8) {
            out.push_back(static_cast<char>((v >> s) & 0xFF));
        }
        return *this;
    }
    Writer& u8(int v) {
        out.push_back(static_cast<char>(v));
        return *this;
    }
    Writer& text(const std::string& t) {
        out += t;
        return *this;
    }
};

// A file of type "Note" with the records "xyz" (key "a") and "12" (key "bb"),
// as the first save of a fresh file lays it out.
std::string twoRecordFile() {
    Writer w;
    w.i32(0).i32(28).i32(37).i32(46).i32(47).i32(0).i32(0);  // header, reserved
    w.u8(4).text("Note").i32(0);                             // type name
    w.i32(2).text("xyz").text("12");                         // count, records at 41, 44
    w.u8(0);                                                 // no free blocks
    w.u8(2);
    w.u8(2).text("a").i32(0).i32(41).i32(3);
    w.u8(3).text("bb").i32(1).i32(44).i32(2);
    return w.out;
}

struct ArrayFixture {
    explicit ArrayFixture(std::string content = {}) : stream(std::move(content)) {}
    std::stringstream stream;
    NoteFactory factory;
    ArrayFile file{stream, factory};
};

TEST(ArrayFileTest, FirstSaveOfAFreshFileIsByteExact) {
    ArrayFixture f;
    f.file.load(true);
    EXPECT_EQ(f.file.getItemCount(), 0);
    ASSERT_TRUE(f.file.addItem(note("a", "xyz")));
    ASSERT_TRUE(f.file.addItem(note("bb", "12")));
    f.file.save();
    EXPECT_EQ(f.stream.str(), twoRecordFile());
    EXPECT_EQ(f.file.getDataSite(), 28 + 1 + 4 + 4);
}

TEST(ArrayFileTest, LongNamesAndKeysTakeTheEscapedLength) {
    ArrayFixture f;
    f.factory.name = std::string(255, 'T');
    ASSERT_TRUE(
        f.file.addItem(Lumora::makeHandle<NoteItem>(bytes(std::string(253, 'k')), f.factory.name)));
    ASSERT_TRUE(
        f.file.addItem(Lumora::makeHandle<NoteItem>(bytes(std::string(254, 'k')), f.factory.name)));
    f.file.save();
    EXPECT_EQ(f.file.getDataSite(), 28 + 5 + 255 + 4);
    const std::string image = f.stream.str();
    EXPECT_EQ(image.substr(28, 5), std::string("\xFF\xFF\0\0\0", 5));

    // The record table, after the empty free table: keys 253 and 254 bytes long.
    const std::size_t table = f.file.getDataSite() + 4 + 1 + 1;
    EXPECT_EQ(static_cast<unsigned char>(image[table]), 254);
    EXPECT_EQ(image.substr(table + 1 + 253 + 12, 5), std::string("\xFF\xFF\0\0\0", 5));

    ArrayFixture reread(image);
    reread.factory.name = f.factory.name;
    reread.file.load(true);
    EXPECT_TRUE(reread.file.findItem(bytes(std::string(254, 'k'))));
}

TEST(ArrayFileTest, UnchangedSaveRewritesNoRecord) {
    ArrayFixture f(twoRecordFile());
    f.file.load(true);
    f.file.save();
    EXPECT_EQ(as(f.file.getItem(0)).writes + as(f.file.getItem(1)).writes, 0);
    EXPECT_EQ(f.stream.str(), twoRecordFile());
}

TEST(ArrayFileTest, SameSizeRewritesInPlaceAndOtherSizesMoveAndMerge) {
    ArrayFixture f(twoRecordFile());
    f.file.load(true);
    as(f.file.getItem(0)).set("abc");
    f.file.save();
    EXPECT_EQ(f.file.getItem(0)->getOffset(), 41);
    EXPECT_EQ(f.stream.str().substr(41, 3), "abc");
    EXPECT_TRUE(f.file.getFreeBlocks().empty());

    as(f.file.getItem(0)).set("longer!");
    f.file.save();
    EXPECT_EQ(f.file.getItem(0)->getOffset(), 46);
    EXPECT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 3}}));

    as(f.file.getItem(1)).set("123456");
    f.file.save();
    EXPECT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 5}}));

    ArrayFixture reread(f.stream.str());
    reread.file.load(true);
    EXPECT_EQ(as(reread.file.access(bytes("a"))).data, "longer!");
    EXPECT_EQ(as(reread.file.access(bytes("bb"))).data, "123456");
    EXPECT_EQ(reread.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 5}}));
}

TEST(ArrayFileTest, BestFitTakesTheEndOfTheBlock) {
    ArrayFixture f;
    f.file.addItem(note("a", std::string(59, 'a')));  // 41 .. 100
    f.file.addItem(note("b", std::string(30, 'b')));  // 100 .. 130
    f.file.addItem(note("c", std::string(5, 'c')));
    f.file.save();
    f.file.removeItem(bytes("b"));
    f.file.save();
    ASSERT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{100, 30}}));

    f.file.addItem(note("d", std::string(10, 'd')));
    f.file.save();
    EXPECT_EQ(f.file.findItem(bytes("d"))->getOffset(), 120);
    EXPECT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{100, 20}}));
}

TEST(ArrayFileTest, EqualFreeBlocksAreUsedInTheOrderFreed) {
    ArrayFixture f;
    f.file.addItem(note("a", "aaaaa"));  // 41
    f.file.addItem(note("x", "x"));
    f.file.addItem(note("b", "bbbbb"));  // 47
    f.file.addItem(note("y", "y"));
    f.file.save();
    f.file.removeItem(bytes("b"));
    f.file.removeItem(bytes("a"));
    f.file.save();
    ASSERT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 5}, {47, 5}}));
    f.file.addItem(note("c", "ccccc"));
    f.file.save();
    EXPECT_EQ(f.file.findItem(bytes("c"))->getOffset(), 47);
}

TEST(ArrayFileTest, RemovedItemsKeepOrFreeTheirRecords) {
    ArrayFixture f(twoRecordFile());
    f.file.load(true);
    const Handle<ArrayFileItem> a = f.file.findItem(bytes("a"));
    f.file.removeItem(bytes("a"));
    EXPECT_FALSE(f.file.findItem(bytes("a")));
    ASSERT_TRUE(f.file.addItem(a));  // the same object: keeps its record
    f.file.save();
    EXPECT_EQ(a->getOffset(), 41);
    EXPECT_EQ(as(a).writes, 0);
    EXPECT_TRUE(f.file.getFreeBlocks().empty());

    f.file.removeItem(bytes("a"));
    f.file.addItem(note("a", "newer"));  // a new object under the key: a new record
    f.file.save();
    EXPECT_EQ(f.file.findItem(bytes("a"))->getOffset(), 46);
    EXPECT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 3}}));

    EXPECT_FALSE(f.file.addItem(Lumora::makeHandle<NoteItem>(bytes("x"), "Other")));
    EXPECT_EQ(f.file.getItemCount(), 2);
}

TEST(ArrayFileTest, RecordsAddedAfterEveryRemovalDoNotLandOnFreeSpace) {
    ArrayFixture f(twoRecordFile());
    f.file.load(true);
    f.file.removeItem(bytes("a"));
    f.file.removeItem(bytes("bb"));
    f.file.save();
    ASSERT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 5}}));
    f.file.addItem(note("c", "0123456789"));
    f.file.save();
    EXPECT_EQ(f.file.findItem(bytes("c"))->getOffset(), 46);
    f.file.addItem(note("d", "four"));
    f.file.save();  // from the free block, so it must not overlap "c"
    ArrayFixture reread(f.stream.str());
    reread.file.load(true);
    EXPECT_EQ(as(reread.file.access(bytes("c"))).data, "0123456789");
    EXPECT_EQ(as(reread.file.access(bytes("d"))).data, "four");
}

TEST(ArrayFileTest, LazyLoadReadsEachRecordOnceAndWritesNothingUnread) {
    ArrayFixture f(twoRecordFile());
    f.file.load(false);
    const Handle<ArrayFileItem> a = f.file.findItem(bytes("a"));
    EXPECT_EQ(f.file.getItem(0), a);
    EXPECT_EQ(as(a).reads, 0);
    EXPECT_TRUE(a->updateDirty());
    EXPECT_EQ(as(f.file.access(bytes("a"))).data, "xyz");
    f.file.access(bytes("a"));
    EXPECT_EQ(as(a).reads, 1);
    EXPECT_FALSE(a->updateDirty());

    f.file.save();
    EXPECT_EQ(as(f.file.getItem(1)).writes, 0);
    EXPECT_EQ(f.stream.str(), twoRecordFile());

    // A changed unread item keeps the record table in step with its bytes.
    as(f.file.getItem(1)).set("99");
    f.file.save();
    ArrayFixture reread(f.stream.str());
    reread.file.load(true);
    EXPECT_EQ(as(reread.file.access(bytes("bb"))).data, "99");
}

TEST(ArrayFileTest, ReservedHeaderBytesAreNeverWritten) {
    std::string image = twoRecordFile();
    image.replace(20, 8, 8, '\xAA');
    ArrayFixture f(image);
    f.file.load(true);
    as(f.file.getItem(0)).set("changed");
    f.file.save();
    EXPECT_EQ(f.stream.str().substr(20, 8), std::string(8, '\xAA'));
}

TEST(ArrayFileTest, OverlappingFreeBlocksAreIgnored) {
    Writer w;
    w.i32(0).i32(28).i32(37).i32(51).i32(68).i32(0).i32(0).u8(4).text("Note").i32(0);
    w.i32(0).text(std::string(10, '-'));    // 41 .. 51
    w.u8(2).i32(41).i32(6).i32(45).i32(4);  // the second overlaps
    w.u8(0);
    ArrayFixture f(w.out);
    f.file.load(true);
    EXPECT_EQ(f.file.getFreeBlocks(), (std::vector<ArrayFile::Block>{{41, 6}}));
}

struct Rejection {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string message;
};

void put32(std::string& image, std::size_t at, std::int32_t value) {
    Writer w;
    w.i32(value);
    image.replace(at, 4, w.out);
}

TEST(ArrayFileTest, DamagedFilesAreRejected) {
    const Rejection cases[] = {
        {"version", [](std::string& s) { put32(s, 0, 1); }, "ArrayFile::read(): invalid version"},
        {"format", [](std::string& s) { put32(s, 4, 27); }, "ArrayFile::read(): invalid format"},
        {"type", [](std::string& s) { s[29] = 'M'; },
         "ArrayFile::read(): invalid ArrayFileItem type"},
        {"count", [](std::string& s) { put32(s, 37, 3); },
         "ArrayFile::read(): invalid number of Items"},
        {"positions", [](std::string& s) { put32(s, 65, 0); },
         "ArrayFile::read(): invalid number of Items"},
        {"record past the end", [](std::string& s) { put32(s, 54, 76); },
         "ArrayFile::read(): invalid offset"},
        {"record over the header", [](std::string& s) { put32(s, 54, 4); },
         "ArrayFile::read(): invalid offset"},
        {"negative size", [](std::string& s) { put32(s, 58, -1); },
         "ArrayFile::read(): invalid offset"},
        {"table past the end", [](std::string& s) { put32(s, 16, 1000); },
         "ArrayFile::read(): invalid offset"},
        {"huge table count",
         [](std::string& s) { s.replace(47, 1, std::string("\xFF\xFF\xFF\xFF\x7F", 5)); },
         "ArrayFile::read(): unexpected end of file"},
        {"huge name length",
         [](std::string& s) { s.replace(28, 1, std::string("\xFF\x00\x00\x00\x40", 5)); },
         "ArrayFile::read(): unexpected end of file"},
        {"truncated table", [](std::string& s) { s.resize(s.size() - 3); },
         "ArrayFile::read(): unexpected end of file"},
    };
    for (const auto& c : cases) {
        std::string image = twoRecordFile();
        c.damage(image);
        ArrayFixture f(image);
        try {
            f.file.load(true);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }

    ArrayFixture newFile(std::string("\0\0", 2));  // shorter than a word: a new file
    EXPECT_NO_THROW(newFile.file.load(true));
}

// A reader may go on with what it read of a damaged file and save it again:
// what it saves must be what a later load reads.
TEST(ArrayFileTest, SavingAfterAFailedLoadKeepsTheNewRecords) {
    std::string image = twoRecordFile();
    image.resize(image.size() - 3);  // the table keeps "a" but loses "bb"
    ArrayFixture f(image);
    EXPECT_THROW(f.file.load(true), std::range_error);
    ASSERT_TRUE(f.file.addItem(note("a", "new")));
    ASSERT_TRUE(f.file.addItem(note("bb", "22")));
    f.file.save();

    ArrayFixture reread(f.stream.str());
    reread.file.load(true);
    ASSERT_EQ(reread.file.getItemCount(), 2);
    EXPECT_EQ(as(reread.file.findItem(bytes("a"))).data, "new");
    EXPECT_EQ(as(reread.file.findItem(bytes("bb"))).data, "22");

    // A key the table still names but nobody added again is not written on.
    ArrayFixture partial(image);
    EXPECT_THROW(partial.file.load(true), std::range_error);
    ASSERT_TRUE(partial.file.addItem(note("bb", "22")));
    partial.file.save();
    ArrayFixture again(partial.stream.str());
    ASSERT_NO_THROW(again.file.load(true));
    ASSERT_EQ(again.file.getItemCount(), 1);
    EXPECT_EQ(as(again.file.getItem(0)).data, "22");
}

TEST(ArrayFileTest, ErrorKindsOfAccessAndSave) {
    ArrayFixture f(twoRecordFile());
    f.file.load(false);
    f.file.addItem(note("new", "n"));
    EXPECT_THROW(
        {
            try {
                f.file.access(bytes("new"));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ArrayFile::access(): failed to find item");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(f.file.access(bytes("none")));

    f.factory.name = "Notes";  // the name grows, so the data site would move
    EXPECT_THROW(f.file.save(), std::invalid_argument);

    ArrayFixture unnamed;
    unnamed.factory.name = "";
    EXPECT_THROW(unnamed.file.save(), std::length_error);
}

class JournaledFileTest : public ::testing::Test {
protected:
    zoq::test::TempDir dir;
    std::filesystem::path path = dir / "cache.dat";
    NoteFactory factory;

    std::string contents() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(JournaledFileTest, FailedSaveLeavesFileAndStateAsBefore) {
    std::ofstream(path, std::ios::binary) << twoRecordFile();
    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
    ArrayFile file(stream, factory, path);
    file.load(true);

    const Handle<ArrayFileItem> aItem = file.getItem(0);
    const Handle<ArrayFileItem> bbItem = file.getItem(1);
    auto& a = as(aItem);
    a.set("abc");  // in place
    auto& bb = as(bbItem);
    bb.set("a longer record");
    bb.failWrite = true;
    EXPECT_THROW(file.save(), std::runtime_error);
    EXPECT_EQ(contents(), twoRecordFile());
    EXPECT_FALSE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
    EXPECT_TRUE(a.mustWrite());

    bb.failWrite = false;
    file.save();
    EXPECT_FALSE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
    std::stringstream reread(contents());
    ArrayFile copy(reread, factory);
    copy.load(true);
    EXPECT_EQ(as(copy.access(bytes("a"))).data, "abc");
    EXPECT_EQ(as(copy.access(bytes("bb"))).data, "a longer record");
}

TEST_F(JournaledFileTest, LoadRollsBackASaveCutShortByACrash) {
    std::ofstream(path, std::ios::binary) << twoRecordFile();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        zoq::platform::RollbackJournal journal(path);
        journal.write(41, std::string_view("###"));
        _exit(0);  // no destructor: the journal stays behind
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));

    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
    ArrayFile file(stream, factory, path);
    file.load(true);
    EXPECT_EQ(as(file.access(bytes("a"))).data, "xyz");
    EXPECT_EQ(contents(), twoRecordFile());
}

}  // namespace
