#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugin/SharedLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/PropertyPageRecord.h"
#include "platform/ui/framework/PropertySheet.h"
#include "platform/ui/framework/UiScript.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/PageSettings.h"

namespace {

namespace fs = std::filesystem;
namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
using namespace zoq::rec::vorn;

using CountFn = int(const char*);
using PagesFn = int(const char*, void*);
using ExtraFn = int(int);
using ResourceFn = void*(void*);

// The build tree is laid out as an installation.
fs::path buildRoot() {
    return fs::path(VORN_LIBRARY).parent_path().parent_path();
}

// VORN as a host reaches it: loaded by path, its exports bound by name.
struct Vorn {
    Vorn() : library(zoq::platform::SharedLibrary::load(VORN_LIBRARY)) {}
    zoq::platform::SharedLibrary library;
    CountFn* count = library.function<CountFn>("GetPropPageCount");
    PagesFn* pages = library.function<PagesFn>("GetPropPages");
    ExtraFn* extraBytes = library.function<ExtraFn>("GetPropPageExtraBytes");
    ResourceFn* setResources = library.function<ResourceFn>("SetResourceHandle");
};

Vorn& vorn() {
    static Vorn instance;
    return instance;
}

reg::RegKey scriptKey(const std::string& below) {
    return reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kRootKey)
        .createSubKey("Recognizers\\Script\\handwriting\\" + below);
}

// The list a value lives in on a fresh data root.
std::string listOf(const std::string& name) {
    if (name == "MustBreakAtStroke") {
        return "IAttr";
    }
    if (name == "XWordGap" || name == "YWordGap") {
        return "Components\\cluster\\CompIAttr";
    }
    return "Components\\search\\CompIAttr";
}

void setValue(const std::string& name, const std::optional<std::string>& value) {
    reg::RegKey list = scriptKey(listOf(name));
    if (value) {
        list.setString(name, *value);
    } else {
        list.deleteValue(name);
    }
}

// The value the recognizer would be given for alice.
std::optional<std::string> valueOf(const std::string& name) {
    const std::optional<PageSettings> settings = PageSettings::load("alice");
    return settings ? settings->find(name) : std::nullopt;
}

class VornPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(writeMissingDefaults(), "");
        reg::RegKey current =
            reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kFrontKey).createSubKey("Current");
        current.setString("User", "alice");
        current.setString("Engine", "Script");
    }

    // The two pages in a small host sheet, the first page shown.
    void openSheet(const char* engine = nullptr) {
        for (ui::PropertyPageRecord& record : records) {
            record.size = sizeof record;
        }
        ASSERT_EQ(vorn().pages(engine, records.data()), 2);
        for (ui::PropertyPageRecord& record : records) {
            pages.push_back(ui::createPropertyPage(&record));
            ASSERT_NE(pages.back(), nullptr);
            sheet.addPage(pages.back().get());
        }
        ASSERT_TRUE(sheet.createSheet());
    }
    ui::PropertyPage& recognition() { return *pages[0]; }
    ui::PropertyPage& handwriting() {
        sheet.setActivePage(1);
        return *pages[1];
    }
    static bool checked(const ui::PropertyPage& page, int id) {
        const auto* button = page.control<QAbstractButton>(id);
        return button != nullptr && button->isChecked();
    }
    static std::string text(const ui::PropertyPage& page, int id) {
        if (const auto* label = page.control<QLabel>(id)) {
            return label->text().toStdString();
        }
        const auto* edit = page.control<QLineEdit>(id);
        return edit != nullptr ? edit->text().toStdString() : "<none>";
    }
    // OK applies every page that was shown.
    void pressOK() { sheet.pressButton(ui::SheetButton::OK); }

    zoq::test::TempHome home;
    zoq::test::ScopedEnv installRoot{"ZOQ_INSTALL_ROOT", buildRoot().string()};
    ui::UiScript script;
    std::array<ui::PropertyPageRecord, 2> records{};
    std::vector<std::unique_ptr<ui::PropertyPage>> pages;
    ui::PropertySheet sheet{"Settings"};
};

