/*
 * Tests the export plug-in through the two entry points a host binds: which formats it offers,
 * what files they write, and what is on disk after an export fails. Plugin loads the library and
 * creates formats, scribbleOf and letterPage build the ink, and exportPage and exportSet run one
 * export with fresh Settings. Results are checked against expected text, by reading a file back,
 * or with outside programs, and a program's check is skipped where it is not installed. Tests that
 * write files do so in a temporary folder of their own, so they can also check that nothing else
 * was left there.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/CQVExportFormat.h"
#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Lumora::Handle;
using Lumora::InkDisplayAttribute;
using zoq::platform::SharedLibrary;
using zoq::test::runTool;
using zoq::test::TempDir;

// The plug-in as the host uses it: loaded by its library name from the
// installation's plug-in folder, entry points bound by name.
class Plugin {
public:
    Plugin() : Plugin(SharedLibrary::load("QVExportFormats.dll")) {}
    explicit Plugin(SharedLibrary library)
        : library_(std::move(library)),
          count_(library_.function<GetFormatCountFunction>("GetFormatCount")),
          create_(library_.function<GetExportFormatFunction>("GetExportFormat")) {}

    int count() const { return count_(); }
    // Gives a new object on every call, or a null handle for an index outside 0 to count() - 1.
    // The object's code lives in the library, so the handle has to be released before this Plugin
    // is destroyed.
    Handle<CQVExportFormat> format(int index) const { return create_(index); }
    // The index of the format with the extension, or -1.
    int indexOf(const std::string& extension) const {
        // Each index tried creates a format just to read its extension, and the temporary handle
        // releases it again. Callers that pass the result straight on to format() rely on the
        // extension being in the table, because -1 gives a null handle.
        for (int i = 0; i < count(); ++i) {
            if (format(i)->GetExtension() == extension) {
                return i;
            }
        }
        return -1;
    }
    const fs::path& path() const { return library_.path(); }

private:
    // Members are initialised in the order they are declared, and the two entry points below are
    // looked up in library_, so it has to stay first. The pointers are good for as long as the
    // library stays loaded.
    SharedLibrary library_;
    GetFormatCountFunction* count_;
    GetExportFormatFunction* create_;
};

// Splits the points into the parallel x and y arrays that Stroke takes, with their common length
// as the point count. The scribble holds exactly one stroke, which the notebook test relies on
// when it compares strokeAt(0) alone.
Lumora::Scribble scribbleOf(const std::vector<std::pair<float, float>>& points) {
    std::vector<float> xs, ys;
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    return Lumora::Scribble(Lumora::Stroke(0, xs.data(), ys.data(), static_cast<int>(xs.size())));
}

Lumora::Page letterPage() {
    Lumora::Page page(Lumora::PageSize(21.59f, 27.94f), 1000);
    page.addScribble(scribbleOf({{2, 2}, {5, 3}, {8, 2}, {10, 6}}));
    page.addScribble(scribbleOf({{3, 10}, {3, 20}}));
    return page;
}

// The display settings handed to one export. No entry is put into classes except in the unload
// test, which needs one it can look for afterwards.
struct Settings {
    CQVExportFormat::DisplayAttributes classes;
    Handle<InkDisplayAttribute> fallback = Lumora::makeHandle<InkDisplayAttribute>(0, 0, 0, 1);
};

// Returns what the format returns: false means that it does not support single pages, while an
// export that goes wrong throws. The page index counts from 0.
bool exportPage(CQVExportFormat& format, const Lumora::Page& page, const fs::path& path,
                int pageIndex = 0) {
    const Settings settings;
    return format.ExportPage(page, path.c_str(), pageIndex, 0, 0, settings.classes,
                             settings.fallback);
}

// The counterpart of exportPage for a whole set, with the same meaning of false and of an
// exception.
bool exportSet(CQVExportFormat& format, const Lumora::PageSet& set, const fs::path& path) {
    const Settings settings;
    return format.ExportPageSet(set, path.c_str(), 0, 0, settings.classes, settings.fallback);
}

// Single quotes keep the shell from splitting the path or expanding anything in it; this holds for
// paths without a single quote of their own.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

TEST(QVExportFormatsTest, FormatTable) {
    const Plugin plugin;
    struct Row {
        const char* extension;
        unsigned nameId;
        bool page;
        bool set;
    };
    // Row i is compared with the format at index i, so the order is part of what is tested: it is
    // alphabetical by extension, and a new format needs its row at the matching place.
    const std::vector<Row> table = {
        {"bmp", 2, true, false}, {"jpg", 3, true, false}, {"nbk", 1, false, true},
        {"pdf", 4, true, true},  {"png", 5, true, false}, {"ps", 6, true, true},
        {"tif", 7, true, true},
    };
    const auto resources = zoq::platform::ResourceLibrary::load("QVExportResources.dll");
    // Has to stop the test on a mismatch, because the loop below runs to the plug-in's count and
    // uses it to index the table.
    ASSERT_EQ(plugin.count(), static_cast<int>(table.size()));
    for (int i = 0; i < plugin.count(); ++i) {
        const Row& row = table[static_cast<std::size_t>(i)];
        const Handle<CQVExportFormat> format = plugin.format(i);
        ASSERT_TRUE(format) << i;
        // A count of 1 means that the returned handle is the sole owner, so the object goes when
        // the handle does.
        EXPECT_EQ(format->getRefs(), 1);
        EXPECT_STREQ(format->GetExtension(), row.extension);
        EXPECT_EQ(format->GetName(), resources.string(row.nameId));
        // Two empty names would pass the comparison above, so emptiness is ruled out separately.
        EXPECT_FALSE(std::string(format->GetName()).empty());
        EXPECT_EQ(format->CanExportPage(), row.page) << row.extension;
        EXPECT_EQ(format->CanExportPageSet(), row.set) << row.extension;
        EXPECT_TRUE(format->IsAvailable());
        EXPECT_FALSE(format->QueryFlag1());
        EXPECT_EQ(format->QueryFlag2(), 0);
        // The 7 shows that the call really stores a 0; with a variable that was 0 from the start,
        // a call that leaves it alone would pass too.
        int value = 7;
        EXPECT_EQ(format->QueryValue1(3, &value), 0);
        EXPECT_EQ(value, 0);
        value = 7;
        EXPECT_EQ(format->QueryValue2(3, &value), 0);
        EXPECT_EQ(value, 0);
        // Every call makes a new object.
        EXPECT_NE(plugin.format(i).get(), format.get());
    }
    // One step beyond either end of the valid range gives a null handle, not an exception.
    EXPECT_FALSE(plugin.format(-1));
    EXPECT_FALSE(plugin.format(plugin.count()));
}

TEST(QVExportFormatsTest, PagePicturesPassTheirReaders) {
    const Plugin plugin;
    TempDir dir;
    const Lumora::Page page = letterPage();
    struct Check {
        const char* extension;
        zoq::test::Requirement tool;
        std::string command;  // %f is the file
        std::string expected;
    };
    // For bmp and jpg, head keeps 11 bytes, which is exactly the colour PNM header up to the size:
    // two for P6, one line break, three for 850, one space and four for 1100. For png, grep counts
    // the one line that reports the right size.
    const Check checks[] = {
        {"bmp", zoq::test::tools::bmptopnm, "bmptopnm %f 2>/dev/null | head -c 11", "P6\n850 1100"},
        {"jpg", zoq::test::tools::djpeg, "djpeg -pnm %f 2>/dev/null | head -c 11", "P6\n850 1100"},
        {"png", zoq::test::tools::pngcheck, "pngcheck %f | grep -c '^OK: .*(850x1100,'", "1\n"},
    };
    for (const Check& check : checks) {
        const auto path = dir / (std::string("page.") + check.extension);
        const int index = plugin.indexOf(check.extension);
        ASSERT_GE(index, 0) << check.extension;
        // The export runs even where the reading program is missing; only the look into the file
        // is skipped then.
        ASSERT_TRUE(exportPage(*plugin.format(index), page, path)) << check.extension;
        ASSERT_TRUE(fs::exists(path));
        if (!zoq::test::haveProgram(check.tool)) {
            continue;
        }
        std::string command = check.command;
        // Replaces the two characters of %f once. A command without the marker would make replace
        // throw, since find then returns npos.
        command.replace(command.find("%f"), 2, quoted(path));
        EXPECT_EQ(runTool(command).output, check.expected) << check.extension;
    }
}

TEST(QVExportFormatsTest, DocumentPagesPassTheirReaders) {
    const Plugin plugin;
    TempDir dir;
    const Lumora::Page page = letterPage();
    struct Check {
        const char* extension;
        zoq::test::Requirement tool;
        std::string command;  // %f is the file
        std::string expected;
    };
    // For tif, grep counts matching lines, one with the size and one with the colour model, hence
    // 2. For pdf the output is thrown away and the exit status is printed. For ps the messages are
    // kept in front of the status, so a complaint from the interpreter fails the comparison even
    // when the status is 0.
    const Check checks[] = {
        {"tif", zoq::test::tools::tiffinfo,
         "tiffinfo %f 2>&1 | grep -c -E 'Image Width: 850 Image Length: 1100|Photometric "
         "Interpretation: RGB color'",
         "2\n"},
        {"pdf", zoq::test::tools::qpdf, "qpdf --check %f >/dev/null 2>&1; echo $?", "0\n"},
        {"ps", zoq::test::tools::gs,
         "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage %f 2>&1; echo $?", "0\n"},
    };
    for (const Check& check : checks) {
        const auto path = dir / (std::string("page.") + check.extension);
        const int index = plugin.indexOf(check.extension);
        ASSERT_GE(index, 0) << check.extension;
        ASSERT_TRUE(exportPage(*plugin.format(index), page, path, 4)) << check.extension;
        ASSERT_TRUE(fs::exists(path));
        if (!zoq::test::haveProgram(check.tool)) {
            continue;
        }
        std::string command = check.command;
        command.replace(command.find("%f"), 2, quoted(path));
        EXPECT_EQ(runTool(command).output, check.expected) << check.extension;
    }
    // A single page is EPS, labelled with its index + 1.
    const std::string eps = zoq::test::readFile(dir / "page.ps");
    EXPECT_TRUE(eps.starts_with("%!PS-Adobe-3.0 EPSF-3.0\n")) << eps.substr(0, 40);
    EXPECT_NE(eps.find("% Start of ink page 5\n"), std::string::npos);
    EXPECT_NE(eps.find("End of ink page 5"), std::string::npos);
}

TEST(QVExportFormatsTest, PageSetsAsDocuments) {
    const Plugin plugin;
    TempDir dir;
    Lumora::PageSet set;
    set.addPage(letterPage());
    Lumora::Page small(Lumora::PageSize(10.0f, 12.0f), 2000);
    small.addScribble(scribbleOf({{1, 1}, {2, 2}, {3, 1}}));
    set.addPage(small);
    // The largest page in both directions, so it alone sets the canvas, and it comes last, so a
    // canvas taken from the first page would be too small.
    Lumora::Page large(Lumora::PageSize(30.0f, 40.0f), 3000);
    large.addScribble(scribbleOf({{25, 35}, {29, 39}}));
    set.addPage(large);

    // Every page on one canvas that holds the largest, as Group 4.
    const auto tif = dir / "set.tif";
    ASSERT_TRUE(exportSet(*plugin.format(plugin.indexOf("tif")), set, tif));
    if (zoq::test::haveProgram(zoq::test::tools::tiffinfo)) {
        // The canvas is 30 * 39.4 = 1182 by 40 * 39.4 = 1576 pixels. The line is counted three
        // times, once for each page, although two of the pages are smaller.
        EXPECT_EQ(runTool("tiffinfo " + quoted(tif) +
                          " 2>&1 | grep -c 'Image Width: 1182 Image "
                          "Length: 1576'")
                      .output,
                  "3\n");
        EXPECT_EQ(runTool("tiffinfo " + quoted(tif) + " 2>&1 | grep -c 'CCITT Group 4'").output,
                  "3\n");
    }

    const auto ps = dir / "set.ps";
    ASSERT_TRUE(exportSet(*plugin.format(plugin.indexOf("ps")), set, ps));
    EXPECT_NE(zoq::test::readFile(ps).find("%%Title: (ink source file) " + ps.string() + "\n"),
              std::string::npos);
    EXPECT_NE(zoq::test::readFile(ps).find("%%Pages: 3"), std::string::npos);

    const auto pdf = dir / "set.pdf";
    ASSERT_TRUE(exportSet(*plugin.format(plugin.indexOf("pdf")), set, pdf));
    if (zoq::test::haveProgram(zoq::test::tools::pdfinfo)) {
        // The pattern is anchored at both ends, so 3 must be the whole number and not the first
        // digit of a longer one.
        EXPECT_EQ(runTool("pdfinfo " + quoted(pdf) + " 2>&1 | grep -c '^Pages: *3$'").output,
                  "1\n");
    }
}

TEST(QVExportFormatsTest, LineBreakInThePathCannotAddDocumentComments) {
    const Plugin plugin;
    TempDir dir;
    Lumora::PageSet set;
    set.addPage(letterPage());
    // A title line takes in the path. If the line breaks were copied as they are, the middle part
    // would stand at the start of a line and read as a page count of its own.
    const auto path = dir / "a\n%%Pages: 99\n.ps";
    ASSERT_TRUE(exportSet(*plugin.format(plugin.indexOf("ps")), set, path));
    const std::string text = zoq::test::readFile(path);
    // The set has one page, so a count of 99 at the start of a line could come only from the path.
    EXPECT_EQ(text.find("\n%%Pages: 99"), std::string::npos);
    // Each line break is expected to become one space, which keeps the name on a single line and
    // still readable.
    EXPECT_NE(text.find("a %%Pages: 99 .ps\n"), std::string::npos);
}

TEST(QVExportFormatsTest, EmptySetAsTiffIsRefused) {
    const Plugin plugin;
    TempDir dir;
    const auto path = dir / "empty.tif";
    try {
        exportSet(*plugin.format(plugin.indexOf("tif")), Lumora::PageSet(), path);
        ADD_FAILURE() << "no exception";
    } catch (const Lumora::Exception& e) {
        EXPECT_EQ(e.getMessage(), "no pages to export");
    }
    // The folder as a whole is checked, so a partly written file under another name would be
    // noticed as well.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Readers refuse a PDF without pages, so none is made; PostScript has a
    // valid page-less document.
    EXPECT_THROW(exportSet(*plugin.format(plugin.indexOf("pdf")), Lumora::PageSet(), dir / "e.pdf"),
                 Lumora::Exception);
    EXPECT_FALSE(fs::exists(dir / "e.pdf"));
    EXPECT_TRUE(exportSet(*plugin.format(plugin.indexOf("ps")), Lumora::PageSet(), dir / "e.ps"));
}

TEST(QVExportFormatsTest, UnsupportedOperationsWriteNothing) {
    const Plugin plugin;
    TempDir dir;
    Lumora::PageSet set;
    set.addPage(letterPage());
    // For these formats a set is an unsupported operation, which is reported by false and not by
    // an exception, and before a file is made.
    for (const char* extension : {"bmp", "jpg", "png"}) {
        const auto path = dir / (std::string("set.") + extension);
        EXPECT_FALSE(exportSet(*plugin.format(plugin.indexOf(extension)), set, path));
        EXPECT_FALSE(fs::exists(path));
    }
    const auto path = dir / "page.nbk";
    EXPECT_FALSE(exportPage(*plugin.format(plugin.indexOf("nbk")), letterPage(), path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(QVExportFormatsTest, NotebookReadsBackAsTheSamePages) {
    const Plugin plugin;
    TempDir dir;
    Lumora::PageSet set;
    set.addPage(letterPage());
    Lumora::Page small(Lumora::PageSize(10.0f, 12.0f), 2000);
    small.addScribble(scribbleOf({{1, 1}, {2, 2}, {3, 1}}));
    set.addPage(small);
    const auto path = dir / "book.nbk";
    ASSERT_TRUE(exportSet(*plugin.format(plugin.indexOf("nbk")), set, path));

    std::ifstream in(path, std::ios::binary);
    Lumora::Reader reader(in, nullptr);
    Lumora::AttributesAggregator aggregator;
    const Lumora::PageSet back = reader.readPageSet(&aggregator);
    // Stops the test on a mismatch, because the loop indexes both sets with the original's count;
    // the two ASSERT lines further in do the same for scribbles and points.
    ASSERT_EQ(back.pageCount(), set.pageCount());
    for (int p = 0; p < set.pageCount(); ++p) {
        const Lumora::Page original = set.pageAt(p), read = back.pageAt(p);
        EXPECT_EQ(read.getPageSize(), original.getPageSize());
        EXPECT_EQ(read.getPageID(), original.getPageID());
        ASSERT_EQ(read.scribbleCount(), original.scribbleCount());
        for (int s = 0; s < original.scribbleCount(); ++s) {
            const Lumora::Stroke a = original.scribbleAt(s).strokeAt(0);
            const Lumora::Stroke b = read.scribbleAt(s).strokeAt(0);
            ASSERT_EQ(b.pointCount(), a.pointCount());
            for (int i = 0; i < a.pointCount(); ++i) {
                // The coordinates are compared exactly, without a tolerance: a notebook has to
                // bring back the same float values, not rounded ones.
                EXPECT_EQ(b.pointAt(i).x(), a.pointAt(i).x());
                EXPECT_EQ(b.pointAt(i).y(), a.pointAt(i).y());
            }
        }
    }
}

TEST(QVExportFormatsTest, FailedExportsLeaveNoFileBehind) {
    const Plugin plugin;
    TempDir dir;
    Lumora::PageSet set;
    set.addPage(letterPage());
    // By the format table, bmp goes through the single-page export and nbk through the export of a
    // set, so the two cover both ways in.
    for (const char* extension : {"bmp", "nbk"}) {
        const Handle<CQVExportFormat> format = plugin.format(plugin.indexOf(extension));
        // A folder that does not exist.
        const auto missing = dir / "missing" / (std::string("out.") + extension);
        if (format->CanExportPage()) {
            EXPECT_THROW(exportPage(*format, letterPage(), missing), Lumora::IOException);
        } else {
            EXPECT_THROW(exportSet(*format, set, missing), Lumora::IOException);
        }
        // The export must not create the absent folder in order to succeed.
        EXPECT_FALSE(fs::exists(dir / "missing"));

        // A target that cannot be replaced: the new file is written, then
        // cannot take the name, and goes.
        const auto folder = dir / (std::string("folder.") + extension);
        fs::create_directory(folder);
        // A file inside makes the folder non-empty, so a rename cannot replace it. Its contents
        // are read again afterwards to show that the failed export left the folder alone.
        std::ofstream(folder / "keep") << "kept";
        if (format->CanExportPage()) {
            EXPECT_THROW(exportPage(*format, letterPage(), folder), Lumora::IOException);
        } else {
            EXPECT_THROW(exportSet(*format, set, folder), Lumora::IOException);
        }
        EXPECT_EQ(zoq::test::readFile(folder / "keep"), "kept");
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename());
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    // Only the two folders made by the test may remain; a leftover temporary file would add a
    // third name to the list.
    EXPECT_EQ(left, (std::vector<fs::path>{"folder.bmp", "folder.nbk"}));
}

TEST(QVExportFormatsTest, HugePageSizeFailsCleanly) {
    const Plugin plugin;
    TempDir dir;
    // At 39.4 pixels a centimetre this is about 4e31 pixels each way, far beyond the range of an
    // int.
    Lumora::Page huge(Lumora::PageSize(1e30f, 1e30f), 0);
    for (const char* extension : {"bmp", "png", "tif"}) {
        // Accepts any exception type: what matters is that the export throws and, as checked
        // below, leaves no file behind.
        EXPECT_ANY_THROW(exportPage(*plugin.format(plugin.indexOf(extension)), huge,
                                    dir / (std::string("huge.") + extension)));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(QVExportFormatsTest, PageTooSmallForAPixelIsRefused) {
    // Narrower than one pixel: a picture of width 0 that no reader opens.
    const Plugin plugin;
    TempDir dir;
    // 0.02 * 39.4 = 0.788, which is cut to a width of 0 pixels, while the height is an ordinary
    // 1100.
    Lumora::Page sliver(Lumora::PageSize(0.02f, 27.94f), 0);
    sliver.addScribble(scribbleOf({{0.01f, 2}, {0.01f, 6}}));
    Lumora::PageSet set;
    set.addPage(sliver);
    for (const char* extension : {"bmp", "jpg", "png", "tif"}) {
        const auto path = dir / (std::string("sliver.") + extension);
        // With a file already in place, the test shows that the page is refused before the target
        // is touched, not after it has been emptied.
        zoq::test::writeFile(path, "old contents");
        EXPECT_THROW(exportPage(*plugin.format(plugin.indexOf(extension)), sliver, path),
                     Lumora::Exception)
            << extension;
        EXPECT_EQ(zoq::test::readFile(path), "old contents") << extension;
        // Removed so that the check for an empty folder at the end sees nothing but what the
        // exports left.
        fs::remove(path);
    }
    // The canvas of a set comes from its largest page, here the sliver itself, so the set has no
    // width either.
    EXPECT_THROW(exportSet(*plugin.format(plugin.indexOf("tif")), set, dir / "set.tif"),
                 Lumora::Exception);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(QVExportFormatsTest, ExportReplacesAnExistingFile) {
    const Plugin plugin;
    TempDir dir;
    const auto path = dir / "page.png";
    zoq::test::writeFile(path, "old contents");
    ASSERT_TRUE(exportPage(*plugin.format(plugin.indexOf("png")), letterPage(), path));
    // A PNG file starts with one byte that is not text, followed by these three letters.
    EXPECT_EQ(zoq::test::readFile(path).substr(1, 3), "PNG");
}

TEST(QVExportFormatsTest, MissingResourceLibraryOffersNoFormats) {
    // An installation with the plug-in but without its resource library.
    TempDir install;
    fs::create_directories(install / "plugins");
    fs::create_directories(install / "lib");
    const auto copy = install / "plugins" / "libQVExportFormats.so";
    // The copy is a file of its own to the loader, so it is loaded separately from the installed
    // plug-in. The lib folder beside it stays empty, which is the missing resource library under
    // test.
    fs::copy_file(SharedLibrary::load("QVExportFormats.dll").path(), copy);
    const zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", install.path().string());
    zoq::platform::ScriptedPrompter prompter;
    const zoq::platform::ScopedPrompter installed(prompter);

    // Declared after the folder, the environment setting and the prompter, so it is destroyed
    // before them and the plug-in is unloaded while they are still in place.
    const Plugin plugin(SharedLibrary::load(copy.string()));
    EXPECT_EQ(plugin.count(), 0);
    EXPECT_FALSE(plugin.format(0));
    // Asks again on purpose: after three calls there must be exactly one request, so the failed
    // load is remembered and the user is not prompted each time.
    EXPECT_EQ(plugin.count(), 0);
    const auto requests = prompter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Resource DLL QVExportResources.dll not found.");
}

TEST(QVExportFormatsTest, PluginUnloadsAndLeavesTheDisplaySettings) {
    TempDir dir;
    fs::path loaded;
    {
        const Plugin plugin;
        // Kept as a copy outside the block, since the Plugin that knows the path is gone by the
        // time it is needed.
        loaded = plugin.path();
        Settings settings;
        settings.classes.put("lumora.test.Marker",
                             Lumora::makeHandle<InkDisplayAttribute>(200, 30, 40, 3));
        // Every format, so that none leaves anything behind that pins the plug-in.
        Lumora::PageSet set;
        set.addPage(letterPage());
        for (int i = 0; i < plugin.count(); ++i) {
            // Lives for one turn of the loop, so no format is left when the plug-in is destroyed
            // at the end of the block.
            const Handle<CQVExportFormat> format = plugin.format(i);
            const auto path = dir / (std::string("out.") + format->GetExtension());
            const bool written = format->CanExportPage()
                                     ? format->ExportPage(letterPage(), path.c_str(), 0, 0, 0,
                                                          settings.classes, settings.fallback)
                                     : format->ExportPageSet(set, path.c_str(), 0, 0,
                                                             settings.classes, settings.fallback);
            ASSERT_TRUE(written) << format->GetExtension();
            ASSERT_TRUE(format->GetName()[0] != '\0');
        }
    }
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is still in memory, so null
    // proves that it was unloaded. A handle kept anywhere else in the process would make this
    // fail.
    EXPECT_EQ(::dlopen(loaded.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The settings were the export's own: the process-wide ones are untouched.
    EXPECT_FALSE(Lumora::Export::getDisplayAttribute("lumora.test.Marker"));
}

}  // namespace
