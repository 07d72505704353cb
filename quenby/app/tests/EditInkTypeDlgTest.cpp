#include "quenby/app/CEditInkTypeDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/glyphon/GlyphonLoader.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/SystemError.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/tests/TestHost.h"
#include "quenby/bus/QuenbyService.h"

namespace {

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;
namespace com = zoq::platform::com;
using glyphon::Bstr;
using glyphon::HRESULT;
using glyphon::Variant;
using Texts = std::vector<std::string>;

using Host = quenby::testing::RecordingHost;

// Glyphon's own collection, with its saves counted and made to fail on demand.
class CountingTypes : public glyphon::IInkTypes {
public:
    explicit CountingTypes(std::shared_ptr<glyphon::IInkTypes> inner) : inner_(std::move(inner)) {}
    HRESULT get_Count(std::int32_t* count) override { return inner_->get_Count(count); }
    HRESULT get_Item(const Variant& index, std::shared_ptr<glyphon::IInkType>* type) override {
        return inner_->get_Item(index, type);
    }
    HRESULT get__NewEnum(std::shared_ptr<com::IEnumVARIANT>* items) override {
        return inner_->get__NewEnum(items);
    }
    HRESULT AddInkType(const Bstr& name, std::shared_ptr<glyphon::IInkType>* type) override {
        ++adds;
        return inner_->AddInkType(name, type);
    }
    HRESULT SaveInkType(glyphon::IInkType* type) override {
        ++saves;
        return failSave ? com::HRESULT_FROM_WIN32(5) : inner_->SaveInkType(type);
    }
    HRESULT RemoveInkType(glyphon::IInkType* type) override {
        ++removals;
        return inner_->RemoveInkType(type);
    }
    int adds = 0;
    int saves = 0;
    int removals = 0;
    bool failSave = false;

private:
    std::shared_ptr<glyphon::IInkTypes> inner_;
};

std::shared_ptr<glyphon::IInkTypes> freshTypes() {
    const auto application = glyphon::loadGlyphonApplication();
    std::shared_ptr<glyphon::IInkTypes> types;
    if (application) {
        application->get_InkTypes(&types);
    }
    return types;
}

std::shared_ptr<glyphon::IInkType> typeNamed(glyphon::IInkTypes& types, const std::string& name) {
    std::int32_t count = 0;
    types.get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IInkType> type;
        Bstr found;
        if (glyphon::SUCCEEDED(types.get_Item(Variant(i), &type)) &&
            glyphon::SUCCEEDED(type->get_Name(&found)) && found.str() == name) {
            return type;
        }
    }
    return nullptr;
}

// The type's applications as "name=command line", in collection order, and
// its default's name.
Texts applications(glyphon::IInkType& type) {
    Texts apps;
    std::int32_t count = 0;
    type.get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IAppInfo> app;
        Bstr name;
        Bstr commandLine;
        type.get_Item(Variant(i), &app);
        app->get_Name(&name);
        app->get_CommandLine(&commandLine);
        apps.push_back(name.str() + "=" + commandLine.str());
    }
    return apps;
}

std::string defaultOf(glyphon::IInkType& type) {
    std::shared_ptr<glyphon::IAppInfo> app;
    Bstr name;
    if (glyphon::FAILED(type.GetDefaultApplication(&app)) || !app) {
        return "";
    }
    app->get_Name(&name);
    return name.str();
}

std::optional<Variant> attribute(glyphon::IInkType& type, const char* name) {
    Variant value;
    if (glyphon::FAILED(type.get_Attribute(Bstr(name), &value))) {
        return std::nullopt;
    }
    return value;
}

class EditInkTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QuenbyRes"));
        zoq::platform::setCurrentResources(resources);
        WriteArchiveDefaults();  // the protected "Notebook"
        auto types = freshTypes();
        ASSERT_TRUE(types);
        types_ = std::make_shared<CountingTypes>(types);
    }

    std::unique_ptr<CEditInkTypeDlg> open(std::shared_ptr<glyphon::IInkType> type) {
        auto dialog = std::make_unique<CEditInkTypeDlg>(host_, types_, std::move(type));
        EXPECT_TRUE(dialog->loadTemplate());
        dialog->onInitDialog();
        return dialog;
    }
    // A type stored with these applications (in this order) and the default.
    std::shared_ptr<glyphon::IInkType> storedType(const std::string& name, const Texts& apps,
                                                  std::int32_t defaultPosition) {
        std::shared_ptr<glyphon::IInkType> type;
        EXPECT_EQ(types_->AddInkType(Bstr(name), &type), glyphon::S_OK);
        type->put_Description(Bstr(name + " pages"));
        for (const std::string& app : apps) {
            std::shared_ptr<glyphon::IAppInfo> info;
            type->AddAppInfo(Bstr(app), &info);
            info->put_CommandLine(Bstr(commandFor(app)));
        }
        type->SetDefaultApplication(Variant(defaultPosition));
        EXPECT_EQ(types_->SaveInkType(type.get()), glyphon::S_OK);
        std::int32_t count = 0;
        type->get_Count(&count);
        for (std::int32_t i = 1; i <= count; ++i) {
            std::shared_ptr<glyphon::IAppInfo> info;
            type->get_Item(Variant(i), &info);
            type->SaveAppInfo(info.get());
        }
        types_->saves = 0;
        types_->adds = 0;
        return type;
    }
    // Each application starts a program of its own.
    static std::string commandFor(const std::string& app) {
        static const std::map<std::string, std::string> programs = {{"Work", "/bin/true %1"},
                                                                    {"Home", "/bin/false %1"},
                                                                    {"Garden", "/bin/cat %1"},
                                                                    {"Shed", "/bin/echo %1"}};
        const auto found = programs.find(app);
        return found != programs.end() ? found->second : "/bin/ls %1";
    }
    // Adds through the application editing dialog, as the user does.
    void addApplication(CEditInkTypeDlg& dialog, const std::string& name) {
        ui::UiScript script;
        script.answerDialog(ids::kEditAppDialog, [&](ui::Dialog& edit) {
            edit.setControlText(ids::kAppName, name);
            edit.setControlText(ids::kCommandLine, commandFor(name));
            edit.clickButton(ui::IDOK);
        });
        dialog.AddApplication();
        EXPECT_TRUE(script.unanswered().empty());
    }
    static std::string text(CEditInkTypeDlg& dialog, int id) {
        return dialog.control<QLineEdit>(id)->text().toStdString();
    }
    static bool checked(CEditInkTypeDlg& dialog, int id) {
        return dialog.control<QAbstractButton>(id)->isChecked();
    }
    // The list as "name=command line#item data", top to bottom.
    static Texts entries(CEditInkTypeDlg& dialog) {
        Texts rows;
        ui::ListCtrl* list = dialog.applicationList();
        for (int row = 0; row < list->getItemCount(); ++row) {
            rows.push_back(list->getItemText(row, 0) + "=" + list->getItemText(row, 1) + "#" +
                           std::to_string(list->getItemData(row)));
        }
        return rows;
    }
    static void select(CEditInkTypeDlg& dialog, const std::string& name) {
        ui::ListCtrl* list = dialog.applicationList();
        list->clearSelection();
        for (int row = 0; row < list->getItemCount(); ++row) {
            if (list->getItemText(row, 0) == name) {
                list->setItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                   ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
            }
        }
    }
    static int rowOf(CEditInkTypeDlg& dialog, const std::string& name) {
        ui::ListCtrl* list = dialog.applicationList();
        for (int row = 0; row < list->getItemCount(); ++row) {
            if (list->getItemText(row, 0) == name) {
                return row;
            }
        }
        return -1;
    }

    zoq::test::TempHome home_;
    Host host_;
    std::shared_ptr<CountingTypes> types_;
};