// First, while the process has not loaded the pages library yet.
TEST_F(VornPagesTest, WithoutThePagesLibraryVornAnswersMinusOneAndStillLoads) {
    if (dlopen((buildRoot() / "lib/libVORNPages.so").c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        GTEST_SKIP() << "the pages library is loaded already";
    }
    {
        const zoq::test::TempDir empty;
        fs::create_directory(empty / "lib");
        zoq::test::ScopedEnv elsewhere("ZOQ_INSTALL_ROOT", empty.path().string());
        EXPECT_EQ(vorn().count(nullptr), -1);
        EXPECT_EQ(vorn().pages(nullptr, records.data()), -1);
        EXPECT_EQ(vorn().extraBytes(0), 65);
        EXPECT_NE(vorn().library.findSymbol("GetVersionVORN"), nullptr);
    }
    EXPECT_EQ(vorn().count(nullptr), 2) << "found once it is installed";
}

TEST_F(VornPagesTest, VornLinksNoQt) {
    FILE* pipe = popen(("ldd '" + std::string(VORN_LIBRARY) + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dependencies;
    std::array<char, 512> line{};
    while (fgets(line.data(), int(line.size()), pipe) != nullptr) {
        dependencies += line.data();
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_NE(dependencies.find("libZoqRegistry"), std::string::npos) << dependencies;
    EXPECT_EQ(dependencies.find("Qt"), std::string::npos) << dependencies;
    EXPECT_EQ(dependencies.find("VORNPages"), std::string::npos) << dependencies;
}

TEST_F(VornPagesTest, TheStyleDecidesWhetherThereArePages) {
    EXPECT_EQ(vorn().count(nullptr), 2);
    EXPECT_EQ(vorn().count("Stroke"), 2);
    EXPECT_EQ(vorn().count("print"), 0);
    EXPECT_EQ(vorn().pages("Print", records.data()), -1);
    EXPECT_EQ(vorn().count("Cursive"), -1);
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kFrontKey)
        .createSubKey("Current")
        .setString("Engine", "Print");
    EXPECT_EQ(vorn().count(nullptr), 0);
    EXPECT_EQ(vorn().pages(nullptr, records.data()), -1);
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kFrontKey)
        .createSubKey("Current")
        .deleteValue("User");
    EXPECT_EQ(vorn().count("Script"), -1) << "no current user";
}

TEST_F(VornPagesTest, RecordsCarryTheTemplatesAndTheUserWhenLargeEnough) {
    alignas(ui::PropertyPageRecord) std::array<char, 2 * sizeof(ui::PropertyPageRecord)> bytes{};
    bytes.fill('x');  // the host's own bytes
    const std::uint32_t small = 100;
    const std::uint32_t full = ui::kPageRecordUserBytes;
    std::memcpy(bytes.data(), &small, sizeof small);
    std::memcpy(bytes.data() + small, &full, sizeof full);
    ASSERT_EQ(vorn().pages(nullptr, bytes.data()), 2);
    ui::PropertyPageRecord first;
    ui::PropertyPageRecord second;
    std::memcpy(static_cast<void*>(&first), bytes.data(), small);
    std::memcpy(static_cast<void*>(&second), bytes.data() + small, full);
    EXPECT_EQ(first.templateId, 4000);
    EXPECT_EQ(first.userName[0], 'x') << "no room for the user name: the host's bytes stay";
    EXPECT_EQ(second.templateId, 5000);
    EXPECT_STREQ(second.userName, "alice");

    // Too small for the page description: nothing is written past it.
    std::array<char, 16> tiny{};
    tiny[0] = 16;
    EXPECT_EQ(vorn().pages(nullptr, tiny.data()), -1);
    EXPECT_EQ(tiny[4], 0);
}

TEST_F(VornPagesTest, ARecordWithoutTheUserNameLoadsNothingUnlessItsParameterNamesOne) {
    openSheet();
    ui::PropertyPageRecord record = records[0];
    record.size = 100;
    const auto page = ui::createPropertyPage(&record);
    ASSERT_TRUE(page->createModeless(nullptr, false));
    EXPECT_FALSE(checked(*page, 4050)) << "the template's state: nothing was loaded";
    EXPECT_FALSE(checked(*page, 4053));

    const char* name = "alice";
    record.param = reinterpret_cast<std::intptr_t>(&name);
    const auto named = ui::createPropertyPage(&record);
    ASSERT_TRUE(named->createModeless(nullptr, false));
    EXPECT_TRUE(checked(*named, 4050));
    EXPECT_TRUE(checked(*named, 4053));
    EXPECT_EQ(name, nullptr) << "the page takes the text over";
}

TEST_F(VornPagesTest, AFreshDataRootShowsTheFirstRunValuesAndASpeedChangeKeepsTheLanguageModel) {
    for (const auto& [name, value] : {std::pair{"MustBreakAtStroke", "0"},
                                      {"MatchType", "1"},
                                      {"UpperCaseOnly", "0"},
                                      {"XWordGap", "52"},
                                      {"YWordGap", "110"}}) {
        EXPECT_EQ(valueOf(name), value) << name;
    }
    const std::optional<std::string> shippedGram = defaultInstanceValue("WordGram");
    const std::optional<std::string> shippedNgram = defaultInstanceValue("UseCharNgram");
    ASSERT_TRUE(shippedGram && shippedNgram);
    openSheet();
    EXPECT_EQ(recognition().windowTitle().toStdString(), "Recognition");
    EXPECT_EQ(checked(recognition(), 4050), *shippedNgram == "0");
    EXPECT_EQ(checked(recognition(), 4051), *shippedGram != "0");
    EXPECT_TRUE(checked(recognition(), 4053));
    EXPECT_FALSE(checked(recognition(), 4052));
    ui::PropertyPage& page = handwriting();
    EXPECT_TRUE(checked(page, 5052));
    EXPECT_EQ(text(page, 4020), "Narrow (52)");
    EXPECT_EQ(text(page, 4021), "Wide (110)");

    recognition().clickButton(4052);
    pressOK();
    EXPECT_EQ(valueOf("MatchType"), "0");
    EXPECT_EQ(valueOf("WordGram"), shippedGram);
    EXPECT_EQ(valueOf("UseCharNgram"), shippedNgram);
    EXPECT_EQ(valueOf("XWordGap"), "52");
}

TEST_F(VornPagesTest, WithoutUseCharNgramTheDictionaryBoxIsCheckedAndApplyingWritesNothing) {
    setValue("UseCharNgram", std::nullopt);
    openSheet();
    EXPECT_TRUE(checked(recognition(), 4050));
    pressOK();
    EXPECT_FALSE(scriptKey(listOf("UseCharNgram")).valueType("UseCharNgram"));
    EXPECT_FALSE(reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kRootKey)
                     .openSubKey("Recognizers\\Script\\handwriting\\Users\\alice\\IAttr"))
        << "nothing was set, so nothing is written";
}

TEST_F(VornPagesTest, TheCommonWordsBoxKeepsTheLanguageModelUnlessTheUserChangesIt) {
    struct Case {
        std::optional<std::string> stored;
        bool shown;
        std::optional<bool> click;  // the box as the user leaves it
        std::optional<std::string> written;
    };
    const std::string shipped = defaultInstanceValue("WordGram").value_or("?");
    const std::vector<Case> cases = {
        {"4", true, std::nullopt, "4"},
        {"1", true, std::nullopt, "1"},
        {"4", true, false, "0"},
        {"0", false, true, shipped},
        {"0", false, std::nullopt, "0"},
        {std::nullopt, false, true, std::nullopt},  // absent: nothing to set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("absent"));
        pages.clear();
        setValue("WordGram", c.stored);
        {
            ui::PropertySheet host("Settings");
            std::array<ui::PropertyPageRecord, 2> own{};
            for (ui::PropertyPageRecord& record : own) {
                record.size = sizeof record;
            }
            ASSERT_EQ(vorn().pages(nullptr, own.data()), 2);
            auto page = ui::createPropertyPage(&own[0]);
            host.addPage(page.get());
            ASSERT_TRUE(host.createSheet());
            EXPECT_EQ(checked(*page, 4051), c.shown);
            if (c.click) {
                page->setChecked(4051, *c.click);
            }
            host.pressButton(ui::SheetButton::OK);
        }
        EXPECT_EQ(valueOf("WordGram"), c.written);
    }
}

TEST_F(VornPagesTest, UpperCaseWinsOverPrintAndApplyingClearsPrint) {
    setValue("UpperCaseOnly", "1");
    setValue("MustBreakAtStroke", "1");
    openSheet();
    ui::PropertyPage& page = handwriting();
    EXPECT_TRUE(checked(page, 5053));
    EXPECT_FALSE(checked(page, 5051));
    pressOK();
    EXPECT_EQ(valueOf("MustBreakAtStroke"), "0");
    EXPECT_EQ(valueOf("UpperCaseOnly"), "1");
}

TEST_F(VornPagesTest, SpacingsShowTheirSizeNames) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"64", "Narrow (64)"},         {"85", "Medium (85)"}, {"86", "Wide (86)"},
        {std::nullopt, "Medium (75)"}, {"0", "Medium (75)"},  {"wide", "Medium (75)"},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored.value_or("absent"));
        setValue("XWordGap", stored);
        ui::PropertySheet host("Settings");
        std::array<ui::PropertyPageRecord, 2> own{};
        for (ui::PropertyPageRecord& record : own) {
            record.size = sizeof record;
        }
        ASSERT_EQ(vorn().pages(nullptr, own.data()), 2);
        auto page = ui::createPropertyPage(&own[1]);
        host.addPage(page.get());
        ASSERT_TRUE(host.createSheet());
        EXPECT_EQ(text(*page, 4020), shown);
        EXPECT_EQ(text(*page, 4022), shown.substr(shown.find('(') + 1, 2));
    }
}

