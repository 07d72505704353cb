// The real program, started as a user starts it, on a fresh data root.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// An installation like the build tree whose recognizer model is the one
// named by SCRIVO_TEST_MODEL (the model fixture's small model).
class ScrivoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* model = std::getenv("SCRIVO_TEST_MODEL");
        if (model == nullptr) {
            GTEST_SKIP() << "runs as its own test, with the model fixture";
        }
        ASSERT_TRUE(fs::exists(fs::path(model) / "params")) << model << " is not built";
        const fs::path build = fs::path(SCRIVO_PROGRAM).parent_path().parent_path();
        for (const fs::directory_entry& entry : fs::directory_iterator(build)) {
            const std::string name = entry.path().filename().string();
            if (name != "share" && name != "tests") {
                fs::create_directory_symlink(entry.path(), install_.path() / name);
            }
        }
        fs::create_directories(install_.path() / "share/recognition");
        for (const fs::directory_entry& entry : fs::directory_iterator(build / "share")) {
            if (entry.path().filename() != "recognition") {
                fs::create_directory_symlink(entry.path(),
                                             install_.path() / "share" / entry.path().filename());
            }
        }
        fs::create_directory_symlink(model, install_.path() / "share/recognition/default");
    }

    // Starts the program, lets it load its notebooks and recognizer, and
    // asks it to end as a session's end does.
    void startAndEnd(QProcess& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZOQ_HOME", QString::fromStdString(home_.path().string()));
        environment.insert("ZOQ_INSTALL_ROOT", QString::fromStdString(install_.path().string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(SCRIVO_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(zoq::test::scaledMs(10000)));
        // Running for a while means the start is over and nothing is waiting
        // for an answer.
        ASSERT_FALSE(program.waitForFinished(zoq::test::scaledMs(3000)))
            << program.readAll().toStdString();
        program.terminate();
        if (!program.waitForFinished(zoq::test::scaledMs(20000))) {
            program.kill();
            program.waitForFinished();
            FAIL() << "did not end: " << program.readAll().toStdString();
        }
    }

    zoq::test::TempDir home_;
    zoq::test::TempDir install_;
};

TEST_F(ScrivoProgramTest, EndsWithStatusZeroWithARecognitionModelInstalled) {
    for (int run = 0; run < 2; ++run) {  // the first start and a later one
        QProcess program;
        startAndEnd(program);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    }
}

}  // namespace
