/*
 * Checks single commands, compound commands and compound finals directly, without a history around
 * them. Operations write to a Log, and the tests compare its exact order after execute(), undo()
 * and redo(); clearing it between steps isolates the traces of one call. Other tests compare
 * dump() text, the group a clone receives, and how a compound command treats children that fail,
 * commit or cannot be undone.
 */
#include "scrivo/undo/Command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/tests/CommandFakes.h"

namespace {

using fakes::Log;
using fakes::LoggedFinal;
using fakes::ScriptCommand;
using fakes::TestCompound;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // A final newline yields no extra empty line: "a\nb\n" gives two entries.
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(SimpleCommandTest, OperationsAndFinalRunInTheirOrders) {
    Log log;
    ScriptCommand command(log, "Edit", {.operations = {"1", "2", "3"}},
                          std::make_unique<LoggedFinal>(log, "final"));
    command.execute();
    EXPECT_EQ(log, (Log{"apply 1", "apply 2", "apply 3", "run final"}));
    log.clear();
    // Undo reverses the operations only; the final still comes last, as it does after execute and
    // redo.
    command.undo();
    EXPECT_EQ(log, (Log{"undo 3", "undo 2", "undo 1", "run final"}));
    log.clear();
    command.redo();
    EXPECT_EQ(log, (Log{"apply 1", "apply 2", "apply 3", "run final"}));
}

TEST(SimpleCommandTest, FinalRunsAfterAFailedPerformAndNothingRunsWithoutOne) {
    Log log;
    ScriptCommand failing(log, "Edit", {.operations = {"1"}, .error = 2},
                          std::make_unique<LoggedFinal>(log, "final"));
    // A direct execute() logs no "onError Edit" here; in the compound test below, that call does
    // appear when add() meets a failing child.
    failing.execute();
    EXPECT_EQ(log, (Log{"apply 1", "run final"}));
    EXPECT_EQ(failing.getError(), 2);

    log.clear();
    ScriptCommand plain(log, "Edit", {.operations = {"1"}});
    plain.execute();
    plain.undo();
    plain.redo();
    EXPECT_EQ(log, (Log{"apply 1", "undo 1", "apply 1"}));
}

TEST(SimpleCommandTest, CloneCopiesOperationsAndTakesTheOpenGroup) {
    Log log;
    ScriptCommand command(log, "Edit", {.operations = {"1", "2"}},
                          std::make_unique<LoggedFinal>(log, "final"));
    command.execute();
    EXPECT_EQ(command.getGroup(), 0u);

    CommandGroup group("Group");
    // The original was built with no group open and has group 0, while the clone takes the group
    // open at this moment. Its operations come along already applied, so it can be undone without
    // being executed.
    const auto copy = command.clone();
    EXPECT_EQ(copy->getGroup(), CommandGroup::currentNumber());
    EXPECT_EQ(copy->getName(), CommandName("Edit"));
    log.clear();
    copy->undo();
    EXPECT_EQ(log, (Log{"undo 2", "undo 1", "run final"}));
}

TEST(CommandDumpTest, TracesUseTheirLiterals) {
    Log log;
    ScriptCommand command(log, "Edit", {.operations = {"1", "2"}});
    command.execute();
    std::ostringstream block;
    command.dump(block);
    const auto text = lines(block.str());
    // Two operations make four lines: the opening, one for each operation and the closing.
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], "fakes::ScriptCommand (error = 0) begins ...");
    EXPECT_EQ(text[1], "fakes::LoggedOperation");
    EXPECT_EQ(text[3], "  ... fakes::ScriptCommand ends.");

    std::ostringstream own;
    // The qualified name bypasses the override and reaches the base class's one-line summary.
    command.Command::dump(own);
    EXPECT_EQ(own.str(), "fakes::ScriptCommand: group=0 error=0 undoable=1 commits=0");

    CompoundFinalOperation final(std::make_unique<LoggedFinal>(log, "a"), nullptr);
    std::ostringstream finals;
    final.dump(finals);
    EXPECT_EQ(finals.str(),
              "CompoundFinalOperation begins ...\nfakes::LoggedFinal\n"
              "  ... CompoundFinalOperation ends.\n");
}

