#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scrivo/undo/CommandName.h"
#include "scrivo/undo/Operation.h"

// A change the user makes to a notebook. Executed once, then only undone and
// redone by whoever owns it. Failure is a non-zero error code, never an
// exception of the command's own.
class Command {
public:
    virtual ~Command() = default;

    // Trace: class name, group, error and the two flags, on one line.
    virtual std::ostream& dump(std::ostream& os) const;
    virtual CommandName getName() const { return name_; }
    virtual bool isUndoable() const { return true; }
    virtual bool commits() const { return false; }
    virtual void execute() = 0;
    // Called by whoever executed the command when it left a non-zero error.
    virtual void onError() {}
    virtual void undo() {}
    virtual void redo() {}
    // A new, unexecuted copy.
    virtual std::unique_ptr<Command> clone() const = 0;
    // Called on the newest recorded command when another is recorded after it.
    virtual void superseded() {}

    std::uint32_t getGroup() const { return group_; }
    std::int32_t getError() const { return error_; }

protected:
    explicit Command(CommandName name);
    // A copy joins the group open at the moment of copying, not the source's.
    Command(const Command& other);
    Command& operator=(const Command&) = delete;

    void setError(std::int32_t error) { error_ = error; }

private:
    std::uint32_t group_;
    CommandName name_;
    std::int32_t error_ = 0;
};

// A command made of operations, applied one by one as perform() adds them.
class SimpleCommand : public Command {
public:
    std::ostream& dump(std::ostream& os) const override;
    // perform(), then the final operation, even when perform() set an error.
    void execute() override;
    // Operations last to first, then the final operation.
    void undo() override;
    // Operations first to last, then the final operation.
    void redo() override;

    void setFinalOperation(std::unique_ptr<FinalOperation> final);
    std::size_t operationCount() const { return operations_.size(); }

protected:
    explicit SimpleCommand(CommandName name, std::unique_ptr<FinalOperation> final = nullptr);
    // Clones every operation and the final operation.
    SimpleCommand(const SimpleCommand& other);

    // Builds the command's operations through add().
    virtual void perform() = 0;
    // Applies the operation, then keeps it. An operation that throws is not kept.
    void add(std::unique_ptr<Operation> operation);

private:
    std::vector<std::unique_ptr<Operation>> operations_;
    std::unique_ptr<FinalOperation> final_;
};

// A command made of commands, each executed as it is added.
class CompoundCommand : public Command {
public:
    std::ostream& dump(std::ostream& os) const override;
    // With exactly one child, that child's name.
    CommandName getName() const override;
    bool isUndoable() const override;
    bool commits() const override;
    // Nothing: add() executed the children.
    void execute() override {}
    void onError() override;
    void undo() override;
    void redo() override;

    // Executes the child and takes its error code. A child that failed has its
    // onError() called and is destroyed instead of kept.
    void add(std::unique_ptr<Command> child);
    std::size_t childCount() const { return children_.size(); }
    const Command& childAt(std::size_t index) const { return *children_.at(index); }

protected:
    explicit CompoundCommand(CommandName name);
    // Clones every child.
    CompoundCommand(const CompoundCommand& other);

    // Appends a child that was executed elsewhere.
    void adopt(std::unique_ptr<Command> child) { children_.push_back(std::move(child)); }

private:
    std::vector<std::unique_ptr<Command>> children_;
};
