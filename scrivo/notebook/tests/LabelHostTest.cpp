// The label-type host over a plug-in folder of its own, and the generic label
// attribute it makes for plug-in types.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttribute.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/notebook/tests/PluginFolders.h"

namespace {

namespace fs = std::filesystem;
using Handler = Lumora::ScrivelloPadAttributeHandler;
using Lumora::AttributesAggregator;
using Lumora::Handle;

constexpr const char* keywordClass = "lumora.util.KeywordAttribute";

using notebook::test::isLoaded;
using notebook::test::pluginFolder;

// A pad whose one page has ink framed after the device's label choice `name`.
std::int64_t writeLabelledPad(const fs::path& pad, const std::string& name) {
    using Lumora::test::Upload;
    const std::string setup = std::string(6, '\0') + Upload::be32(2159) + Upload::be32(2794) +
                              Upload::be32(254) + '\x01' + '\0' + Upload::be32(20) +
                              Upload::be32(22) + Upload::be32(15) + Upload::be32(150) + '\0';
    Upload upload;
    upload.event(29, setup, 1)
        .pageTable({})
        .menuList(false, {{1, name}})
        .page(1, 100)
        .stroke(101, 500, 500)
        .stroke(102, 300, 300)
        .leftItem(1, 103)
        .stroke(104, 300, 300);
    return notebook::test::appendUpload(pad, upload);
}

class LabelHostTest : public ::testing::Test {
protected:
    // The folder of the host's scan: the real plug-ins, a plain library, and
    // a later one that offers the keyword class again as "Stichwort".
    fs::path fullFolder() const {
        return pluginFolder(dir_, {QV_LABELS, QV_EXPORT_FORMATS, QV_PREF_PAGES, PLAIN_LIBRARY,
                                   FAKE_KEYWORD_LABELS});
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter scoped_{prompter_};
};

TEST_F(LabelHostTest, LaterTypeWinsAndEverythingElseIsFreed) {
    Lumora::AggregatableAttributeFactory* builtIn = AttributesAggregator::findFactory(keywordClass);
    {
        CQVLabelAttributeManager host(fullFolder());
        EXPECT_EQ(
            host.typeNames(),
            (std::vector<std::string>{"lumora.util.TextNoteAttribute", "lumora.util.ToDoAttribute",
                                      "lumora.util.PhoneMsgAttribute", keywordClass}));
        CQVLabelAttributeFactory* keyword = host.FindFactory(keywordClass);
        ASSERT_NE(keyword, nullptr);
        EXPECT_EQ(keyword->libraryPath().filename(), fs::path(FAKE_KEYWORD_LABELS).filename());
        EXPECT_EQ(AttributesAggregator::findFactory(keywordClass), keyword);
        ASSERT_NE(Handler::registeredLabel("Stichwort"), nullptr);
        EXPECT_EQ(Handler::registeredLabel("Stichwort")->factory, keyword);
        // The earlier keyword's device name went with its factory.
        EXPECT_EQ(Handler::registeredLabel("Keyword"), nullptr);
        ASSERT_NE(Handler::registeredLabel("To Do"), nullptr);
        EXPECT_EQ(Handler::registeredLabel("To Do")->factory,
                  host.FindFactory("lumora.util.ToDoAttribute"));
        EXPECT_EQ(host.FindFactory("LUMORA.UTIL.TODOATTRIBUTE"), nullptr);

        // Plug-ins without label types were loaded and freed, silently.
        EXPECT_FALSE(isLoaded(QV_EXPORT_FORMATS));
        EXPECT_FALSE(isLoaded(QV_PREF_PAGES));
        EXPECT_FALSE(isLoaded(PLAIN_LIBRARY));
        EXPECT_TRUE(isLoaded(QV_LABELS));
        EXPECT_TRUE(prompter_.requests().empty());

        CQVLabelProxyArray labels(host);
        ASSERT_EQ(labels.GetSize(), 4);
        EXPECT_STREQ(labels.GetLabel(3)->GetDeviceName(), "Stichwort");
        EXPECT_STREQ(labels.GetLabel(1)->GetAttributeClassName(), "lumora.util.ToDoAttribute");
        EXPECT_EQ(labels.GetLabel(4), nullptr);
        EXPECT_EQ(host.CreateLabelProxy("lumora.util.BookmarkAttribute"), nullptr);

        // A pad that uses the old device name reads without that label.
        const fs::path info = home_.path() / "info";
        fs::create_directories(info);
        for (const char* name : {"Keyword", "Stichwort"}) {
            const fs::path pad = home_.path() / (std::string(name) + ".pad");
            const std::int64_t end = writeLabelledPad(pad, name);
            auto scrivelloPad = Lumora::makeHandle<ScrivelloPad>(
                pad.string(), (info / (std::string(name) + ".ppi")).string(), 2, 100, end, 10);
            const Lumora::ScribbleAttributeIndex index = scrivelloPad->getIndex();
            if (std::string(name) == "Keyword") {
                EXPECT_EQ(index.size(), 0);
            } else {
                ASSERT_EQ(index.size(), 1);
                EXPECT_STREQ(index.getEntryAt(0)->getAttributeName(), keywordClass);
            }
        }
    }
    // Nothing of the host is left registered.
    EXPECT_EQ(AttributesAggregator::findFactory(keywordClass), builtIn);
    EXPECT_EQ(Handler::registeredLabel("Stichwort"), nullptr);
    EXPECT_EQ(Handler::registeredLabel("To Do"), nullptr);
    EXPECT_FALSE(isLoaded(FAKE_KEYWORD_LABELS));
}

TEST_F(LabelHostTest, EmptyFolderGivesNoTypes) {
    CQVLabelAttributeManager host(pluginFolder(dir_, {PLAIN_LIBRARY}));
    EXPECT_EQ(host.typeCount(), 0);
    CQVLabelProxyArray labels(host);
    EXPECT_EQ(labels.GetSize(), 0);
    EXPECT_EQ(host.FindFactory(keywordClass), nullptr);
}

// The generic attribute, through the fake plug-in's keyword factory.
class GenericLabelTest : public LabelHostTest {
protected:
    void SetUp() override {
        host_ =
            std::make_unique<CQVLabelAttributeManager>(pluginFolder(dir_, {FAKE_KEYWORD_LABELS}));
        factory_ = host_->FindFactory(keywordClass);
        ASSERT_NE(factory_, nullptr);
        plugin_ = zoq::platform::SharedLibrary::load(FAKE_KEYWORD_LABELS);
    }

