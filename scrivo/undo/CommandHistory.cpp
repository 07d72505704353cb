/*
 * Executes submitted commands and keeps the undoable ones in a bounded list with a cursor between
 * done and undone entries. Commands with the same non-zero group number that follow each other are
 * appended to one GroupCommand, so a single undo reverses them all. The history points at that
 * entry without owning it, and the list's drop hook resets the pointer before the entry is
 * destroyed.
 */
#include "scrivo/undo/CommandHistory.h"

#include "scrivo/undo/CommandGroup.h"

GroupCommand::GroupCommand(std::uint32_t group)
    : CompoundCommand(group <= 1 ? CommandGroup::predefinedName(group)
                                 : CommandGroup::currentName()) {}

std::unique_ptr<Command> GroupCommand::clone() const {
    return std::make_unique<GroupCommand>(*this);
}

CommandList::CommandList(std::uint32_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

CommandList::~CommandList() {
    // Empties the list through dropBack(), so the hook hears of entries destroyed here as well.
    clear();
}

void CommandList::dropFront() {
    if (dropHook_) {
        dropHook_(*entries_.front());
    }
    entries_.pop_front();
}

void CommandList::dropBack() {
    if (dropHook_) {
        dropHook_(*entries_.back());
    }
    entries_.pop_back();
}

void CommandList::record(std::unique_ptr<Command> command) {
    if (canRedo()) {
        // Truncating removes at least one entry, which already makes room, so the capacity check
        // is needed only in the other branch.
        truncate();
    } else if (!entries_.empty()) {
        entries_.back()->superseded();
        if (entries_.size() >= capacity_) {
            dropFront();
        }
    }
    entries_.push_back(std::move(command));
    // Everything recorded counts as done, so the cursor goes to the end. This also corrects it
    // after dropFront(): with capacity 2, recording C after A and B leaves B and C with the cursor
    // at 2.
    cursor_ = entries_.size();
}

bool CommandList::undo() {
    if (!canUndo()) {
        return false;
    }
    --cursor_;
    entries_[cursor_]->undo();
    return true;
}

bool CommandList::redo() {
    if (!canRedo()) {
        return false;
    }
    Command& command = *entries_[cursor_];
    ++cursor_;
    command.redo();
    return true;
}

void CommandList::clear() {
    while (!entries_.empty()) {
        dropBack();
    }
    cursor_ = 0;
}

void CommandList::truncate() {
    while (entries_.size() > cursor_) {
        dropBack();
    }
}

void CommandList::setCapacity(std::uint32_t capacity) {
    capacity = capacity == 0 ? 1 : capacity;
    if (entries_.size() > capacity) {
        const std::size_t excess = entries_.size() - capacity;
        // With 5 entries and a new capacity of 3 the excess is 2. A cursor of 3 becomes 1, whereas
        // a cursor of 1 would mean dropping an undone entry while older changes are lost, so the
        // list is emptied.
        if (cursor_ < excess) {
            clear();
        } else {
            for (std::size_t i = 0; i < excess; ++i) {
                dropFront();
            }
            cursor_ -= excess;
        }
    }
    capacity_ = capacity;
}

CommandHistory::CommandHistory(std::uint32_t capacity) : list_(capacity) {
    // The hook captures this, which is why the history must not be copied. The list is declared
    // after currentGroup_ and destroyed before it, so the hook can still write there during
    // destruction.
    list_.setDropHook([this](const Command& command) {
        if (&command == currentGroup_) {
            currentGroup_ = nullptr;
        }
    });
}

std::int32_t CommandHistory::submit(std::unique_ptr<Command> command) {
    command->execute();
    lastError_ = command->getError();
    if (lastError_ != 0) {
        // The submitter gave the command away; a failed one ends here.
        command->onError();
        return lastError_;
    }
    if (!command->isUndoable()) {
        if (command->commits()) {
            list_.clear();
        }
        // Ends the current step: a later command of the same group starts a new entry. A failed
        // command returns earlier and leaves the step open.
        lastGroup_ = 0;
        return lastError_;
    }
    const std::uint32_t group = command->getGroup();
    if (group == 0) {
        list_.record(std::move(command));
    } else {
        recordInGroup(std::move(command));
    }
    lastGroup_ = group;
    return lastError_;
}

void CommandHistory::recordInGroup(std::unique_ptr<Command> command) {
    const std::uint32_t group = command->getGroup();
    // A redoable tail means something was undone since, perhaps the group's own entry. Appending
    // there would mix a done command into an undone step, so a new entry is started and record()
    // drops the tail.
    if (group != lastGroup_ || list_.canRedo() || !currentGroup_) {
        auto groupCommand = std::make_unique<GroupCommand>(group);
        GroupCommand* started = groupCommand.get();
        list_.record(std::move(groupCommand));
        currentGroup_ = started;
    }
    currentGroup_->append(std::move(command));
}
