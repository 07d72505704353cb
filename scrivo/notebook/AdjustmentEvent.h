#pragma once

// Tells a listener that a control the user adjusts (a slider, a number field,
// a toggle) has a new value. Made on the stack by the sender for one call; a
// listener that needs the value later copies it.
class AdjustmentEvent {
public:
    AdjustmentEvent(void* source, int kind, int value)
        : source_(source), kind_(kind), value_(value) {}
    virtual ~AdjustmentEvent() = default;
    AdjustmentEvent(const AdjustmentEvent&) = default;
    AdjustmentEvent& operator=(const AdjustmentEvent&) = default;

    // The control (or its window object) whose value changed; not owned.
    void* getSource() const { return source_; }
    // 0 in every event the program sends.
    int getKind() const { return kind_; }
    int getValue() const { return value_; }

private:
    void* source_;
    int kind_;
    int value_;
};

// Hears the new values of adjusted controls, once per change, on the UI thread.
class AdjustmentListener {
public:
    virtual ~AdjustmentListener() = default;
    virtual void adjustmentValueChanged(const AdjustmentEvent& event) = 0;
};