    Lumora::Scribble scribble() const {
        const float xs[] = {1.9F, 2.5F, -3.7F};
        const float ys[] = {4.2F, 5.0F, 6.99F};
        return Lumora::Scribble(0, Lumora::Stroke(xs, ys, 3));
    }

    std::unique_ptr<CQVLabelAttributeManager> host_;
    CQVLabelAttributeFactory* factory_ = nullptr;
    zoq::platform::SharedLibrary plugin_;
};

TEST_F(GenericLabelTest, StoredFormRoundTripsAndFeedsThePlugin) {
    const Handle<CQVLabelAttribute> made(factory_->createAttribute());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->version(), 7);
    made->setText("éa");
    made->setTextDisplayMode();
    Lumora::Scribble ink = scribble();
    // With no data of its own yet, the attribute asks the plug-in for some.
    const Lumora::Bytes stored = made->marshall(ink);
    const std::string expected(
        "\0\3\xC3\xA9"
        "a\2PLUG",
        10);
    EXPECT_EQ(std::string(stored.data(), stored.length()), expected);

    const Handle<CQVLabelAttribute> read(factory_->createAttribute());
    read->demarshall(stored, 7, ink);
    EXPECT_EQ(read->getText(), "éa");
    EXPECT_TRUE(read->isShowingText());
    EXPECT_EQ(std::string(read->data().begin(), read->data().end()), "PLUG");

    int version = 0;
    std::vector<int> counts;
    std::vector<int> points;
    std::string text;
    std::string data;
    plugin_.function<void(int*, std::vector<int>*, std::vector<int>*, std::string*, std::string*)>(
        "FakeLabelsLastInk")(&version, &counts, &points, &text, &data);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(counts, std::vector<int>{3});
    EXPECT_EQ(points, (std::vector<int>{1, 4, 2, 5, -3, 6}));
    EXPECT_EQ(text, "éa");
    EXPECT_EQ(data, "PLUG");
}

TEST_F(GenericLabelTest, BodyWithoutDataAsksThePluginOnWriting) {
    Lumora::Scribble ink = scribble();
    const Handle<CQVLabelAttribute> read(factory_->createAttribute());
    read->demarshall(Lumora::Bytes("\0\1x\0", 4), 1, ink);
    EXPECT_TRUE(read->data().empty());
    const Lumora::Bytes again = read->marshall(ink);
    EXPECT_EQ(std::string(again.data(), again.length()), std::string("\0\1x\0PLUG", 8));

    const Handle<CQVLabelAttribute> bad(factory_->createAttribute());
    EXPECT_THROW(bad->demarshall(Lumora::Bytes("\0\1x", 3), 1, ink), Lumora::Exception);
}

TEST_F(GenericLabelTest, ClonesKeepTextModeAndData) {
    Lumora::Scribble ink = scribble();
    const Handle<CQVLabelAttribute> read(factory_->createAttribute());
    read->demarshall(Lumora::Bytes("\0\2hi\1DATA", 9), 1, ink);
    for (const Handle<Lumora::Attribute>& copy : {read->clone(), read->deepclone()}) {
        const Handle<CQVLabelAttribute> label(copy);
        ASSERT_TRUE(label);
        EXPECT_NE(label.get(), read.get());
        EXPECT_EQ(label->getText(), "hi");
        EXPECT_TRUE(label->isShowingScribble());
        EXPECT_EQ(std::string(label->data().begin(), label->data().end()), "DATA");
        EXPECT_STREQ(label->getAttributeName(), keywordClass);
    }
}

}  // namespace
