/*
 * Gives the undo tests commands whose steps can be read back as text. Operations and finals append
 * a verb and their name to a Log that the test owns, and ScriptCommand adds such operations when
 * it performs. The logging doubles and their clones keep only a pointer to that Log, so it must
 * outlive them. The commands also carry a LiveCount, which lets a test compare the number alive
 * before and after.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scrivo/undo/Command.h"

// Test doubles that write what they do to a shared log.
namespace fakes {

using Log = std::vector<std::string>;

class LoggedOperation : public Operation {
public:
    LoggedOperation(Log& log, std::string name) : log_(&log), name_(std::move(name)) {}
    void apply() override { log_->push_back("apply " + name_); }
    void undo() override { log_->push_back("undo " + name_); }
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<LoggedOperation>(*this);
    }

private:
    Log* log_;
    std::string name_;
};

class LoggedFinal : public FinalOperation {
public:
    LoggedFinal(Log& log, std::string name) : log_(&log), name_(std::move(name)) {}
    void run() override { log_->push_back("run " + name_); }
    std::unique_ptr<FinalOperation> clone() const override {
        return std::make_unique<LoggedFinal>(*this);
    }

private:
    Log* log_;
    std::string name_;
};

// Counts the live commands, so a test sees every destruction.
struct LiveCount {
    static inline int live = 0;
    LiveCount() { ++live; }
    // clone() copies a command through its copy constructor, so copies count too; without this,
    // each destroyed clone would lower the total by one too many.
    LiveCount(const LiveCount&) { ++live; }
    ~LiveCount() { --live; }
};

// A simple command adding one logged operation per name; may fail or commit.
class ScriptCommand : public SimpleCommand {
public:
    struct Script {
        std::vector<std::string> operations = {"op"};
        int error = 0;
        bool undoable = true;
        bool commits = false;
    };

    ScriptCommand(Log& log, CommandName name, Script script,
                  std::unique_ptr<FinalOperation> final = nullptr)
        : SimpleCommand(std::move(name), std::move(final)),
          log_(&log),
          script_(std::move(script)) {}

    bool isUndoable() const override { return script_.undoable; }
    bool commits() const override { return script_.commits; }
    void onError() override { log_->push_back("onError " + getName().str()); }
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<ScriptCommand>(*this);
    }

protected:
    void perform() override {
        for (const std::string& name : script_.operations) {
            add(std::make_unique<LoggedOperation>(*log_, name));
        }
        // The error is set after the operations were added, so a failing script still leaves their
        // traces: {"1"} with error 2 logs "apply 1" first.
        setError(script_.error);
    }

private:
    Log* log_;
    Script script_;
    LiveCount count_;
};

class TestCompound : public CompoundCommand {
public:
    explicit TestCompound(CommandName name) : CompoundCommand(std::move(name)) {}
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<TestCompound>(*this);
    }

private:
    LiveCount count_;
};

}  // namespace fakes
