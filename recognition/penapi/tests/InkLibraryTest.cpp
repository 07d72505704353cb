// The ink library's own recognizer front on this library, the real
// controller, its word-list and word-grammar modules and the doubles.

#include <dlfcn.h>

#include <fstream>

#include "lumcore/recognition/Context.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "lumcore/recognition/tests/VornTestSupport.h"
#include "recognition/controller/tests/doubles/DoubleControl.h"
#include "recognition/penapi/Vorn.h"
#include "recognition/penapi/tests/VornFixture.h"

namespace zoq::rec::vorn::test {
namespace {

using zoq::rec::test::ArcSpec;
using zoq::rec::test::ClusterControl;
using zoq::rec::test::SearchControl;
using zoq::rec::test::SegmentSpec;

class InkLibraryTest : public VornFixture {
protected:
    void SetUp() override {
        VornFixture::SetUp();
        void* search = dlopen(SEARCH_DOUBLE, RTLD_NOW | RTLD_LOCAL);
        void* cluster = dlopen(CLUSTER_DOUBLE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(search, nullptr);
        ASSERT_NE(cluster, nullptr);
        search_ = reinterpret_cast<SearchControl* (*)()>(dlsym(search, "SearchDoubleControl"))();
        cluster_ =
            reinterpret_cast<ClusterControl* (*)()>(dlsym(cluster, "ClusterDoubleControl"))();
        *search_ = SearchControl{};
        *cluster_ = ClusterControl{};
        // A system dictionary for the word-list component.
        {
            const Installed installed;
            const HWL words = CreateHWL(installed.handle(), "system\0", 1, 0);
            ASSERT_EQ(WriteFileHWL(words, (temp_ / "dict").c_str(), 2), 1);
            DestroyHWL(words);
        }
        rootKey()
            .createSubKey(styleKey("Script") + "\\Components\\wordlist")
            .setString("DataDir", (temp_ / "dict").string());
    }

    SearchControl* search_ = nullptr;
    ClusterControl* cluster_ = nullptr;
    zoq::test::TempDir temp_;
};

TEST_F(InkLibraryTest, RecognisesAndKeepsWordLists) {
    Lumora::VornRecognizer recognizer("vorn.dll");
    ASSERT_TRUE(recognizer.isInitialized());

    SegmentSpec segment;
    segment.arcs.push_back(ArcSpec{0, 1, "caf\xE9", -5, -5, 0, {}});
    search_->segments = {segment};
    cluster_->segments = {{0, 1, 12}};
    Lumora::InkArray<Lumora::Scribble> ink;
    ink.add(Lumora::test::scribbleThrough({{1.0f, 1.0f}, {1.5f, 1.2f}}));
    ink.add(Lumora::test::scribbleThrough({{2.0f, 1.0f}, {2.5f, 1.4f}}));
    EXPECT_EQ(recognizer.recognize(ink), "caf\xC3\xA9");

    const std::string file = (temp_ / "user.dic").string();
    std::ofstream(file) << "alpha\n";
    Lumora::Wordlist user(file.c_str());
    EXPECT_TRUE(recognizer.wordlistContains(user, "system"));
    EXPECT_TRUE(recognizer.wordlistContains(user, "alpha"));
    EXPECT_FALSE(recognizer.wordlistContains(user, "gamma"));
    recognizer.addToWordlist(user, {"gamma"});
    EXPECT_TRUE(recognizer.wordlistContains(Lumora::Wordlist(file.c_str()), "gamma"));
    const std::string copy = (temp_ / "copy.dic").string();
    recognizer.writeWordlist(user, copy);
    EXPECT_TRUE(std::filesystem::file_size(copy) > 0);
}

}  // namespace
}  // namespace zoq::rec::vorn::test
