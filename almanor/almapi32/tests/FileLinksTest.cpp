#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmFileLinks.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

class FileLinksTest : public PlannerTest {
protected:
    FileLinksTest() {
        planner_ = AlmAPISectionOpen(file_, "Planner");
        owner_ = addRecord(planner_, {{9, "day"}});
    }
    ~FileLinksTest() override { AlmAPIRecordClose(owner_); }

    static AlmFileLinkInfo info(const char* path, const char* parameters = nullptr,
                                const char* description = nullptr) {
        AlmFileLinkInfo i{};
        i.size = sizeof i;
        i.version = ALMAPI_FILELINK_VERSION;
        i.path = const_cast<char*>(path);
        i.parameters = const_cast<char*>(parameters);
        i.description = const_cast<char*>(description);
        return i;
    }
    HALMRECORD link(const char* path, const char* parameters = nullptr,
                    const char* description = nullptr) {
        const AlmFileLinkInfo i = info(path, parameters, description);
        return AlmAPICreateFileLink(owner_, &i);
    }
    static int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }

    HALMSECTION planner_ = nullptr;
    HALMRECORD owner_ = nullptr;
};

// A block with room for the header and texts, and a canary behind it.
struct Block {
    explicit Block(uint32_t size) : bytes(size + 16, '\x7E'), size(size) {}
    AlmFileLinkInfo* info() { return reinterpret_cast<AlmFileLinkInfo*>(bytes.data()); }
    bool canaryIntact() const {
        for (std::size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != '\x7E') {
                return false;
            }
        }
        return true;
    }
    alignas(AlmFileLinkInfo) std::vector<char> bytes;
    uint32_t size;
};

}  // namespace

TEST_F(FileLinksTest, BadBlocksAreRefused) {
    AlmFileLinkInfo old = info("/opt/tools/app");
    old.version = 0x5FFFF;
    AlmFileLinkInfo small = info("/opt/tools/app");
    small.size = sizeof small - 1;
    AlmFileLinkInfo empty = info("");
    for (const AlmFileLinkInfo* i :
         {&old, &small, &empty, static_cast<AlmFileLinkInfo*>(nullptr)}) {
        AlmAPIGetErrorCode();
        EXPECT_EQ(AlmAPICreateFileLink(owner_, i), nullptr);
        EXPECT_EQ(errorNumber(), 9);
    }
    // The reminder section may not own file links.
    HALMSECTION reminders = AlmAPISectionOpen(file_, "__REMINDER");
    HALMRECORD reminder = addRecord(reminders, {});
    const AlmFileLinkInfo ok = info("/opt/tools/app");
    EXPECT_EQ(AlmAPICreateFileLink(reminder, &ok), nullptr);
    EXPECT_EQ(errorNumber(), 9);
    AlmAPIRecordClose(reminder);
    EXPECT_EQ(AlmAPIEnumFileLink(owner_, 0), nullptr);
}

TEST_F(FileLinksTest, PathAndParametersReadBackApart) {
    HALMRECORD tool = link("/opt/tools/app", "/open", "Open it");
    ASSERT_NE(tool, nullptr);
    HALMRECORD note = link("/home/u/My Files/note.txt");
    ASSERT_NE(note, nullptr);

    uint32_t size = 0;
    EXPECT_EQ(AlmAPIGetFileLinkData(tool, nullptr, &size), 0);
    const uint32_t needed =
        sizeof(AlmFileLinkInfo) + std::strlen("/opt/tools/app /open") + std::strlen("Open it") + 3;
    EXPECT_EQ(size, needed);
    Block block(needed);
    size = block.size;
    const int32_t written = AlmAPIGetFileLinkData(tool, block.info(), &size);
    EXPECT_EQ(written, static_cast<int32_t>(needed - 1));
    EXPECT_EQ(block.info()->size, sizeof(AlmFileLinkInfo));
    EXPECT_EQ(block.info()->version, ALMAPI_FILELINK_VERSION);
    EXPECT_STREQ(block.info()->path, "/opt/tools/app");
    EXPECT_STREQ(block.info()->parameters, "/open");
    EXPECT_STREQ(block.info()->description, "Open it");
    EXPECT_TRUE(block.canaryIntact());

    Block whole(512);
    size = whole.size;
    ASSERT_GT(AlmAPIGetFileLinkData(note, whole.info(), &size), 0);
    EXPECT_STREQ(whole.info()->path, "/home/u/My Files/note.txt");
    EXPECT_EQ(whole.info()->parameters, nullptr);
    EXPECT_STREQ(whole.info()->description, "");
    AlmAPIRecordClose(tool);
    AlmAPIRecordClose(note);
}

