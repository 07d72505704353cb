/*
 * Exercises the profile in its two modes: the one makeWendleProfile returns, which stores values
 * in the registry, and a named one that writes an INI file. Both tests write values, read them
 * back, then delete and expect the caller's default again.
 */
#include "calendar/wendle/WendleProfile.h"

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"

namespace reg = zoq::platform::registry;

namespace {

TEST(WendleProfileTest, RegistryModeKeepsValuesUnderTheProductKey) {
    zoq::test::TempHome home;
    const CWendleProfile profile = makeWendleProfile();
    EXPECT_EQ(profile.GetProfileInt(kSectionOutlook, kValueTimeRange, 30), 30);
    EXPECT_EQ(profile.GetProfileString(kSectionAlmanor, kValueFile, "none"), "none");
    EXPECT_TRUE(profile.WriteProfileInt(kSectionOutlook, kValueEnable, 1));
    EXPECT_TRUE(profile.WriteProfileString(kSectionAlmanor, "File", "/x/plan.alm"));
    // Opens the key directly, past the profile, to prove where the value is stored and that it is
    // a number.
    const reg::RegKey key = reg::RegKey::open(
        reg::HKEY_LOCAL_MACHINE, "software\\ZOQ\\WENDLE Ink Support\\Outlook", reg::KEY_READ);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.queryDword("Enable"), 1U);
    EXPECT_EQ(profile.GetProfileString(kSectionAlmanor, kValueFile), "/x/plan.alm");
    // A null value deletes the one entry, so the next read falls back to "gone"; a null name below
    // removes the whole section, and Enable goes from 1 to the default 0.
    EXPECT_TRUE(profile.WriteProfileString(kSectionAlmanor, "File", nullptr));
    EXPECT_EQ(profile.GetProfileString(kSectionAlmanor, kValueFile, "gone"), "gone");
    EXPECT_TRUE(profile.WriteProfileString(kSectionOutlook, nullptr, nullptr));
    EXPECT_EQ(profile.GetProfileInt(kSectionOutlook, kValueEnable, 0), 0);
}

TEST(WendleProfileTest, IniModeWritesTheNamedFile) {
    zoq::test::TempHome home;
    CWendleProfile profile("WENDLE");
    EXPECT_FALSE(profile.registryMode());
    EXPECT_TRUE(profile.WriteProfileInt("Outlook", "TimeRange", 45));
    EXPECT_TRUE(profile.WriteProfileString("Config", "Name", "a=b"));
    // Written as "Outlook" and "TimeRange", so this holds only if lookup ignores case.
    EXPECT_EQ(profile.GetProfileInt("outlook", "timerange", 0), 45);
    EXPECT_EQ(profile.GetProfileString("Config", "Name"), "a=b");
    EXPECT_TRUE(std::filesystem::exists(home.path() / "WENDLE.INI"));
    EXPECT_TRUE(profile.WriteProfileString("Outlook", nullptr, nullptr));
    EXPECT_EQ(profile.GetProfileInt("Outlook", "TimeRange", 30), 30);
}

}  // namespace
