#include "quenby/app/ApplicationEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testing/TempDir.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/tests/FakeInkType.h"

namespace {

namespace fs = std::filesystem;
namespace ids = quenby::ids;

class ApplicationEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "path");
        fs::create_directories(root_ / "folder");
        for (const fs::path& p :
             {root_ / "bin" / "Reminder", root_ / "path" / "inkview", root_ / "other"}) {
            std::ofstream(p) << "#!/bin/sh\n";
            ::chmod(p.c_str(), 0755);
        }
        fs::create_symlink(root_ / "path" / "inkview", root_ / "viewlink");
        fs::create_hard_link(root_ / "path" / "inkview", root_ / "viewhard");
    }

    zoq::test::TempDir root_;
    zoq::test::ScopedEnv install_{"ZOQ_INSTALL_ROOT", root_.path().string()};
    zoq::test::ScopedEnv path_{"PATH", (root_ / "path").string()};
};

TEST_F(ApplicationEntryTest, RefusesInTheDialogsOrder) {
    quenby::testing::FakeInkType type({{"Viewer", "inkview -x %1"}, {"Remind", "Reminder.exe"}});
    const std::string other = (root_ / "other").string();
    struct Case {
        bool isNew;
        std::string name;
        std::string commandLine;
        unsigned refusal;
        EntryField focus = EntryField::CommandLine;
    } cases[] = {
        {true, "  ", "nothing", ids::kNoName, EntryField::Name},
        {false, "", other, 0},  // an existing application is never refused for its name
        {true, "New", "\"\"", ids::kNoExecutable},
        {true, "New", "  ", ids::kNoExecutable},
        {true, "New", (root_ / "folder").string(), ids::kExecutableMissing},
        {true, "New", "missing-program %1", ids::kExecutableMissing},
        {true, "viewer", other, ids::kNameExists},
        {true, "New", (root_ / "viewlink").string() + " %1", ids::kSameExecutable},
        {true, "New", (root_ / "viewhard").string(), ids::kSameExecutable},
        {true, "New", (root_ / "bin" / "Reminder").string(), ids::kSameExecutable},
        {false, "Viewer", "inkview -y", 0},  // its own executable
        {true, "New", "\"" + other + "\" -a \"%1\"", 0},
    };
    for (Case& c : cases) {
        std::string name = c.name;
        std::string commandLine = c.commandLine;
        const EntryRefusal refusal = CheckApplicationEntry(&type, c.isNew, name, commandLine);
        EXPECT_EQ(refusal.stringId, c.refusal) << c.name << " / " << c.commandLine;
        if (c.refusal != 0) {
            EXPECT_EQ(refusal.focus, c.focus) << c.commandLine;
        }
    }
}

TEST_F(ApplicationEntryTest, WithoutAnInkTypeAnythingThatStartsPasses) {
    for (const char* line : {"Reminder.exe", "inkview %1", "Reminder"}) {
        std::string name = "App";
        std::string commandLine = line;
        EXPECT_EQ(CheckApplicationEntry(nullptr, true, name, commandLine).stringId, 0u) << line;
    }
    std::string name = " App ";
    std::string commandLine = "  inkview  ";
    CheckApplicationEntry(nullptr, true, name, commandLine);
    EXPECT_EQ(name, "App");
    EXPECT_EQ(commandLine, "inkview");
}

}  // namespace
