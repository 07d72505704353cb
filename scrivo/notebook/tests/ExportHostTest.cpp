// The export-format host over plug-in folders of its own: the tables by
// extension, the filters, the display attributes from the preferences, and
// exports that load the plug-in only for their length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/testing/TempDir.h"
#include "profile/ScrivoPrefs.h"
#include "scrivo/notebook/CQVExportFormatManager.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/notebook/tests/PluginFolders.h"

namespace {

namespace fs = std::filesystem;

using notebook::test::isLoaded;
using notebook::test::pluginFolder;

// (extension, name) of every entry, in order.
std::vector<std::pair<std::string, std::string>> table(
    CQVExportFormatManager::Formats::Enumeration e) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (; e.hasMore(); e.advance()) {
        rows.emplace_back(e.key(), e.value()->GetName());
    }
    return rows;
}

class ExportHostTest : public ::testing::Test {
protected:
    void TearDown() override { CScrivoPrefs::GetPrefs() = CScrivoPrefs(); }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
};

TEST_F(ExportHostTest, TablesByExtensionInDiscoveryOrder) {
    CQVExportFormatManager host(pluginFolder(dir_, {FAKE_FORMATS, PLAIN_LIBRARY}));
    // The later "two" stands at the first one's place.
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(table(host.GetPageFormats()),
              (Rows{{"one", "One"}, {"two", "Later Two"}, {"four", "Four"}, {"six", "Six"}}));
    EXPECT_EQ(table(host.GetPageSetFormats()),
              (Rows{{"two", "Later Two"}, {"three", "Three"}, {"six", "Six"}}));
    std::string filters;
    for (auto e = host.GetPageFormats(); e.hasMore(); e.advance()) {
        filters += e.value()->GetFilter();
    }
    EXPECT_EQ(filters,
              "One (*.one)|*.one|Later Two (*.two)|*.two|Four (*.four)|*.four|Six (*.six)|*.six|");
    // One stub stands in both tables.
    auto page = host.GetPageFormats();
    page.advance();
    auto set = host.GetPageSetFormats();
    EXPECT_EQ(page.value().get(), set.value().get());
    EXPECT_EQ(page.value()->GetFormatIndex(), 3);
    EXPECT_FALSE(isLoaded(FAKE_FORMATS));
}

TEST_F(ExportHostTest, EmptyFolderGivesEmptyTables) {
    CQVExportFormatManager host(pluginFolder(dir_, {PLAIN_LIBRARY}));
    EXPECT_FALSE(host.GetPageFormats().hasMore());
    EXPECT_FALSE(host.GetPageSetFormats().hasMore());
}

TEST_F(ExportHostTest, DisplayAttributesFromThePreferences) {
    CQVExportFormatManager host(pluginFolder(dir_, {}));
    const auto& none = host.BuildDisplayAttributes();
    ASSERT_EQ(none.count(), 1);
    const auto* unknown = none.find("UnknownAttribute");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ((*unknown)->getColor(), Lumora::Color(192, 128, 192));
    EXPECT_EQ((*unknown)->getWidth(), 1);

    auto& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    labels.TrackLabelPref("Keyword", "lumora.util.KeywordAttribute", 0x00FF0000, 3, 1, 1);
    labels.TrackLabelPref("To Do", "lumora.util.ToDoAttribute", 0x000000FF, 2, 0, 0);
    const auto& two = host.BuildDisplayAttributes();
    EXPECT_EQ(two.count(), 3);
    const auto* keyword = two.find("lumora.util.KeywordAttribute");
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ((*keyword)->getColor(), Lumora::Color(0, 0, 255));
    EXPECT_EQ((*keyword)->getWidth(), 3);
    EXPECT_EQ((*two.find("lumora.util.ToDoAttribute"))->getColor(), Lumora::Color(255, 0, 0));

    CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().SetDefaultInkColor(0x0000FF00);
    CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().SetDefaultInkWidth(4);
    const auto standard = host.GetDefaultDisplayAttribute();
    EXPECT_EQ(standard->getColor(), Lumora::Color(0, 255, 0));
    EXPECT_EQ(standard->getWidth(), 4);

    labels.SetLabelsInkWidth("Keyword", 0);
    EXPECT_THROW(host.BuildDisplayAttributes(), Lumora::AttributeCreationException);
}

TEST_F(ExportHostTest, ExportsLoadThePluginOnlyForTheirLength) {
    CQVExportFormatManager host(pluginFolder(dir_, {FAKE_FORMATS}));
    auto page = host.GetPageFormats();
    const Lumora::Handle<CQVExportFormatStub>& first = page.value();
    const fs::path target = dir_ / "out.one";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(first->ExportPage(Lumora::Page(), target.c_str(), 5));
        EXPECT_FALSE(isLoaded(FAKE_FORMATS));
    }
    EXPECT_EQ(notebook::test::readAll(target), "One page 5 1 1");
    const fs::path setTarget = dir_ / "out.three";
    auto set = host.GetPageSetFormats();
    set.advance();
    EXPECT_TRUE(set.value()->ExportPageSet(Lumora::PageSet(), setTarget.c_str()));
    EXPECT_EQ(notebook::test::readAll(setTarget), "Three set 1");
    EXPECT_FALSE(isLoaded(FAKE_FORMATS));

    // A bad preferred width leaves the export with the ink library's
    // exception, and the plug-in unloaded.
    CScrivoPrefs::GetPrefs().GetLabelsPrefs().TrackLabelPref("Keyword", "k", 0, 0, 0, 0);
    EXPECT_THROW(first->ExportPage(Lumora::Page(), target.c_str(), 1),
                 Lumora::AttributeCreationException);
    EXPECT_FALSE(isLoaded(FAKE_FORMATS));

    // A library gone since the scan fails the export.
    fs::remove(dir_ / "plugins" / fs::path(FAKE_FORMATS).filename());
    EXPECT_FALSE(first->ExportPage(Lumora::Page(), target.c_str(), 1));
}

TEST_F(ExportHostTest, RealPluginIsUnloadedAfterEachExport) {
    CQVExportFormatManager host(pluginFolder(dir_, {QV_EXPORT_FORMATS}));
    Lumora::Handle<CQVExportFormatStub> bmp;
    for (auto e = host.GetPageFormats(); e.hasMore(); e.advance()) {
        if (e.key() == "bmp") {
            bmp = e.value();
        }
    }
    ASSERT_TRUE(bmp);
    EXPECT_FALSE(isLoaded(QV_EXPORT_FORMATS));
    const fs::path target = dir_ / "page.bmp";
    EXPECT_TRUE(bmp->ExportPage(Lumora::Page(), target.c_str(), 0));
    EXPECT_TRUE(fs::file_size(target) > 0);
    EXPECT_FALSE(isLoaded(QV_EXPORT_FORMATS));
}

}  // namespace
