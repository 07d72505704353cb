#pragma once

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The command line of the transfer program: after '-' or '/', "RegServer"
// or "UnregServer" up to the end of the line (any case) registers or
// unregisters the bus activation; anything else starts the program.
enum class ServerSwitch { None, RegServer, UnregServer };
ServerSwitch parseServerSwitch(std::string_view commandLine);

// The program's command line as one text (the arguments joined by blanks).
std::string joinArguments(int argc, char** argv);

// What start-up reaches outside the process, replaceable by tests.
struct QuenbyStartHooks {
    // Starts the device link; 0 when it started.
    std::function<int()> startLink;
    std::function<void()> stopLink;
    // How long a start waits for an instance lock whose holder does not
    // answer on this session bus before it says so and ends.
    int lockWaitMs = 20000;
};

class CApplication;
class CMainWindow;
class DispatchDialogs;
class QuenbyService;
class UploadDispatcher;
struct QuenbyEnvironment;

// The running program as start-up builds it once the link is up: its own
// archive, served on the bus, the main window with the receiver, and the
// dispatch of uploads by ink type. Tests build it over a link of their own.
class QuenbyRuntime {
public:
    // `environment`'s dispatch and type editing are this runtime's own.
    QuenbyRuntime(QDBusConnection connection, QuenbyEnvironment environment);
    // Stops the receiver, then drops the archive.
    ~QuenbyRuntime();
    QuenbyRuntime(const QuenbyRuntime&) = delete;
    QuenbyRuntime& operator=(const QuenbyRuntime&) = delete;

    CMainWindow& window() { return *window_; }
    const std::shared_ptr<CApplication>& application() const { return application_; }

private:
    std::shared_ptr<CApplication> application_;
    std::unique_ptr<QuenbyService> service_;
    std::unique_ptr<CMainWindow> window_;
    std::unique_ptr<DispatchDialogs> dialogs_;
    std::unique_ptr<UploadDispatcher> dispatcher_;
};

// Entry point of the program, with a Qt application already made. Answers
// the exit code.
int runQuenby(const std::vector<std::string>& arguments, const QuenbyStartHooks& hooks);
