#pragma once

// An installation root holding a stand-in recognizer library as "vorn.dll",
// with access to the stand-in's script and call log.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"

namespace Lumora::test {

class FakeVornInstall {
public:
    explicit FakeVornInstall(const char* build) {
        std::filesystem::create_directories(root_.path() / "lib");
        std::filesystem::copy_file(build, path());
        fake_ = zoq::platform::SharedLibrary::load(path().string());
        reset();
    }

    std::filesystem::path path() const { return root_.path() / "lib" / "libvorn.so"; }
    const std::filesystem::path& root() const { return root_.path(); }

    void reset() const { fake_.function<void()>("FakeReset")(); }
    void answer(const char* name, int value) const {
        fake_.function<void(const char*, int)>("FakeAnswer")(name, value);
    }
    // `count` is what the library reports; -2 reports as many as texts, at
    // most the results the context asked for (one where it set none).
    void results(const std::vector<const char*>& texts, int count = -2) const {
        fake_.function<void(const char* const*, int, int)>("FakeResults")(
            texts.data(), static_cast<int>(texts.size()), count);
    }
    // What a context that keeps its ink one word answers instead.
    void oneWordResults(const std::vector<const char*>& texts) const {
        fake_.function<void(const char* const*, int)>("FakeOneWordResults")(
            texts.data(), static_cast<int>(texts.size()));
    }
    // The score of every free result and of every one-word result.
    void scores(int free, int oneWord) const {
        fake_.function<void(int, int)>("FakeScores")(free, oneWord);
    }
    std::string log() const { return fake_.function<const char*()>("FakeLog")(); }
    int live() const { return fake_.function<int()>("FakeLiveCount")(); }

private:
    zoq::test::TempDir root_;
    zoq::test::ScopedEnv env_{"ZOQ_INSTALL_ROOT", root_.path().string()};
    zoq::platform::SharedLibrary fake_;
};

// Scribbles of one stroke each, through the given points (cm).
inline Scribble scribbleThrough(const std::vector<std::pair<float, float>>& points,
                                std::int64_t time = 100) {
    InkArray<Point> array;
    for (const auto& [x, y] : points) {
        array.add(Point(x, y));
    }
    return Scribble(time, Stroke(time, array));
}

}  // namespace Lumora::test
