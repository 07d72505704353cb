// Menu editing driven by the input on a full menu: names of any bytes and
// indexes of any value. The menu keeps at most 20 items and every call
// answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "platform/testing/FuzzInput.h"

namespace {

using Input = zoq::test::FuzzInput;

// A name of up to 23 bytes.
std::string text(Input& in) {
    return in.bytes(in.byte() % 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    glyphon::CDuvAdedozMenu menu;
    std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
    // Starting with 20 items puts the very first step at the limit. The names are all different,
    // and the ids run from 0 to 19.
    for (int i = 0; i < 20; ++i) {
        menu.AddMenuItem("item" + std::to_string(i), "t", 0, 0, static_cast<std::int16_t>(i),
                         &item);
    }
    Input in(data, size);
    // Each step uses up at least its selecting byte, and 64 steps bound the run for long inputs.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        // The remainders 0 to 9 have their own cases and 10 falls to the default, so a new case
        // needs a larger modulus.
        switch (in.byte() % 11) {
            case 0:
                menu.AddMenuItem(text(in), text(in), 0, 0, 0, &item);
                break;
            case 1:
                menu.RemoveMenuItem(text(in), text(in));
                break;
            case 2:
                menu.SetMenuItem(in.bigEndian<std::int32_t>(), text(in), text(in), 1, 2, 3);
                break;
            case 3:
                // The index is a full 32-bit value, so negative ones and ones far past the end are
                // tried too. `item` lives across steps and may hold an item that a later step
                // removes from the menu.
                menu.get_Item(in.bigEndian<std::int32_t>(), &item);
                break;
            case 4:
                menu.reorderItems(in.bigEndian<std::int32_t>(), in.bigEndian<std::int32_t>());
                break;
            case 5:
                menu.sortItems(in.bigEndian<std::int32_t>(), in.bigEndian<std::int32_t>());
                break;
            case 6:
                // The id keeps only the low 16 bits: 0x00018000 becomes -32768.
                menu.setItemIdTo(in.bigEndian<std::int32_t>(),
                                 static_cast<std::int16_t>(in.bigEndian<std::int32_t>()));
                break;
            case 7:
                menu.setItemNameTo(in.bigEndian<std::int32_t>(), text(in));
                break;
            case 8:
                menu.resetMenuIds(in.bigEndian<std::int32_t>());
                break;
            case 9: {
                std::int32_t unique = 0;
                menu.isNameUnique(text(in), &unique);
                break;
            }
            default: {
                std::string valid;
                menu.get_ValidName(text(in), &valid);
            }
        }
        // Counting after every step makes the abort happen at the step that broke the limit, not
        // at the end of the run.
        std::int32_t count = 0;
        menu.get_Count(&count);
        if (count < 0 || count > 20) {
            std::abort();
        }
    }
    return 0;
}
