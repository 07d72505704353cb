/*
 * Feeds progress codes and receiver states to the handler and checks what its view is told: the
 * tray icon and tip, the messages, the dispatch and the draining of events. The view and the ready
 * callback write into one log, so a test can see that the receiver is readied before a call that
 * may wait for the user. The view can also send a report from inside a drain, which shows how the
 * handler deals with being entered again.
 */
#include "quenby/app/UploadProgressHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempDir.h"
#include "quenby/app/QuenbyIds.h"

namespace {

namespace ids = quenby::ids;

class RecordingView : public UploadProgressView {
public:
    void setTray(const std::optional<std::string>& tip, unsigned iconId) override {
        // Without a tip the last one stays, so tip_ is the text set most recently.
        if (tip) {
            tip_ = *tip;
        }
        icon_ = iconId;
    }
    void showErrorMessage(const std::string& text) override { log_.push_back("message " + text); }
    void showSystemError(std::int64_t code) override {
        log_.push_back("system " + std::to_string(code));
    }
    void dispatchUpload(const std::string& path) override { log_.push_back("dispatch " + path); }
    void drainEvents() override {
        ++drains_;
        // Limited to the first drain, so the view itself adds one nested report at most.
        if (handler_ && drains_ == 1) {
            handler_->progress(kProgressBlockStored, {});  // arrives while draining
        }
    }

    std::string tip_;
    unsigned icon_ = 0;
    std::vector<std::string> log_;
    int drains_ = 0;
    // Not owned, and null by default, in which case a drain sends no report.
    UploadProgressHandler* handler_ = nullptr;
};

class UploadProgressHandlerTest : public ::testing::Test {
protected:
    zoq::test::TempHome home_;
    RecordingView view_;
    // view_ and ready_ are used by handler_ and must stay declared before it.
    int ready_ = 0;
    // The receiver is readied before anything may wait for the user.
    UploadProgressHandler handler_{view_, [this] {
                                       ++ready_;
                                       view_.log_.emplace_back("ready");
                                   }};
};

TEST_F(UploadProgressHandlerTest, NamesTheFileAnimatesAndDispatches) {
    // Also creates the Uploads folder and the file, which reserves the name.
    const auto path = handler_.header(home_.path() / "Uploads");
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::exists(*path));
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), home_.path() / "Uploads");

    handler_.progress(kProgressFileCreated, {});
    EXPECT_EQ(view_.icon_, ids::kIconFrames[0]);
    handler_.progress(kProgressBlockStored, {});
    EXPECT_EQ(view_.icon_, ids::kIconFrames[1]);
    handler_.progress(kProgressBlockStored, {});
    handler_.progress(kProgressBlockStored, {});
    // The third block is back at frame 0, so the frames repeat after three reports.
    EXPECT_EQ(view_.icon_, ids::kIconFrames[0]);
    // Blocks do not ready the receiver; that waits for the end of the session.
    EXPECT_EQ(ready_, 0);

    handler_.progress(kProgressComplete, {*path, 0});
    EXPECT_EQ(view_.icon_, ids::kIconRunning);
    EXPECT_EQ(view_.log_, (std::vector<std::string>{"ready", "dispatch " + *path}));
    EXPECT_EQ(ready_, 1);
}

TEST_F(UploadProgressHandlerTest, ReportsFailuresByKind) {
    struct Case {
        int code;
        std::uint32_t error;
        std::vector<std::string> log;
    } cases[] = {
        {kProgressFailed, 0, {"ready"}},
        {kProgressFailed, 1460, {"ready", "system 1460"}},
        {kProgressFailedString, 10614, {"ready", "message "}},  // no resource library: empty
        {kProgressComplete, 5, {"ready", "dispatch f", "system 5"}},
    };
    // The handler is shared by the cases, so the log and the count start anew in each. A completed
    // upload that also carries an error is dispatched first and reports the error after it.
    for (const Case& c : cases) {
        view_.log_.clear();
        ready_ = 0;
        handler_.progress(c.code, {"f", c.error});
        EXPECT_EQ(view_.log_, c.log) << c.code;
        EXPECT_EQ(ready_, 1) << c.code;
        EXPECT_EQ(view_.icon_, ids::kIconRunning);
        if (c.code != kProgressComplete) {
            EXPECT_EQ(handler_.counter(), -255);
        }
    }
}

TEST_F(UploadProgressHandlerTest, DrainsOnceWhenAReportArrivesWhileDraining) {
    view_.handler_ = &handler_;
    handler_.progress(kProgressFileCreated, {});
    // The nested report must not start a second drain inside the first.
    EXPECT_EQ(view_.drains_, 1);
    EXPECT_EQ(handler_.counter(), 1);
    handler_.progress(kProgressRestart, {});
    // The guard ends with the drain it belongs to, so the next report drains again.
    EXPECT_EQ(view_.drains_, 2);
}

TEST_F(UploadProgressHandlerTest, ShowsTheReceiverState) {
    handler_.receiverState(false);
    EXPECT_EQ(view_.icon_, ids::kIconStopped);
    EXPECT_EQ(view_.tip_, "ZOQ Quenby");
    // A start that failed reports its failure after the state: still off.
    handler_.progress(kProgressFailedString, {"", 10606});
    EXPECT_EQ(view_.icon_, ids::kIconStopped);
    handler_.receiverState(true);
    EXPECT_EQ(view_.icon_, ids::kIconRunning);
}

TEST_F(UploadProgressHandlerTest, RefusesASessionWithoutAFolder) {
    std::filesystem::create_directories(home_.path());
    { std::ofstream(home_.path() / "plain") << "x"; }
    // "plain" is a regular file, so no folder can be made below it and no path comes back.
    EXPECT_FALSE(handler_.header(home_.path() / "plain" / "Uploads"));
}

}  // namespace
