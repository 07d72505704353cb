#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"

// The checks of an application entry (a name and a command line) before it
// is registered for an ink type.

// 0 no conflict; 1 an application of that name exists (new applications
// only, names compared ignoring case); 2 another application of the type
// starts the same file. Executables are compared as the launch finds them
// (installed bin/, then PATH, ".exe" dropped), as files: a symlink or a hard
// link to the same file is the same executable. A failing call of the type
// ends the search without a conflict.
int FindApplicationConflict(glyphon::IInkType* inkType, bool isNew, std::string_view name,
                            std::string_view executable);

// The same file, once both are resolved as the launch resolves them.
bool SameExecutable(std::string_view a, std::string_view b);

enum class EntryField { Name, CommandLine };

struct EntryRefusal {
    unsigned stringId = 0;  // 0: accepted
    EntryField focus = EntryField::CommandLine;
};

// Trims both entries in place and checks them in the dialog's order: a new
// application's name, then the executable (named, then found), then the
// conflicts with the type's other applications.
EntryRefusal CheckApplicationEntry(glyphon::IInkType* inkType, bool isNew, std::string& name,
                                   std::string& commandLine);
