#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/model/Stroke.h"

namespace Lumora::test {

inline InkArray<Point> pointsOf(std::initializer_list<std::pair<float, float>> coordinates) {
    InkArray<Point> points;
    for (const auto& [x, y] : coordinates) {
        points.add(Point(x, y));
    }
    return points;
}

inline Stroke strokeOf(std::int64_t time,
                       std::initializer_list<std::pair<float, float>> coordinates) {
    return Stroke(time, pointsOf(coordinates));
}

// The message of the exception of type E that the action throws.
template <class E = InkException>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "(nothing thrown)";
}

// Writes down what a scribble or stroke walk reports.
struct LogWalker : ScribbleWalker {
    void startStroke(std::int32_t n) override { log += "start " + std::to_string(n) + ";"; }
    void thruPoint(float x, float y) override {
        std::ostringstream os;
        os << x << ',' << y << ';';
        log += os.str();
    }
    void endStroke() override { log += "end;"; }
    std::string log;
};

// A one-stroke scribble through the given points.
inline Scribble scribbleOf(std::initializer_list<std::pair<float, float>> coordinates,
                           std::int64_t time = 100) {
    return Scribble(time, strokeOf(time, coordinates));
}

template <class T>
InkArray<T> arrayOf(std::initializer_list<T> items) {
    InkArray<T> array;
    for (const T& item : items) {
        array.add(item);
    }
    return array;
}

struct TestAttribute : Attribute {
    explicit TestAttribute(int v = 0) : value(v) {}
    Handle<Attribute> clone() override { return makeHandle<TestAttribute>(value); }
    Handle<Attribute> deepclone() override { return makeHandle<TestAttribute>(value); }
    const char* getAttributeName() const override { return "test.PageAttribute"; }
    int value;
};

// Writes each notice as a line: "added", "deleted 3", "moved 0 2" ...; a hook
// runs inside each notice so tests can look at the talker at that moment.
struct PageLog : PageListener {
    void updateAttributeChanged(const Page&) override { note("attributes"); }
    void updateScribbleAdded(const Page&, const Scribble&) override { note("added"); }
    void updateScribbleDeleted(const Page& page, const Scribble&, std::int32_t index) override {
        note("deleted " + std::to_string(index));
        countInside = page.scribbleCount();
    }
    void updatePageSizeChanged(const Page&, const PageSize&) override { note("size"); }
    void updateScribbleAttributeChanged(const Page&, const Scribble&) override {
        note("scribble attributes");
    }
    void note(const std::string& line) { lines.push_back(line); }

    std::vector<std::string> lines;
    std::int32_t countInside = -1;
};

struct PageSetLog : PageSetListener {
    void updateAttributeChanged(const PageSet&) override { lines.push_back("attributes"); }
    void updatePageAdded(const PageSet& set, const Page& page) override {
        lines.push_back("added");
        indexInside = set.indexOf(page);
    }
    void updatePageDeleted(const PageSet& set, const Page& page, std::int32_t index) override {
        lines.push_back("deleted " + std::to_string(index));
        countInside = set.pageCount();
        stillThere = set.pageAt(index) == page;
    }
    void updatePageMoved(const PageSet&, std::int32_t from, std::int32_t to) override {
        lines.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
    }

    std::vector<std::string> lines;
    std::int32_t countInside = -1;
    std::int32_t indexInside = -1;
    bool stillThere = false;
};

using Lines = std::vector<std::string>;

}  // namespace Lumora::test
