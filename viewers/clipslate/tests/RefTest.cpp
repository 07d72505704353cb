/*
 * Starts the viewer's application object with /ref arguments against an archive served in this
 * process, and checks what initInstance() leaves in the command line, the record and the script's
 * messages. The pads must be seeded before serveArchive() runs. Both tests expect initInstance()
 * to return false and then call exitInstance() themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/framework/UiScript.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "viewers/clipslate/CClipslateApp.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace {

// Five pads served in this process, as the transfer program serves them.
class RefTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        quenby::test::archiveKey("Archive").setDword("Pad Count", 5);
        for (int n = 1; n <= 5; ++n) {
            quenby::test::seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 20);
        }
        serveArchive();
    }

    zoq::platform::ui::UiScript script_;
};

TEST_F(RefTest, TheDisplayNameIsTheDateTextWithPadAndPage) {
    CClipslateApp app;
    // 1 January 1971, midnight; the pad file holds no ink, so no window opens.
    app.setArgumentsForTesting({"/ref", "3", "0", "31536000"});
    // The last argument is a time in seconds from 1 January 1970: 31536000 / 86400 = 365 days. The
    // page argument counts from 0, so 0 reads as page 1.
    EXPECT_FALSE(app.initInstance());
    const std::string name = app.commandLine().m_strFileName;
    EXPECT_EQ(name.rfind("Friday, 1 January 1971, 00:00:00", 0), 0u) << name;
    EXPECT_NE(name.find("pad 3, page 1"), std::string::npos) << name;
    EXPECT_EQ(app.record().path, (archiveDir_ / "p3.pad").string());
    EXPECT_EQ(app.record().plainFile, 0);
    app.exitInstance();
}

TEST_F(RefTest, APadTheArchiveDoesNotHaveEndsSilently) {
    CClipslateApp app;
    app.setArgumentsForTesting({"/ref", "9", "0", "31536000"});
    EXPECT_FALSE(app.initInstance());
    EXPECT_TRUE(app.commandLine().m_strFileName.empty());
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_TRUE(script_.messages().empty());
    app.exitInstance();
}

}  // namespace