TEST(CompoundCommandTest, AddExecutesChildrenAndDropsFailedOnes) {
    Log log;
    TestCompound compound("Pages");
    // Taken after the compound was built, because the compound counts itself as a live command.
    const int liveBefore = fakes::LiveCount::live;
    // add() executes the child at once. Its operation is applied before the error shows, and the
    // log holds no undo for it, only the onError call.
    compound.add(std::make_unique<ScriptCommand>(log, "A", ScriptCommand::Script{.error = 2}));
    EXPECT_EQ(compound.getError(), 2);
    EXPECT_EQ(compound.childCount(), 0u);
    EXPECT_EQ(log, (Log{"apply op", "onError A"}));
    EXPECT_EQ(fakes::LiveCount::live, liveBefore);  // the failed child is gone

    compound.add(
        std::make_unique<ScriptCommand>(log, "B", ScriptCommand::Script{.operations = {"b"}}));
    EXPECT_EQ(compound.getError(), 0);
    ASSERT_EQ(compound.childCount(), 1u);
    EXPECT_EQ(compound.getName(), CommandName("B"));  // one child lends its name

    compound.add(
        std::make_unique<ScriptCommand>(log, "C", ScriptCommand::Script{.operations = {"c"}}));
    // With a second child the compound goes back to its own name.
    EXPECT_EQ(compound.getName(), CommandName("Pages"));
    log.clear();
    // Children are undone last first and redone first to last, the same rule that a simple command
    // follows for its operations.
    compound.undo();
    compound.redo();
    EXPECT_EQ(log, (Log{"undo c", "undo b", "apply b", "apply c"}));
}

TEST(CompoundCommandTest, UndoableOnlyWithChildrenAndNoCommittingChild) {
    Log log;
    TestCompound empty("Empty");
    EXPECT_FALSE(empty.isUndoable());

    TestCompound mixed("Mixed");
    mixed.add(std::make_unique<ScriptCommand>(log, "A", ScriptCommand::Script{.undoable = false}));
    EXPECT_FALSE(mixed.isUndoable());
    // One undoable child is enough to make the compound undoable, even after one that is not.
    mixed.add(std::make_unique<ScriptCommand>(log, "B", ScriptCommand::Script{}));
    EXPECT_TRUE(mixed.isUndoable());
    EXPECT_FALSE(mixed.commits());
    // A single committing child outweighs the undoable one and makes the whole compound
    // committing.
    mixed.add(std::make_unique<ScriptCommand>(
        log, "C", ScriptCommand::Script{.undoable = false, .commits = true}));
    EXPECT_FALSE(mixed.isUndoable());
    EXPECT_TRUE(mixed.commits());
}

TEST(CompoundFinalOperationTest, AbsentMembersArePassedOver) {
    Log log;
    CompoundFinalOperation single(nullptr);
    // A lone null still counts as one member, though running it or its clone does nothing. In the
    // pair below, the null adds nothing to the count.
    EXPECT_EQ(single.memberCount(), 1u);
    single.run();
    const auto singleCopy = single.clone();
    singleCopy->run();
    EXPECT_TRUE(log.empty());

    CompoundFinalOperation pair(nullptr, std::make_unique<LoggedFinal>(log, "b"));
    EXPECT_EQ(pair.memberCount(), 1u);
    CompoundFinalOperation both(std::make_unique<LoggedFinal>(log, "a"),
                                std::make_unique<LoggedFinal>(log, "b"));
    // The temporary clone lives until the end of the statement, so its run() finishes before it is
    // destroyed.
    both.clone()->run();
    EXPECT_EQ(log, (Log{"run a", "run b"}));
}

}  // namespace
