// Menu editing driven by the input on a full menu: names of any bytes and
// indexes of any value. The menu keeps at most 20 items and every call
// answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/glyphon/menus/DuvAdedozMenu.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    std::int32_t number() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | byte();
        }
        return static_cast<std::int32_t>(v);
    }
    std::string text() {
        const std::size_t n = byte() % 24;
        std::string s;
        for (std::size_t i = 0; i < n && !empty(); ++i) {
            s += static_cast<char>(byte());
        }
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    glyphon::CDuvAdedozMenu menu;
    std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
    for (int i = 0; i < 20; ++i) {
        menu.AddMenuItem("item" + std::to_string(i), "t", 0, 0, static_cast<std::int16_t>(i),
                         &item);
    }
    Input in(data, size);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 11) {
            case 0:
                menu.AddMenuItem(in.text(), in.text(), 0, 0, 0, &item);
                break;
            case 1:
                menu.RemoveMenuItem(in.text(), in.text());
                break;
            case 2:
                menu.SetMenuItem(in.number(), in.text(), in.text(), 1, 2, 3);
                break;
            case 3:
                menu.get_Item(in.number(), &item);
                break;
            case 4:
                menu.reorderItems(in.number(), in.number());
                break;
            case 5:
                menu.sortItems(in.number(), in.number());
                break;
            case 6:
                menu.setItemIdTo(in.number(), static_cast<std::int16_t>(in.number()));
                break;
            case 7:
                menu.setItemNameTo(in.number(), in.text());
                break;
            case 8:
                menu.resetMenuIds(in.number());
                break;
            case 9: {
                std::int32_t unique = 0;
                menu.isNameUnique(in.text(), &unique);
                break;
            }
            default: {
                std::string valid;
                menu.get_ValidName(in.text(), &valid);
            }
        }
        std::int32_t count = 0;
        menu.get_Count(&count);
        if (count < 0 || count > 20) {
            std::abort();
        }
    }
    return 0;
}
