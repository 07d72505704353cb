#include "applet/tests/SlatewiseFixture.h"

#include "platform/resources/MessageFormat.h"

namespace slatewise::testing {

std::string text(unsigned id) {
    return zoq::platform::resourceString(id);
}

std::string text(unsigned id, std::initializer_list<zoq::platform::FormatArg> args) {
    return zoq::platform::formatMessage(zoq::platform::resourceString(id), args);
}

SlatewiseWorld::SlatewiseWorld() {
    services_.glyphon = [notepad = notepad_] { return std::make_shared<FakeApplication>(notepad); };
    services_.sleep = [this](int ms) {
        EXPECT_EQ(ms, 3000);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* busy = dynamic_cast<CQVBusyDlg*>(window); busy && busy->isVisible()) {
                shown_.push_back(busy->text());
            }
        }
    };
    services_.now = [this] { return ++clock_; };
    services_.tabletSettingsChanged = [this] { ++tabletNotices_; };
}

std::unique_ptr<SlatewiseSheet> SlatewiseWorld::open(int page) {
    auto sheet = std::make_unique<SlatewiseSheet>(services_, page);
    EXPECT_TRUE(sheet->sheet().createSheet());
    return sheet;
}

std::vector<std::string> SlatewiseWorld::takeShown() {
    return std::exchange(shown_, {});
}

}  // namespace slatewise::testing
