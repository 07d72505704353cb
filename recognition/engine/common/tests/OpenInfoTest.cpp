/*
 * Checks how OpenInfoMake turns an optional SetupInfo into the fields of an EngineOpenInfo. A test
 * that needs a setup describes it with SetupBuilder, hands the result of get() to the fixture's
 * make, and compares the returned fields. The fixture's memory directory is created before a test
 * and destroyed after it, so no test releases the info it was given.
 */
#include "recognition/engine/common/OpenInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"

namespace {

// A SetupInfo over owned strings.
class SetupBuilder {
public:
    SetupBuilder& attribute(std::string text) {
        texts_.push_back(std::move(text));
        return *this;
    }
    SetupBuilder& component(std::string name, std::string dataDirSpec) {
        components_.push_back({std::move(name), std::move(dataDirSpec)});
        return *this;
    }
    // Rebuilds the pointer arrays from the owned strings on each call, so it must be called again
    // after another attribute or component is added: growing the vectors can move the strings. The
    // result points into the builder and must not outlive it.
    const SetupInfo* get() {
        attribs_.clear();
        for (std::string& text : texts_) {
            attribs_.push_back(text.data());
        }
        specs_.clear();
        for (const auto& [name, dirs] : components_) {
            ComponentSpec spec{};
            spec.size = sizeof(ComponentSpec);
            spec.name = name.c_str();
            spec.module = "module.dll";
            spec.dataDirSpec = dirs.c_str();
            specs_.push_back(spec);
        }
        specPointers_.clear();
        // Addresses are taken in a second pass because a push_back into specs_ may move the specs
        // already stored.
        for (ComponentSpec& spec : specs_) {
            specPointers_.push_back(&spec);
        }
        info_ =
            SetupInfo{sizeof(SetupInfo), static_cast<uint32_t>(attribs_.size()), attribs_.data(),
                      static_cast<uint32_t>(specPointers_.size()), specPointers_.data()};
        return &info_;
    }

private:
    std::vector<std::string> texts_;
    std::vector<char*> attribs_;
    std::vector<std::pair<std::string, std::string>> components_;
    std::vector<ComponentSpec> specs_;
    std::vector<ComponentSpec*> specPointers_;
    SetupInfo info_{};
};

class OpenInfoTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but googletest still runs TearDown.
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&dir_), REC_SUCCESS); }
    void TearDown() override { MemDestroyHeapIdDir(&dir_); }

    // Uses EXPECT because ASSERT needs a function returning void; after a failure the result may
    // still be null.
    EngineOpenInfo* make(const SetupInfo* setup) {
        EngineOpenInfo* info = nullptr;
        EXPECT_EQ(OpenInfoMake(&dir_, &info, setup), REC_SUCCESS);
        return info;
    }
    std::string below(const std::string& relative) const {
        return (home_.path() / relative).string();
    }

    zoq::test::TempHome home_;
    MemDirectory dir_{};
};

TEST_F(OpenInfoTest, DefaultsNameFilesBelowTheDataRoot) {
    const EngineOpenInfo* info = make(nullptr);
    ASSERT_NE(info, nullptr);
    // With a std::string on one side EXPECT_EQ compares the text; between two C strings it would
    // compare addresses, hence EXPECT_STREQ further down.
    EXPECT_EQ(info->modelFolder, below("proto"));
    EXPECT_EQ(info->userFolder, below("user/temp"));
    EXPECT_EQ(info->stackFile, below("ksn10.stk"));
    EXPECT_EQ(info->olInFile, below("disc.stk"));
    EXPECT_EQ(info->defaultWordList, below("cdict/vqincopt"));
    EXPECT_STREQ(info->nzOutFile, "");
    EXPECT_STREQ(info->alignOutFile, "");
    EXPECT_STREQ(info->nnFile, "");
    EXPECT_EQ(info->marrinMode, 'd');
    EXPECT_EQ(info->engineMode, 'e');
    // The style is kept as the character '0', while trainMode and decodeStyle below are plain
    // numbers.
    EXPECT_EQ(info->engineStyle, '0');
    EXPECT_EQ(info->trainMode, 0);
    EXPECT_EQ(info->decodeStyle, 1);
    EXPECT_EQ(info->normalizeFlag, 1);
    EXPECT_EQ(info->flag, 1);
    EXPECT_EQ(info->deslopeFlag, 0);
}

TEST_F(OpenInfoTest, FirstAttributeInListOrderWins) {
    SetupBuilder setup;
    // The two EngineMode items disagree to show which one is taken, and MarrinMode has a space in
    // place of the equals sign.
    setup.attribute("EngineMode=o")
        .attribute("EngineMode=e")
        .attribute("MarrinMode t")
        .attribute("DeslopeFlag=1")
        .attribute("TrainMode")  // no value: ignored
        .attribute("Engine=x")   // names match exactly, not by prefix
        .attribute("EngineStyle=2");
    const EngineOpenInfo* info = make(setup.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->engineMode, 'o');
    EXPECT_EQ(info->marrinMode, 't');
    EXPECT_EQ(info->deslopeFlag, 1);
    EXPECT_EQ(info->trainMode, 0);
    EXPECT_EQ(info->engineStyle, '2');

    // The '?' reveals whether the lookup wrote anything: an unknown name succeeds and leaves it
    // alone.
    char place = '?';
    EXPECT_EQ(AttribCharLookup(setup.get(), "EngineMode", &place), REC_SUCCESS);
    EXPECT_EQ(place, 'o');
    place = '?';
    EXPECT_EQ(AttribCharLookup(setup.get(), "Unknown", &place), REC_SUCCESS);
    EXPECT_EQ(place, '?');
}

// The spec is split at semicolons into model folder, user folder and an ignored rest. With one
// part the user folder becomes empty instead of keeping its default.
TEST_F(OpenInfoTest, FoldersComeFromTheLastController) {
    struct Case {
        const char* spec;
        const char* model;
        const char* user;
    };
    // Too long for a folder name; the expected outcome is an empty folder, not a shortened one.
    const std::string tooLong(200, 'x');
    const Case cases[] = {
        {"/data/sys", "/data/sys", ""},
        {"/data/sys;/data/user", "/data/sys", "/data/user"},
        {"/data/sys;/data/user;/third", "/data/sys", "/data/user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        SetupBuilder setup;
        setup.component("controller", "/first;/ignored")
            .component("search", "/s")
            .component("controller", c.spec);
        const EngineOpenInfo* info = make(setup.get());
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->modelFolder, c.model);
        EXPECT_STREQ(info->userFolder, c.user);
    }
    SetupBuilder longModel;
    longModel.component("controller", tooLong + ";/data/user");
    EXPECT_STREQ(make(longModel.get())->modelFolder, "");
    SetupBuilder longUser;
    longUser.component("controller", "/data/sys;" + tooLong);
    const EngineOpenInfo* info = make(longUser.get());
    EXPECT_STREQ(info->modelFolder, "/data/sys");
    EXPECT_STREQ(info->userFolder, "");
}

TEST_F(OpenInfoTest, WithoutAControllerTheDefaultFoldersStay) {
    SetupBuilder setup;
    // The capital C keeps this from matching "controller", as names compare case-sensitively.
    setup.component("Controller", "/nope").component("search", "/s");
    const EngineOpenInfo* info = make(setup.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->modelFolder, below("proto"));
    EXPECT_EQ(info->userFolder, below("user/temp"));
}

}  // namespace
