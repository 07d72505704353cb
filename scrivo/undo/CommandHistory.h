#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "scrivo/undo/Command.h"

// The commands of one group gathered into one undo step.
class GroupCommand : public CompoundCommand {
public:
    // Named after the predefined name of `group` for 0 and 1, else after the
    // group open now.
    explicit GroupCommand(std::uint32_t group);
    GroupCommand(const GroupCommand&) = default;

    std::unique_ptr<Command> clone() const override;
    // Appends a command that was already executed.
    void append(std::unique_ptr<Command> command) { adopt(std::move(command)); }
};

// The recorded commands, oldest first. Entries before the cursor can be undone
// (newest first); entries from the cursor on can be redone (oldest first).
class CommandList {
public:
    // A capacity of 0 is taken as 1.
    explicit CommandList(std::uint32_t capacity);
    ~CommandList();

    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // Drops the undone tail, or else tells the newest entry it is superseded
    // and drops the oldest at capacity; then appends.
    void record(std::unique_ptr<Command> command);
    bool undo();
    bool redo();
    void clear();
    // Destroys the entries from the cursor on.
    void truncate();
    // Shrinking below the count drops the oldest entries, or everything when
    // the cursor lies among those to drop.
    void setCapacity(std::uint32_t capacity);

    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ < entries_.size(); }
    std::size_t count() const { return entries_.size(); }
    std::size_t cursor() const { return cursor_; }
    std::uint32_t capacity() const { return capacity_; }
    const Command& at(std::size_t index) const { return *entries_.at(index); }

    // Told about each entry just before it is destroyed.
    void setDropHook(std::function<void(const Command&)> hook) { dropHook_ = std::move(hook); }

private:
    void dropFront();
    void dropBack();

    std::deque<std::unique_ptr<Command>> entries_;
    std::size_t cursor_ = 0;
    std::uint32_t capacity_;
    std::function<void(const Command&)> dropHook_;
};

// One notebook's bounded undo and redo. The history owns every command it is
// given: it records the undoable ones and destroys the rest.
class CommandHistory {
public:
    explicit CommandHistory(std::uint32_t capacity);

    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    // Executes the command; returns its error code.
    std::int32_t submit(std::unique_ptr<Command> command);
    bool undo() { return list_.undo(); }
    bool redo() { return list_.redo(); }
    bool canUndo() const { return list_.canUndo(); }
    bool canRedo() const { return list_.canRedo(); }
    void clear() { list_.clear(); }
    void setCapacity(std::uint32_t capacity) { list_.setCapacity(capacity); }

    std::int32_t getLastError() const { return lastError_; }
    std::uint32_t getLastGroup() const { return lastGroup_; }
    const CommandList& getList() const { return list_; }

private:
    void recordInGroup(std::unique_ptr<Command> command);

    std::uint32_t lastGroup_ = 0;
    // The entry that receives the last group's commands; forgotten when that
    // entry leaves the list.
    GroupCommand* currentGroup_ = nullptr;
    std::int32_t lastError_ = 0;
    CommandList list_;
};
