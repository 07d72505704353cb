#include "platform/resources/ResourceLibrary.h"

#include "platform/resources/MessageFormat.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

namespace zoq::platform {
namespace {

namespace fs = std::filesystem;

class ResourceLibraryTest : public ::testing::Test {
protected:
    ResourceLibraryTest() {
        fs::create_directories(root / "lib");
        fs::copy_file(ZOQ_TEST_RESOURCES, root / "lib" / "libQVResources.so");
        fs::copy_file(ZOQ_NOT_A_RESOURCE_LIBRARY, root / "lib" / "libPlain.so");
    }

    test::TempDir root;
    test::ScopedEnv env{"ZOQ_INSTALL_ROOT", root.path().string()};
};

TEST_F(ResourceLibraryTest, StringsAndPicturesLoadById) {
    const ResourceLibrary resources = ResourceLibrary::load("QVResources");
    EXPECT_EQ(resources.path(), root / "lib" / "libQVResources.so");
    EXPECT_EQ(resources.string(101), "Notebook");
    EXPECT_EQ(resources.string(102), "Caf\xC3\xA9 %s");
    EXPECT_EQ(formatMessage(resources.string(61446), {"a.nbk", 2}),
              "Cannot open the file a.nbk.\nError 2.");

    EXPECT_EQ(resources.string(999), "");
    EXPECT_FALSE(resources.findString(999).has_value());
    EXPECT_EQ(resources.string(103), "");
    EXPECT_TRUE(resources.findString(103).has_value());  // present, and empty

    const auto picture = resources.picture(1);
    ASSERT_EQ(picture.size(), 8u);
    EXPECT_EQ(picture[1], 'P');
    EXPECT_TRUE(resources.picture(2).empty());

    // Entries beyond the accessors are optional.
    EXPECT_NE(resources.findSymbol("ZoqResourcePicture"), nullptr);
    EXPECT_EQ(resources.findSymbol("GetLanguage"), nullptr);
    EXPECT_EQ(resources.resourceRoot(), ":") << "a library without a root of its own";
}

TEST_F(ResourceLibraryTest, MissingOrForeignLibraryIsAClearError) {
    try {
        ResourceLibrary::load("QuenbyRes");
        FAIL() << "loaded";
    } catch (const PluginError& error) {
        EXPECT_NE(std::string(error.what()).find("\"QuenbyRes\""), std::string::npos);
    }
    try {
        ResourceLibrary::load("Plain.dll");
        FAIL() << "loaded";
    } catch (const PluginError& error) {
        EXPECT_NE(std::string(error.what()).find("not a resource library"), std::string::npos);
    }
}

TEST_F(ResourceLibraryTest, CurrentResourcesServeTheProcess) {
    EXPECT_EQ(resourceString(101), "");
    setCurrentResources(std::make_shared<ResourceLibrary>(ResourceLibrary::load("QVResources")));
    EXPECT_EQ(resourceString(101), "Notebook");
    EXPECT_EQ(resourceString(999), "");
    setCurrentResources(nullptr);
    EXPECT_EQ(resourceString(101), "");
}

}  // namespace
}  // namespace zoq::platform