TEST_F(EditInkTypeTest, ANewTypeStartsWithItsDefaultsAndIsCreatedOnOK) {
    auto dialog = open(nullptr);
    EXPECT_TRUE(checked(*dialog, ids::kStartWithoutAsking));
    EXPECT_FALSE(checked(*dialog, ids::kPromptLaunch));
    EXPECT_TRUE(checked(*dialog, ids::kAddToArchive));
    EXPECT_FALSE(dialog->control(ids::kEditApplication)->isEnabled());
    EXPECT_FALSE(dialog->control<QLineEdit>(ids::kInkTypeName)->isReadOnly());
    EXPECT_EQ(dialog->shownIconName(), "");

    struct Refusal {
        const char* name;
        unsigned stringId;
    } refusals[] = {{"", ids::kNoTypeName},
                    {"   ", ids::kNoTypeName},
                    {"Notebook", ids::kTypeExists},
                    {"NOTEBOOK", ids::kTypeExists}};  // the key would be the same
    for (const Refusal& refusal : refusals) {
        host_.messages.clear();
        dialog->setControlText(ids::kInkTypeName, refusal.name);
        dialog->clickButton(ui::IDOK);
        EXPECT_FALSE(dialog->isEnded()) << refusal.name;
        EXPECT_EQ(host_.messages, Texts{LoadResourceString(refusal.stringId)}) << refusal.name;
        EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONINFORMATION}) << refusal.name;
        host_.icons.clear();
    }
    std::int32_t count = 0;
    types_->get_Count(&count);
    EXPECT_EQ(count, 1);  // nothing created

    host_.messages.clear();
    dialog->setControlText(ids::kInkTypeName, "  Memo ");
    dialog->setControlText(ids::kTypeDescription, "");  // the refusals filled it
    dialog->setChecked(ids::kPromptLaunch, true);
    dialog->clickButton(ui::IDOK);
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(text(*dialog, ids::kTypeDescription), "Memo ink");
    // Created with the options as VT_BOOL, and stored.
    EXPECT_EQ(attribute(*dialog->inkType(), kPromptLaunchAttribute)->vt(), com::VT_BOOL);
    const auto stored = typeNamed(*freshTypes(), "Memo");
    ASSERT_TRUE(stored);
    Bstr description;
    stored->get_Description(&description);
    EXPECT_EQ(description.str(), "Memo ink");
    EXPECT_NE(attribute(*stored, kPromptLaunchAttribute)->toI4(), 0);
    EXPECT_NE(attribute(*stored, kAddToArchiveAttribute)->toI4(), 0);
}

TEST_F(EditInkTypeTest, AFailedSaveOfANewTypeTakesItAwayAgain) {
    types_->failSave = true;
    auto dialog = open(nullptr);
    dialog->setControlText(ids::kInkTypeName, "Memo");
    dialog->clickButton(ui::IDOK);
    EXPECT_FALSE(dialog->isEnded());
    // The failure says why, after what failed.
    EXPECT_EQ(host_.messages, Texts{LoadResourceString(ids::kCreateTypeFailed) + "\n\n" +
                                    SystemErrorText(com::HRESULT_FROM_WIN32(5))});
    EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONSTOP});
    EXPECT_FALSE(dialog->inkType());
    EXPECT_FALSE(typeNamed(*types_, "Memo"));
    types_->failSave = false;
    dialog->clickButton(ui::IDOK);  // starts again from the beginning
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_TRUE(typeNamed(*freshTypes(), "Memo"));
}

