/*
 * Checks what was typed for an ink type's application before the entry is accepted.
 * CheckApplicationEntry trims both texts and lets the first failing check decide the refusal; the
 * search through the type's applications comes last, with an executable already known to resolve.
 * Executables are compared by file identity, not by spelling.
 */
#include "quenby/app/ApplicationEntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/process/Process.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"

namespace {

std::optional<struct stat> fileIdentity(std::string_view executable) {
    const auto path = zoq::platform::process::resolveProgram(executable);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

bool SameExecutable(std::string_view a, std::string_view b) {
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    // Inode numbers are unique only within one device, so both values must match. Two names that
    // can't be resolved are never the same, even when spelled alike.
    return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

int FindApplicationConflict(glyphon::IInkType* inkType, bool isNew, std::string_view name,
                            std::string_view executable) {
    using glyphon::Bstr;
    using glyphon::Variant;
    if (inkType == nullptr) {
        return 0;
    }
    std::int32_t count = 0;
    if (glyphon::FAILED(inkType->get_Count(&count))) {
        return 0;
    }
    // Positions start at 1 and the first conflict met wins: if "Draw" at 1 starts the same file
    // and "Paint" is at 2, a new "Paint" gives 2, not 1.
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IAppInfo> app;
        if (glyphon::FAILED(inkType->get_Item(Variant(i), &app)) || !app) {
            return 0;
        }
        Bstr appName;
        if (glyphon::FAILED(app->get_Name(&appName))) {
            return 0;
        }
        // When editing, the entry's own record has to be skipped, or its unchanged executable
        // would conflict with itself.
        if (EqualIgnoringCase(appName.str(), name)) {
            if (isNew) {
                return 1;
            }
            continue;  // the application being edited
        }
        Bstr commandLine;
        if (glyphon::FAILED(app->get_CommandLine(&commandLine))) {
            return 0;
        }
        const std::string other = ExecutableFromCommandLine(commandLine.str());
        if (!other.empty() && SameExecutable(other, executable)) {
            return 2;
        }
    }
    return 0;
}

EntryRefusal CheckApplicationEntry(glyphon::IInkType* inkType, bool isNew, std::string& name,
                                   std::string& commandLine) {
    namespace ids = quenby::ids;
    TrimSpaces(name);
    TrimSpaces(commandLine);
    // Trimming came first, so a name of spaces alone counts as empty.
    if (isNew && name.empty()) {
        return {ids::kNoName, EntryField::Name};
    }
    const std::string executable = ExecutableFromCommandLine(commandLine);
    if (executable.empty()) {
        return {ids::kNoExecutable};
    }
    if (!zoq::platform::process::resolveProgram(executable)) {
        return {ids::kExecutableMissing};
    }
    switch (FindApplicationConflict(inkType, isNew, name, executable)) {
        case 1:
            return {ids::kNameExists};
        case 2:
            return {ids::kSameExecutable};
        default:
            return {};
    }
}
