#pragma once

// A recognizer key in a fresh data root: the first-run defaults, with the
// controller, the "search" and "cluster" doubles and the real word-list and
// word-grammar modules as the components.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Records.h"

namespace zoq::rec::vorn::test {

// The build tree is laid out as an installation: the modules are in its lib/.
inline std::string buildRoot() {
    return std::filesystem::path(WORD_LIST_MODULE).parent_path().parent_path().string();
}

inline reg::RegKey rootKey() {
    return reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kRootKey);
}

// Catches the warnings VORN records.
class LogCapture {
public:
    LogCapture() {
        old_ =
            platform::log::setSink([this](const platform::log::Category&, platform::log::Level,
                                          std::string_view text) { messages_.emplace_back(text); });
    }
    ~LogCapture() { platform::log::setSink(old_); }
    std::string all() const {
        std::string text;
        for (const std::string& m : messages_) {
            text += m + "\n";
        }
        return text;
    }

private:
    platform::log::Sink old_;
    std::vector<std::string> messages_;
};

class VornFixture : public ::testing::Test {
protected:
    void SetUp() override {
        installRoot_.emplace("ZOQ_INSTALL_ROOT", buildRoot());
        ASSERT_EQ(writeMissingDefaults(), "");
        for (const char* style : {"Print", "Script", "Stroke"}) {
            useTestComponents(style);
        }
        setCurrent("alice", "Script");
    }

    static std::string styleKey(const std::string& style) {
        return "Recognizers\\" + style + "\\handwriting";
    }

    void useTestComponents(const std::string& style) {
        const reg::RegKey components = rootKey().createSubKey(styleKey(style) + "\\Components");
        setComponent(components, "controller", BRASKA_MODULE);
        setComponent(components, "search", SEARCH_DOUBLE);
        setComponent(components, "cluster", CLUSTER_DOUBLE);
        setComponent(components, "wordlist", "WordList.dll");
        setComponent(components, "wordgrammar", "WordGrammar.dll");
        // The doubles do not read the model folders.
        components.createSubKey("controller").setString("DataDir", "");
        components.createSubKey("wordlist").setString("DataDir", "");
    }

    static void setComponent(const reg::RegKey& components, const char* name, const char* module) {
        components.createSubKey(name).setString("Module", module);
    }

    static void setCurrent(const std::string& user, const std::string& engine) {
        reg::RegKey current = rootKey().createSubKey("Vorn\\Current");
        current.setString("User", user);
        current.setString("Engine", engine);
    }

    static Recognizer* recognizer(HREC handle) { return handleOf<Recognizer>(handle); }

    zoq::test::TempHome home_;
    std::optional<zoq::test::ScopedEnv> installRoot_;
};

// Installs on construction and uninstalls when it goes.
class Installed {
public:
    explicit Installed(const char* name = nullptr) : handle_(InstallRecognizer(name)) {}
    ~Installed() { UninstallRecognizer(handle_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    HREC handle() const { return handle_; }

private:
    HREC handle_;
};

}  // namespace zoq::rec::vorn::test
