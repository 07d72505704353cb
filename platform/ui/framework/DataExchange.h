#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

// Data exchange between a dialog's members and its controls, by control id.
// Loading (saving == false) puts the values into the controls; saving reads
// and validates them. A failed validation shows its message, puts the focus
// on the control and stops the exchange: run() then answers false.
namespace zoq::platform::ui {

class DataExchange {
public:
    DataExchange(QWidget* root, bool saving) : root_(root), saving_(saving) {}

    bool saving() const { return saving_; }

    // Runs the exchange; false when a validation failed.
    bool run(const std::function<void()>& exchange);

    // Line edits, labels, editable combo boxes, buttons (their text).
    void text(int id, std::string& value);
    // A whole number in a line edit or spin box.
    void number(int id, int& value);
    // Check boxes: 0 off, 1 on, 2 indeterminate.
    void check(int id, int& value);
    // The radio buttons with ids first, first + 1, ...: index of the checked one, -1 none.
    void radio(int firstId, int& value);
    // Current row of a combo box or list.
    void selection(int id, int& index);

    // Validation, only while saving.
    void range(int id, int value, int min, int max);
    void maxChars(int id, const std::string& value, int max);

    // Shows `message`, focuses the control and stops the exchange.
    [[noreturn]] void fail(int id, std::string_view message);

private:
    struct Failure {};
    QWidget* control(int id) const;
    QWidget* root_;
    bool saving_;
};

}  // namespace zoq::platform::ui
