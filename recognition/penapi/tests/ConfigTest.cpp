#include <algorithm>

#include "recognition/penapi/tests/VornFixture.h"

namespace zoq::rec::vorn::test {
namespace {

class ConfigTest : public VornFixture {
protected:
    std::unique_ptr<RecognizerKeys> keys(const char* style = "Script", const char* user = "alice") {
        return RecognizerKeys::open(style, kRecognizerName, user);
    }
    reg::RegKey recognizerKey(const char* style = "Script") {
        return rootKey().createSubKey(styleKey(style));
    }
};

TEST_F(ConfigTest, VariableReferencesExpandAndWriteBack) {
    rootKey().createSubKey("Variables").setString("VQDATA", "F:\\data");
    reg::RegKey attr = recognizerKey().createSubKey("Attr");
    attr.setString("Base", "$(VQDATA)");
    attr.setString("Sub", "$(VQDATA)\\sub");
    attr.setString("Flag", "");
    auto k = keys("Script", "");
    AttributeSet set = k->readSetupInfo();
    EXPECT_EQ(set.general,
              (std::vector<std::string>{"Base=F:\\data", "Sub=F:\\data\\sub", "Flag"}));
    std::string value;
    EXPECT_EQ(findAttribute(set.general, "sub", &value), 1);
    EXPECT_EQ(value, "F:\\data\\sub");
    EXPECT_EQ(findAttribute(set.general, "Flag"), -1);  // no value
    k->writeSetupInfo(set);
    EXPECT_EQ(attr.queryString("Base"), "$(VQDATA)");
    EXPECT_EQ(attr.queryString("Sub"), "F:\\data\\sub");
    // Folder texts become paths with "/".
    EXPECT_EQ(toPosixFolder("F:\\data\\sub"), "F:/data/sub");
}

TEST_F(ConfigTest, UserValuesOverrideAndUserReferencesExpand) {
    recognizerKey().createSubKey("Attr").setString("Speed", "slow");
    reg::RegKey user = recognizerKey().createSubKey("Users\\alice");
    user.setString("Home", "/home/alice");
    user.createSubKey("Attr").setString("Speed", "#(Home)/fast");
    user.createSubKey("Attr").setString("Only", "ignored");
    EXPECT_EQ(keys()->readSetupInfo().general,
              (std::vector<std::string>{"Speed=/home/alice/fast"}));
}

TEST_F(ConfigTest, ExpansionEdgesTerminate) {
    reg::RegKey variables = rootKey().createSubKey("Variables");
    variables.setString("Self", "a$(Self)");
    variables.setString("Ping", "$(Pong)");
    variables.setString("Pong", "$(Ping)");
    variables.setString("Long", std::string(80, 'v'));
    variables.setString("Wide", std::string(70, 'w'));
    struct Case {
        const char* text;
        std::optional<std::string> expanded;
    };
    const Case cases[] = {
        {"$(Self)", std::nullopt},
        {"$(Ping)", std::nullopt},
        {"x$(Nobody)y", "xy"},
        {"$(Unclosed", "$(Unclosed"},
        {"$x#y*", "$x#y*"},
        {"$(Long)", std::nullopt},
        {"$(Wide)$(Wide)", std::nullopt},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto k = keys();
        EXPECT_EQ(k->expand(c.text), c.expanded) << c.text;
        EXPECT_EQ(k->failure().empty(), c.expanded.has_value()) << c.text;
    }
}

TEST_F(ConfigTest, LanguageSubkeyChosenByNumber) {
    const zoq::test::ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    for (const char* name : {"1033", "0x409", "0X409"}) {
        rootKey().deleteTree("Languages");
        reg::RegKey languages = rootKey().createSubKey("Languages");
        languages.createSubKey("1031").setString("Lang", "german");
        languages.createSubKey(name).setString("Lang", "english");
        EXPECT_EQ(keys()->lookupVariable("Lang"), "english") << name;
    }
    // The abbreviated name wins, and the language key wins over "Variables".
    rootKey().createSubKey("Languages\\ENU").setString("VQCURS", "abbreviated");
    EXPECT_EQ(keys()->lookupVariable("VQCURS"), "abbreviated");
}

TEST_F(ConfigTest, UserKeyOverrides) {
    reg::RegKey elsewhere = reg::RegKey::create(reg::HKEY_CLASSES_ROOT, "Elsewhere\\Users\\alice");
    elsewhere.setString("Mark", "redirected");
    recognizerKey().createSubKey("Users\\alice").setString("Mark", "normal");
    struct Case {
        const char* value;
        const char* mark;
    };
    for (const Case c :
         {Case{"HKEY_CLASSESS_ROOT\\Elsewhere", "redirected"},
          Case{"hkey_classes_root\\Elsewhere", "redirected"}, Case{"HKEY_CLASSES_ROOT", "normal"},
          Case{"HKEY_CLASSES_ROOT\\", "normal"}, Case{"HKEY_NOWHERE\\Elsewhere", "normal"}}) {
        recognizerKey().createSubKey("Override").setString("Users", c.value);
        EXPECT_EQ(keys()->readUserValue("Mark"), c.mark) << c.value;
    }
    EXPECT_EQ(parseOverride("HKEY_LOCAL_MACHINE").status, kOverrideMalformed);
    EXPECT_EQ(parseOverride("HKEY_SOMEWHERE\\x").status, kOverrideUnknownRoot);
}

TEST_F(ConfigTest, UserFolderTakesTheNextFreeNumber) {
    const std::filesystem::path base = home_.path() / "Recognizer";
    std::filesystem::create_directory(base / "carol.P00");
    auto k = keys("Print", "carol");
    const std::optional<std::string> folder = k->createUserDataFolder(engineStyle(0));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, (base / "carol.P01").string());
    EXPECT_EQ(recognizerKey("Print").openSubKey("Users\\carol").queryString("handwriting.Data"),
              *folder);
    // A Home value puts the folder there; an existing one is not taken over.
    reg::RegKey user = recognizerKey("Print").createSubKey("Users\\dave");
    user.setString("Home", (home_.path()).string());
    EXPECT_EQ(keys("Print", "dave")->createUserDataFolder(engineStyle(0)),
              (home_.path() / "handwriting.Data").string());
    EXPECT_EQ(keys("Print", "dave")->createUserDataFolder(engineStyle(0)), std::nullopt);
}

TEST_F(ConfigTest, InstanceAttributesCarryComponentItems) {
    recognizerKey().createSubKey("IAttr").setString("Mode", "2");
    recognizerKey().createSubKey("Components\\search\\CompIAttr").setString("Beam", "8");
    const AttributeSet set = keys()->readInstanceAttributes();
    // Beside the first-run defaults' own general settings.
    EXPECT_EQ(set.general, (std::vector<std::string>{"MustBreakAtStroke=0", "Mode=2"}));
    bool found = false;
    for (const AttributeSet::Component& c : set.components) {
        if (c.name == "search") {
            // Beside the first-run defaults' own search settings.
            EXPECT_NE(std::find(c.compAttrs.begin(), c.compAttrs.end(), "Beam=8"),
                      c.compAttrs.end());
            EXPECT_NE(std::find(c.compAttrs.begin(), c.compAttrs.end(), "WordGram=0"),
                      c.compAttrs.end());
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zoq::rec::vorn::test
