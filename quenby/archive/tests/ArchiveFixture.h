/*
 * Seeds the registry and a temporary home for the archive tests and starts the Application on
 * them. SetUp writes the archive folder and the pad types but no pad records, so a test that wants
 * pads adds them with seedPad, sets "Pad Count" itself, and only then calls start().
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/ArchiveKeys.h"
#include "quenby/archive/PadFileEditor.h"

namespace quenby::test {

namespace reg = zoq::platform::registry;

// Makes the key when it is missing, so seeding works in any order; reading through it leaves the
// key behind too.
inline reg::RegKey archiveKey(std::string_view sub = {}) {
    std::string path(keys::kPadArchive);
    if (!sub.empty()) {
        path += "\\";
        path += sub;
    }
    return reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, path);
}

// A pad type subkey; an empty name leaves out the default value.
inline void seedPadType(std::string_view subKey, std::string_view name, reg::DWORD width,
                        reg::DWORD height) {
    reg::RegKey key = archiveKey(std::string(keys::kPadTypes) + "\\" + std::string(subKey));
    if (!name.empty()) {
        key.setString("", name);
    }
    key.setDword(keys::kPadWidth, width);
    key.setDword(keys::kPadHeight, height);
    // Fixed and unequal, so that a swap of the two adjustments shows in a test that checks them.
    key.setDword(keys::kXAdjust, 3);
    key.setDword(keys::kYAdjust, 4);
}

inline void seedCurrentType(std::string_view name) {
    archiveKey(keys::kPadTypes).setString("", name);
}

// A pad record as an older program left it.
inline void seedPad(int n, const std::filesystem::path& file, reg::DWORD start, reg::DWORD end) {
    reg::RegKey key = archiveKey(std::string(keys::kArchive) + "\\Pad" + std::to_string(n));
    key.setString(keys::kName, "Pad " + std::to_string(n));
    key.setString(keys::kPath, file.string());
    key.setDword(keys::kStartTime, start);
    key.setDword(keys::kEndTime, end);
}

// A data root with "Archive Dir" (created) and the letter and A4 pad types,
// letter current: what the first-run step writes.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        archiveDir_ = home_.path() / "Archive";
        std::filesystem::create_directories(archiveDir_);
        archiveKey().setString(keys::kArchiveDir, archiveDir_.string());
        seedPadType("Letter", "Letter", 2159, 2794);
        seedPadType("A4", "A4", 2100, 2970);
        seedCurrentType("Letter");
        services_->broadcastMervane = [this] { ++broadcasts_; };
    }
    void TearDown() override { CApplication::ClearCurrent(); }

    // A failed Create is reported without ending the test, so callers check the pointer. An
    // archive that cannot load is no such failure: the Application still comes back with code 0.
    std::shared_ptr<CApplication> start() {
        zoq::platform::com::HRESULT hr = 0;
        auto app = CApplication::Create(services_, &hr);
        EXPECT_EQ(hr, 0);
        return app;
    }

    // Declared first, so it is built before and destroyed after the members below it.
    zoq::test::TempHome home_;
    std::filesystem::path archiveDir_;
    std::shared_ptr<ArchiveServices> services_ = std::make_shared<ArchiveServices>();
    std::atomic<int> broadcasts_{0};
};

inline std::filesystem::path writeFile(const std::filesystem::path& path,
                                       const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace quenby::test
