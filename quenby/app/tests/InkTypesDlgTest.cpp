/*
 * Drives the ink types dialog over a collection held in memory and compares its controls with that
 * collection. The fixture fills the collection with one protected and one removable type, opens
 * the dialog without a modal loop, and lets each test select rows and call the removal directly.
 * The host records message boxes and their icons, so a test reads what the user would have been
 * told. Anything a test changes in the collection has to be set before the step that reads it.
 */
#include "quenby/app/CInkTypesDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/tests/FakeInkType.h"
#include "quenby/app/tests/TestHost.h"

namespace {

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;
using glyphon::Bstr;
using glyphon::HRESULT;
using glyphon::Variant;
using quenby::testing::FakeApplication;
using quenby::testing::FakeInkType;
using quenby::testing::FakeInkTypes;

using Host = quenby::testing::RecordingHost;

// A type whose description may be missing and which may be protected.
class ListedType : public FakeInkType {
public:
    // The base constructor takes no name and sets its own default, so the name is assigned in the
    // body. The type gets one application, which is also its default because the index 1 is the
    // first.
    ListedType(std::string name, std::string description, bool isProtected)
        : FakeInkType({{"Viewer", "viewer %1"}}, 1, std::move(description)),
          protected_(isProtected) {
        name_ = std::move(name);
    }
    // An empty description plays one that cannot be read, which makes the dialog fall back to the
    // type's name in its list.
    HRESULT get_Description(Bstr* description) override {
        if (description_.empty()) {
            return glyphon::E_FAIL;
        }
        return FakeInkType::get_Description(description);
    }
    HRESULT get_Protected(std::int32_t* isProtected) override {
        *isProtected = protected_ ? 1 : 0;
        return glyphon::S_OK;
    }
    bool protected_;
};

// Adds a working removal to the collection, with a switch that makes it report failure.
class RemovableTypes : public FakeInkTypes {
public:
    // Finds the type by the identity of the object, not by its name. The entry is erased before
    // the result is chosen, so with failRemoval set the call fails although the type is gone; a
    // dialog that trusted the result instead of reading the collection again would show a stale
    // row.
    HRESULT RemoveInkType(glyphon::IInkType* type) override {
        std::erase_if(types_, [type](const auto& held) { return held.get() == type; });
        return failRemoval ? glyphon::E_FAIL : glyphon::S_OK;
    }
    bool failRemoval = false;
};

class InkTypesDlgTest : public ::testing::Test {
protected:
    // The resource library is loaded once for the process and made current again before each test.
    // Of the two types, the first has a description and no archive attribute, and the second has
    // the attribute set to 0 but no description, so together they cover both the readable and the
    // unreadable case of each.
    void SetUp() override {
        static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QuenbyRes"));
        zoq::platform::setCurrentResources(resources);
        types_->types_.push_back(std::make_shared<ListedType>("Notebook", "Notes", true));
        types_->types_.push_back(std::make_shared<ListedType>("Memo", "", false));
        types_->types_.back()->attributes_[kAddToArchiveAttribute] = Variant(0);
    }

    // Passing a null application plays a missing Glyphon. Nothing here waits for the dialog to
    // end, so the test can act on it between checks.
    std::unique_ptr<CInkTypesDlg> open(std::shared_ptr<glyphon::IApplication> application) {
        auto dialog = std::make_unique<CInkTypesDlg>(host_, std::move(application), nullptr);
        dialog->loadTemplate();
        dialog->onInitDialog();
        return dialog;
    }
    // Joins a row's text with the number kept in its item data, which is the type's index in the
    // collection counted from 1. The first row reads as Notes#1, so one comparison covers both the
    // order and the index.
    static std::vector<std::string> entries(CInkTypesDlg& dialog) {
        std::vector<std::string> texts;
        auto* list = dialog.control<QListWidget>(ids::kInkTypeList);
        texts.reserve(static_cast<std::size_t>(list->count()));
        for (int row = 0; row < list->count(); ++row) {
            texts.push_back(list->item(row)->text().toStdString() + "#" +
                            list->item(row)->data(Qt::UserRole).toString().toStdString());
        }
        return texts;
    }
    static std::string text(CInkTypesDlg& dialog, int id) {
        return dialog.control<QLineEdit>(id)->text().toStdString();
    }
    static Qt::CheckState archive(CInkTypesDlg& dialog) {
        return dialog.control<QCheckBox>(ids::kAddToArchive)->checkState();
    }

