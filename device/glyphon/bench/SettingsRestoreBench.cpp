// A full settings restore and the language messages over the pseudo-terminal
// rig against the simulated notepad program. Each is reported beside its
// link-bound time: the bytes it sends and receives, each frame with its
// start flags, at 115200 baud. The properties program waits on both, so the
// software's share should stay small.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/glyphon/manager/DuvAdedozManager.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/settings/DuvAdedozSettings.h"
#include "device/glyphon/tests/SimulatedNotepadRig.h"
#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkFraming.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace glyphon;
using Position = Lumora::DuvAdedozState::MenuPosition;

// Ten bits on the wire for each byte make 11520 bytes a second.
constexpr double kBytesPerSecond = 115200.0 / 10;  // 8 data bits, start and stop bit
// Start flags, address byte, stream packet header, FCS and end flag.
constexpr std::size_t kFrameOverhead = kxserial::kStartFlagCount + 1 + 3 + 2 + 1;

// Item i gets the id i. The first takes the given name and the others are numbered from "Folder
// 1", so no two of the numbered names are alike.
Lumora::DeviceMenu fullMenu(int count, const std::string& first) {
    CDuvAdedozMenu menu;
    std::shared_ptr<IDuvAdedozMenuItem> item;
    for (int i = 0; i < count; ++i) {
        menu.AddMenuItem(i == 0 ? first : "Folder " + std::to_string(i), "", 0, 0,
                         static_cast<std::int16_t>(i), &item);
    }
    return menu.heldMenu();
}

void writeFullSettings(const std::filesystem::path& path) {
    Lumora::DuvAdedozState state;
    state.setMenu(fullMenu(20, "General"), Position::RIGHT_MENU);
    state.setMenu(fullMenu(10, "todo"), Position::LEFT_MENU);
    SettingsFile file(path, SettingsFile::Access::write);
    file.write([&] { return state; });
}

// The seconds the link needs for what `operation` exchanges with an
// in-process notepad.
template <typename Operation>
double linkBoundSeconds(Operation operation) {
    // This rig is local to the function, so it is gone before the caller starts its
    // pseudo-terminal rig.
    glyphon::testing::NotepadRig rig;
    std::size_t received = 0;
    std::size_t responses = 0;
    // The filter sees each response as it passes, which is where the received bytes and the number
    // of response frames come from.
    rig.setFilter([&](const Lumora::message::Header&, std::vector<std::uint8_t>& response) {
        received += response.size();
        ++responses;
        return true;
    });
    auto device = rig.device();
    // Getting the device may already have exchanged messages, so the sent list and both counters
    // are cleared here and only the operation is measured.
    rig.devices->link->clearSent();
    received = responses = 0;
    operation(rig, device);
    std::size_t sent = 0;
    for (const auto& message : rig.devices->link->sent()) {
        sent += message.size();
    }
    // Each message sent and each response counts as one frame with its fixed overhead. A total of
    // 1152 bytes, overhead included, comes to 0.1 seconds.
    const std::size_t frames = rig.devices->link->sent().size() + responses;
    return static_cast<double>(sent + received + frames * kFrameOverhead) / kBytesPerSecond;
}

// The PC's link in this process and the notepad program behind a bridge.
class PtyRig {
public:
    // The COM1 path is set before the link starts, and the notepad program is started last, on the
    // other pseudo-terminal. The bridge between the two is a member and so already exists when
    // this body runs.
    PtyRig() {
        kxserial::setComDevicePath("COM1", ptyA_.slavePath());
        KxStartOptions options;
        options.host = true;
        started_ = KxStartup(options) == 0;
        notepad_ = std::make_unique<kxtest::ChildProcess>(
            kxtest::testProgramDir() + "/../tests/NotepadSimulator",
            std::vector<std::string>{"--full-verbs", "--com1=" + ptyB_.slavePath()},
            notepadHome_.path().string());
        // When the link did not start, the && stops before line(), so nothing is read from the
        // child.
        ready_ = started_ && notepad_->line() == "ready 0";
    }
    // The child goes first, then the link. The bridge and the pseudo-terminals are members,
    // destroyed after this body, so they outlast both ends.
    ~PtyRig() {
        notepad_.reset();
        KxShutdown();
    }
    bool ready() const { return ready_; }

private:
    zoq::test::TempHome home_;
    zoq::test::TempDir notepadHome_;
    kxtest::PtyPair ptyA_;
    kxtest::PtyPair ptyB_;
    // Declared after both pairs, because it takes their master ends: it is built after them and
    // destroyed before them.
    kxtest::PtyBridge bridge_{ptyA_.master(), ptyB_.master()};
    std::unique_ptr<kxtest::ChildProcess> notepad_;
    bool started_ = false;
    bool ready_ = false;
};

