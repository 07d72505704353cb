/*
 * Keeps the one open group in shared static state, which the constructor fills and the destructor
 * resets. Commands read the number from there when they are built, so the object's lifetime
 * decides which commands belong together.
 */
#include "scrivo/undo/CommandGroup.h"

#include "lumcore/base/Exception.h"

namespace {

// Process-wide, used on the user-interface thread only.
struct GroupState {
    bool open = false;
    std::uint32_t current = 0;
    // The last number handed out; numbers 1 and 2 are never given to a group.
    std::uint32_t counter = 2;
    CommandName name;
};

GroupState& state() {
    static GroupState groupState;
    return groupState;
}

}  // namespace

CommandGroup::CommandGroup(const CommandName& name) {
    GroupState& group = state();
    if (group.open) {
        // The destructor does not run for an object whose constructor throws, so the outer group
        // stays open.
        throw Lumora::Exception("CommandGroup instance already exists");
    }
    group.open = true;
    // Incremented before use: the first group gets 3, the next 4.
    group.current = ++group.counter;
    group.name = name;
}

CommandGroup::~CommandGroup() {
    state().current = 0;
    state().open = false;
}

bool CommandGroup::isOpen() {
    return state().open;
}

std::uint32_t CommandGroup::currentNumber() {
    return state().current;
}

const CommandName& CommandGroup::currentName() {
    return state().name;
}

const CommandName& CommandGroup::predefinedName(std::uint32_t number) {
    static const CommandName names[] = {CommandName(""), CommandName("Navigation")};
    // Every number other than 1 yields the first entry, so the index stays within the array.
    return names[number == 1 ? 1 : 0];
}
