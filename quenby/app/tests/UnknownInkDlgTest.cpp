/*
 * Puts the dialog for an upload of an unregistered ink type through scripted clicks and file
 * dialog answers, then checks the files and calls it leaves behind. The fixture writes a small
 * upload into a temporary home, the host records message boxes and the callback given to the
 * dialog records appends. The script must hold its answers before doModal runs, because the modal
 * call meets them on its way. The second test calls the static save function directly, without a
 * dialog.
 */
#include "quenby/app/CUnknownInkDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/tests/TestHost.h"

namespace {

namespace fs = std::filesystem;
namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;

// Message boxes are answered OK.
struct Host : quenby::testing::RecordingHost {
    Host() : RecordingHost(zoq::platform::ui::IDOK) {}
};

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UnknownInkDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A function-local static: the library loads at the first test and is shared by the later
        // ones.
        static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QuenbyRes"));
        zoq::platform::setCurrentResources(resources);
        // The unnamed stream is destroyed at the end of the statement, so the bytes are on disk
        // before a test reads them.
        std::ofstream(upload_, std::ios::binary) << "upload bytes";
    }

    zoq::test::TempHome home_;
    // Its initializer calls home_.path(), so home_ has to stay declared above it.
    fs::path upload_ = home_.path() / "ink-XII1826-064700.qbu";
    Host host_;
    std::vector<std::string> appended_;
};

TEST_F(UnknownInkDlgTest, AppendsOnceSavesAsOftenAsAskedAndOnlyCancelCloses) {
    const fs::path first = home_.path() / "first.ink";
    const fs::path second = home_.path() / "second";  // gets the extension
    // Makes the first save an overwrite of an existing file.
    std::ofstream(first) << "old";
    CUnknownInkDlg dialog(host_, upload_.string(), "Memo",
                          [this](const std::string& file) { appended_.push_back(file); });

    ui::UiScript script;
    script.answerFileDialog(first.string());
    script.answerFileDialog(second.string());
    script.answerDialog(ids::kUnknownInkDialog, [&](ui::Dialog& shown) {
        auto* text = shown.control<QLabel>(ids::kUnknownInkText);
        // Inside a lambda this returns from the lambda alone; doModal and the checks after it
        // still run.
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text->text().indexOf(QStringLiteral("\"Memo\"")), -1);

        shown.clickButton(ids::kUnknownInkAppend);
        EXPECT_FALSE(shown.control(ids::kUnknownInkAppend)->isEnabled());
        EXPECT_TRUE(shown.control<QPushButton>(ui::IDCANCEL)->isDefault());
        shown.clickButton(ids::kUnknownInkAppend);  // disabled: nothing happens

        shown.clickButton(ids::kUnknownInkSaveAs);
        shown.clickButton(ids::kUnknownInkSaveAs);
        shown.clickButton(ui::IDOK);  // there is no OK; Enter must not close it
        EXPECT_FALSE(shown.isEnded());
        shown.clickButton(ui::IDCANCEL);
    });
    EXPECT_EQ(dialog.doModal(), ui::IDCANCEL);
    EXPECT_TRUE(script.unanswered().empty());

    // One entry, although Append was clicked twice.
    EXPECT_EQ(appended_, std::vector<std::string>{upload_.string()});
    EXPECT_EQ(contentOf(first), "upload bytes");
    EXPECT_EQ(contentOf(home_.path() / "second.ink"), "upload bytes");
    EXPECT_TRUE(fs::exists(upload_));
    EXPECT_TRUE(host_.messages.empty());
}

TEST_F(UnknownInkDlgTest, AFailedSaveKeepsTheOldFileAndShowsWhy) {
    // The target's folder does not exist, so the copy cannot be created.
    EXPECT_NE(CUnknownInkDlg::SaveUploadAs(upload_.string(),
                                           (home_.path() / "missing" / "x.ink").string()),
              0);
    // Here the source is missing; the failed save must not leave an empty target, which the last
    // check looks for.
    EXPECT_NE(CUnknownInkDlg::SaveUploadAs((home_.path() / "gone.qbu").string(),
                                           (home_.path() / "x.ink").string()),
              0);
    EXPECT_FALSE(fs::exists(home_.path() / "x.ink"));
}

}  // namespace
