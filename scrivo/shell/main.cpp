#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>

#include "lumcore/recognition/VornRecognizer.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/Window.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/views/CInkSepView.h"
#include "scrivo/views/CSearchFrame.h"
#include "scrivo/views/CThumbnailFrame.h"

namespace {

// Turns SIGTERM and SIGINT (a session's end, a launcher stopping the
// program) into File > Exit, so that the program ends through its orderly
// end rather than being cut off.
class ExitOnTermination {
public:
    explicit ExitOnTermination(CScrivoApp& app) : app_(app) {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_[0] = pipe_[1] = -1;
            return;
        }
        writeEnd() = pipe_[1];
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(writeEnd(), &byte, 1);
        };
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char drained[16];
            while (::read(pipe_[0], drained, sizeof drained) > 0) {
            }
            requestExit();
        });
    }
    ~ExitOnTermination() {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        notifier_.reset();
        if (pipe_[0] >= 0) {
            ::close(pipe_[0]);
            ::close(pipe_[1]);
        }
    }
    ExitOnTermination(const ExitOnTermination&) = delete;
    ExitOnTermination& operator=(const ExitOnTermination&) = delete;

private:
    // A signal that comes while the program is still starting waits for the
    // main window to be shown: the start would show it again after an earlier
    // close.
    void requestExit() {
        if (QWidget* main = app_.mainWindow(); main != nullptr && main->isVisible()) {
            zoq::platform::ui::postCommand(main, CScrivoApp::ID_APP_EXIT);
            return;
        }
        QTimer::singleShot(kStartRetryMs, notifier_.get(), [this] { requestExit(); });
    }

    static int& writeEnd() {
        static int end = -1;
        return end;
    }

    static constexpr int kStartRetryMs = 100;
    CScrivoApp& app_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    // The main frame finds its view kinds' classes by name.
    RegisterSearchFrameClasses();
    RegisterThumbnailFrameClass();
    RegisterSeparatorClasses();
    int code = 0;
    {
        CScrivoApp app;
        const ExitOnTermination termination(app);
        code = app.run();
    }
    // The notebooks are gone with the application: the recognizers go now,
    // while their libraries stand, and not with the process's statics.
    MarrinManager::instance().releaseRecognizers();
    Lumora::Recognition::cleanUp();
    return code;
}