TEST_F(VornPagesTest, TheWordSpacesDialogChangesThePageAndOnlyApplyingWritesTheRegistry) {
    openSheet();
    ui::PropertyPage& page = handwriting();
    script.answerDialog(15000, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Handwriting - Word spaces");
        dialog.control<QSlider>(15030)->setValue(40);
        dialog.control<QSlider>(15031)->setValue(130);
        EXPECT_EQ(dialog.control<QLabel>(4020)->text().toStdString(), "40");
        const QPoint first = dialog.control(15010)->pos();
        EXPECT_EQ(dialog.control(15011)->y(), first.y()) << "beside the first";
        EXPECT_GT(dialog.control(15012)->y(), first.y()) << "below the first";
        dialog.clickButton(1);
    });
    script.answerDialog(15000, [](ui::Dialog& dialog) {
        dialog.control<QSlider>(15030)->setValue(199);
        dialog.clickButton(2);
    });
    page.clickButton(5054);
    EXPECT_EQ(text(page, 4020), "Narrow (40)");
    EXPECT_EQ(text(page, 4021), "Wide (130)");
    EXPECT_EQ(text(page, 4022), "40");
    EXPECT_EQ(valueOf("XWordGap"), "52") << "not before the page is applied";
    page.clickButton(5054);
    EXPECT_EQ(text(page, 4020), "Narrow (40)") << "Cancel changes nothing";
    sheet.pressButton(ui::SheetButton::Apply);
    EXPECT_EQ(valueOf("XWordGap"), "40");
    EXPECT_EQ(valueOf("YWordGap"), "130");
}

TEST_F(VornPagesTest, AHostsOwnResourcesNeverReachThePages) {
    auto host = std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load(HOST_RESOURCES));
    zoq::platform::setCurrentResources(host);
    ASSERT_NE(ui::findControl(ui::loadDialogTemplate(4000, nullptr), 4999), nullptr)
        << "the host's dialog 4000 is where the framework looks by default";
    openSheet();
    EXPECT_EQ(recognition().windowTitle().toStdString(), "Recognition");
    EXPECT_NE(recognition().control(4050), nullptr);
    EXPECT_EQ(recognition().control(4999), nullptr);
    setValue("XWordGap", "40");
    EXPECT_EQ(text(handwriting(), 4020), "Narrow (40)") << "the pages' own size names";
    // A host that names another user has the page load again.
    setValue("XWordGap", "86");
    pages[1]->onUserName("alice");
    EXPECT_EQ(text(*pages[1], 4020), "Wide (86)");
    zoq::platform::setCurrentResources(nullptr);
}

}  // namespace
