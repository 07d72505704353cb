/*
 * Implements commands that change things while they are being built and can then be reversed and
 * repeated. A simple command applies each operation as perform() adds it, and a compound command
 * executes each child as it is added. Both keep what succeeded in order, undo it last to first and
 * redo it first to last. The group number is taken at construction, so a command belongs to the
 * group open then, not to the one open when it executes.
 */
#include "scrivo/undo/Command.h"

#include <ostream>

#include "scrivo/undo/ClassName.h"
#include "scrivo/undo/CommandGroup.h"

namespace {

// The block trace shared by the simple and the compound commands.
template <class Elements>
std::ostream& dumpBlock(std::ostream& os, const Command& command, const Elements& elements) {
    // The typeid of a polymorphic reference gives the most derived class, so the trace names the
    // concrete command.
    const std::string name = runtimeClassName(typeid(command));
    os << name << " (error = " << command.getError() << ") begins ...\n";
    for (const auto& element : elements) {
        element->dump(os) << "\n";
    }
    return os << "  ... " << name << " ends.\n";
}

}  // namespace

Command::Command(CommandName name)
    : group_(CommandGroup::currentNumber()), name_(std::move(name)) {}

// The error code is not copied: it starts at 0 again through its member initializer, even when the
// source had failed.
Command::Command(const Command& other)
    : group_(CommandGroup::currentNumber()), name_(other.name_) {}

std::ostream& Command::dump(std::ostream& os) const {
    return os << runtimeClassName(typeid(*this)) << ": group=" << group_ << " error=" << error_
              << " undoable=" << (isUndoable() ? 1 : 0) << " commits=" << (commits() ? 1 : 0);
}

SimpleCommand::SimpleCommand(CommandName name, std::unique_ptr<FinalOperation> final)
    : Command(std::move(name)), final_(std::move(final)) {
    operations_.reserve(4);
}

SimpleCommand::SimpleCommand(const SimpleCommand& other)
    : Command(other), final_(other.final_ ? other.final_->clone() : nullptr) {
    operations_.reserve(other.operations_.size());
    for (const auto& operation : other.operations_) {
        operations_.push_back(operation->clone());
    }
}

std::ostream& SimpleCommand::dump(std::ostream& os) const {
    return dumpBlock(os, *this, operations_);
}

void SimpleCommand::execute() {
    perform();
    if (final_) {
        final_->run();
    }
}

void SimpleCommand::undo() {
    // Reverse order matters because a later operation may have been applied on top of an earlier
    // one's result.
    for (auto it = operations_.rbegin(); it != operations_.rend(); ++it) {
        (*it)->undo();
    }
    // The final operation still comes last when undoing, so it runs once the earlier state is
    // fully back.
    if (final_) {
        final_->run();
    }
}

void SimpleCommand::redo() {
    for (const auto& operation : operations_) {
        // Calls apply() directly rather than add(), which would append the operation a second time
        // while the list is being walked.
        operation->apply();
    }
    if (final_) {
        final_->run();
    }
}

void SimpleCommand::setFinalOperation(std::unique_ptr<FinalOperation> final) {
    final_ = std::move(final);
}

void SimpleCommand::add(std::unique_ptr<Operation> operation) {
    // Applied at once, so that whatever perform() does next already sees this change.
    operation->apply();
    operations_.push_back(std::move(operation));
}

CompoundCommand::CompoundCommand(CommandName name) : Command(std::move(name)) {}

CompoundCommand::CompoundCommand(const CompoundCommand& other) : Command(other) {
    children_.reserve(other.children_.size());
    for (const auto& child : other.children_) {
        children_.push_back(child->clone());
    }
}

std::ostream& CompoundCommand::dump(std::ostream& os) const {
    return dumpBlock(os, *this, children_);
}

CommandName CompoundCommand::getName() const {
    return children_.size() == 1 ? children_.front()->getName() : Command::getName();
}

bool CompoundCommand::isUndoable() const {
    bool undoable = false;
    for (const auto& child : children_) {
        // One committing child makes the whole compound impossible to undo, whatever the others
        // say. Otherwise a single undoable child is enough: undoable plus not undoable gives true,
        // while no children gives false.
        if (child->commits()) {
            return false;
        }
        undoable = undoable || child->isUndoable();
    }
    return undoable;
}

bool CompoundCommand::commits() const {
    for (const auto& child : children_) {
        if (child->commits()) {
            return true;
        }
    }
    return false;
}

void CompoundCommand::onError() {
    if (!children_.empty()) {
        children_.back()->onError();
    }
}

void CompoundCommand::undo() {
    // Each child's undo() includes its own final operation, so those run between children and not
    // once at the end.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        (*it)->undo();
    }
}

void CompoundCommand::redo() {
    for (const auto& child : children_) {
        child->redo();
    }
}

void CompoundCommand::add(std::unique_ptr<Command> child) {
    // Executed before it is stored, so a child that throws is destroyed and never becomes part of
    // undo or redo.
    child->execute();
    setError(child->getError());
    if (getError() != 0) {
        // Nobody else holds a failed child: it ends here.
        child->onError();
        return;
    }
    children_.push_back(std::move(child));
}
