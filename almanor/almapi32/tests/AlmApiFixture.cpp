#include "almanor/almapi32/tests/AlmApiFixture.h"

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/registry/Registry.h"

namespace almtest {

namespace reg = zoq::platform::registry;

std::vector<Shown> ApiTest::prompts() const {
    std::vector<Shown> shown;
    for (const auto& request : prompter_.requests()) {
        const bool info = request.icon == zoq::platform::PromptIcon::Information;
        shown.push_back({request.text, request.caption, info ? ALMAPI_MB_ICONINFORMATION : 0u});
    }
    return shown;
}

ApiTest::ApiTest() {
    // Load almutil's strings from the build's own installation, as a program
    // does at start, before a test points the installation root elsewhere.
    almutil::resourceModule();
    almutil::testing::clearFaults();
    almback::testing::clearFaults();
    almutil::clearError();
}

ApiTest::~ApiTest() {
    almutil::testing::clearFaults();
    almback::testing::clearFaults();
}

HALMSESSION ApiTest::init(int32_t* error, int32_t flags, const char* access,
                          AlmMessageCallback callback) {
    return AlmAPIInit(window_, nullptr, 7, callback, 0, access, credentials_, flags, error);
}

void ApiTest::setBackend(const char* name, uint32_t value) {
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, almback::kSettingsKey);
    ASSERT_EQ(key.setDword(name, value), reg::ERROR_SUCCESS);
}

void ApiTest::setBackendText(const char* name, const char* value) {
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, almback::kSettingsKey);
    ASSERT_EQ(key.setString(name, value), reg::ERROR_SUCCESS);
}

std::string ApiTest::makePlanner(const char* name) {
    std::string path = (home_.path() / name).string();
    almback::makeStandardFile(path, 2);
    return path;
}

PlannerTest::PlannerTest() {
    path_ = makePlanner();
    int32_t error = 0;
    session_ = init(&error);
    file_ = openFile(5);
}

PlannerTest::~PlannerTest() {
    AlmAPITerm(session_);
}

HALMFILE PlannerTest::openFile(int32_t level) {
    return AlmAPIFileOpen(session_, window_, path_.c_str(), credentials_, level, 0);
}

void* PlannerTest::addRecord(HALMSECTION section,
                             const std::vector<std::pair<int, std::string>>& texts,
                             const std::vector<std::pair<int, int32_t>>& longs) {
    const almback::Handle record = almback::AlmRecords::create(almapi::fromApi(section));
    for (const auto& [field, text] : texts) {
        almback::AlmFields::write(record, field, text.c_str(), -1);
    }
    for (const auto& [field, value] : longs) {
        almback::AlmFields::write(record, field, &value, 4);
    }
    almback::AlmRecords::save(record);
    return almapi::toApi(record);
}

void expectNoSessionTrace() {
    const almback::AlmLogin::State backend = almback::AlmLogin::state();
    EXPECT_EQ(backend.starts, 0);
    EXPECT_EQ(backend.logins, 0u);
    EXPECT_EQ(backend.caches, 0u);
    const almutil::State util = almutil::state();
    EXPECT_EQ(util.startCount, 0);
    EXPECT_EQ(util.apiDepth, 0);
    EXPECT_EQ(util.windows, 0u);
    EXPECT_FALSE(util.hookRegistered);
}

}  // namespace almtest
