#include <cstring>
#include <functional>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::ApiTest;
using almtest::expectNoSessionTrace;
using zoq::test::ScopedEnv;

namespace {

std::string qolvarRoot(const char* version) {
    return std::string(ZOQ_TEST_BUILD_DIR) + "/tests/qolvar-" + version;
}

}  // namespace

TEST_F(ApiTest, InitOpensOneSessionThatTermCloses) {
    int32_t error = -100;
    HALMSESSION session =
        init(&error, ALMAPI_INIT_REGISTER_WINDOW | ALMAPI_INIT_LOGIN1 | ALMAPI_INIT_LOGIN8);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(almback::AlmLogin::state().lastLoginFlags, 0x49);
    EXPECT_EQ(almback::AlmLogin::state().logins, 1u);
    EXPECT_EQ(almutil::state().windows, 1u);

    // A second call only counts, and writes 0 to the error.
    error = -100;
    EXPECT_EQ(init(&error, 0, nullptr), session);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AlmAPITerm(session), 1);
    EXPECT_EQ(almback::AlmLogin::state().logins, 1u);

    // A foreign handle changes nothing.
    AlmSession foreign;
    EXPECT_EQ(AlmAPITerm(&foreign), 0);
    EXPECT_EQ(almback::AlmLogin::state().logins, 1u);

    EXPECT_EQ(AlmAPITerm(session), 1);
    expectNoSessionTrace();
    EXPECT_EQ(AlmAPITerm(session), 1);  // no session any more
}

TEST_F(ApiTest, InitUndoesEveryStepOfAFailure) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        const char* access;
        int32_t flags;
        int32_t expected;
    };
    const int32_t flags = ALMAPI_INIT_REGISTER_WINDOW;
    // The interface refuses the pointer value -1 as an access string.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is the point
    const char* notAPointer = reinterpret_cast<const char*>(intptr_t{-1});
    zoq::test::TempDir emptyRoot;
    const Case cases[] = {
        {"no QOLVAR32", [&] { setenv("ZOQ_INSTALL_ROOT", emptyRoot.path().c_str(), 1); }, "pekt",
         flags, -1},
        {"QOLVAR32 5.0", [] { setenv("ZOQ_INSTALL_ROOT", qolvarRoot("5.0.0.0").c_str(), 1); },
         "pekt", flags, -2},
        {"null access", [] {}, nullptr, flags, -3},
        {"access -1", [] {}, notAPointer, flags, -3},
        {"empty access", [] {}, "", flags, -3},
        {"hook refused", [] { almutil::testing::setFault(2106, true); }, "pekt", flags, -4},
        {"no memory", [] { almapi::testing::failSessionAllocation(true); }, "pekt", flags, -5},
        {"almutil start", [] { almutil::testing::setFault(2100, true); }, "pekt", flags, -6},
        {"window refused", [] { almutil::testing::setFault(3253, true); }, "pekt", flags, -7},
        {"back end start", [] { almback::testing::setFault(1100, 0); }, "pekt", flags, -8},
        {"strict login", [] { almback::testing::setFault(2111, 2); }, "pekt",
         flags | ALMAPI_INIT_STRICT, -9},
        {"wrong access", [] {}, "nope", flags, 51},
        {"login refused", [] { almback::testing::setFault(2111, 0); }, "pekt", flags, 51},
        {"no login handle", [] { almback::testing::setFault(2102, 0); }, "pekt", flags, 51},
        {"strict handle", [] { almback::testing::setFault(2102, 2); }, "pekt",
         flags | ALMAPI_INIT_STRICT, 51},
        {"no cache", [] { almback::testing::setFault(3112, 0); }, "pekt", flags, 50},
        {"missing strings", [] { almutil::testing::setFault(7112, true); }, "pekt", flags, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* root = getenv("ZOQ_INSTALL_ROOT");
        const std::string savedRoot = root != nullptr ? root : "";
        c.inject();
        int32_t error = -100;
        EXPECT_EQ(init(&error, c.flags, c.access), nullptr);
        EXPECT_EQ(error, c.expected);
        expectNoSessionTrace();
        if (root != nullptr) {
            setenv("ZOQ_INSTALL_ROOT", savedRoot.c_str(), 1);
        } else {
            unsetenv("ZOQ_INSTALL_ROOT");
        }
        almutil::testing::clearFaults();
        almback::testing::clearFaults();
    }
    // Missing strings leave api error 41 pending, naming the string.
    almutil::testing::setFault(7112, true);
    int32_t error = -100;
    EXPECT_EQ(init(&error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x80630029u);
}

TEST_F(ApiTest, VersionCheckComparesTheFirstTwoCharacters) {
    struct Case {
        const char* version;
        int32_t expected;
    };
    for (const Case& c : {Case{"3.1.0.0", 0}, Case{"4.5.0.0", 0}, Case{"5.0.0.0", -2}}) {
        SCOPED_TRACE(c.version);
        ScopedEnv root("ZOQ_INSTALL_ROOT", qolvarRoot(c.version));
        int32_t error = -100;
        HALMSESSION session = init(&error);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(session != nullptr, c.expected == 0);
        AlmAPITerm(session);
        expectNoSessionTrace();
    }
    // Without capability 3 there is no check at all.
    setBackend("Capability3", 0);
    ScopedEnv root("ZOQ_INSTALL_ROOT", qolvarRoot("5.0.0.0"));
    int32_t error = -100;
    HALMSESSION session = init(&error);
    EXPECT_NE(session, nullptr);
    EXPECT_EQ(AlmAPITerm(session), 1);
}

TEST_F(ApiTest, CapabilitySixUsesThePlainLogin) {
    setBackend("Capability6", 1);
    int32_t error = -100;
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AlmAPITerm(session), 1);
    expectNoSessionTrace();
}

