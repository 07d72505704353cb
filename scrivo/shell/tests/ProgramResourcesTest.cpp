#include "scrivo/shell/tests/ProgramResources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Menu.h"

namespace {

std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> ids;
    for (unsigned id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// Every string, template and picture the shell and the libraries below it
// ask the program's resource library for is there.
TEST(ProgramResourcesTest, HoldsWhatTheProgramAsksFor) {
    shelltest::ProgramResources resources;
    std::vector<unsigned> ids = range(2500, 2538);
    for (const auto& more : {range(2587, 2591), range(2602, 2609), range(1021, 1022),
                             range(1026, 1028), range(7015, 7018)}) {
        ids.insert(ids.end(), more.begin(), more.end());
    }
    ids.insert(ids.end(), {100,  128,  2005, 2006, 2552, 2553, 2573, 2574,  2577,  2578, 2579,
                           2595, 2596, 2599, 2600, 2626, 2627, 2630, 61446, 61700, 1008, 1010,
                           1014, 1015, 1016, 1024, 1108, 1111, 2101, 2102,  2562,  2563, 2569,
                           2570, 2575, 2612, 2613, 2614, 2615, 2620, 2622,  2623,  7005, 7007});
    for (const unsigned id : ids) {
        EXPECT_FALSE(zoq::platform::resourceString(id).empty()) << id;
    }
    QWidget parent;
    for (const int id : {100, 107, 259, 260, 261, 283, 284, 292, 301, 311, 3021}) {
        EXPECT_NE(zoq::platform::ui::loadDialogTemplate(id, &parent), nullptr) << id;
    }
    for (const unsigned id : {285u, 286u}) {
        const auto bytes = zoq::platform::currentResources()->picture(id);
        QImage image;
        EXPECT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) << id;
    }
}

// Both main menus' File menus offer printing, and Ctrl+P prints.
TEST(ProgramResourcesTest, TheFileMenusOfferPrintAndPrintPreview) {
    shelltest::ProgramResources resources;
    for (const unsigned menuId : {128U, 129U}) {
        const std::optional<zoq::platform::ui::Menu> bar = zoq::platform::ui::Menu::load(menuId);
        ASSERT_TRUE(bar) << menuId;
        const std::optional<zoq::platform::ui::Menu> file = bar->subMenu(0);
        ASSERT_TRUE(file) << menuId;
        const int print = file->findItem(57607);
        ASSERT_GE(print, 0) << menuId;
        EXPECT_NE(file->itemText(print).find("Ctrl+P"), std::string::npos) << menuId;
        EXPECT_EQ(file->findItem(57609), print + 1) << menuId;
    }
    QFile accelerators(QStringLiteral(":/accel/128.json"));
    ASSERT_TRUE(accelerators.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(accelerators.readAll()).object().value("Ctrl+P").toInt(),
              57607);
}

}  // namespace
