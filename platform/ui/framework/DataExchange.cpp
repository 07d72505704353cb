/*
 * Moves values between a dialog's variables and its Qt controls, in the direction fixed by
 * saving_. The caller lists its fields inside the function given to run(); a field call finds its
 * control by id and then either fills it or reads it back. While saving, a rejected value goes
 * through fail(), whose exception unwinds to run(): fields listed later are not read, and those
 * listed earlier keep their new values. A control that is missing or of the wrong kind for a field
 * call raises std::logic_error instead, which run() lets through.
 */
#include "platform/ui/framework/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DialogTemplate.h"

namespace zoq::platform::ui {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
}  // namespace

// Failure carries no data because the message has already been shown when it is thrown, so false
// is all the caller needs.
bool DataExchange::run(const std::function<void()>& exchange) {
    try {
        exchange();
        return true;
    } catch (const Failure&) {
        return false;
    }
}

QWidget* DataExchange::control(int id) const {
    QWidget* widget = findControl(root_, id);
    if (widget == nullptr) {
        throw std::logic_error("dialog has no control " + std::to_string(id));
    }
    return widget;
}

// The focus moves after the message has been answered, and a line edit gets its text selected so
// that typing replaces it. The lookup uses findControl() and not control(), so an unknown id still
// ends in Failure and not in std::logic_error.
void DataExchange::fail(int id, std::string_view message) {
    messageBox(message, MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* widget = findControl(root_, id)) {
        widget->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->selectAll();
        }
    }
    throw Failure{};
}

// The void casts give both arms of each ?: the same type, as the setters return nothing.
void DataExchange::text(int id, std::string& value) {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        saving_ ? void(value = edit->text().toStdString()) : edit->setText(qs(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Loading a combo box that is not editable selects the entry with this text; if there is
        // none, the selection stays as it was.
        saving_ ? void(value = combo->currentText().toStdString())
                : combo->setCurrentText(qs(value));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        saving_ ? void(value = label->text().toStdString()) : label->setText(qs(value));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        saving_ ? void(value = plain->toPlainText().toStdString()) : plain->setPlainText(qs(value));
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        saving_ ? void(value = rich->toPlainText().toStdString()) : rich->setPlainText(qs(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        saving_ ? void(value = button->text().toStdString()) : button->setText(qs(value));
    } else {
        throw std::logic_error("control " + std::to_string(id) + " holds no text");
    }
}

void DataExchange::number(int id, int& value) {
    QWidget* widget = control(id);
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        // Qt clamps a loaded value to the spin box's range: 150 in a box from 0 to 99 shows as 99.
        saving_ ? void(value = spin->value()) : spin->setValue(value);
        return;
    }
    if (!saving_) {
        std::string text = std::to_string(value);
        this->text(id, text);
        return;
    }
    std::string text;
    this->text(id, text);
    bool ok = false;
    // Blanks around the number are dropped, so " 42 " gives 42; empty text, "12a" and numbers too
    // large for an int clear ok.
    const int parsed = QString::fromStdString(text).trimmed().toInt(&ok);
    if (!ok) {
        fail(id, "Please enter a whole number.");
    }
    // Reached only with a parsed number, since fail() throws; bad input leaves value as it was.
    value = parsed;
}

void DataExchange::check(int id, int& value) {
    auto* box = qobject_cast<QCheckBox*>(control(id));
    if (box == nullptr) {
        throw std::logic_error("control " + std::to_string(id) + " is no check box");
    }
    if (saving_) {
        value = box->checkState() == Qt::Checked            ? 1
                : box->checkState() == Qt::PartiallyChecked ? 2
                                                            : 0;
    } else {
        // Loading 2 turns the third state on; any other value leaves the box's own setting alone.
        box->setTristate(value == 2 || box->isTristate());
        box->setCheckState(value == 1   ? Qt::Checked
                           : value == 2 ? Qt::PartiallyChecked
                                        : Qt::Unchecked);
    }
}

void DataExchange::radio(int firstId, int& value) {
    std::vector<QRadioButton*> group;
    // The group ends at the first id that is missing or no radio button, so its ids must be
    // consecutive. With radio buttons 1001 to 1003 and a line edit 1004 the group has three, and a
    // checked 1002 is saved as 1.
    for (int id = firstId;; ++id) {
        auto* button = qobject_cast<QRadioButton*>(findControl(root_, id));
        if (button == nullptr) {
            break;
        }
        group.push_back(button);
    }
    if (group.empty()) {
        throw std::logic_error("no radio button " + std::to_string(firstId));
    }
    if (saving_) {
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked()) {
                value = int(i);
            }
        }
        return;
    }
    // A value of -1, or one past the end of the group, matches no index and so clears all its
    // buttons.
    for (std::size_t i = 0; i < group.size(); ++i) {
        // Radio buttons in one parent are exclusive; clearing needs that off.
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(int(i) == value);
        group[i]->setAutoExclusive(true);
    }
}

// An index of -1 stands for no selection in both directions.
void DataExchange::selection(int id, int& index) {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        saving_ ? void(index = combo->currentIndex()) : combo->setCurrentIndex(index);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        saving_ ? void(index = list->currentRow()) : list->setCurrentRow(index);
    } else {
        throw std::logic_error("control " + std::to_string(id) + " has no selection");
    }
}

// Tests the variable and not the control, so call it after number() for the same id. Both bounds
// are allowed: for 1 to 10, 10 passes and 11 fails.
void DataExchange::range(int id, int value, int min, int max) {
    if (saving_ && (value < min || value > max)) {
        fail(id, "Please enter a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ".");
    }
}

void DataExchange::maxChars(int id, const std::string& value, int max) {
    // Counts UTF-16 units, not the bytes of the std::string: "é" is one here but two bytes in
    // UTF-8.
    if (saving_ && QString::fromStdString(value).size() > max) {
        fail(id, "Please enter no more than " + std::to_string(max) + " characters.");
    }
    if (!saving_) {
        if (auto* edit = qobject_cast<QLineEdit*>(findControl(root_, id))) {
            // Keeps the user from typing past the limit; Qt also cuts text already in the edit
            // down to it.
            edit->setMaxLength(max);
        }
    }
}

}  // namespace zoq::platform::ui