// `linkSeconds` is the link's time for one iteration. The rate flag divides the total by the
// elapsed time and the invert flag turns that over: two iterations of 0.5 s that took 1.2 s give
// 1.2.
void report(benchmark::State& state, double linkSeconds) {
    state.counters["link_bound_ms"] = linkSeconds * 1000;
    // Wall time over link-bound time.
    state.counters["wall_to_link"] = benchmark::Counter(
        linkSeconds * static_cast<double>(state.iterations()),
        benchmark::Counter::Flags(benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
}

void BM_FullSettingsRestore(benchmark::State& state) {
    zoq::test::TempDir dir;
    const auto file = dir / "~#bwds%^";
    writeFullSettings(file);
    SettingsAccess access = SettingsAccess::system();
    // The lambda holds `file` by reference, so `file` must outlive `access` and the settings built
    // from it; it is declared before both.
    access.defaultPath = [&] { return std::filesystem::path(file); };
    const double linkSeconds = linkBoundSeconds([&](auto&, auto& device) {
        CDuvAdedozSettings(access).restoreDefaultsFromFile(device.get());
    });

    // Declared before the manager and the device, so these are released while the link and the
    // notepad are still up.
    PtyRig rig;
    if (!rig.ready()) {
        state.SkipWithError("the simulated notepad did not start");
        return;
    }
    CDuvAdedozManager manager;
    std::shared_ptr<IDuvAdedoz> device;
    if (FAILED(manager.get_DuvAdedoz(&device))) {
        state.SkipWithError("no device");
        return;
    }
    CDuvAdedozSettings settings(access);
    for ([[maybe_unused]] auto _ : state) {
        // A failed restore ends the benchmark before report(), so no ratio is given for a run cut
        // short.
        if (settings.restoreDefaultsFromFile(device.get()) != S_OK) {
            state.SkipWithError("restore failed");
            return;
        }
    }
    report(state, linkSeconds);
}
BENCHMARK(BM_FullSettingsRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NlsMessages(benchmark::State& state) {
    zoq::test::TempDir dir;
    DeviceOptions options = DeviceOptions::system();
    // Nothing here creates this file, so the path leads into an otherwise empty temporary
    // directory.
    options.currentSettingsPath = [&] { return dir / "none"; };
    // The link-bound time is taken for a single call, to match the one call that each timed
    // iteration makes.
    const double linkSeconds =
        linkBoundSeconds([](auto&, auto& device) { device->setNLSMessages(); });

    PtyRig rig;
    if (!rig.ready()) {
        state.SkipWithError("the simulated notepad did not start");
        return;
    }
    CDuvAdedozManager manager(
        std::make_unique<Lumora::DuvAdedozManager>(), [] { return true; }, options);
    std::shared_ptr<IDuvAdedoz> device;
    if (FAILED(manager.get_DuvAdedoz(&device))) {
        state.SkipWithError("no device");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        // The language is reset before each iteration, not once before the loop, so that every
        // timed call starts from the same state. The pause keeps the cost of the reset out of the
        // measured time.
        state.PauseTiming();
        manager.heldManager().getDuvAdedoz()->setLanguage(0);  // a notepad of another language
        state.ResumeTiming();
        // The timed call goes through the device, while the reset above goes through the manager
        // that the same object holds.
        if (device->setNLSMessages() != S_OK) {
            state.SkipWithError("messages failed");
            return;
        }
    }
    report(state, linkSeconds);
}
BENCHMARK(BM_NlsMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
