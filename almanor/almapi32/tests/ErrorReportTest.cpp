#include <cstring>

#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::ApiTest;

namespace {

std::vector<almtest::Shown> gCallbackShown;
std::vector<almtest::Shown> gUiShown;

int messageCallback(ALMWND, const char* text, const char* caption, unsigned type) {
    gCallbackShown.push_back({text, caption, type});
    return 1;
}

int uiCallback(ALMWND, const char* text, const char* caption, unsigned type) {
    gUiShown.push_back({text, caption, type});
    return 1;
}

class ErrorTest : public ApiTest {
protected:
    ErrorTest() {
        // Messages are headed by the text of the number reported last: start at none.
        almutil::setError(0);
        _AlmAPI_OnError(nullptr, 1);
        almutil::clearError();
        promptsBefore_ = prompts().size();
        gCallbackShown.clear();
        gUiShown.clear();
    }
    std::vector<almtest::Shown> newPrompts() const {
        auto all = prompts();
        return {all.begin() + static_cast<long>(promptsBefore_), all.end()};
    }
    std::size_t promptsBefore_ = 0;
};

}  // namespace

TEST_F(ErrorTest, ErrorCodeCarriesTheNumber) {
    EXPECT_EQ(AlmAPIGetErrorCode(), 0u);
    almutil::setError(44, {3LL, 5LL});
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x8063002Cu);
    almutil::setError(0);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x00630000u);
}

TEST_F(ErrorTest, ErrorCodeClearsTheCaughtMark) {
    // A failing export catches the error and marks it.
    EXPECT_EQ(AlmAPIFileOpen(nullptr, window_, "x", nullptr, 5, 0), nullptr);
    ASSERT_TRUE(almutil::pendingError());
    EXPECT_TRUE(almutil::pendingError()->caught());
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x80630009u);
    EXPECT_FALSE(almutil::pendingError()->caught());
}

TEST_F(ErrorTest, MessagesAreComposedFromTheStringAndTheValues) {
    int32_t error = 0;
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "pekt", &messageCallback);
    ASSERT_NE(session, nullptr);

    almutil::setError(44, {3LL, 5LL});
    AlmAPIUIHandleError(session, window_, nullptr);
    ASSERT_EQ(gCallbackShown.size(), 1u);
    EXPECT_EQ(gCallbackShown[0].text, "(44)   The access level is too low (held 3, needed 5).");
    EXPECT_EQ(gCallbackShown[0].caption, "API");

    // The text is cut at its first "~"; an id without a string gets the
    // general ending; a conversion without a value prints as it stands.
    almutil::setError(96);
    AlmAPIUIHandleError(session, window_, nullptr);
    EXPECT_EQ(gCallbackShown.back().text, "(96)   The note text is too long.");
    almutil::setError(7777);
    AlmAPIUIHandleError(session, window_, nullptr);
    EXPECT_EQ(gCallbackShown.back().text, "(7777)  Error in Current Operation");
    almutil::setError(44, {std::string("%s%n")});
    AlmAPIUIHandleError(session, window_, nullptr);
    EXPECT_EQ(gCallbackShown.back().text,
              "(44)   The access level is too low (held %s%n, needed %ld).");

    // The hook heads the message with the error's own text and source.
    almutil::setError(44, {}, std::string(60, 's'));
    EXPECT_EQ(_AlmAPI_OnError(window_, 1), 0);
    EXPECT_EQ(gCallbackShown.back().caption, "API Error " + std::string(29, 's'));
    EXPECT_EQ(gCallbackShown.back().type, ALMAPI_MB_ICONINFORMATION);
    EXPECT_EQ(gCallbackShown.back().text.rfind("(44)  Access error. ", 0), 0u);
    EXPECT_EQ(AlmAPITerm(session), 1);
}

TEST_F(ErrorTest, ReportsGoToTheBufferUntilUiHandleError) {
    int32_t error = 0;
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "pekt", &messageCallback);
    ASSERT_NE(session, nullptr);
    char buffer[24];
    almutil::setError(9);
    AlmAPIUIHandleErrorAlt(session, buffer, sizeof buffer);
    EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer).rfind("(9) ", 0), 0u);
    // Later reports still go to the buffer.
    almutil::setError(44, {1LL, 2LL});
    std::memset(buffer, 0, sizeof buffer);
    _AlmAPI_OnError(window_, 1);
    EXPECT_EQ(std::string(buffer).rfind("(44) ", 0), 0u);
    EXPECT_TRUE(gCallbackShown.empty());
    // Until AlmAPIUIHandleError shows messages again.
    AlmAPIUIHandleError(session, window_, nullptr);
    EXPECT_EQ(gCallbackShown.size(), 1u);
    EXPECT_TRUE(newPrompts().empty());
    EXPECT_EQ(AlmAPITerm(session), 1);
}

