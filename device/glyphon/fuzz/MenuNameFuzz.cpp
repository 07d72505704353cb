// Menu item names from arbitrary bytes, through the device code page as
// names reach the notepad: cleaning ends, and what it gives fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/lumora/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Names come from fixed-width fields and dialogs; longer input only slows the run.
    const std::string raw(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
    const std::string name = Lumora::fromCp1252(Lumora::toCp1252(raw));
    const std::string cleaned = glyphon::cleanMenuItemName(name);
    if (!glyphon::fitsInItemBitmap(cleaned) || !glyphon::hasNoInvalidCharacters(cleaned) ||
        glyphon::cleanMenuItemName(cleaned) != cleaned) {
        std::abort();
    }
    glyphon::renderItemBitmap(name);
    glyphon::nameNotInList(name, {cleaned, raw});
    return 0;
}