    Host host_;
    // Held by its concrete type so that a test can set failRemoval and look into types_ while the
    // dialog works on the same object.
    std::shared_ptr<RemovableTypes> types_ = std::make_shared<RemovableTypes>();
};

// The first row is selected on opening, without any action by the test. Its archive flag has no
// attribute behind it and shows as partially checked; the second row's stored 0 shows as
// unchecked.
TEST_F(InkTypesDlgTest, ListsByDescriptionOrNameAndShowsTheSelection) {
    auto dialog = open(std::make_shared<FakeApplication>(types_));
    EXPECT_EQ(entries(*dialog), (std::vector<std::string>{"Notes#1", "Memo#2"}));
    EXPECT_EQ(text(*dialog, ids::kInkTypeName), "Notebook");
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "Viewer");
    EXPECT_EQ(archive(*dialog), Qt::PartiallyChecked);  // cannot be read
    dialog->control<QListWidget>(ids::kInkTypeList)->setCurrentRow(1);
    EXPECT_EQ(text(*dialog, ids::kInkTypeName), "Memo");
    EXPECT_EQ(archive(*dialog), Qt::Unchecked);
}

// The first removal acts on the protected row that is selected on opening and must end in a
// notice. The second asks one question, which the host answers, and leaves no row selected
// although one type remains; the details and the Remove button have to follow that.
TEST_F(InkTypesDlgTest, ProtectedTypesStayAndTheLastRemovalClearsTheDetails) {
    auto dialog = open(std::make_shared<FakeApplication>(types_));
    dialog->removeType();
    EXPECT_EQ(host_.messages,
              std::vector<std::string>{"This ink type is protected and cannot be removed."});
    EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONINFORMATION});
    EXPECT_EQ(types_->types_.size(), 2u);

    host_.messages.clear();
    dialog->control<QListWidget>(ids::kInkTypeList)->setCurrentRow(1);
    dialog->removeType();
    EXPECT_EQ(host_.messages.size(), 1u);  // the question only
    EXPECT_EQ(entries(*dialog), std::vector<std::string>{"Notes#1"});
    EXPECT_EQ(text(*dialog, ids::kInkTypeName), "");
    EXPECT_EQ(text(*dialog, ids::kDefaultAppName), "");
    EXPECT_EQ(archive(*dialog), Qt::PartiallyChecked);
    EXPECT_FALSE(dialog->control(ids::kInkTypeRemove)->isEnabled());
}

// Two messages are expected: index 0 is the question and index 1 the error. The list then lacks
// Memo because the collection had already dropped it when it reported the failure.
TEST_F(InkTypesDlgTest, AFailedRemovalIsShownAndTheListFollowsTheCollection) {
    types_->failRemoval = true;
    auto dialog = open(std::make_shared<FakeApplication>(types_));
    dialog->control<QListWidget>(ids::kInkTypeList)->setCurrentRow(1);
    dialog->removeType();
    ASSERT_EQ(host_.messages.size(), 2u);
    EXPECT_EQ(host_.messages[1], "The ink type could not be removed.\n\nUnspecified error.");
    EXPECT_EQ(host_.icons[1], ui::MB_ICONSTOP);
    EXPECT_EQ(entries(*dialog), std::vector<std::string>{"Notes#1"});
}

// The archive box shows the same state as for an unreadable flag, and Add is disabled because
// there is no collection to add to.
TEST_F(InkTypesDlgTest, WithoutGlyphonTheDialogOpensEmpty) {
    auto dialog = open(nullptr);
    EXPECT_TRUE(entries(*dialog).empty());
    EXPECT_EQ(text(*dialog, ids::kInkTypeName), "");
    EXPECT_EQ(archive(*dialog), Qt::PartiallyChecked);
    EXPECT_FALSE(dialog->control(ids::kInkTypeAdd)->isEnabled());
}

}  // namespace
