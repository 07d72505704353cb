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

// The back end's state shows no trace of a session.
void expectNoSessionTrace();

}  // namespace almtest
