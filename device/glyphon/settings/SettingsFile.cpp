/*
 * Turns the notepad's settings into a text file and back. read() rewinds the opened stream and
 * hands it to readFrom(); write() gathers the notepad's state, the button map and the mouse
 * settings, and passes text() to the atomic file. Tokens are known only by their place, so
 * readFrom() and text() must keep the same order and change together, and the format tag comes
 * first so that other files are refused.
 */
#include "device/glyphon/settings/SettingsFile.h"

#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "device/glyphon/DeviceLink.h"
#include "device/kxmouse/KxMouse.h"
#include "device/lumora/DuvAdedozManager.h"
#include "platform/fs/AtomicFile.h"

namespace glyphon {
namespace {

using Position = Lumora::DuvAdedozState::MenuPosition;

[[noreturn]] void fail(const char* text) {
    throw std::runtime_error(text);
}

std::int32_t readInteger(std::istream& in) {
    std::int32_t value = 0;
    if (!(in >> value)) {
        fail("integer number expected, not found");
    }
    return value;
}

// Everything up to the next quote is skipped; the text runs to the quote
// after it.
std::string readString(std::istream& in) {
    // At the end of the file this sets only eofbit, which !in does not see; the peek below then
    // finds the end and fails.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '"');
    if (!in) {
        fail("string expected, not found");
    }
    std::string text;
    char piece[4096];
    for (;;) {
        const int next = in.peek();
        if (next == std::char_traits<char>::eof()) {
            fail("string expected, not found");
        }
        // Tested before the get below, which would set failbit on finding no character before the
        // quote. An empty text "" therefore returns here.
        if (next == '"') {
            in.get();
            return text;
        }
        // Takes at most 4095 characters and leaves the quote in the stream for the next round.
        in.get(piece, sizeof piece, '"');
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Longer than any valid token: the file is damaged, and reading on
        // would only grow the text.
        if (text.size() > SettingsFile::kMaxStringToken) {
            fail("string expected, not found");
        }
    }
}

// The space keeps neighbours apart: 17 and 2 become "17 2 " and not 172.
void writeInteger(std::string& out, std::int64_t value) {
    out += std::to_string(value);
    out += ' ';
}

void writeString(std::string& out, const std::string& text) {
    out += "\n\"";
    out += text;
    out += '"';
}

Lumora::DeviceMenu menuFrom(const std::string& text) {
    Lumora::DeviceMenu menu;
    menu.demarshall(text);
    return menu;
}

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path, Access access) : path_(std::move(path)) {
    if (path_.empty()) {
        throw std::invalid_argument("Attempt to open SettingsFile with null name");
    }
    if (access == Access::read) {
        // Reading needs no write access, and a missing file stays missing.
        auto in = std::make_unique<std::ifstream>(path_, std::ios::in | std::ios::binary);
        if (!in->is_open()) {
            fail("Unable to open SettingsFile");
        }
        // Just one of in_ and out_ is set, and read() and write() know the wrong mode by the null
        // one.
        in_ = std::move(in);
        return;
    }
    try {
        out_ = std::make_unique<zoq::platform::AtomicFile>(path_);
    } catch (const std::system_error&) {
        fail("Unable to open SettingsFile");
    }
}

// Defined here because the header only declares AtomicFile, and deleting it through unique_ptr
// needs the whole type.
SettingsFile::~SettingsFile() = default;

void SettingsFile::read() {
    if (!in_) {
        fail("Unable to open SettingsFile");
    }
    // An earlier read may have left failbit set, and seekg does nothing then.
    in_->clear();
    in_->seekg(0);
    readFrom(*in_);
}

// Fields are set as they are parsed, so a throw half-way leaves the object with new values before
// the bad token and old ones after it; use the object only after a read that returned.
void SettingsFile::readFrom(std::istream& in) {
    if (readInteger(in) != kFormatTag) {
        fail("Invalid SettingsFile format");
    }
    state_.setUploadType(static_cast<std::uint8_t>(readInteger(in)));
    state_.setContrast(static_cast<std::uint8_t>(readInteger(in)));
    // Only 1 means on; any other number reads as off.
    state_.setSecurityState(readInteger(in) == 1);
    state_.setUserName(Lumora::CharArray<16>(readString(in)));
    state_.setTabletMode(readInteger(in) == 1);
    penDownMapping_ = readInteger(in);
    mouse_.doubleClickHeight = readInteger(in);
    mouse_.doubleClickWidth = readInteger(in);
    mouse_.doubleClickSpeed = readInteger(in);
    mouse_.mouseSpeed = readInteger(in);
    state_.setMenu(menuFrom(readString(in)), Position::RIGHT_MENU);
    state_.setMenu(menuFrom(readString(in)), Position::LEFT_MENU);
}

std::string SettingsFile::text() const {
    std::string out;
    writeInteger(out, kFormatTag);
    writeInteger(out, state_.getUploadType());
    writeInteger(out, state_.getContrast());
    writeInteger(out, state_.getSecurityState() ? 1 : 0);
    writeString(out, state_.getUserName().getString());
    writeInteger(out, state_.getTabletMode() ? 1 : 0);
    writeInteger(out, penDownMapping_);
    writeInteger(out, mouse_.doubleClickHeight);
    writeInteger(out, mouse_.doubleClickWidth);
    writeInteger(out, mouse_.doubleClickSpeed);
    writeInteger(out, mouse_.mouseSpeed);
    writeString(out, state_.getMenu(Position::RIGHT_MENU).marshall());
    writeString(out, state_.getMenu(Position::LEFT_MENU).marshall());
    return out;
}

void SettingsFile::assign(const Lumora::DuvAdedozState& state, std::int32_t penDownMapping,
                          const TabletMouseSettings& mouse) {
    state_ = state;
    penDownMapping_ = penDownMapping;
    mouse_ = mouse;
}

void SettingsFile::write(const StateReader& readState) {
    if (!out_) {
        fail("Unable to open SettingsFile");
    }
    // Everything is gathered before the output is touched, so a notepad that cannot be read fails
    // with nothing written.
    state_ = readState();
    KxTabletGetButtonMapInfo(0, &penDownMapping_);
    mouse_ = readTabletMouseSettings();
    // A new file renamed over the old one: a shorter text leaves no tail,
    // and a failure leaves the old file whole.
    out_->write(text());
    try {
        out_->commit();
    } catch (const std::system_error&) {
        fail("Unable to open SettingsFile");
    }
}

Lumora::DuvAdedozState SettingsFile::readDeviceState() {
    Lumora::DuvAdedozManager manager;
    if (!startDeviceLinkOnce() || !manager.isConnected()) {
        fail("Unable to connect to digitizer for SettingsFile");
    }
    try {
        Lumora::DuvAdedoz* device = manager.getDuvAdedoz();
        if (device == nullptr) {
            // Thrown inside the try, so the handler below catches it too and throws the same text
            // again.
            fail("Unable to read data from digitizer for SettingsFile");
        }
        Lumora::DuvAdedozState state = device->getDuvAdedozState();
        manager.reset();
        return state;
    } catch (const std::exception&) {
        throw std::runtime_error("Unable to read data from digitizer for SettingsFile");
    }
}

}  // namespace glyphon
