#pragma once

#include <cstdint>

#include "scrivo/undo/CommandName.h"

// While a CommandGroup lives, every command built carries its group number, and
// a history gathers the group's commands into one undo step. One group at a
// time per process; open it as a local object around one user action.
class CommandGroup {
public:
    // Throws Lumora::Exception "CommandGroup instance already exists" when a
    // group is open, changing nothing.
    explicit CommandGroup(const CommandName& name);
    ~CommandGroup();

    CommandGroup(const CommandGroup&) = delete;
    CommandGroup& operator=(const CommandGroup&) = delete;

    static bool isOpen();
    // 0 when no group is open.
    static std::uint32_t currentNumber();
    // The name of the group opened last; kept after it closes.
    static const CommandName& currentName();
    // The fixed names of groups 0 ("") and 1 ("Navigation").
    static const CommandName& predefinedName(std::uint32_t number);
};