TEST_F(EditInkTypeTest, OKWritesOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::function<void(glyphon::IInkType&)> stored;
        std::function<void(CEditInkTypeDlg&)> edit;
        int saves;
        std::int32_t prompt;  // afterwards, -9: not read
        std::int32_t archive;
    } cases[] = {
        {"unchanged", [](glyphon::IInkType&) {}, [](CEditInkTypeDlg&) {}, 0, 0, 1},
        {"description in case only", [](glyphon::IInkType&) {},
         [](CEditInkTypeDlg& d) { d.setControlText(ids::kTypeDescription, "MEMO PAGES"); }, 0, 0,
         1},
        {"a VT_BOOL true reads -1 and becomes 1",
         [](glyphon::IInkType& t) {
             t.put_Attribute(Bstr(kAddToArchiveAttribute), Variant::fromBool(true));
         },
         [](CEditInkTypeDlg&) {}, 1, 0, 1},
        {"options that cannot be read take the buttons",
         [](glyphon::IInkType& t) {
             t.put_Attribute(Bstr(kPromptLaunchAttribute), Variant());
             t.put_Attribute(Bstr(kAddToArchiveAttribute), Variant());
         },
         [](CEditInkTypeDlg&) {}, 1, 0, 1},
        {"the prompt switched on", [](glyphon::IInkType&) {},
         [](CEditInkTypeDlg& d) { d.setChecked(ids::kPromptLaunch, true); }, 1, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto type = storedType("Memo" + std::to_string(++n), {"Work"}, 1);
        type->put_Description(Bstr("Memo pages"));
        type->put_Attribute(Bstr(kPromptLaunchAttribute), Variant::fromI4(0));
        type->put_Attribute(Bstr(kAddToArchiveAttribute), Variant::fromI4(1));
        c.stored(*type);
        auto dialog = open(type);
        EXPECT_TRUE(checked(*dialog, ids::kAddToArchive)) << c.what;
        EXPECT_TRUE(dialog->control<QLineEdit>(ids::kInkTypeName)->isReadOnly()) << c.what;
        c.edit(*dialog);
        dialog->clickButton(ui::IDOK);
        EXPECT_TRUE(dialog->isEnded()) << c.what;
        EXPECT_EQ(types_->saves, c.saves) << c.what;
        EXPECT_EQ(attribute(*type, kPromptLaunchAttribute).value_or(Variant(-9)).toI4(), c.prompt)
            << c.what;
        EXPECT_EQ(attribute(*type, kAddToArchiveAttribute).value_or(Variant(-9)).toI4(), c.archive)
            << c.what;
    }
}

TEST_F(EditInkTypeTest, AFailedSaveOnOKKeepsTheDialogOpen) {
    const auto type = storedType("Memo", {"Work"}, 1);
    auto dialog = open(type);
    dialog->setControlText(ids::kTypeDescription, "Other");
    types_->failSave = true;
    dialog->clickButton(ui::IDOK);
    EXPECT_FALSE(dialog->isEnded());
    EXPECT_EQ(host_.messages, Texts{LoadResourceString(ids::kSaveTypeFailed) + "\n\n" +
                                    SystemErrorText(com::HRESULT_FROM_WIN32(5))});
}

TEST_F(EditInkTypeTest, TheFirstApplicationCreatesTheTypeAndCloseModeFollows) {
    auto dialog = open(nullptr);
    dialog->setControlText(ids::kInkTypeName, "Memo");
    addApplication(*dialog, "Work");
    ASSERT_TRUE(dialog->inkType());
    EXPECT_EQ(entries(*dialog), Texts{"Work=/bin/true %1#1"});
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Work");
    EXPECT_EQ(text(*dialog, ids::kTypeDescription), "Memo ink");
    EXPECT_TRUE(dialog->control(ids::kSetDefaultApplication)->isEnabled());
    EXPECT_TRUE(dialog->closeMode());
    EXPECT_FALSE(dialog->control(ui::IDCANCEL)->isEnabled());
    EXPECT_EQ(dialog->control<QPushButton>(ui::IDOK)->text(), QStringLiteral("Close"));
    dialog->onCancel();  // Escape: the stored changes cannot be taken back
    EXPECT_FALSE(dialog->isEnded());

    // Stored at once: the type, its application and its default.
    const auto stored = typeNamed(*freshTypes(), "Memo");
    ASSERT_TRUE(stored);
    EXPECT_EQ(applications(*stored), Texts{"Work=/bin/true %1"});
    EXPECT_EQ(defaultOf(*stored), "Work");

    // A second one keeps the default and saves only itself.
    types_->saves = 0;
    addApplication(*dialog, "Home");
    EXPECT_EQ(entries(*dialog), (Texts{"Home=/bin/false %1#2", "Work=/bin/true %1#1"}));
    EXPECT_EQ(types_->saves, 0);
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Work");
    dialog->clickButton(ui::IDOK);
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_EQ(applications(*typeNamed(*freshTypes(), "Memo")),
              (Texts{"Work=/bin/true %1", "Home=/bin/false %1"}));
}

