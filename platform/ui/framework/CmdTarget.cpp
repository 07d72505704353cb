#include "platform/ui/framework/CmdTarget.h"

#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(CmdTarget, Object)

void CmdTarget::onCommand(unsigned id, Handler handler) {
    entries_.push_back({id, id, [h = std::move(handler)](unsigned) { h(); }, {}});
}

void CmdTarget::onCommandRange(unsigned first, unsigned last, RangeHandler handler) {
    entries_.push_back({first, last, std::move(handler), {}});
}

void CmdTarget::onUpdate(unsigned id, UpdateHandler handler) {
    entries_.push_back({id, id, {}, std::move(handler)});
}

void CmdTarget::onUpdateRange(unsigned first, unsigned last, UpdateHandler handler) {
    entries_.push_back({first, last, {}, std::move(handler)});
}

bool CmdTarget::dispatchOwn(unsigned id, CmdUI* ui) {
    const bool probe = ui != nullptr && ui->isProbe();
    bool handled = false;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (id < it->first || id > it->last) {
            continue;
        }
        if (ui != nullptr && !probe && it->update) {
            it->update(*ui);
            handled = true;
            break;
        }
        if ((ui == nullptr || probe) && it->command) {
            if (!probe) {
                it->command(id);
            }
            handled = true;
            break;
        }
    }
    if (CommandRecorder* recorder = CommandRecorder::current(); recorder != nullptr && !probe) {
        recorder->record({targetName(), id, ui != nullptr, handled});
    }
    return handled;
}

bool CmdTarget::onCmdMsg(unsigned id, CmdUI* ui) {
    return dispatchOwn(id, ui);
}

bool executeCommand(CmdTarget& target, unsigned id) {
    bool handled = false;
    runGuarded("command", [&] { handled = target.onCmdMsg(id, nullptr); });
    return handled;
}

void updateCommandUI(CmdTarget& target, CmdUI& ui) {
    bool handled = false;
    runGuarded("command update", [&] { handled = target.onCmdMsg(ui.id(), &ui); });
    if (handled) {
        return;
    }
    // No update handler: enabled exactly when a command handler would take it.
    CmdUI probe = CmdUI::probe(ui.id());
    bool hasHandler = false;
    runGuarded("command update", [&] { hasHandler = target.onCmdMsg(ui.id(), &probe); });
    ui.enable(hasHandler);
}

namespace {
CommandRecorder* currentRecorder = nullptr;
}  // namespace

CommandRecorder::CommandRecorder() : previous_(currentRecorder) {
    currentRecorder = this;
}
CommandRecorder::~CommandRecorder() {
    currentRecorder = previous_;
}
CommandRecorder* CommandRecorder::current() {
    return currentRecorder;
}

std::vector<std::string> CommandRecorder::route(unsigned id) const {
    std::vector<std::string> targets;
    for (const Visit& visit : visits_) {
        if (visit.id == id && !visit.update) {
            targets.push_back(visit.target);
        }
    }
    return targets;
}

}  // namespace zoq::platform::ui
