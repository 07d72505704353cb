#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "device/glyphon/pendown/TabletMouseSettings.h"
#include "device/lumora/DuvAdedozState.h"

namespace zoq::platform {
class AtomicFile;
}

namespace glyphon {

// One of the notepad's settings files: thirteen tokens holding the contrast,
// upload type, security state, user name, tablet mode, pen-down mapping,
// mouse settings and both menus. One object serves one read or one write.
//
// Errors are std::invalid_argument or std::runtime_error with the file's
// fixed texts, or the device library's exception for a user name or menu it
// refuses.
class SettingsFile {
public:
    static constexpr std::int32_t kFormatTag = 17;
    // No string token of a valid file is longer: a menu of 20 items whose
    // fields are full of three-byte characters.
    static constexpr std::size_t kMaxStringToken = 4 + 20 * (16 * 3 + 1 + 8 * 3 + 14 + 2);

    enum class Access { read, write };
    // How a write learns the notepad's state; the default asks the connected
    // notepad through a device manager of its own.
    using StateReader = std::function<Lumora::DuvAdedozState()>;

    // Reading opens the file for reading only; writing prepares its
    // replacement, which write() puts in place.
    SettingsFile(std::filesystem::path path, Access access);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    void read();
    // The parser itself, on any stream.
    void readFrom(std::istream& in);
    // Reads the notepad, the pen-down mapping and the mouse settings, and
    // replaces the file with them.
    void write(const StateReader& readState = readDeviceState);

    // The file's text for what the object holds.
    std::string text() const;

    const Lumora::DuvAdedozState& state() const { return state_; }
    std::int32_t penDownMapping() const { return penDownMapping_; }
    const TabletMouseSettings& mouseSettings() const { return mouse_; }
    void assign(const Lumora::DuvAdedozState& state, std::int32_t penDownMapping,
                const TabletMouseSettings& mouse);

    // The connected notepad's state through a new device manager.
    static Lumora::DuvAdedozState readDeviceState();

private:
    std::filesystem::path path_;
    std::unique_ptr<std::istream> in_;
    std::unique_ptr<zoq::platform::AtomicFile> out_;
    Lumora::DuvAdedozState state_;
    std::int32_t penDownMapping_ = -1;
    TabletMouseSettings mouse_{0, 0, 0, 0};
};

}  // namespace glyphon
