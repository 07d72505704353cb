/*
 * Checks how a reminder template with % codes becomes a program call for a search result. Template
 * text is expanded into typed pieces, the pieces are joined into one command line or refused, and
 * the line is split into arguments. The first tests feed this path with made-up codes; those on
 * the fixture use ResultLaunch with a real keyword result, a fixed clock and files in a hand-off
 * folder. The last one starts a program and compares the arguments it received.
 */
#include "scrivo/views/LaunchList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/model/Stroke.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/views/tests/SearchDocFixture.h"

namespace {

namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
using launchlist::Piece;
using launchlist::Pieces;
using Args = std::vector<std::string>;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void setReminder(const std::string& text) {
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, launchlist::kLaunchListKey)
        .setString(launchlist::kReminderValue, text);
}

// Codes of a made-up result: %B a path with a space, %V a label value.
Pieces fakeCode(char code) {
    // The piece's kind matters as much as its text: a path, a value and plain text are joined
    // under different rules. An unknown code such as %Z gives no pieces and vanishes from the
    // line.
    switch (code) {
        case 'B':
        case 'b':
            return {Piece{Piece::kPath, "/hand off/QVB7.BMP"}};
        case '%':
            return {Piece{Piece::kText, "%"}};
        case 'V':
            return {Piece{Piece::kValue, "x\\"}};
        case 'Q':
            return {Piece{Piece::kValue, "say \"hi\""}};
        case 'Y':
            // The quotes are plain text and the value between them ends in a backslash, so the
            // join has to keep that backslash from escaping the closing quote.
            return {Piece{Piece::kText, "\""}, Piece{Piece::kValue, "To-Do\\"},
                    Piece{Piece::kText, "\""}};
        default:
            return {};
    }
}

// Takes a template the whole way to arguments; nullopt means that the join refused it.
std::optional<Args> command(std::string_view text) {
    const std::optional<std::string> line =
        launchlist::JoinPieces(launchlist::ExpandTemplate(text, fakeCode));
    if (!line) {
        return std::nullopt;
    }
    return zoq::platform::process::splitCommandLine(*line);
}

