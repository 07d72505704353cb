#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zoq::test {

// A fresh folder below the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the object's lifetime and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The whole of a file's bytes ("" when it cannot be read), and a plain write of
// them, for a test's set-up and checks.
std::string readFile(const std::filesystem::path& path);
void writePlainFile(const std::filesystem::path& path, const std::string& bytes);

// A private data root ($ZOQ_HOME) for one test, so tests never share the
// registry store or any other file and can run in parallel.
class TempHome {
public:
    TempHome() : env_("ZOQ_HOME", dir_.path().string()) {}
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace zoq::test
