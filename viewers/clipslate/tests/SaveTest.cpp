/*
 * Saves a view's ink through the Save As command and reads the files back by other means: raw
 * header bytes, the bmptopnm and djpeg programs, and the notebook reader. open() writes an ink
 * file, builds the application around it and leaves the view in view_; saveAs() then sends the
 * command with a scripted answer to the file dialog. The extension picks the format, so the tests
 * differ mainly in ink and file name. The last test calls the bitmap functions directly with an
 * indexed image.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <fstream>
#include <sstream>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/files/Reader.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/clipslate/BitmapFile.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace ui = zoq::platform::ui;
using namespace clipslate::test;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes stored lowest first, starting from the highest: 36 00 00 00 gives 0x36, which
// is 54. at() throws if the file is too short, so a cut-off header fails the test instead of
// reading past the end.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return v;
}

// What a decoding program makes of the file (it writes a PNM image).
QImage decodeWith(const QString& tool, const std::filesystem::path& file) {
    // A tool that is missing or takes more than 30 seconds yields a null image, which callers see
    // as a failed isNull() or size check.
    QProcess process;
    process.start(tool, {QString::fromStdString(file.string())});
    if (!process.waitForFinished(30000)) {
        return {};
    }
    return QImage::fromData(process.readAllStandardOutput());
}

class SaveTest : public ::testing::Test {
protected:
    // An ASSERT here leaves only this function, which is why each test checks view_ again before
    // using it.
    void open(const std::vector<Lumora::Page>& pages) {
        useClipslateResources();
        writeInkFile(dir_ / "ink.ink", pages);
        app_.addDocTemplate(std::make_unique<ui::DocTemplate>(
            IDR_CLIPTYPE, CClipslateDoc::classObject, CChildFrame::classObject,
            CClipslateView::classObject));
        auto frame = std::make_unique<CMainFrame>();
        frame_ = frame.get();
        app_.setMainWindow(std::move(frame));
        ASSERT_TRUE(frame_->OnCreate(IDR_MAINFRAME));
        ClipslateSource source;
        source.plainFile = 1;
        source.path = (dir_ / "ink.ink").string();
        // The source is handed over through the class, so it must be set before openDocumentFile()
        // makes the document.
        CClipslateDoc::setSource(source);
        ui::Document* doc = app_.firstDocTemplate()->openDocumentFile(source.path);
        ASSERT_TRUE(doc != nullptr && !doc->views().empty());
        view_ = dynamic_cast<CClipslateView*>(doc->views().front());
    }
    ~SaveTest() override { app_.destroyMainWindow(); }
    void saveAs(const std::filesystem::path& path) {
        ui::UiScript script;
        script.answerFileDialog(path.string());
        ASSERT_TRUE(ui::executeCommand(*view_, ID_FILE_SAVE_AS));
    }
    // Together the two strokes span 1 to 4 cm across and 1 to 3 cm down, the box the size checks
    // count from. The second has no display attribute.
    void openInk() {
        open({page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}}, 3, 0, 0, 255),
                    scribble({{2.0f, 1.5f}, {4.0f, 3.0f}})})});
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    ui::App app_;
    CMainFrame* frame_ = nullptr;
    CClipslateView* view_ = nullptr;
};

TEST_F(SaveTest, ABitmapHoldsTheRenderedInkAndDecodes) {
    openInk();
    ASSERT_NE(view_, nullptr);
    saveAs(dir_ / "X.BMP");
    const std::string bytes = readAll(dir_ / "X.BMP");
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // 14 bytes of file header and 40 of info header, with no colour table, put the first pixel at
    // 54. Each pixel then takes 4 bytes.
    EXPECT_EQ(le32(bytes, 10), 54u);
    const std::uint32_t w = le32(bytes, 18);
    const std::uint32_t h = le32(bytes, 22);
    EXPECT_EQ(le32(bytes, 2), 14u + 40u + 4u * w * h);
    EXPECT_EQ(bytes.size(), 14u + 40u + 4u * w * h);
    EXPECT_GT(static_cast<int>(w), view_->CmToPixels(4.0f) - view_->CmToPixels(1.0f) + 4);
    const QImage decoded = decodeWith(QStringLiteral("bmptopnm"), dir_ / "X.BMP");
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), QSize(static_cast<int>(w), static_cast<int>(h)));
    int blue = 0;
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb c = decoded.pixel(x, y);
            blue += qBlue(c) > 200 && qRed(c) < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 20);  // the blue stroke, rows the right way up or not
    // The whole ink with white around it: the last rows and columns are white.
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            if (x < 2 || y < 2 || x >= decoded.width() - 2 || y >= decoded.height() - 2) {
                ASSERT_EQ(decoded.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
}

TEST_F(SaveTest, OtherExtensionsGiveANotebookOfAllPages) {
    open({page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}})})});
    ASSERT_NE(view_, nullptr);
    // An extension that names no picture format is kept and still gets notebook content; a name
    // without one gets .NBK added.
    saveAs(dir_ / "x.txt");
    std::ifstream in(dir_ / "x.txt", std::ios::binary);
    Lumora::Reader reader(in, nullptr);
    Lumora::AttributesAggregator demarshaller;
    const Lumora::PageSet pages = reader.readPageSet(&demarshaller);
    ASSERT_EQ(pages.pageCount(), 1);
    EXPECT_EQ(pages.pageAt(0).scribbleCount(), 1);
    saveAs(dir_ / "plain");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "plain.NBK"));
}

TEST_F(SaveTest, AJpegHasTheInksExtent) {
    openInk();
    ASSERT_NE(view_, nullptr);
    saveAs(dir_ / "x.jpg");
    // A JPEG is the ink's box plus exactly 4 pixels each way, whereas the bitmap is only required
    // to be wider than that.
    const QImage decoded = decodeWith(QStringLiteral("djpeg"), dir_ / "x.jpg");
    EXPECT_EQ(decoded.size(), QSize(view_->CmToPixels(4.0f) - view_->CmToPixels(1.0f) + 4,
                                    view_->CmToPixels(3.0f) - view_->CmToPixels(1.0f) + 4));
}

TEST_F(SaveTest, AnEmptyPageGivesTwoByTwo) {
    open({page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}})})});
    ASSERT_NE(view_, nullptr);
    // The ink goes only after the page is open, so the view exists and the save meets a page with
    // no extent to size the picture by.
    view_->GetDocument()->GetCurrentPage().deleteScribbleAt(0);
    saveAs(dir_ / "e.bmp");
    const std::string bytes = readAll(dir_ / "e.bmp");
    // 2 x 2 pixels of 4 bytes make the 16 bytes after the headers.
    ASSERT_EQ(bytes.size(), 54u + 16u);
    EXPECT_EQ(le32(bytes, 18), 2u);
    EXPECT_EQ(le32(bytes, 22), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[54]), 0xFF);
    saveAs(dir_ / "e.jpg");
    EXPECT_EQ(decodeWith(QStringLiteral("djpeg"), dir_ / "e.jpg").size(), QSize(2, 2));
}

TEST_F(SaveTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    openInk();
    ASSERT_NE(view_, nullptr);
    for (const char* name : {"x.nbk", "x.bmp", "x.jpg"}) {
        // Under a regular file nothing can be made: the write fails whoever runs it.
        { std::ofstream(dir_ / "old") << "old"; }
        // A new script for each name, so the count of one message belongs to that format alone.
        ui::UiScript script;
        script.answerFileDialog((dir_ / "old" / name).string());
        script.answerMessageBox(ui::IDOK);
        EXPECT_TRUE(ui::executeCommand(*view_, ID_FILE_SAVE_AS));
        EXPECT_EQ(script.messages().size(), 1u) << name;
        EXPECT_EQ(readAll(dir_ / "old"), "old");
    }
    // A finished save replaces an old file whole.
    { std::ofstream(dir_ / "y.nbk") << "old"; }
    saveAs(dir_ / "y.nbk");
    EXPECT_NE(readAll(dir_ / "y.nbk"), "old");
}

TEST(BitmapFileTest, EightBitImagesKeepAColourTable) {
    QImage image(3, 2, QImage::Format_Indexed8);
    image.setColorCount(2);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 0, 0));
    image.fill(1);
    const auto dib = clipslate::BitmapToDIB(image);
    ASSERT_TRUE(dib.has_value());
    // Two colours are set, yet the table has all 256 entries of 4 bytes. A row of 3 one-byte
    // pixels is padded to 4, and there are 2 rows.
    EXPECT_EQ(dib->size(), 40 + 4 * 256 + 4 * 2);
    zoq::test::TempDir dir;
    ASSERT_TRUE(clipslate::WriteBitmapFile(image, dir / "i.bmp"));
    const std::string bytes = readAll(dir / "i.bmp");
    // Pixels start after both headers and the table: 14 + 40 + 1024 = 1078.
    EXPECT_EQ(le32(bytes, 10), 1078u);
    EXPECT_EQ(bytes[14 + 40 + 4 + 2], '\xff');  // entry 1: blue, green, red
    EXPECT_FALSE(clipslate::BitmapToDIB(image, clipslate::BI_BITFIELDS).has_value());
}

}  // namespace
