#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/RuntimeClass.h"

// Integer commands and their update handlers. Every object that can take a
// command (application, document, view, frame, dialog) is a CmdTarget with a
// small table of handlers; onCmdMsg() routes a command through the targets
// behind it in the fixed order view, document, child frame, main frame,
// application. The same routing with a CmdUI asks the update handlers for the
// state of a menu item, tool button or dialog-bar control.
namespace zoq::platform::ui {

// The state an update handler sets for one command.
class CmdUI {
public:
    explicit CmdUI(unsigned id) : id_(id) {}

    // A probe asks only whether a command handler exists, without running it.
    static CmdUI probe(unsigned id) {
        CmdUI ui(id);
        ui.probe_ = true;
        return ui;
    }
    bool isProbe() const { return probe_; }

    unsigned id() const { return id_; }
    void enable(bool on = true) { enabled_ = on; }
    void setCheck(int state = 1) {
        check_ = state;
        checkSet_ = true;
    }  // 0 off, 1 on, 2 indeterminate
    void setRadio(bool on = true) {
        check_ = on ? 1 : 0;
        radio_ = true;
        checkSet_ = true;
    }
    void setText(std::string_view text) { text_ = std::string(text); }

    bool enabled() const { return enabled_; }
    int check() const { return check_; }
    bool radio() const { return radio_; }
    bool checkSet() const { return checkSet_; }
    const std::optional<std::string>& text() const { return text_; }

private:
    unsigned id_;
    bool enabled_ = true;
    int check_ = 0;
    bool radio_ = false;
    bool probe_ = false;
    bool checkSet_ = false;
    std::optional<std::string> text_;
};

class CmdTarget : public Object {
    ZOQ_UI_DECLARE_CLASS(CmdTarget)

public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CmdUI&)>;

    CmdTarget() = default;
    CmdTarget(const CmdTarget&) = delete;
    CmdTarget& operator=(const CmdTarget&) = delete;

    // Handlers of this target; a later entry for the same id comes first.
    void onCommand(unsigned id, Handler handler);
    void onCommandRange(unsigned first, unsigned last, RangeHandler handler);
    void onUpdate(unsigned id, UpdateHandler handler);
    void onUpdateRange(unsigned first, unsigned last, UpdateHandler handler);

    // Routes a command (ui == null) or an update request (ui given) and answers
    // whether some target handled it. Overrides add the targets behind this one.
    virtual bool onCmdMsg(unsigned id, CmdUI* ui);

    // Only this target's own table.
    bool dispatchOwn(unsigned id, CmdUI* ui);

    // Name used by the command recorder: the run-time class name.
    virtual std::string targetName() const { return runtimeClass().name; }

private:
    struct Entry {
        unsigned first;
        unsigned last;
        RangeHandler command;
        UpdateHandler update;
    };
    std::vector<Entry> entries_;
};

// Runs a command through the target's routing inside the exception guard;
// answers whether a handler took it.
bool executeCommand(CmdTarget& target, unsigned id);

// Fills `ui` from the update handlers reached from `target`. Without an update
// handler the command is enabled exactly when some command handler exists.
void updateCommandUI(CmdTarget& target, CmdUI& ui);

// Records, for tests, every target a command or update was offered to.
class CommandRecorder {
public:
    struct Visit {
        std::string target;
        unsigned id;
        bool update;  // an update request rather than the command itself
        bool handled;
    };

    CommandRecorder();   // becomes the recorder in use
    ~CommandRecorder();  // puts the previous one back
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    const std::vector<Visit>& visits() const { return visits_; }
    // The targets a command (not update) with this id visited, in order.
    std::vector<std::string> route(unsigned id) const;
    void clear() { visits_.clear(); }

    static CommandRecorder* current();
    void record(Visit visit) { visits_.push_back(std::move(visit)); }
    void truncate(std::size_t size) { visits_.resize(std::min(size, visits_.size())); }

private:
    std::vector<Visit> visits_;
    CommandRecorder* previous_;
};

}  // namespace zoq::platform::ui