TEST_F(EditInkTypeTest, AddingToANewTypeWithoutANameIsRefused) {
    auto dialog = open(nullptr);
    ui::UiScript script;  // no application dialog may open
    dialog->AddApplication();
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(host_.messages, Texts{LoadResourceString(ids::kNoTypeName)});
    EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONINFORMATION});
    EXPECT_FALSE(dialog->inkType());
}

TEST_F(EditInkTypeTest, EditWritesANewCommandLineButNotOneInAnotherCase) {
    const auto type = storedType("Memo", {"Work", "Home"}, 1);
    std::shared_ptr<glyphon::IAppInfo> work;
    type->get_Item(Variant(1), &work);
    work->put_CommandLine(Bstr("/bin/true -q %1"));
    type->SaveAppInfo(work.get());
    auto dialog = open(type);
    auto edit = [&](const char* commandLine) {
        select(*dialog, "Work");
        ui::UiScript script;
        script.answerDialog(ids::kEditAppDialog, [&](ui::Dialog& editor) {
            editor.setControlText(ids::kCommandLine, commandLine);
            editor.clickButton(ui::IDOK);
        });
        dialog->EditApplication();
        EXPECT_TRUE(script.unanswered().empty());
    };
    edit("/bin/true -Q %1");
    EXPECT_FALSE(dialog->closeMode());
    EXPECT_EQ(applications(*typeNamed(*freshTypes(), "Memo"))[0], "Work=/bin/true -q %1");
    edit("/bin/true -x %1");
    EXPECT_TRUE(dialog->closeMode());
    EXPECT_EQ(applications(*typeNamed(*freshTypes(), "Memo")),
              (Texts{"Work=/bin/true -x %1", "Home=/bin/false %1"}));
    EXPECT_EQ(entries(*dialog)[1], "Work=/bin/true -x %1#1");
}

