// Training through the interface with the real controller, recognizer and
// clustering components, bound from a first-run recognizer key.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"
#include "recognition/engine/testsupport/ModelFolder.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Training.h"
#include "recognition/penapi/tests/VornFixture.h"

namespace zoq::rec::vorn::test {
namespace {

namespace fs = std::filesystem;
using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

// An installation whose lib/ is the build's and whose default model is a
// small one from the model-folder helper; the recognizer key holds nothing
// but the first-run defaults and the current user.
class RealComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(install_.path());
        fs::create_directory_symlink(COMPONENT_LIBRARY_DIR, install_ / "lib");
        zoq::test::writeModelFolder(install_ / "share/recognition/default",
                                    zoq::test::ModelFolderSpec{});
        zoq::test::writeLanguageFiles(install_ / "share/recognition/default");
        ASSERT_EQ(writeMissingDefaults(), "");
        reg::RegKey current = rootKey().createSubKey("Vorn\\Current");
        current.setString("User", "alice");
        current.setString("Engine", "Script");
        installed_.emplace();
        ASSERT_NE(installed_->handle(), 0) << log_.all();
        pen_ = CreatePenDataEx(nullptr, 2, 0, 0);
    }
    void TearDown() override {
        DestroyPenData(pen_);
        installed_.reset();
    }

    HREC hrec() const { return installed_->handle(); }

    // The points of a pen-down stroke of 24 points starting at x = dx.
    static std::vector<POINT> strokePoints(int32_t dx) {
        std::vector<POINT> points;
        points.reserve(24);
        for (int32_t i = 0; i < 24; ++i) {
            points.push_back(POINT{dx + i * 6, 1000 + (i * 7) % 40});
        }
        return points;
    }

    void addStroke(int32_t dx) {
        const std::vector<POINT> points = strokePoints(dx);
        const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
        ASSERT_EQ(AddPointsPenData(pen_, points.data(), nullptr, &info), pen_);
    }

    fs::path userFolder() const {
        const EngineStyle style = engineStyle(*styleNumber("Script"));
        const std::unique_ptr<RecognizerKeys> keys =
            RecognizerKeys::open(style.name, kRecognizerName, "alice");
        return keys ? fs::path(keys->readUserValue(style.userDataValue).value_or("")) : fs::path();
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv installRoot_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    LogCapture log_;
    std::optional<Installed> installed_;
    HPENDATA pen_ = 0;
};

TEST_F(RealComponentsTest, ASampleIsStoredInTheUsersWordData) {
    addStroke(0);
    addStroke(200);
    const SYV symbols[] = {0x10000 + 'a', 0x10000 + 'b'};
    ASSERT_EQ(TrainHREC(hrec(), symbols, 2, pen_, 1), 1) << log_.all();

    const fs::path user = userFolder();
    ASSERT_FALSE(user.empty());
    std::ifstream in(user / "worddata");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("=T 2 ab\n=S "), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(user / "protlvl.usr"));
}

TEST_F(RealComponentsTest, TrainedSymbolsAreNotListedByTheRecognizer) {
    // The recognizer keeps no list of trained symbols, so the controller
    // reports the request as unsupported.
    SYV buffer[4] = {};
    EXPECT_EQ(ConfigHREC(hrec(), 1026, 4, reinterpret_cast<std::intptr_t>(buffer)), kError);
}

// What a program leaves at exit: a recognizer installed with a context that
// recognised and a result taken. The handle table closes them at exit, while
// the components are still loaded; the child's leak check and its errors
// decide its status.
TEST_F(RealComponentsTest, WhatIsLeftAtExitIsClosedCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto leaveARecognition = [this] {
        const HRC context = CreateCompatibleHRC(0, hrec());
        const std::vector<POINT> points = strokePoints(0);
        const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
        if (context == 0 || AddPenInputHRC(context, points.data(), nullptr, 0, &info) != 1 ||
            EndPenInputHRC(context) != 1) {
            return false;
        }
        for (int guard = 0; guard < 50 && ProcessHRC(context, 0) == 0; ++guard) {
        }
        HRCRESULT result = 0;
        return GetResultsHRC(context, 0, &result, 1) >= 0;
    };
    EXPECT_EXIT(std::exit(leaveARecognition() ? 0 : 3), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zoq::rec::vorn::test