TEST(LaunchTemplateTest, CodesExpandInOnePassAndSplitIntoArguments) {
    // Expanded text is not scanned again: %%B gives the characters %B and not the path. In "R %Z%"
    // the code vanishes and the lone last % stays. Pieces with no blank between them in the
    // template form one argument, so %V%B is the value followed directly by the path, even though
    // the path holds a blank.
    const struct {
        const char* text;
        std::optional<Args> args;
    } cases[] = {
        {"Reminder.exe %b", Args{"Reminder.exe", "/hand off/QVB7.BMP"}},
        {"Reminder %B %B", Args{"Reminder", "/hand off/QVB7.BMP", "/hand off/QVB7.BMP"}},
        {"R 100%% %%B", Args{"R", "100%", "%B"}},
        {"R end%", Args{"R", "end%"}},
        {"R plain \"two words\"", Args{"R", "plain", "two words"}},
        {"R %Z%", Args{"R", "%"}},
        // A value's trailing backslash does not swallow the quote after it.
        {"R %Y %B", Args{"R", "To-Do\\", "/hand off/QVB7.BMP"}},
        {"R \"%V\" %B", Args{"R", "x\\", "/hand off/QVB7.BMP"}},
        {"R %V%Y", Args{"R", "x\\To-Do\\"}},
        {"R %V%B %B", Args{"R", "x\\/hand off/QVB7.BMP", "/hand off/QVB7.BMP"}},
        // A temporary file as the program keeps its blank too.
        {"%B -x", Args{"/hand off/QVB7.BMP", "-x"}},
        // A value holding a quote is refused, wherever it stands.
        {"R %Q", std::nullopt},
        {"R \"%Q\"", std::nullopt},
        // The program is the template's own: never a value, and never the
        // temporary file that follows a program name that came out empty.
        {"%Z %B", std::nullopt},
        {"%Z%B", std::nullopt},
        {" %B", std::nullopt},
        {"%V -x", std::nullopt},
        {"R%V -x", std::nullopt},
        {"%Z R %B", Args{"R", "/hand off/QVB7.BMP"}},
        // A quoted program name's own blank does not end it.
        {"\"/opt/my app/R\"%V", std::nullopt},
        {"\"/opt/my app/R\"%B", std::nullopt},
        {"\"/opt/my app/R\" %V", Args{"/opt/my app/R", "x\\"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command(c.text), c.args) << c.text;
    }
}

TEST(LaunchTemplateTest, MissingOrOverlongTemplatesFallBackToTheDefault) {
    // Must exist before the first read, so that the registry starts without a reminder value and
    // the default shows.
    const zoq::test::TempHome home;
    EXPECT_EQ(launchlist::GetReminderTemplate(), "Reminder.exe %B");
    setReminder("Notes %T");
    EXPECT_EQ(launchlist::GetReminderTemplate(), "Notes %T");
    // The longest template accepted has 259 characters; one of 260 is dropped as a whole rather
    // than cut.
    setReminder(std::string(260, 'x'));
    EXPECT_EQ(launchlist::GetReminderTemplate(), "Reminder.exe %B");
    setReminder(std::string(259, 'x'));
    EXPECT_EQ(launchlist::GetReminderTemplate(), std::string(259, 'x'));
}

TEST(LaunchTemplateTest, TemporaryNamesCountUpWithinASecondThenGiveUp) {
    const zoq::test::TempDir dir;
    std::vector<std::string> names;
    // Twelve calls with the same time use up the plain name and the suffixes -1 to -10, so the
    // twelfth gets nothing. Each result goes out of scope within its pass, yet its name stays
    // taken.
    for (int i = 0; i < 12; ++i) {
        auto file = launchlist::MakeTempFile(dir.path(), "QVT", ".TXT", 1234);
        names.push_back(file ? file->path.filename().string() : "none");
    }
    EXPECT_EQ(names[0], "QVT1234.TXT");
    EXPECT_EQ(names[1], "QVT1234-1.TXT");
    EXPECT_EQ(names[10], "QVT1234-10.TXT");
    EXPECT_EQ(names[11], "none");
    // A name in use is never opened again, whatever it is.
    std::filesystem::remove(dir / "QVT99.TXT");
    // The link points nowhere, so a check that follows links would call the name free. The name
    // must still count as used, which is why -1 comes next.
    std::filesystem::create_symlink("/nonexistent", dir / "QVT99.TXT");
    auto file = launchlist::MakeTempFile(dir.path(), "QVT", ".TXT", 99);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path.filename(), "QVT99-1.TXT");
    EXPECT_FALSE(launchlist::MakeTempFile(dir / "missing", "QVT", ".TXT", 1));
}

// Results of a keyword search over "Work", whose third page carries labels.
class LaunchListTest : public viewstest::SearchDocFixture {
protected:
    void SetUp() override {
        SearchDocFixture::SetUp();
        using Lumora::test::keyword;
        Lumora::PageSet work = doc_->GetFolderList()->find("Work").get()->getPageSet();
        Lumora::Page page(Lumora::PageSize::_letterSize, 1000);
        const float xs[] = {1.0f, 2.0f, 2.5f};
        const float ys[] = {1.0f, 1.5f, 2.0f};
        // The explicit id 1001 is what the %C code is expected to give back later.
        Lumora::Scribble ink(1001, Lumora::Stroke(xs, ys, 3));
        Lumora::AttributeSet attributes;
        attributes.addAttribute(keyword("milk"));
        ink.setAttributes(attributes);
        page.addScribble(ink);
        work.addPage(page);
        searchList().setCriteria({"Work"}, 0, 0, {Lumora::KeywordAttribute::className}, "", {}, 0);
        ASSERT_EQ(searchList().getResultCount(), 1);
        // The entry tells which ink was found and the item where it lives; each ResultLaunch below
        // is built from such a pair.
        entry_ = searchList().getResult(0);
        item_ = searchList().getPageLocator().getItem(0);
        // The lambda reads now_ at each call and holds a pointer to this fixture.
        launchlist::SetClock([this] { return now_; });
    }
    void TearDown() override {
        // The clock has to be reset before the fixture goes away, or it would keep calling into a
        // destroyed object.
        launchlist::SetClock({});
        SearchDocFixture::TearDown();
    }
    // The expansion of `text` as an argument (a program name is never a
    // value), without the program.
    std::string expand(launchlist::ResultLaunch& launch, std::string_view text) {
        // The "R " in front serves as the program name, since a line that begins with a value
        // would be refused. The two characters are cut off again below.
        const std::string line = "R " + std::string(text);
        const auto joined = launchlist::JoinPieces(
            launchlist::ExpandTemplate(line, [&](char code) { return launch.ExpandCode(code); }));
        return joined ? joined->substr(2) : "refused";
    }

