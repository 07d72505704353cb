/*
 * Checks what a bounded undo list holds after submits, undos, groups, failures and capacity
 * changes. Most cases are rows of a table: a row's steps run on a fresh History of capacity 3, and
 * describe() turns the resulting list into text to compare with the row's expected string. The
 * separate tests at the end cover undo and redo flags and the numbering of groups, which is shared
 * by the whole process.
 */
#include "scrivo/undo/CommandHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "lumcore/base/Exception.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/tests/CommandFakes.h"

namespace {

using fakes::Log;
using fakes::ScriptCommand;

// The list as text: entries oldest first, a group command as its name with its
// children in brackets, and "|" at the cursor.
std::string describe(const CommandList& list) {
    std::string text;
    // Runs one step past the last entry, because the cursor may stand behind it: two entries with
    // the cursor at 2 give "A C |".
    for (std::size_t i = 0; i <= list.count(); ++i) {
        if (i == list.cursor()) {
            text += text.empty() ? "|" : " |";
        }
        if (i == list.count()) {
            break;
        }
        const Command& entry = list.at(i);
        text += text.empty() ? "" : " ";
        if (const auto* group = dynamic_cast<const GroupCommand*>(&entry)) {
            text += "[";
            for (std::size_t c = 0; c < group->childCount(); ++c) {
                text += (c ? " " : "") + group->childAt(c).getName().str();
            }
            text += "]";
        } else {
            text += entry.getName().str();
        }
    }
    return text;
}

struct History {
    // Declared before the history so that it is destroyed after it; the commands in the history
    // point to this log.
    Log log;
    CommandHistory history{3};

    int submit(const char* name, ScriptCommand::Script script = {}) {
        // Names the single operation after its command, so the log reads "apply A" or "undo A".
        script.operations = {name};
        return history.submit(std::make_unique<ScriptCommand>(log, name, script));
    }
};

struct Scenario {
    const char* name;
    std::function<void(History&)> steps;
    const char* list;
};

const Scenario kScenarios[] = {
    {"capacity drops the oldest",
     [](History& h) {
         for (const char* name : {"A", "B", "C", "D"}) {
             h.submit(name);
         }
         // D pushed A out of the three places, so three undos succeed and the fourth finds
         // nothing.
         EXPECT_TRUE(h.history.undo());
         EXPECT_TRUE(h.history.undo());
         EXPECT_TRUE(h.history.undo());
         EXPECT_FALSE(h.history.undo());
     },
     "| B C D"},
    {"submit after undo drops the undone tail",
     [](History& h) {
         h.submit("A");
         h.submit("B");
         h.history.undo();
         h.submit("C");
         EXPECT_FALSE(h.history.redo());
     },
     "A C |"},
    {"a group is one entry",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         h.submit("B");
         h.submit("C");
         EXPECT_EQ(h.history.getList().at(0).getName(), CommandName("Group"));
         h.log.clear();
         h.history.undo();
         EXPECT_EQ(h.log, (Log{"undo C", "undo B", "undo A"}));
     },
     "| [A B C]"},
    {"undo inside a group starts a second group command",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         // Undoes the group command holding A. B may not join an undone entry, so it starts a new
         // one, and that drops [A] as the undone tail.
         h.history.undo();
         h.submit("B");
     },
     "[B] |"},
    {"same-named groups stay apart",
     [](History& h) {
         {
             CommandGroup first("Same");
             h.submit("A");
         }
         CommandGroup second("Same");
         h.submit("B");
     },
     "[A] [B] |"},
    {"a command built outside the group is its own entry",
     [](History& h) {
         // A command takes its group when it is built, so X belongs to none even though it is
         // submitted while one is open. It also splits the group: B can no longer join A's entry.
         auto outside = std::make_unique<ScriptCommand>(h.log, "X", ScriptCommand::Script{});
         CommandGroup group("Group");
         h.submit("A");
         h.history.submit(std::move(outside));
         h.submit("B");
     },
     "[A] X [B] |"},
    {"a committing non-undoable command clears the list",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         // The commit removes the entry holding A as well, so B opens a new group command in an
         // empty list.
         h.submit("N", {.undoable = false, .commits = true});
         h.submit("B");
     },
     "[B] |"},
    {"a plain non-undoable command leaves the list but ends the group command",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         // N is not recorded, yet A and B end up in two entries although the same group stays
         // open.
         h.submit("N", {.undoable = false});
         h.submit("B");
     },
     "[A] [B] |"},
    {"a failed command is neither recorded nor ends the group",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         // The error comes back from submit() and stays readable through getLastError() until the
         // next successful submit resets it to 0.
         EXPECT_EQ(h.submit("F", {.error = 2}), 2);
         EXPECT_EQ(h.history.getLastError(), 2);
         h.submit("B");
         EXPECT_EQ(h.history.getLastError(), 0);
     },
     "[A B] |"},
    {"clearing mid-group forgets the group command",
     [](History& h) {
         CommandGroup group("Group");
         h.submit("A");
         // B must not be added to the group command that clear() destroyed. The undo and redo then
         // show that the new entry works and leave the cursor at the back.
         h.history.clear();
         h.submit("B");
         EXPECT_TRUE(h.history.undo());
         EXPECT_TRUE(h.history.redo());
     },
     "[B] |"},
    {"shrinking with the cursor at the back drops the oldest",
     [](History& h) {
         // Raised first, as the starting capacity of 3 would already drop A and B.
         h.history.setCapacity(5);
         for (const char* name : {"A", "B", "C", "D", "E"}) {
             h.submit(name);
         }
         h.history.setCapacity(2);
     },
     "D E |"},
    {"shrinking with the cursor among the dropped clears",
     [](History& h) {
         h.history.setCapacity(5);
         for (const char* name : {"A", "B", "C", "D", "E"}) {
             h.submit(name);
         }
         // Four undos of five leave the cursor just behind A. Shrinking to 2 would drop A, B and
         // C, so the cursor's place is lost and the list is emptied.
         for (int i = 0; i < 4; ++i) {
             h.history.undo();
         }
         h.history.setCapacity(2);
     },
     "|"},
    {"shrinking keeps the cursor on its entry",
     [](History& h) {
         h.history.setCapacity(5);
         for (const char* name : {"A", "B", "C", "D", "E"}) {
             h.submit(name);
         }
         // The cursor moves from 5 to 4; dropping three entries from the front shifts it to 1,
         // between D and E.
         h.history.undo();
         h.history.setCapacity(2);
     },
     "D | E"},
    {"capacity 0 is taken as 1",
     [](History& h) {
         h.history.setCapacity(0);
         h.submit("A");
         h.submit("B");
     },
     "B |"},
};

class CommandHistoryScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(CommandHistoryScenarioTest, LeavesTheList) {
    // Compared with a starting count instead of 0, so commands alive elsewhere do not matter. The
    // inner block destroys the history before the second look.
    const int liveBefore = fakes::LiveCount::live;
    {
        History h;
        GetParam().steps(h);
        EXPECT_EQ(describe(h.history.getList()), GetParam().list);
    }
    // Every command given to the history, failed ones included, is destroyed.
    EXPECT_EQ(fakes::LiveCount::live, liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CommandHistoryScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names. The cast is needed because isalnum is undefined
                                 // for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(CommandHistoryTest, UndoAndRedoStepThroughTheEntries) {
    History h;
    EXPECT_FALSE(h.history.canUndo());
    EXPECT_FALSE(h.history.redo());
    h.submit("A");
    h.submit("B");
    h.log.clear();
    EXPECT_TRUE(h.history.undo());
    EXPECT_TRUE(h.history.canRedo());
    EXPECT_TRUE(h.history.redo());
    EXPECT_FALSE(h.history.canRedo());
    EXPECT_EQ(h.log, (Log{"undo B", "apply B"}));
}

TEST(CommandGroupTest, OneGroupAtATimeWithConsecutiveNumbers) {
    // Held in an optional so that reset() can close the group in the middle of the test.
    std::optional<CommandGroup> first(std::in_place, "First");
    const std::uint32_t number = CommandGroup::currentNumber();
    EXPECT_GE(number, 3u);
    EXPECT_THROW(
        {
            try {
                CommandGroup second("Second");
            } catch (const Lumora::Exception& e) {
                EXPECT_STREQ(e.what(), "CommandGroup instance already exists");
                // Thrown on so that EXPECT_THROW still sees the exception after its text was
                // checked.
                throw;
            }
        },
        Lumora::Exception);
    // The refused group must neither use up a number nor replace the open group's name.
    EXPECT_EQ(CommandGroup::currentNumber(), number);
    EXPECT_EQ(CommandGroup::currentName(), CommandName("First"));
    first.reset();
    EXPECT_EQ(CommandGroup::currentNumber(), 0u);
    EXPECT_FALSE(CommandGroup::isOpen());
    EXPECT_EQ(CommandGroup::currentName(), CommandName("First"));  // kept after closing

    CommandGroup next("Next");
    // Compared with the number read earlier, since groups opened by other tests in the process
    // advance the same counter.
    EXPECT_EQ(CommandGroup::currentNumber(), number + 1);
    EXPECT_EQ(CommandGroup::predefinedName(0), CommandName(""));
    EXPECT_EQ(CommandGroup::predefinedName(1), CommandName("Navigation"));
}

// Runs alone in its own process (a separate ctest), where no group has opened yet.
TEST(CommandGroupTest, DISABLED_FirstGroupsOfAProcessAreThreeAndFour) {
    {
        CommandGroup first("First");
        EXPECT_EQ(CommandGroup::currentNumber(), 3u);
    }
    CommandGroup second("Second");
    EXPECT_EQ(CommandGroup::currentNumber(), 4u);
}

}  // namespace