TEST_F(ErrorTest, UiCallbackWinsOverTheMessageCallback) {
    int32_t error = 0;
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "pekt", &messageCallback);
    almutil::setError(9);
    AlmAPIUIHandleError(session, window_, &uiCallback);
    EXPECT_EQ(gUiShown.size(), 1u);
    EXPECT_TRUE(gCallbackShown.empty());
    // The UI callback lives for one call only.
    AlmAPIUIHandleError(session, window_, nullptr);
    EXPECT_EQ(gCallbackShown.size(), 1u);
    EXPECT_EQ(AlmAPITerm(session), 1);
    // Without a session or callback the prompt shows it.
    almutil::setError(9);
    AlmAPIUIHandleError(nullptr, window_, nullptr);
    ASSERT_EQ(newPrompts().size(), 1u);
    EXPECT_EQ(newPrompts()[0].caption, "Almanor API");
    EXPECT_EQ(newPrompts()[0].text,
              "\nCall to AlmAPIUIHandleError Before Establishing a Session\n - This functions "
              "had Error -2140995575");
    EXPECT_EQ(_AlmAPI_OnError(window_, 0), 1);
    EXPECT_EQ(newPrompts().back().text,
              "Invalid call to ErrorHandler without establishing a session");
}

TEST_F(ErrorTest, ChangeCallbacksRunForChangesOfOtherProcesses) {
    const std::string path = makePlanner();
    int32_t error = 0;
    HALMSESSION session = init(&error);
    ASSERT_NE(session, nullptr);
    HALMFILE file = AlmAPIFileOpen(session, window_, path.c_str(), credentials_, 5, 0);
    ASSERT_NE(file, nullptr);
    static std::vector<HALMFILE> seen;
    seen.clear();
    auto callback = [](int reserved, HALMFILE key) {
        EXPECT_EQ(reserved, 0);
        seen.push_back(key);
        return 0;
    };
    // The table keeps its entries for the life of the process.
    ASSERT_EQ(AlmAPISetChangeCallBack(file, callback), 1) << "run once per process";
    AlmAPIPerformChangeCheck(0);
    EXPECT_TRUE(seen.empty());

    ASSERT_EQ(almtest::inChild([&] {
                  const almback::Handle f = almtest::openPlanner(path);
                  const almback::Handle s = almback::AlmSections::open(f, "CALENDAR");
                  const almback::Handle r = almback::AlmRecords::create(s);
                  almback::AlmFields::write(r, 9, "from elsewhere", -1);
                  return almback::AlmRecords::save(r) == 1 ? 0 : 1;
              }),
              0);
    AlmAPIPerformChangeCheck(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], file);

    // Ten entries in all; a refused registration still takes its entry.
    almback::testing::setFault(1155, -1);
    EXPECT_EQ(AlmAPISetChangeCallBack(reinterpret_cast<HALMFILE>(99), callback), 0);
    almback::testing::clearFaults();
    for (int i = 2; i < 10; ++i) {
        EXPECT_EQ(AlmAPISetChangeCallBack(file, callback), 1);
    }
    EXPECT_EQ(AlmAPISetChangeCallBack(file, callback), 0);
    AlmAPIFileClose(file);
    EXPECT_EQ(AlmAPITerm(session), 1);
}

TEST_F(ErrorTest, CaughtErrorsAreReportedAtOnceWhenAlmutilAsks) {
    int32_t error = 0;
    HALMSESSION session = init(&error, ALMAPI_INIT_REGISTER_WINDOW, "pekt", &messageCallback);
    ASSERT_NE(session, nullptr);
    // A back-end error caught by an export's frame: reported only on request.
    const std::string missing = (home_.path() / "missing.alm").string();
    EXPECT_EQ(AlmAPIFileOpen(session, window_, missing.c_str(), credentials_, 5, 0), nullptr);
    EXPECT_TRUE(gCallbackShown.empty());
    almutil::setReportAtOnce(true);
    EXPECT_EQ(AlmAPIFileOpen(session, window_, missing.c_str(), credentials_, 5, 0), nullptr);
    almutil::setReportAtOnce(false);
    ASSERT_EQ(gCallbackShown.size(), 1u);
    EXPECT_EQ(gCallbackShown[0].caption, "API Error ");
    // The hook's report carries no template values.
    EXPECT_EQ(gCallbackShown[0].text, "(50)  File error. The planner file cannot be opened: %s");
    EXPECT_EQ(AlmAPITerm(session), 1);
}