    ui::UiScript script_;
    // A fixed time makes file names predictable, such as QVB1700000000.BMP.
    std::int64_t now_ = 1700000000;
    Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry_;
    Lumora::Handle<DataModelItem> item_;
};

TEST_F(LaunchListTest, CodesTellWhereTheResultIs) {
    launchlist::ResultLaunch inFolder(entry_, item_, nullptr);
    const std::string path = doc_->GetFolderList()->getFolderPath("Work");
    // The text is a quoted blank, the bare path and a quoted " /page 3", which the splitter joins
    // into a single argument.
    EXPECT_EQ(expand(inFolder, "%L"), "\" \"" + path + "\" /page 3\"");
    // Outside a pad %A is 0. Without a label %Y leaves an empty pair of quotes and %V nothing at
    // all, hence the blank at the end.
    EXPECT_EQ(expand(inFolder, "%A %P %C %Y %V"), "0 3 1001 \"\" ");

    const auto pad = Lumora::makeHandle<ArchivePad>("p7.pad", 7, 10, 20);
    launchlist::ResultLaunch inPad(entry_, pad, nullptr);
    EXPECT_EQ(expand(inPad, "%l"), "\" /pad 7 /page 3\"");
    EXPECT_EQ(expand(inPad, "%a"), "7");
    // With no item there is no place to name: %L shrinks to empty quotes and %A to 0.
    launchlist::ResultLaunch nowhere(entry_, {}, nullptr);
    EXPECT_EQ(expand(nowhere, "%L%A"), "\"\"0");

    // A notebook path holding a quote could end the argument early: refused.
    const auto quoted = Lumora::makeHandle<ScrivelloFolder>("/tmp/a\"b.nbk", 4);
    launchlist::ResultLaunch odd(entry_, quoted, nullptr);
    EXPECT_EQ(expand(odd, "%L"), "refused");
}

TEST_F(LaunchListTest, LabelLettersComeFromTheResultsType) {
    const CQVLabelProxyArray labels;
    const int type = launchlist::FindLabelType(labels, entry_->getAttributeName());
    ASSERT_GE(type, 0);
    // The pointer comes from labels, which is declared earlier and therefore outlives the launch
    // that uses it.
    CQVLabel* label = labels.GetLabel(type);
    launchlist::ResultLaunch launch(entry_, item_, label);
    EXPECT_EQ(expand(launch, "%v"), "0");  // not verified
    EXPECT_EQ(expand(launch, "%Y"), std::string("\"") + label->GetName() + "\"");
    EXPECT_EQ(launchlist::FindLabelType(labels, "NoSuchAttribute"), -1);
}

