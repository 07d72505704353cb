#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/EventWait.h"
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

// Runs the event loop until `condition` holds; false after `ms` (grown by
// slowdown()) without it. The thread sleeps between events; a condition no
// event of this thread announces (a child's file, a bus name, a future) is
// looked at again every 10 ms.
template <class Condition>
bool spinUntil(Condition condition, int ms = 5000) {
    return zoq::test::processEventsUntil(condition, std::chrono::milliseconds(ms),
                                         std::chrono::milliseconds(10));
}

}  // namespace quenby::testing
