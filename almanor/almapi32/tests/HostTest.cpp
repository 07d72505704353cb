#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmHostApi.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"

using almtest::ApiTest;

namespace {

class HostTest : public ApiTest {
protected:
    HostTest() : path_(makePlanner()) {}
    ~HostTest() override {
        while (AlmAPITermFromHost(0) == 1 && sessionCount() > 0) {
        }
        if (file_ != almback::kNoHandle) {
            almback::AlmFiles::closeFile(file_);
        }
    }

    static int sessionCount() {
        std::lock_guard lock(almapi::libraryLock());
        return almapi::processSession() != nullptr ? 1 : 0;
    }
    static std::vector<almback::Handle> listed(HALMSESSION session) {
        std::lock_guard lock(almapi::libraryLock());
        std::vector<almback::Handle> files;
        for (const auto& entry : session->openFiles) {
            files.push_back(entry->file);
        }
        return files;
    }
    HALMFILE hostFile() {
        if (file_ == almback::kNoHandle) {
            file_ = almtest::openPlanner(path_);
        }
        return almapi::toApi(file_);
    }

    std::string path_;
    almback::Handle file_ = almback::kNoHandle;
};

TEST_F(HostTest, SessionsAreSharedAndCounted) {
    HALMSESSION first = AlmAPIInitFromHost(window_, nullptr, 77, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags, AlmSession::kHostSession);
    EXPECT_EQ(first->backendHandle, 77u);
    EXPECT_EQ(first->hostWord, 0);
    EXPECT_EQ(first->directoryCache, nullptr);
    EXPECT_EQ(AlmAPIInitFromHost(nullptr, nullptr, 5, 0), first);
    EXPECT_EQ(AlmAPITermFromHost(0), 1);
    EXPECT_EQ(sessionCount(), 1);
    EXPECT_EQ(AlmAPITermFromHost(0), 1);
    EXPECT_EQ(sessionCount(), 0);
    // No login was made, so none is undone.
    almtest::expectNoSessionTrace();
    EXPECT_EQ(AlmAPITermFromHost(0), 1);
    EXPECT_NE(AlmAPIInitFromHost(window_, nullptr, 78, 0), nullptr);
}

TEST_F(HostTest, OpenedFilesAreListedAndClosingRemovesTheFirst) {
    HALMSESSION session = AlmAPIInitFromHost(window_, nullptr, 1, 0);
    HALMFILE file = hostFile();
    EXPECT_EQ(AlmAPIFileOpenedByHost(session, file), file);
    EXPECT_EQ(AlmAPIFileOpenedByHost(session, file), file);
    EXPECT_EQ(listed(session), (std::vector<almback::Handle>{file_, file_}));
    EXPECT_EQ(AlmAPIFileGetPrivilege(file), 5);
    EXPECT_EQ(AlmAPIFileClosingByHost(file), 1);
    EXPECT_EQ(listed(session).size(), 1u);
    EXPECT_EQ(AlmAPIFileClosingByHost(almapi::toApi(9999)), 1);
    EXPECT_EQ(listed(session).size(), 1u);
    // The back end's file stays open: the host closes it.
    EXPECT_EQ(almback::AlmFiles::levelHeld(file_), 5);
}

TEST_F(HostTest, CodeStringsOnlyForTheSessionsFiles) {
    HALMSESSION session = AlmAPIInitFromHost(window_, nullptr, 1, 0);
    HALMFILE file = hostFile();
    almback::testing::setLanguage(file_, "1031");
    char language[8] = "x";
    char charset[16] = "x";
    EXPECT_EQ(AlmAPIFileCCStrInfo(session, file, language, 8, charset, 16), 0);
    EXPECT_STREQ(language, "x");
    EXPECT_STREQ(charset, "x");
    AlmAPIFileOpenedByHost(session, file);
    EXPECT_EQ(AlmAPIFileCCStrInfo(session, file, language, 8, charset, 16), 1);
    EXPECT_STREQ(language, "1031");
    EXPECT_STREQ(charset, "UTF-8");
}

TEST_F(HostTest, InitAndFileInfo) {
    HALMSESSION session = AlmAPIInitFromHost(window_, nullptr, 1, 0);
    char text[ALMAPI_INIT_INFO_SIZE] = {};
    EXPECT_EQ(AlmAPIGetInitInfo(session, text), 1);
    EXPECT_NE(std::string(text).find("Almanor"), std::string::npos) << text;
    std::vector<char> path(ALMAPI_PATH_MAX, 'x');
    EXPECT_EQ(AlmAPIGetFileInfo(hostFile(), path.data()), 1);
    EXPECT_EQ(std::string(path.data()), path_);
    EXPECT_EQ(AlmAPIGetFileInfo(almapi::toApi(9999), path.data()), 0);
}

TEST_F(HostTest, APathLongerThanTheBufferWritesNothing) {
    almback::VIRTUALFILE name;
    name.path = "/" + std::string(4999, 'a');
    // The documented buffer with a canary after it.
    std::vector<char> buffer(ALMAPI_PATH_MAX + 64, '#');
    EXPECT_EQ(almapi::platformPath(name, buffer.data()), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'), ALMAPI_PATH_MAX + 64);
    name.path.resize(ALMAPI_PATH_MAX - 1);
    EXPECT_EQ(almapi::platformPath(name, buffer.data()), 1);
    EXPECT_EQ(std::strlen(buffer.data()), ALMAPI_PATH_MAX - 1u);
    EXPECT_EQ(buffer[ALMAPI_PATH_MAX], '#');
}

// Every export of the host, options, checksum, RTF and scheduling functions at
// its fixed ordinal.
TEST(OrdinalTable, HostOptionsAndSchedulingExports) {
    const std::pair<int, void*> table[] = {
        {480, reinterpret_cast<void*>(&AlmAPIRecordHasSchedInfo)},
        {481, reinterpret_cast<void*>(&AlmAPIRecordGetAttendeeList)},
        {482, reinterpret_cast<void*>(&AlmAPIRecordGetSchedInfo)},
        {485, reinterpret_cast<void*>(&AlmAPIRecordAttendeeGetFirst)},
        {487, reinterpret_cast<void*>(&AlmAPIRecordAttendeeGetNext)},
        {1000, reinterpret_cast<void*>(&AlmAPIInitFromHost)},
        {1001, reinterpret_cast<void*>(&AlmAPITermFromHost)},
        {1002, reinterpret_cast<void*>(&AlmAPIFileOpenedByHost)},
        {1003, reinterpret_cast<void*>(&AlmAPIFileClosingByHost)},
        {1004, reinterpret_cast<void*>(&AlmAPIGetInitInfo)},
        {1005, reinterpret_cast<void*>(&AlmAPIGetFileInfo)},
        {1600, reinterpret_cast<void*>(&AlmAPIUpdateCrc)},
        {1601, reinterpret_cast<void*>(&AlmAPIOptionsOpen)},
        {1602, reinterpret_cast<void*>(&AlmAPIOptionsFieldGet)},
        {1603, reinterpret_cast<void*>(&AlmAPIOptionsClose)},
        {1604, reinterpret_cast<void*>(&AlmAPIRTF2Plain)},
        {1607, reinterpret_cast<void*>(&AlmAPIFileCCStrInfo)},
    };
    for (const auto& [ordinal, proc] : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(ordinal), proc) << ordinal;
    }
}

}  // namespace