TEST_F(FileLinksTest, SmallBlocksGetWhatFits) {
    HALMRECORD tool = link("/opt/tools/app", "/open", "Open it");
    const uint32_t needed = sizeof(AlmFileLinkInfo) + 20 + 7 + 3;
    for (uint32_t room : {static_cast<uint32_t>(sizeof(AlmFileLinkInfo)), 8u,
                          static_cast<uint32_t>(sizeof(AlmFileLinkInfo) + 10)}) {
        Block block(room);
        uint32_t size = room;
        const int32_t written = AlmAPIGetFileLinkData(tool, block.info(), &size);
        EXPECT_EQ(size, needed) << room;
        EXPECT_LE(written, static_cast<int32_t>(room)) << room;
        EXPECT_TRUE(block.canaryIntact()) << room;
        if (room == sizeof(AlmFileLinkInfo)) {
            EXPECT_EQ(written, static_cast<int32_t>(room));
            EXPECT_EQ(block.info()->size, room);
            EXPECT_EQ(block.info()->path, nullptr);
        }
        if (room > sizeof(AlmFileLinkInfo)) {
            EXPECT_STREQ(block.info()->path, "/opt/tool");  // cut, and no parameters
            EXPECT_EQ(block.info()->parameters, nullptr);
        }
    }
    AlmAPIRecordClose(tool);
}

TEST_F(FileLinksTest, EnumerateAndDelete) {
    HALMRECORD first = link("/opt/a");
    HALMRECORD second = link("/opt/b");
    // An ordinary link to another record is no file link.
    HALMRECORD other = addRecord(planner_, {{9, "other"}});
    ASSERT_EQ(AlmAPIRecordLinkInsert(owner_, other), 1);
    auto pathOf = [](HALMRECORD r) {
        Block block(256);
        uint32_t size = block.size;
        AlmAPIGetFileLinkData(r, block.info(), &size);
        std::string path = block.info()->path != nullptr ? block.info()->path : "";
        AlmAPIRecordClose(r);
        return path;
    };
    EXPECT_EQ(pathOf(AlmAPIEnumFileLink(owner_, 0)), "/opt/a");
    EXPECT_EQ(pathOf(AlmAPIEnumFileLink(owner_, 1)), "/opt/b");
    EXPECT_EQ(AlmAPIEnumFileLink(owner_, 2), nullptr);

    EXPECT_EQ(AlmAPIDeleteFileLink(owner_, first), 1);
    EXPECT_EQ(AlmAPIDeleteFileLink(owner_, first), 0);
    EXPECT_EQ(pathOf(AlmAPIEnumFileLink(owner_, 0)), "/opt/b");
    EXPECT_EQ(AlmAPIEnumFileLink(owner_, 1), nullptr);
    EXPECT_EQ(AlmAPIDeleteFileLink(owner_, other), 0);  // not a file link
    EXPECT_EQ(AlmAPIRecordLinkExists(owner_), 1);
    for (HALMRECORD r : {first, second, other}) {
        AlmAPIRecordClose(r);
    }
}

TEST_F(FileLinksTest, IncludedFileNameIsThePlannerFile) {
    std::vector<char> buffer(ALMAPI_PATH_BUFFER + 16, '\x7E');
    ASSERT_EQ(AlmAPIFileGetIncludedFilename(planner_, buffer.data()), 1);
    EXPECT_EQ(std::string(buffer.data()), std::filesystem::path(path_).lexically_normal().string());

    // No real file has a path longer than the buffer: hand one in.
    almback::VIRTUALFILE longer;
    longer.path = "/" + std::string(4999, 'x');
    std::fill(buffer.begin(), buffer.end(), '\x7E');
    EXPECT_EQ(almapi::includedPathOf(longer, buffer.data()), 0);
    for (char c : buffer) {
        ASSERT_EQ(c, '\x7E');
    }
    EXPECT_EQ(AlmAPIFileGetIncludedFilename(reinterpret_cast<HALMSECTION>(0x7777), buffer.data()),
              0);
    EXPECT_EQ(errorNumber(), 1);
}

TEST_F(FileLinksTest, InboxMessagesArePosted) {
    const int32_t values[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(AlmAPIMessageToInbox(42, values), 1);
    char name[255] = {};
    ASSERT_EQ(almback::AlmInbox::ownerName(42, name, sizeof name), 1);
    const auto stored = almback::AlmInbox::messages(name);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, 1);
    EXPECT_EQ(stored[0].subject, "dummy");
    EXPECT_EQ(stored[0].flag, 1);
    EXPECT_EQ(stored[0].values[0], 1);
    EXPECT_EQ(stored[0].values[4], 5);
    EXPECT_EQ(stored[0].posted.size(), 19u);
    EXPECT_EQ(AlmAPIMessageToInbox(42, nullptr), 0);
}
