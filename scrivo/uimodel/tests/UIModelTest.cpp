/*
 * Checks how UIModel switches the active entity, stores and finds entities, and rewrites a menu.
 * The test entities and listeners append a line per call to one shared log, so comparing the whole
 * log with a literal checks the order, the number and the absence of calls together. Clearing the
 * log between steps limits a comparison to the latest step. Each test declares its log first, so
 * it is destroyed last, because entities and listeners hold plain references to it.
 */
#include "scrivo/uimodel/UIModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/framework/Menu.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;

namespace {

using Log = std::vector<std::string>;

// Writes its activations into a shared log; can ask its model to make it
// active again from inside activate, as the live-pad entity does through the
// main window.
class LoggingEntity : public UIEntity {
public:
    LoggingEntity(long id, Log& log, UIModel* reenter = nullptr)
        : UIEntity(id, kFolderList), log_(log), reenter_(reenter) {}

    void activate() override {
        log_.push_back("activate " + std::to_string(getId()));
        if (reenter_ != nullptr) {
            // Wrapping this in a second handle works because the reference count lives in the
            // entity itself, where getRefs() reads it.
            reenter_->setActiveEntity(Handle<UIEntity>(this));
        }
    }
    void deactivate() override { log_.push_back("deactivate " + std::to_string(getId())); }
    void buildMenus() override {
        // Clearing first leaves one menu per entity however often this runs; otherwise repeated
        // calls would pile up entries.
        clearMenus();
        addMenu(
            std::make_unique<MenuInfo>("Entity " + std::to_string(getId()), unsigned(getId()), 0u));
    }

private:
    Log& log_;
    UIModel* reenter_;
};

// The name prefix tells several listeners apart in the one log, as in "L1 activated 1" and "L2
// activated 1".
class LoggingListener : public UIModelListener {
public:
    LoggingListener(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void entityDeactivated(const Handle<UIEntity>& e) override {
        log_.push_back(name_ + " deactivated " + std::to_string(e->getId()));
    }
    void entityActivated(const Handle<UIEntity>& e) override {
        log_.push_back(name_ + " activated " + std::to_string(e->getId()));
    }

private:
    std::string name_;
    Log& log_;
};

Handle<UIEntity> entity(long id, Log& log, UIModel* reenter = nullptr) {
    return Handle<UIEntity>(new LoggingEntity(id, log, reenter));
}

// Flattens a menu for comparison with a list of strings. Items with id 0 become "-", which is why
// the tests append their own items with the non-zero id 100.
std::vector<std::string> texts(const ui::Menu& menu) {
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(menu.itemCount()));
    for (int i = 0; i < menu.itemCount(); ++i) {
        all.push_back(menu.itemId(i) == 0 ? "-" : menu.itemText(i));
    }
    return all;
}

TEST(UIModelTest, ActivationTellsTheOldEntityTheNewOneAndEveryListenerInOrder) {
    Log log;
    UIModel model;
    LoggingListener first("L1", log);
    LoggingListener second("L2", log);
    model.addListener(&first);
    model.addListener(&second);
    const Handle<UIEntity> a = entity(1, log);
    const Handle<UIEntity> b = entity(2, log);

    // An empty handle is refused while nothing is active, and the model still has no active entity
    // afterwards.
    EXPECT_FALSE(model.setActiveEntity({}));
    EXPECT_FALSE(model.getActiveEntity());

    EXPECT_TRUE(model.setActiveEntity(a));
    EXPECT_EQ(log, (Log{"activate 1", "L1 activated 1", "L2 activated 1"}));
    log.clear();

    // Already active: nothing is called.
    EXPECT_TRUE(model.setActiveEntity(a));
    EXPECT_TRUE(log.empty());

    EXPECT_TRUE(model.setActiveEntity(b));
    // The old entity and its listeners are all finished before the new entity hears anything, and
    // within each half the entity comes before the listeners.
    EXPECT_EQ(log, (Log{"deactivate 1", "L1 deactivated 1", "L2 deactivated 1", "activate 2",
                        "L1 activated 2", "L2 activated 2"}));
    EXPECT_EQ(model.getActiveEntity(), b);
    // The listeners are declared after the model and so destroyed before it; removing them here
    // keeps the model from holding pointers to dead objects.
    model.removeListener(&first);
    model.removeListener(&second);
}

TEST(UIModelTest, AnEntityThatActivatesItselfAgainStartsNoSecondSeries) {
    Log log;
    UIModel model;
    LoggingListener listener("L", log);
    model.addListener(&listener);
    const Handle<UIEntity> live = entity(201, log, &model);

    // While 201 is being activated it asks for its own activation again. The nested call must find
    // 201 already active, or the log would hold a second "activate 201".
    EXPECT_TRUE(model.setActiveEntity(live));
    EXPECT_EQ(log, (Log{"activate 201", "L activated 201"}));
    model.removeListener(&listener);
}

TEST(UIModelTest, AListenerAddedTwiceHearsTwiceAndGoesAtOnce) {
    Log log;
    UIModel model;
    LoggingListener listener("L", log);
    model.addListener(&listener);
    model.addListener(&listener);
    model.setActiveEntity(entity(1, log));
    EXPECT_EQ(log, (Log{"activate 1", "L activated 1", "L activated 1"}));

    log.clear();
    // One removal undoes both registrations, so the next switch logs only the entities' own lines.
    model.removeListener(&listener);
    // No handle to entity 1 is left in the test, so the expected "deactivate 1" also shows that
    // the model kept it alive.
    model.setActiveEntity(entity(2, log));
    EXPECT_EQ(log, (Log{"deactivate 1", "activate 2"}));
}

TEST(UIModelTest, EntitiesAreKeptByIdAndFoundDepthFirst) {
    Log log;
    UIModel model;
    const Handle<UIEntity> ink = entity(200, log);
    const Handle<UIEntity> live = entity(201, log);
    const Handle<UIEntity> twin = entity(204, log);
    ink->addChild(live);
    ink->addChild(twin);
    // Added in the order 206, 200, 204 but expected back as 200, 204, 206, so the result cannot
    // come from insertion order.
    model.addEntity(entity(206, log));
    model.addEntity(ink);
    const Handle<UIEntity> searches = entity(204, log);
    model.addEntity(searches);

    std::vector<long> ids;
    for (const auto& [id, e] : model.getEntities()) {
        ids.push_back(e->getId());
    }
    EXPECT_EQ(ids, (std::vector<long>{200, 204, 206}));
    EXPECT_EQ(model.findEntity(201), live);
    // The child of 200 comes before the top-level entity with the same id.
    EXPECT_EQ(model.findEntity(204), twin);
    EXPECT_FALSE(model.findEntity(999));

    // A second entity under an id replaces the first.
    const Handle<UIEntity> other = entity(206, log);
    model.addEntity(other);
    EXPECT_EQ(model.getEntities().size(), 3u);
    EXPECT_EQ(model.findEntity(206), other);

    // Clearing lets go of all of them, the active one too, without a call.
    model.setActiveEntity(ink);
    log.clear();
    model.clear();
    EXPECT_TRUE(model.getEntities().empty());
    EXPECT_FALSE(model.getActiveEntity());
    // The test's own handle is the only reference left, so the model has released ink both as a
    // stored entity and as the active one.
    EXPECT_EQ(ink->getRefs(), 1);
    EXPECT_TRUE(log.empty());
}

TEST(UIModelTest, TheFirstMenuFixesTheItemsThatStayAheadOfTheEntities) {
    Log log;
    UIModel model;
    // Entity 2 goes in before entity 1, yet the menu must list them by id.
    model.addEntity(entity(2, log));
    model.addEntity(entity(1, log));
    ui::Menu menu;
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        menu.appendItem(0, 100, text);
    }

