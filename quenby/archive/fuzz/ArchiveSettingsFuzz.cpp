// The archive's and the pad types' records as the settings store holds them,
// which an older version, a crash or a hand edit may have left in any shape:
// any value of any type and bytes under the archive, its pads and the pad
// types. Loading must give an archive (or a clear failure) and never crash,
// hang, allocate without bound or start a program; what it loads stays
// within what the store names. Folder and file values name places inside
// this target's own folder, so nothing it writes lands anywhere else.
// Input: records of (group byte, name byte, type byte, length byte, bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/ArchiveKeys.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"

namespace {

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

constexpr const char* kGroups[] = {"",
                                   "\\Archive",
                                   "\\Archive\\Pad1",
                                   "\\Archive\\Pad2",
                                   "\\Archive\\Pad3",
                                   "\\Pad Types",
                                   "\\Pad Types\\Letter",
                                   "\\Pad Types\\A4"};
constexpr const char* kNames[] = {"Archive Dir", "Pad Count",  "Active Pad", "Name",      "Path",
                                  "Start Time",  "End Time",   "Hidden",     "Timestamp", "",
                                  "Pad Width",   "Pad Height", "X Adjust",   "Y Adjust"};
// The values that name a folder or a file.
constexpr std::size_t kArchiveDirName = 0;
constexpr std::size_t kPathName = 4;
constexpr reg::DWORD kTypes[] = {reg::REG_SZ,    reg::REG_EXPAND_SZ, reg::REG_BINARY,
                                 reg::REG_DWORD, reg::REG_MULTI_SZ,  reg::REG_NONE,
                                 reg::DWORD{11}};

// One pad of two pages, the file a record may name as "good.pad".
struct Scratch {
    Scratch() {
        const fs::path upload = home.path() / "upload.qbu";
        const fs::path pad = home.path() / "good.pad";
        Lumora::test::Upload first = Lumora::test::standardHead();
        first.page(1, 100).stroke(101).stroke(102).page(2, 200).stroke(201);
        std::ofstream(upload, std::ios::binary | std::ios::trunc) << first.bytes();
        Lumora::test::RecordingHandler handler;
        PadFileEditor().append(pad, upload, {}, handler);
        std::ifstream in(pad, std::ios::binary);
        padBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    zoq::test::TempHome home;
    fs::path area = home.path() / "area";
    std::string padBytes;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// A folder or file inside the area: the bytes become one name in it.
std::string insideArea(const Scratch& s, const std::uint8_t* data, std::size_t length) {
    std::string name(reinterpret_cast<const char*>(data), length);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name == "." || name == "..") {
        name = "_";
    }
    return (s.area / name).string();
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void writeRecords(const Scratch& s, const std::uint8_t* data, std::size_t size) {
    const std::string root(quenby::keys::kPadArchive);
    std::size_t at = 0;
    while (at + 4 <= size) {
        const char* group = kGroups[data[at] % std::size(kGroups)];
        const std::size_t nameIndex = data[at + 1] % std::size(kNames);
        const reg::DWORD type = kTypes[data[at + 2] % std::size(kTypes)];
        const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
        const reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root + group);
        const std::uint8_t* value = data + at + 4;
        if (nameIndex == kArchiveDirName || nameIndex == kPathName) {
            const std::string place = insideArea(s, value, length);
            reg::RegSetValueEx(key.handle(), kNames[nameIndex], type,
                               reinterpret_cast<const std::uint8_t*>(place.c_str()),
                               static_cast<reg::DWORD>(place.size() + 1));
        } else {
            reg::RegSetValueEx(key.handle(), kNames[nameIndex], type, value,
                               static_cast<reg::DWORD>(length));
        }
        at += 4 + length;
    }
}

void readArchive(const CPadArchive& archive) {
    using namespace zoq::platform::com;
    std::int32_t count = 0;
    check(SUCCEEDED(archive.get_Count(&count)));
    // The store names three pads at most; a load that found none makes one.
    check(count >= 0 && count <= 3);
    for (const std::shared_ptr<CPadInfo>& pad : archive.Items()) {
        std::string file;
        std::int64_t start = 0;
        std::int32_t empty = 0;
        check(SUCCEEDED(pad->get_FileName(&file)));
        (void)pad->get_StartTime(&start);
        (void)pad->IsEmpty(&empty);
    }
    std::shared_ptr<CPadInfo> active;
    (void)archive.get_ActivePad(&active);
    std::string appData;
    (void)archive.GetAppSpecificDataPath("Fuzz", &appData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoq::platform::com;
    Scratch& s = scratch();
    reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "Software", reg::KEY_ALL_ACCESS).deleteTree("ZOQ");
    std::error_code ignored;
    fs::remove_all(s.area, ignored);
    fs::create_directories(s.area);
    std::ofstream(s.area / "good.pad", std::ios::binary) << s.padBytes;
    writeRecords(s, data, size);

    auto services = std::make_shared<ArchiveServices>();
    services->runCommand = [](const std::vector<std::string>&) {
        std::abort();  // loading starts no program
        return false;
    };
    HRESULT hr = S_OK;
    const std::shared_ptr<CApplication> app = CApplication::Create(services, &hr);
    if (app) {
        std::shared_ptr<CPadArchive> archive;
        if (SUCCEEDED(app->get_Archive(&archive))) {
            readArchive(*archive);
        }
        std::shared_ptr<CPadTypes> types;
        std::int32_t count = 0;
        check(SUCCEEDED(app->get_PadTypes(&types)) && SUCCEEDED(types->get_Count(&count)));
        check(count >= 0 && count <= 2);
    }
    CApplication::ClearCurrent();
    return 0;
}
