#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

// One reversible change. apply() makes it and keeps what undo() needs; apply()
// runs again for a redo and then keeps that moment's values.
class Operation {
public:
    virtual ~Operation() = default;

    // Trace: the class name.
    virtual std::ostream& dump(std::ostream& os) const;
    virtual void apply() = 0;
    virtual void undo() = 0;
    virtual std::unique_ptr<Operation> clone() const = 0;

protected:
    Operation() = default;
    Operation(const Operation&) = default;
    Operation& operator=(const Operation&) = default;
};

// A step run after a command's changes each time they are made or reversed,
// such as telling a page that its attributes changed.
class FinalOperation {
public:
    virtual ~FinalOperation() = default;

    virtual std::ostream& dump(std::ostream& os) const;
    virtual void run() = 0;
    virtual std::unique_ptr<FinalOperation> clone() const = 0;

protected:
    FinalOperation() = default;
    FinalOperation(const FinalOperation&) = default;
    FinalOperation& operator=(const FinalOperation&) = default;
};

// Several final operations run as one; a member may be absent.
class CompoundFinalOperation : public FinalOperation {
public:
    // Holds the one entry, also when it is absent.
    explicit CompoundFinalOperation(std::unique_ptr<FinalOperation> only);
    // Holds each of the two that is present, first before second.
    CompoundFinalOperation(std::unique_ptr<FinalOperation> first,
                           std::unique_ptr<FinalOperation> second);

    std::ostream& dump(std::ostream& os) const override;
    void run() override;
    std::unique_ptr<FinalOperation> clone() const override;

    // The entries, absent ones included.
    std::size_t memberCount() const { return members_.size(); }

private:
    std::vector<std::unique_ptr<FinalOperation>> members_;
};