    model.updateMenu(menu);
    // The five original items stay, then come a separator and one item per entity. The "&" is put
    // in by the update, since buildMenus() supplies plain "Entity 1".
    const std::vector<std::string> once{"a", "b", "c", "d", "e", "-", "&Entity 1", "&Entity 2"};
    EXPECT_EQ(texts(menu), once);

    // Later calls replace what follows the first five items, whatever the menu.
    model.updateMenu(menu);
    EXPECT_EQ(texts(menu), once);
    model.addEntity(entity(3, log));
    ui::Menu longer;
    for (const char* text : {"1", "2", "3", "4", "5", "6", "7"}) {
        longer.appendItem(0, 100, text);
    }
    model.updateMenu(longer);
    // The count of five was fixed by the first menu, so "6" and "7" are removed from this one
    // although they were never entity items.
    EXPECT_EQ(texts(longer), (std::vector<std::string>{"1", "2", "3", "4", "5", "-", "&Entity 1",
                                                       "&Entity 2", "&Entity 3"}));
}

TEST(UIModelTest, AnEmptyFirstMenuDisablesTheEntityPartForGood) {
    Log log;
    UIModel model;
    model.addEntity(entity(1, log));
    ui::Menu empty;
    // The first menu seen has no items, so the fixed count becomes zero. From then on even a menu
    // with items is left untouched, though entity 1 is registered.
    model.updateMenu(empty);
    EXPECT_EQ(empty.itemCount(), 0);

    ui::Menu later;
    later.appendItem(0, 100, "a");
    model.updateMenu(later);
    EXPECT_EQ(texts(later), (std::vector<std::string>{"a"}));
}

}  // namespace
