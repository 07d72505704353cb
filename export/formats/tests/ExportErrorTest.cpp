// An export that cannot write its file says which file and why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "export/formats/tests/PluginFormats.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/testing/TempDir.h"

namespace {

// The export is aimed at a path whose parent folder does not exist, so opening the file must fail
// with ENOENT, and both the path and that reason have to turn up in the message.
TEST(ExportErrorTest, MessageNamesTheFileAndTheReason) {
    const auto plugin = zoq::platform::SharedLibrary::load("QVExportFormats.dll");
    zoq::test::TempDir dir;
    const CQVExportFormat::DisplayAttributes classes;
    const auto fallback = Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 0, 1);
    Lumora::PageSet set;
    // One page in the set keeps emptiness from being the reason an export fails.
    set.addPage(Lumora::Page());
    for (const char* extension : {"bmp", "jpg", "png", "tif", "pdf", "ps", "nbk"}) {
        const Lumora::Handle<CQVExportFormat> format = zoq::test::formatFor(plugin, extension);
        ASSERT_TRUE(format) << extension;
        const std::filesystem::path path = dir / "missing" / (std::string("out.") + extension);
        try {
            // Formats that can do both go through ExportPage here, so by the plug-in's format
            // table nbk is the one extension in the list that reaches ExportPageSet.
            if (format->CanExportPage()) {
                format->ExportPage(Lumora::Page(), path.c_str(), 0, 0, 0, classes, fallback);
            } else {
                format->ExportPageSet(set, path.c_str(), 0, 0, classes, fallback);
            }
            // Reached when the export returns at all, whether with true or false.
            ADD_FAILURE() << extension << ": no exception";
        } catch (const Lumora::IOException& e) {
            EXPECT_NE(e.getMessage().find(path.string()), std::string::npos)
                << extension << ": " << e.getMessage();
            EXPECT_NE(e.getMessage().find(std::strerror(ENOENT)), std::string::npos)
                << extension << ": " << e.getMessage();
        }
    }
}

}  // namespace
