#include "platform/ui/framework/TerminationWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <csignal>

namespace zoq::platform::ui {
namespace {

constexpr std::array kEndingSignals{SIGTERM, SIGINT, SIGHUP};

// The self-pipe the handler writes to: a write is all a signal handler may do.
std::array<int, 2> endingPipe{-1, -1};
volatile std::sig_atomic_t endingAtOnce = 0;
volatile std::sig_atomic_t endingRequested = 0;

void onEndingSignal(int) {
    if (endingAtOnce != 0) {
        ::_exit(0);
    }
    endingRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endingPipe[1], &byte, 1);
}

}  // namespace

TerminationWatch::TerminationWatch(std::function<void()> end) : end_(std::move(end)) {
    if (endingPipe[0] >= 0 || ::pipe2(endingPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    endingAtOnce = 0;
    endingRequested = 0;
    notifier_ = std::make_unique<QSocketNotifier>(endingPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(endingPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A second signal while the program keeps its work changes nothing.
        if (ending_) {
            return;
        }
        ending_ = true;
        end_();
    });
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationWatch::~TerminationWatch() {
    if (!notifier_) {
        return;
    }
    endingAtOnce = 0;
    for (const int signal : kEndingSignals) {
        ::signal(signal, SIG_DFL);
    }
    notifier_.reset();
    ::close(endingPipe[0]);
    ::close(endingPipe[1]);
    endingPipe = {-1, -1};
}

void TerminationWatch::endAtOnce() {
    if (notifier_) {
        endingAtOnce = 1;
    }
}

void TerminationWatch::deferFromNow() {
    endingAtOnce = 0;
}

bool TerminationWatch::requested() const {
    return endingRequested != 0;
}

}  // namespace zoq::platform::ui
