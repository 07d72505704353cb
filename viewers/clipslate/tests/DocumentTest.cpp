/*
 * Opens ink files written to a temporary folder as Clipslate documents and checks the page, the
 * private temporary file and the messages that result. The source is static state: setSource
 * stores it before a document is opened, and the name given to onOpenDocument serves only as the
 * document's path name. A UiScript collects the message boxes, so a test can tell a reported
 * failure from a silent one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "lumcore/model/BoundingBox.h"
#include "platform/fs/TempFolders.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

using namespace clipslate::test;

class DocumentTest : public ::testing::Test {
protected:
    // Message texts come from the resource library, so it is set up before a test looks one up.
    DocumentTest() { useClipslateResources(); }

    static ClipslateSource fileSource(const std::filesystem::path& path) {
        ClipslateSource source;
        source.plainFile = 1;
        source.path = path.string();
        return source;
    }

    // Declared in the fixture, so the folder outlives the documents, which are locals of the test
    // bodies.
    zoq::test::TempDir dir_;
    zoq::platform::ui::UiScript script_;
};

// The ink spans 2 by 3 cm. A centimetre on each side makes the page 4 by 5 cm, which the getters
// give in hundredths as 400 and 500. The ink itself moves from (3, 4) to (1, 1), the corner inside
// the margin.
TEST_F(DocumentTest, OneScribbleOpensOnAPageWithACentimetreMargin) {
    writeInkFile(dir_ / "one.ink", {page({scribble({{3.0f, 4.0f}, {5.0f, 7.0f}})})});
    CClipslateDoc::setSource(fileSource(dir_ / "one.ink"));
    CClipslateDoc doc;
    ASSERT_TRUE(doc.onOpenDocument("display name"));
    EXPECT_EQ(doc.pathName(), "display name");
    ASSERT_EQ(doc.pageSet().pageCount(), 1);
    EXPECT_EQ(doc.GetPageWidth(), 400);
    EXPECT_EQ(doc.GetPageHeight(), 500);
    const Lumora::Page current = doc.GetCurrentPage();
    ASSERT_EQ(current.scribbles().size(), 1);
    const Lumora::BoundingBox box = current.scribbles().at(0).bound();
    EXPECT_FLOAT_EQ(box.lx(), 1.0f);
    EXPECT_FLOAT_EQ(box.ly(), 1.0f);
    EXPECT_TRUE(script_.messages().empty());
}

TEST_F(DocumentTest, TheTemporaryFileIsPrivateAndGoesWithTheDocument) {
    writeInkFile(dir_ / "one.ink", {page({scribble({{1.0f, 1.0f}, {2.0f, 2.0f}})})});
    CClipslateDoc::setSource(fileSource(dir_ / "one.ink"));
    std::filesystem::path temporary;
    {
        // The inner scope ends the document's life before the last check, which needs its
        // destructor to have removed the file. The path is copied out first.
        CClipslateDoc doc;
        ASSERT_TRUE(doc.onOpenDocument("x"));
        temporary = doc.temporaryFile();
        EXPECT_EQ(temporary.parent_path(), zoq::platform::privateTempFolder());
        // A search that may match only at position 0 is a test for the prefix.
        EXPECT_EQ(temporary.filename().string().rfind("SLD", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// Each kind of unreadable file is named, with its own reason.
TEST_F(DocumentTest, UnreadableSourcesNameTheFileAndWhyAndOpenNothing) {
    std::ofstream(dir_ / "garbage.ink") << "not an ink file at all";
    // This file has no bytes at all, while empty.ink below is a well-formed ink file with an empty
    // page list. The two must give different reasons.
    std::ofstream(dir_ / "blank.ink").flush();
    writeInkFile(dir_ / "empty.ink", {});
    const std::string text = zoq::platform::resourceString(IDS_SOURCE_UNREADABLE);
    // Each names the file and what is wrong with it.
    const std::pair<const char*, const char*> cases[] = {{"missing.ink", " does not exist."},
                                                         {"blank.ink", " is empty."},
                                                         {"garbage.ink", " is not an ink file."},
                                                         {"empty.ink", " holds no pages."}};
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        // A new script for each case starts with no messages, so the count of one belongs to this
        // case alone.
        zoq::platform::ui::UiScript script;
        CClipslateDoc::setSource(fileSource(dir_ / name));
        CClipslateDoc doc;
        EXPECT_FALSE(doc.onOpenDocument("x"));
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0], text + "\n\n" + (dir_ / name).string() + reason);
        EXPECT_TRUE(doc.temporaryFile().empty());
    }
}

// Unlike a file without pages, a file whose page has no scribbles is refused without a message.
TEST_F(DocumentTest, APageWithoutInkOpensNothingAndSaysNothing) {
    writeInkFile(dir_ / "blank.ink", {page({})});
    CClipslateDoc::setSource(fileSource(dir_ / "blank.ink"));
    CClipslateDoc doc;
    EXPECT_FALSE(doc.onOpenDocument("x"));
    EXPECT_TRUE(script_.messages().empty());
}

TEST_F(DocumentTest, WithoutPagesTheSizeIsLetter) {
    const CClipslateDoc doc;
    // 21.59 by 27.94 cm in hundredths, which is 8.5 by 11 inches.
    EXPECT_EQ(doc.GetPageWidth(), 2159);
    EXPECT_EQ(doc.GetPageHeight(), 2794);
    EXPECT_FALSE(CClipslateDoc().onNewDocument());
}

// A plain file is answered with true even when it is missing, which leaves the error to
// onOpenDocument. A pad that cannot be read counts as having no ink, and neither answer shows a
// message.
TEST_F(DocumentTest, OnlyAPadSourceIsCheckedForInk) {
    EXPECT_TRUE(CClipslateDoc::SourceHasInk(fileSource(dir_ / "missing.ink")));
    ClipslateSource pad;
    pad.mode = 1;
    pad.path = (dir_ / "missing.pad").string();
    EXPECT_FALSE(CClipslateDoc::SourceHasInk(pad));
    EXPECT_TRUE(script_.messages().empty());
}

}  // namespace
