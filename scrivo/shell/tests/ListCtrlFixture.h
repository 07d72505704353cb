#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/shell/CQVListCtrl.h"
#include "scrivo/shell/ColumnHandlers.h"

namespace listtest {

// Rows of texts, dates and checks behind the list's columns; records what
// the handlers ask and store.
class Rows : public CComboTextColumnHandler::ComboTextCallback,
             public CDateColumnHandler::DateCallback,
             public CCheckColumnHandler::CheckCallback {
public:
    std::vector<std::string> texts;
    std::vector<std::int64_t> dates;
    std::vector<bool> checks;
    std::vector<std::string> choices;
    std::vector<bool> sorts;  // the directions asked for
    std::set<int> asked;      // rows whose text was asked for
    int stored = 0;

    std::string GetText(int item, int, std::uintptr_t) override {
        asked.insert(item);
        return item >= 0 && std::size_t(item) < texts.size() ? texts[std::size_t(item)] : "";
    }
    bool SetText(int item, int, std::uintptr_t, std::string_view text) override {
        texts.at(std::size_t(item)) = std::string(text);
        ++stored;
        return true;
    }
    std::vector<std::string> GetChoices(int, int, std::uintptr_t) override { return choices; }
    std::int64_t GetDate(int item, int, std::uintptr_t) override {
        return std::size_t(item) < dates.size() ? dates[std::size_t(item)] : 0;
    }
    bool SetDate(int item, int, std::uintptr_t, std::int64_t time) override {
        dates.at(std::size_t(item)) = time;
        ++stored;
        return true;
    }
    bool GetCheck(int item, int, std::uintptr_t) override {
        return std::size_t(item) < checks.size() && checks[std::size_t(item)];
    }
    bool SetCheck(int item, int, std::uintptr_t, bool check) override {
        checks.at(std::size_t(item)) = check;
        ++stored;
        return true;
    }
    bool SortItems(zoq::platform::ui::ListCtrl*, int, bool ascending) override {
        sorts.push_back(ascending);
        return true;
    }
};

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override { zoq::platform::ui::fixSystemLook(true); }
    void TearDown() override { zoq::platform::ui::fixSystemLook(false); }

    // A shown list of `count` rows under columns of 120 pixels, each with a
    // text handler over `rows`.
    void fill(int count, int columns = 3) {
        rows.texts.clear();
        for (int i = 0; i < count; ++i) {
            rows.texts.push_back("row " + std::to_string(i));
        }
        rows.dates.assign(std::size_t(count), 0);
        rows.checks.assign(std::size_t(count), false);
        list.setOwnerData(true);
        for (int c = 0; c < columns; ++c) {
            list.insertColumn(c, "Column " + std::to_string(c), zoq::platform::ui::LVCFMT_LEFT,
                              120);
            list.SetColumnHandler(c, std::make_unique<CTextColumnHandler>(&list, c, &rows));
        }
        list.setItemCountEx(count);
        list.resize(400, 300);
        list.show();
    }

    // Sizes the list so that exactly `rowsPerPage` rows fit.
    void fitRows(int rowsPerPage) {
        const int wanted = rowsPerPage * list.rowHeight() + list.rowHeight() / 2;
        list.resize(list.width(), list.height() + wanted - list.viewport()->height());
        QApplication::processEvents();
    }

    bool key(int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        return list.preTranslateKey(event);
    }

    // Selects and focuses one row, with the focus cell in `column`.
    void focusCell(int row, int column) {
        list.setItemState(row, zoq::platform::ui::LVIS_SELECTED | zoq::platform::ui::LVIS_FOCUSED,
                          zoq::platform::ui::LVIS_SELECTED | zoq::platform::ui::LVIS_FOCUSED);
        list.SetFocusColumn(column);
    }

    QImage shot() { return list.viewport()->grab().toImage(); }

    Rows rows;
    CQVListCtrl list;
};

}  // namespace listtest