TEST_F(EditInkTypeTest, RenamesInPlace) {
    struct Case {
        const char* from;
        const char* to;
        Texts message;  // shown
        Texts stored;   // applications afterwards, in a new Application
        std::string storedDefault;
    } cases[] = {
        {"Home", "Garden", {}, {"Work=/bin/true %1", "Garden=/bin/false %1"}, "Work"},
        {"Work", "Desk", {}, {"Home=/bin/false %1", "Desk=/bin/true %1"}, "Desk"},
        // Only the letter case: the application must survive its own rename.
        {"Work", "work", {}, {"Home=/bin/false %1", "work=/bin/true %1"}, "work"},
        {"Home", "HOME", {}, {"Work=/bin/true %1", "HOME=/bin/false %1"}, "Work"},
        {"Home",
         "Home",
         {"The application could not be renamed.\n\nAn item of that name already exists."},
         {"Work=/bin/true %1", "Home=/bin/false %1"},
         "Work"},
        {"Home",
         "wORK",
         {"An application of that name already exists for this ink type."},
         {"Work=/bin/true %1", "Home=/bin/false %1"},
         "Work"},
    };
    int n = 0;
    for (const Case& c : cases) {
        host_.messages.clear();
        const std::string name = "Memo" + std::to_string(++n);
        auto dialog = open(storedType(name, {"Work", "Home"}, 1));
        const bool accepted = dialog->applicationList()->endLabelEdit(rowOf(*dialog, c.from),
                                                                      std::string(c.to) + " ");
        EXPECT_EQ(accepted, c.message.empty()) << c.to;
        EXPECT_EQ(host_.messages, c.message) << c.to;
        EXPECT_FALSE(dialog->closeMode()) << c.to;
        const auto stored = typeNamed(*freshTypes(), name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(applications(*stored), c.stored) << c.to;
        EXPECT_EQ(defaultOf(*stored), c.storedDefault) << c.to;
        EXPECT_EQ(text(*dialog, ids::kDefaultAppName), c.storedDefault) << c.to;
        // The list shows the collection, each entry with its position.
        Texts expected;
        for (std::size_t i = c.stored.size(); i > 0; --i) {
            expected.push_back(c.stored[i - 1] + "#" + std::to_string(i));
        }
        EXPECT_EQ(entries(*dialog), expected) << c.to;
    }
}

TEST_F(EditInkTypeTest, RemovesAndKeepsTheItemDataAndTheShownDefaultRight) {
    const auto type = storedType("Memo", {"Work", "Home", "Garden", "Shed"}, 1);
    auto dialog = open(type);
    // From the middle: the others still act on what they show.
    select(*dialog, "Home");
    dialog->RemoveApplication();
    EXPECT_EQ(host_.messages, Texts{LoadResourceString(ids::kRemoveAppQuestion)});
    EXPECT_EQ(entries(*dialog),
              (Texts{"Shed=/bin/echo %1#3", "Garden=/bin/cat %1#2", "Work=/bin/true %1#1"}));
    EXPECT_TRUE(dialog->closeMode());
    select(*dialog, "Shed");
    dialog->SetDefaultApplication();
    EXPECT_EQ(defaultOf(*typeNamed(*freshTypes(), "Memo")), "Shed");
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Shed");

    // The default goes: position 1 becomes the default, and is shown.
    host_.messages.clear();
    dialog->RemoveApplication();
    EXPECT_EQ(host_.messages, Texts{LoadResourceString(ids::kRemoveDefaultQuestion)});
    auto stored = typeNamed(*freshTypes(), "Memo");
    EXPECT_EQ(applications(*stored), (Texts{"Work=/bin/true %1", "Garden=/bin/cat %1"}));
    EXPECT_EQ(defaultOf(*stored), "Work");
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Work");

    // Answered No: nothing happens.
    host_.answer = ui::IDNO;
    select(*dialog, "Garden");
    dialog->RemoveApplication();
    EXPECT_EQ(entries(*dialog).size(), 2u);

    // The last ones: no default at all.
    host_.answer = ui::IDYES;
    dialog->RemoveApplication();
    select(*dialog, "Work");
    dialog->RemoveApplication();
    EXPECT_TRUE(entries(*dialog).empty());
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "");
    EXPECT_EQ(dialog->shownIconName(), "");
    EXPECT_FALSE(dialog->control(ids::kRemoveApplication)->isEnabled());
    stored = typeNamed(*freshTypes(), "Memo");
    EXPECT_TRUE(applications(*stored).empty());
    EXPECT_EQ(defaultOf(*stored), "");
}

TEST_F(EditInkTypeTest, SetAsDefaultOnTheDefaultDoesNothing) {
    auto dialog = open(storedType("Memo", {"Work", "Home"}, 1));
    select(*dialog, "Work");
    dialog->SetDefaultApplication();
    EXPECT_FALSE(dialog->closeMode());
    EXPECT_EQ(types_->saves, 0);
}

TEST_F(EditInkTypeTest, TheDefaultsIconComesFromItsDesktopEntry) {
    const zoq::test::TempDir data;
    const zoq::test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    const zoq::test::ScopedEnv dirs("XDG_DATA_DIRS", (data.path() / "none").string());
    std::filesystem::create_directories(data.path() / "applications");
    std::ofstream(data.path() / "applications" / "lister.desktop")
        << "[Desktop Entry]\nName=Lister\nExec=cat %f\nIcon=lister-icon\n";
    auto dialog = open(storedType("Memo", {"Work", "Garden"}, 2));
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Garden");
    EXPECT_EQ(dialog->shownIconName(), "lister-icon");  // cat, found on PATH
    select(*dialog, "Work");
    dialog->SetDefaultApplication();
    EXPECT_EQ(dialog->shownIconName(), "");  // no entry starts /bin/true
}

}  // namespace
