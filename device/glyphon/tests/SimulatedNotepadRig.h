#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "device/glyphon/manager/DuvAdedozManager.h"
#include "device/lumora/DeviceMessage.h"
#include "device/testsupport/TestNotepad.h"

// A simulated notepad with the full verb set behind a device manager
// automation object, in one thread; clocks move only with the pauses.
namespace glyphon::testing {

class SimulatedManager final : public Lumora::DuvAdedozManager {
public:
    explicit SimulatedManager(Lumora::Simulator& notepad) : notepad_(notepad) {}

    kxtest::SimulatorLink* link = nullptr;  // of the current device
    int devicesMade = 0;
    bool refuse = false;  // no device can be made
    Lumora::SimulatedNotepad::ResponseFilter filter;

protected:
    std::unique_ptr<Lumora::DuvAdedoz> makeDevice(std::int64_t) override {
        if (refuse) {
            return nullptr;
        }
        auto made = std::make_unique<kxtest::SimulatorLink>(notepad_);
        link = made.get();
        ++devicesMade;
        auto device = std::make_unique<Lumora::DuvAdedoz>(50, std::move(made));
        link->filter = filter;
        link->clearSent();
        return device;
    }

private:
    Lumora::Simulator& notepad_;
};

class NotepadRig {
public:
    explicit NotepadRig(std::filesystem::path settingsFile = {})
        : settingsFile_(std::move(settingsFile)) {
        notepad.setFullVerbSet(true);
        // A connection manager that never answers; each try takes a second.
        options.uploadWait.readStatus = [this](KxDataXfrStatus*) {
            ++seconds;
            return 1;
        };
        options.uploadWait.elapsedMs = [this] { return seconds * 1000; };
        options.uploadWait.timeNow = [this] { return seconds; };
        options.uploadWait.pause = [this](std::int64_t ms) { seconds += ms / 1000 + 1; };
        options.uploadWait.boundMs = 2000;
        options.nowSeconds = [this] { return seconds; };
        options.pause = [this](std::int64_t ms) {
            ++pauses;
            seconds += ms / 1000;
        };
        options.currentSettingsPath = [this] { return settingsFile_; };
        auto owned = std::make_unique<SimulatedManager>(notepad);
        devices = owned.get();
        manager = std::make_shared<CDuvAdedozManager>(
            std::move(owned), [] { return true; }, options);
    }

    std::shared_ptr<IDuvAdedoz> device() {
        std::shared_ptr<IDuvAdedoz> d;
        manager->get_DuvAdedoz(&d);
        return d;
    }
    void setFilter(Lumora::SimulatedNotepad::ResponseFilter filter) {
        devices->filter = filter;
        if (devices->link != nullptr) {
            devices->link->filter = std::move(filter);
        }
    }
    // The types of the messages sent since the last clear.
    std::vector<std::uint32_t> sentTypes() const {
        std::vector<std::uint32_t> types;
        for (const auto& m : devices->link->sent()) {
            types.push_back(Lumora::message::readHeader(m.data(), m.size()).type);
        }
        return types;
    }

    Lumora::DuvAdedozState played;
    Lumora::Simulator notepad{played, 0, std::make_unique<kxtest::IdleLink>()};
    DeviceOptions options;
    SimulatedManager* devices = nullptr;
    std::shared_ptr<CDuvAdedozManager> manager;
    std::int64_t seconds = 1'700'000'000;
    int pauses = 0;

private:
    std::filesystem::path settingsFile_;
};

}  // namespace glyphon::testing
