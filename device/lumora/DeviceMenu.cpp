/*
 * Turns menus and their items into settings text and fixed-size wire records, and back. A menu
 * handles the count and the slots and leaves each entry to the item's own methods. In text, bars
 * separate items and spaces separate the tokens within one; on the wire, everything sits at fixed
 * offsets. The count is checked against the slot limit before it is stored, because the loops here
 * use it to index the slots.
 */
#include "device/lumora/DeviceMenu.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/bytes/ByteOrder.h"

namespace Lumora {
namespace {

// Name and type tokens: no trailing spaces, inner spaces as "*".
std::string token(std::string text) {
    // The reader splits at whitespace, so an inner space would otherwise turn one name into two
    // tokens.
    std::replace(text.begin(), text.end(), ' ', '*');
    return text;
}

std::string untoken(std::string text) {
    std::replace(text.begin(), text.end(), '*', ' ');
    return text;
}

// A decimal number of a token; 0 when it is none.
long number(const std::string& text) {
    // `from_chars` leaves `value` alone when it finds no digits or the number overflows, so both
    // give 0. A minus sign is accepted, which negative ids need.
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

bool DeviceMenuItem::operator==(const DeviceMenuItem& other) const {
    return id_ == other.id_ && type_ == other.type_ && name_ == other.name_ &&
           mode_ == other.mode_ && immediacy_ == other.immediacy_;
}

std::string DeviceMenuItem::marshall() const {
    const std::string name = name_.getString();
    // A blank type is written "*" so that the reader still finds five tokens.
    const std::string type = type_.isBlank() ? "*" : token(type_.getString());
    // A blank name is written as eight asterisks to keep its place. Name "Save as", type "A", mode
    // 1, immediacy 0 and id 5 give "Save*as A 1 0 5 ".
    return (name.empty() ? "********" : token(name)) + " " + type + " " + std::to_string(mode_) +
           " " + std::to_string(immediacy_) + " " + std::to_string(id_) + " ";
}

void DeviceMenuItem::demarshall(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> tokens;
    for (std::string t; tokens.size() < 5 && in >> t;) {
        tokens.push_back(std::move(t));
    }
    // Four tokens: an item written with an empty type.
    if (tokens.size() == 4) {
        tokens.insert(tokens.begin() + 1, std::string());
    }
    // With fewer than four tokens the item is left unchanged and no error is raised.
    if (tokens.size() < 5) {
        return;
    }
    const std::string name = tokens[0] == "********" ? std::string() : untoken(tokens[0]);
    mode_ = static_cast<std::uint8_t>(number(tokens[2]));
    immediacy_ = static_cast<std::uint8_t>(number(tokens[3]));
    id_ = static_cast<std::int8_t>(number(tokens[4]));
    name_.setContents(name);
    // A type token "*" becomes a single space, which leaves the field blank. `setContents` does
    // not overwrite a filled field, so name and type are only taken over by a blank item.
    type_.setContents(untoken(tokens[1]));
}

// Writes 27 bytes: id at 0, type at 1 to 8, name at 9 to 24, mode at 25, immediacy at 26.
// `fromWire` relies on the same offsets, so the two must change together.
void DeviceMenuItem::toWire(std::uint8_t* out) const {
    out[0] = static_cast<std::uint8_t>(id_);
    std::memcpy(out + 1, type_.data(), 8);
    std::memcpy(out + 9, name_.data(), 16);
    out[25] = mode_;
    out[26] = immediacy_;
}

DeviceMenuItem DeviceMenuItem::fromWire(const std::uint8_t* in) {
    DeviceMenuItem item;
    item.id_ = static_cast<std::int8_t>(in[0]);
    item.type_.assignRaw(in + 1);
    item.name_.assignRaw(in + 9);
    item.mode_ = in[25];
    item.immediacy_ = in[26];
    return item;
}

std::ostream& operator<<(std::ostream& out, const DeviceMenuItem& item) {
    return out << "ID=" << int{item.getId()} << "  type=" << item.getType()
               << "  name=" << item.getName() << "  mode=" << unsigned{item.getMode()}
               << "  immediacy=" << unsigned{item.getImmediacy()};
}

DeviceMenu::DeviceMenu(std::uint32_t count) : count_(count) {
    if (count > kSlots) {
        throwTooManyMenuItems();
    }
}

DeviceMenu::DeviceMenu(const DeviceMenuItem& item) : count_(1) {
    items_[0] = item;
}

// Slots past the count are ignored here, though `toWire` writes them, so equal menus can still
// differ in their records.
bool DeviceMenu::operator==(const DeviceMenu& other) const {
    return count_ == other.count_ &&
           std::equal(items_.begin(), items_.begin() + count_, other.items_.begin());
}

// The bar after the count opens the first item, and each item's closing bar opens the next.
// `demarshall` depends on this, and skips the newline after a bar as whitespace.
std::string DeviceMenu::marshall() const {
    std::string text = std::to_string(count_) + "\n|";
    for (std::uint32_t i = 0; i < count_; ++i) {
        text += items_[i].marshall() + "|\n";
    }
    return text;
}

void DeviceMenu::demarshall(std::string_view text) {
    // Text without leading digits gives a count of 0 and thus an empty menu.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    unsigned long count = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + digits, count);
    // On overflow `from_chars` leaves `count` at 0, so the error code has to be tested as well as
    // the limit. Both tests come before the menu is changed.
    if (parsed.ec == std::errc::result_out_of_range || count > kSlots) {
        throwTooManyMenuItems();
    }
    count_ = static_cast<std::uint32_t>(count);
    // Blanks the slots that a text with fewer items than its count does not reach.
    items_.fill(DeviceMenuItem());
    std::size_t at = text.find('|');
    for (std::size_t slot = 0; slot < count_ && at != std::string_view::npos; ++slot) {
        const std::size_t start = at + 1;
        if (start >= text.size()) {
            break;
        }
        const std::size_t end = text.find('|', start);
        DeviceMenuItem item;
        // Without a closing bar the item runs to the end of the text, and `at` becomes `npos`,
        // which ends the loop.
        item.demarshall(text.substr(start, end == std::string_view::npos ? end : end - start));
        items_[slot] = item;
        at = end;
    }
}

// All 20 slots are written whatever the count, so `out` needs room for 544 bytes. Slot 1 starts at
// 4 + 27 = 31.
void DeviceMenu::toWire(std::uint8_t* out) const {
    zoq::platform::putBe32(out, count_);
    for (std::size_t i = 0; i < kSlots; ++i) {
        items_[i].toWire(out + 4 + i * DeviceMenuItem::kWireSize);
    }
}

DeviceMenu DeviceMenu::fromWire(const std::uint8_t* in) {
    // The constructor checks the count before a slot is read. The length of `in` is not known
    // here, so the caller must make sure of the full record.
    DeviceMenu menu(zoq::platform::getBe32(in));
    for (std::size_t i = 0; i < kSlots; ++i) {
        menu.items_[i] = DeviceMenuItem::fromWire(in + 4 + i * DeviceMenuItem::kWireSize);
    }
    return menu;
}

std::ostream& operator<<(std::ostream& out, const DeviceMenu& menu) {
    out << "     " << menu.getNum() << " items:";
    for (std::uint32_t i = 0; i < menu.getNum(); ++i) {
        out << "\n  " << menu.getItem(i);
    }
    return out;
}

}  // namespace Lumora
