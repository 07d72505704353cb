#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "almanor/almapi32/almapi32.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

namespace almtest {

struct Shown {
    std::string text;
    std::string caption;
    unsigned type;
};

// Every test gets its own data root, no injected faults, no pending error,
// and a prompt that records what it would show.
class ApiTest : public ::testing::Test {
protected:
    ApiTest();
    ~ApiTest() override;

    // A session as the calendar plug-in opens one (window registered).
    HALMSESSION init(int32_t* error, int32_t flags = ALMAPI_INIT_REGISTER_WINDOW,
                     const char* access = "pekt", AlmMessageCallback callback = nullptr);
    // A back-end setting under the planner's registry key.
    void setBackend(const char* name, uint32_t value);
    void setBackendText(const char* name, const char* value);
    // A standard planner file in the data root.
    std::string makePlanner(const char* name = "planner.alm");

    // What the prompt interface was asked to show.
    std::vector<Shown> prompts() const;

    ALMWND window_ = reinterpret_cast<ALMWND>(0x1234);
    char credentials_[8] = {};
    zoq::test::TempHome home_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter scopedPrompter_{prompter_};
};

// A session with one standard planner file open through the library.
class PlannerTest : public ApiTest {
protected:
    PlannerTest();
    ~PlannerTest() override;

    // Opens the planner file (again) at `level`; the file handle.
    HALMFILE openFile(int32_t level);
    // A new record of an open section with the given store-field texts and
    // numbers, saved through the back end; the record handle (the caller's).
    void* addRecord(HALMSECTION section, const std::vector<std::pair<int, std::string>>& texts,
                    const std::vector<std::pair<int, int32_t>>& longs = {});

    std::string path_;
    HALMSESSION session_ = nullptr;
    HALMFILE file_ = nullptr;
};

// The back end's state shows no trace of a session.
void expectNoSessionTrace();

}  // namespace almtest