TEST_F(ApiTest, AccessStringIsASetting) {
    setBackendText("AccessString", "other");
    int32_t error = -100;
    EXPECT_EQ(init(&error), nullptr);
    EXPECT_EQ(error, 51);
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "other");
    EXPECT_NE(session, nullptr);
    AlmAPITerm(session);
}

TEST_F(ApiTest, VersionTextIsCutToTheBufferAndAnswersItsFullLength) {
    char buffer[32];
    const uint16_t length = AlmAPIVersion(buffer, sizeof buffer);
    EXPECT_GT(length, 0);
    EXPECT_EQ(std::strlen(buffer), length);
    char one[1] = {'x'};
    EXPECT_EQ(AlmAPIVersion(one, 1), length);
    EXPECT_EQ(one[0], '\0');
    // Only the low 16 bits of the size count.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(AlmAPIVersion(small, 0x10000u + 3), length);
    EXPECT_EQ(std::strlen(small), 2u);
}

TEST_F(ApiTest, OrdinalsBindTheExports) {
    EXPECT_EQ(AlmAPIProcByOrdinal(101), reinterpret_cast<void*>(&AlmAPIInit));
    EXPECT_EQ(AlmAPIProcByOrdinal(821), reinterpret_cast<void*>(&AlmAPIGetErrorCode));
    EXPECT_EQ(AlmAPIProcByOrdinal(1215), reinterpret_cast<void*>(&AlmAPIGetDateTime));
    EXPECT_EQ(AlmAPIProcByOrdinal(706), reinterpret_cast<void*>(&AlmAPISectionClass));
    EXPECT_EQ(AlmAPIProcByOrdinal(103), nullptr);
}

TEST_F(ApiTest, LinkFindAndFileLinkExportsStandAtTheirOrdinals) {
    const struct {
        int ordinal;
        void* proc;
    } table[] = {
        {493, reinterpret_cast<void*>(&AlmAPIRecordLinkGetFirst)},
        {494, reinterpret_cast<void*>(&AlmAPIRecordLinkGetNext)},
        {495, reinterpret_cast<void*>(&AlmAPIRecordLinkInsert)},
        {496, reinterpret_cast<void*>(&AlmAPIRecordLinkExists)},
        {497, reinterpret_cast<void*>(&AlmAPIRecordLinkBreak)},
        {498, reinterpret_cast<void*>(&AlmAPIRecordLinkGetFirstEx)},
        {499, reinterpret_cast<void*>(&AlmAPIRecordLinkGetNextEx)},
        {600, reinterpret_cast<void*>(&AlmAPIRecordLinkInsertEx)},
        {601, reinterpret_cast<void*>(&AlmAPIRecordLinkExistsEx)},
        {602, reinterpret_cast<void*>(&AlmAPIRecordLinkBreakEx)},
        {812, reinterpret_cast<void*>(&AlmAPIRecordLinked)},
        {703, reinterpret_cast<void*>(&AlmAPIRecordFindFirst)},
        {704, reinterpret_cast<void*>(&AlmAPIRecordFindNext)},
        {707, reinterpret_cast<void*>(&AlmAPIRecordFindFirstAlmanorStyle)},
        {708, reinterpret_cast<void*>(&AlmAPIRecordFindNextAlmanorStyle)},
        {610, reinterpret_cast<void*>(&AlmAPIGetFileLinkData)},
        {611, reinterpret_cast<void*>(&AlmAPIEnumFileLink)},
        {612, reinterpret_cast<void*>(&AlmAPIDeleteFileLink)},
        {613, reinterpret_cast<void*>(&AlmAPICreateFileLink)},
        {819, reinterpret_cast<void*>(&AlmAPIFileGetIncludedFilename)},
        {1605, reinterpret_cast<void*>(&AlmAPIFileRefreshAsk)},
        {1606, reinterpret_cast<void*>(&AlmAPIMessageToInbox)},
    };
    for (const auto& row : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(row.ordinal), row.proc) << row.ordinal;
    }
}