TEST_F(LaunchListTest, FilesLandInTheHandOffFolderAndAreNamedApart) {
    launchlist::ResultLaunch launch(entry_, item_, nullptr);
    // Asks for the bitmap twice in one command: each code writes its own file, and as the clock
    // stands still the second name gets -1. The program and four files make five arguments.
    const std::optional<Args> args = launch.Command("Reminder.exe %B %b %I %T");
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 5u);
    const std::filesystem::path folder = zoq::platform::handOffFolder();
    EXPECT_EQ((*args)[1], (folder / "QVB1700000000.BMP").string());
    EXPECT_EQ((*args)[2], (folder / "QVB1700000000-1.BMP").string());
    // A BMP file begins with the letters BM.
    EXPECT_EQ(readAll((*args)[1]).substr(0, 2), "BM");
    EXPECT_EQ(readAll((*args)[1]), readAll((*args)[2]));
    EXPECT_EQ((*args)[3], (folder / "QVI1700000000.INK").string());
    EXPECT_FALSE(readAll((*args)[3]).empty());
    EXPECT_EQ(readAll((*args)[4]), "milk");
    EXPECT_TRUE(script_.messages().empty());
}

TEST_F(LaunchListTest, AFolderWithABlankStaysOneArgumentAndNoNameStillRuns) {
    const zoq::test::TempDir dir;
    std::filesystem::create_directories(dir / "hand off");
    launchlist::ResultLaunch launch(entry_, item_, nullptr);
    launch.SetFolder(dir / "hand off");
    EXPECT_EQ(launch.Command("Reminder %T -n"),
              (Args{"Reminder", (dir / "hand off" / "QVT1700000000.TXT").string(), "-n"}));

    // The folder does not exist, so %T expands to nothing and one message tells the user, but the
    // command is still built from what remains.
    launch.SetFolder(dir / "missing");
    EXPECT_EQ(launch.Command("Reminder %T -n"), (Args{"Reminder", "-n"}));
    EXPECT_EQ(script_.messages(),
              (std::vector<std::string>{zoq::platform::resourceString(launchlist::kNoTempFile)}));
}

TEST_F(LaunchListTest, TheReminderGetsPlainArgumentsWithoutAShell) {
    const zoq::test::TempDir root;
    std::filesystem::create_directories(root / "bin");
    // The recorder is copied under the name Reminder, without the .exe that the template carries,
    // so the launch also has to cope with that ending.
    std::filesystem::copy_file(RECORD_ARGS, root / "bin" / "Reminder");
    const zoq::test::ScopedEnv install("ZOQ_INSTALL_ROOT", root.path().string());
    const auto record = root / "args.txt";
    const zoq::test::ScopedEnv out("RECORD_ARGS_OUT", record.string());
    // The semicolon, the $(true) and the backquotes would act in a shell; here they must arrive as
    // ordinary characters.
    setReminder("Reminder.exe %T ; rm -rf x \"a b\" $(true) `id` %L");

    launchlist::ResultLaunch(entry_, item_, nullptr).Run();
    // The program runs as a process of its own, so its record may appear some time after Run
    // returns.
    std::string line = zoq::test::waitForFileText(record, std::chrono::seconds(5));
    ASSERT_FALSE(line.empty());
    line.pop_back();  // the newline
    Args args;
    // Splits the record at each bar. With no further bar the rest of the line is taken and at
    // becomes npos, which ends the loop; two bars in a row would give an empty argument.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t bar = line.find('|', at);
        args.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
        at = bar == std::string::npos ? bar : bar + 1;
    }
    const std::string path = doc_->GetFolderList()->getFolderPath("Work");
    // Compares from the second field on, as the first is not one of the template's arguments.
    EXPECT_EQ(Args(args.begin() + 1, args.end()),
              (Args{(zoq::platform::handOffFolder() / "QVT1700000000.TXT").string(), ";", "rm",
                    "-rf", "x", "a b", "$(true)", "`id`", " " + path + " /page 3"}));
    EXPECT_TRUE(script_.messages().empty());

    // A program that cannot be found must lead to a message and not pass in silence.
    setReminder("NoSuchProgram.exe %C");
    launchlist::ResultLaunch(entry_, item_, nullptr).Run();
    EXPECT_EQ(script_.messages(),
              (std::vector<std::string>{zoq::platform::resourceString(launchlist::kNotStarted)}));
}

}  // namespace
