// The registry file from untrusted bytes: either the bytes themselves (first
// byte 0) or a standard registry file patched at the offsets the input gives.
// Opening it, reading every key and every value as each type, and one write
// must each answer a status: never crash, hang or allocate without bound.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

const fs::path& scratch() {
    static const zoq::test::TempDir dir;
    return dir.path();
}

// The store re-opens its file when the data root changes, so inputs take
// turns between two roots.
fs::path nextRoot() {
    static int turn = 0;
    fs::path root = scratch() / (turn++ % 2 == 0 ? "a" : "b");
    fs::create_directories(root);
    setenv("ZOQ_HOME", root.c_str(), 1);
    return root;
}

void removeFile(const fs::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(file.string() + suffix, ec);
    }
}

// A registry file holding a value of every type at a few depths.
const std::vector<char>& standardImage() {
    static const std::vector<char> image = [] {
        const fs::path root = nextRoot();
        {
            reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Fuzz");
            key.setString("Name", "Pad 1");
            key.setExpandString("Path", "%HOME%/pads");
            key.setDword("Count", 7);
            const reg::BYTE bytes[] = {1, 2, 3, 0, 255};
            key.setBinary("Blob", bytes);
            key.setMultiString("List", {"one", "two", ""});
            key.createSubKey("Child\\Grandchild").setDword("Deep", 1);
            reg::RegKey::create(reg::HKEY_CURRENT_USER, "Software\\ZOQ").setString("", "default");
        }
        // Leave the file so that nothing of it stays in a write-ahead log.
        nextRoot();
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "Software", reg::KEY_READ);
        const fs::path file = root / std::string(reg::kRegistryFileName);
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        return bytes;
    }();
    return image;
}

void readValues(const reg::RegKey& key) {
    int n = 0;
    for (const std::string& name : key.valueNames()) {
        if (++n > 64) {
            return;
        }
        key.valueType(name);
        key.queryString(name);
        key.queryExpandedString(name);
        key.queryDword(name);
        key.queryBinary(name);
        key.queryMultiString(name);
        reg::DWORD type = 0;
        reg::BYTE small[8];
        reg::DWORD size = sizeof small;
        reg::RegQueryValueEx(key.handle(), name, &type, small, &size);
    }
}

void walk(const reg::RegKey& key, int depth, int& budget) {
    if (!key || depth > 6 || --budget < 0) {
        return;
    }
    readValues(key);
    reg::DWORD subKeys = 0;
    reg::DWORD longest = 0;
    reg::DWORD values = 0;
    reg::RegQueryInfoKey(key.handle(), &subKeys, &longest, &values, nullptr, nullptr);
    for (const std::string& name : key.subKeyNames()) {
        walk(key.openSubKey(name, reg::KEY_READ), depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<char> bytes;
    if (data[0] == 0) {
        bytes.assign(data + 1, data + size);
    } else {
        // Patches of (offset: 3 bytes, length: 1 byte, bytes).
        bytes = standardImage();
        size_t at = 1;
        while (at + 4 <= size && !bytes.empty()) {
            const size_t offset =
                (size_t{data[at]} << 16 | size_t{data[at + 1]} << 8 | data[at + 2]) % bytes.size();
            const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
            for (size_t i = 0; i < length && offset + i < bytes.size(); ++i) {
                bytes[offset + i] = static_cast<char>(data[at + 4 + i]);
            }
            at += 4 + length;
        }
    }
    const fs::path root = nextRoot();
    const fs::path file = root / std::string(reg::kRegistryFileName);
    removeFile(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    int budget = 256;
    for (const reg::HKEY root : {reg::HKEY_LOCAL_MACHINE, reg::HKEY_CURRENT_USER, reg::HKEY_USERS,
                                 reg::HKEY_CLASSES_ROOT}) {
        walk(reg::RegKey::open(root, "", reg::KEY_READ), 0, budget);
    }
    // A write must fail cleanly or land in a file the store can use.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Fuzz").setDword("Written", 1);
    return 0;
}
