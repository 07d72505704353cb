/*
 * Supplies the default traces and the final operation that runs several others as one. Members run
 * in the order they were given, and absent ones are skipped wherever the list is walked.
 */
#include "scrivo/undo/Operation.h"

#include <ostream>

#include "scrivo/undo/ClassName.h"

std::ostream& Operation::dump(std::ostream& os) const {
    return os << runtimeClassName(typeid(*this));
}

std::ostream& FinalOperation::dump(std::ostream& os) const {
    return os << runtimeClassName(typeid(*this));
}

CompoundFinalOperation::CompoundFinalOperation(std::unique_ptr<FinalOperation> only) {
    // Stored even when null, so memberCount() is 1 here, while the two-argument constructor given
    // two nulls yields 0.
    members_.push_back(std::move(only));
}

CompoundFinalOperation::CompoundFinalOperation(std::unique_ptr<FinalOperation> first,
                                               std::unique_ptr<FinalOperation> second) {
    if (first) {
        members_.push_back(std::move(first));
    }
    if (second) {
        members_.push_back(std::move(second));
    }
}

std::ostream& CompoundFinalOperation::dump(std::ostream& os) const {
    const std::string name = runtimeClassName(typeid(*this));
    os << name << " begins ...\n";
    for (const auto& member : members_) {
        if (member) {
            member->dump(os) << "\n";
        }
    }
    return os << "  ... " << name << " ends.\n";
}

void CompoundFinalOperation::run() {
    for (const auto& member : members_) {
        if (member) {
            member->run();
        }
    }
}

std::unique_ptr<FinalOperation> CompoundFinalOperation::clone() const {
    // Both absent: an empty member list.
    auto copy = std::make_unique<CompoundFinalOperation>(nullptr, nullptr);
    // Members are cloned in order and absent ones are left out, so the copy of a single absent
    // entry has a memberCount() of 0 but runs the same way.
    for (const auto& member : members_) {
        if (member) {
            copy->members_.push_back(member->clone());
        }
    }
    return copy;
}
