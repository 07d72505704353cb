#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/DialogHost.h"

// What the program's dialog tests share: a host that records its message
// boxes and gives one answer, and a wait that keeps the event loop running.
namespace quenby::testing {

class RecordingHost : public DialogHost {
public:
    explicit RecordingHost(int answer = zoq::platform::ui::IDYES) : answer(answer) {}
    int messageBox(std::string_view text, unsigned type, QWidget*) override {
        messages.emplace_back(text);
        icons.push_back(type & 0xF0);
        return answer;
    }
    void beginModal() override {}
    void endModal() override {}
    std::vector<std::string> messages;
    std::vector<unsigned> icons;  // the MB_ICON… part of each box's type
    int answer;
};

// Runs the event loop until `condition` holds; false after `ms` without it.
template <class Condition>
bool spinUntil(Condition condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace quenby::testing
