/*
 * Builds synthetic ink and a live clustering component for the tests. The free functions produce
 * point lists, which Stroke turns into a datum with its box and Page gathers into the stroke set
 * that the batch entry takes. Component runs CLInit, CLOpen, CLNew and CLDataClear in its
 * constructor and undoes the first three in reverse in its destructor. The structs handed to these
 * calls hold raw pointers into the fixture objects, so strings, vectors and specs are kept as
 * members and the objects are not copied.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Veldra.h"

namespace zoq::rec::cluster::test {

// One stroke as the controller hands it over: its points and the box around
// them. The datum points into the object, so strokes are not copied.
class Stroke {
public:
    explicit Stroke(const std::vector<std::pair<int32_t, int32_t>>& points) {
        for (auto [x, y] : points) {
            coords_.push_back(x);
            coords_.push_back(y);
        }
        datum_.size = sizeof(ClDatum);
        datum_.resolution = 254;
        // The box starts inside out, so the first point sets all four sides: (5, 7) then (2, 9)
        // gives left 2, right 5, bottom 7, top 9. A stroke without points keeps the inverted box.
        datum_.left = datum_.bottom = CL_MAX_INT;
        datum_.right = datum_.top = CL_MIN_INT;
        for (auto [x, y] : points) {
            datum_.left = std::min(datum_.left, x);
            datum_.right = std::max(datum_.right, x);
            datum_.bottom = std::min(datum_.bottom, y);
            datum_.top = std::max(datum_.top, y);
        }
        datum_.pointCount = static_cast<int32_t>(points.size());
        // Taken only after the last push_back, because a growing vector moves its buffer and would
        // leave the datum pointing at freed memory.
        datum_.points = coords_.empty() ? nullptr : coords_.data();
    }
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    ClDatum* datum() { return &datum_; }

private:
    std::vector<int32_t> coords_;
    ClDatum datum_{};
};

// A letter-like stroke: a zigzag over the box with `teeth` strokes up and down,
// a point every few units along each.
inline std::vector<std::pair<int32_t, int32_t>> zigzag(int32_t left, int32_t bottom, int32_t width,
                                                       int32_t height, int32_t teeth = 3,
                                                       int32_t pointsPerEdge = 8) {
    std::vector<std::pair<int32_t, int32_t>> points;
    const int32_t edges = 2 * teeth;
    for (int32_t e = 0; e < edges; ++e) {
        const bool up = e % 2 == 0;
        for (int32_t k = 0; k < pointsPerEdge; ++k) {
            // Multiplying before dividing spreads the rounding over the whole width. With the
            // defaults and width 30, step 9 (e = 1, k = 1) lands at left + 9 * 30 / 48 = left + 5.
            const int32_t x = left + (e * pointsPerEdge + k) * width / (edges * pointsPerEdge);
            // An edge stops one step short of its end, at 35 of 40 with 8 points; the next edge's
            // first point supplies the peak or the foot.
            const int32_t rise = k * height / pointsPerEdge;
            points.emplace_back(x, up ? bottom + rise : bottom + height - rise);
        }
    }
    // The loops end just before the right side (left + 29 for width 30), so this point completes
    // the box. As edges is twice teeth, it lies on the bottom.
    points.emplace_back(left + width, bottom + (edges % 2 == 0 ? 0 : height));
    return points;
}

// A looped letter like "o" or "e": one stroke from its top right round
// anticlockwise, a point every few units.
inline std::vector<std::pair<int32_t, int32_t>> loopLetter(int32_t left, int32_t bottom) {
    constexpr int32_t kSteps = 40;
    constexpr double kRadiusX = 12.0;
    constexpr double kRadiusY = 20.0;
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t k = 0; k <= kSteps; ++k) {
        // The angle runs from 0.8 to 6.8 radians, a little less than a full turn, so the loop
        // stays slightly open: it starts at (left + 20, bottom + 34) and ends at (left + 22,
        // bottom + 30).
        const double angle = 0.8 + 6.0 * k / kSteps;
        points.emplace_back(
            left + static_cast<int32_t>(std::lround(kRadiusX * (1 + std::cos(angle)))),
            bottom + static_cast<int32_t>(std::lround(kRadiusY * (1 + std::sin(angle)))));
    }
    return points;
}

// Returns steps + 1 points with both ends included. steps must be at least 1, since it is the
// divisor.
inline std::vector<std::pair<int32_t, int32_t>> segment(int32_t x0, int32_t y0, int32_t x1,
                                                        int32_t y1, int32_t steps) {
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t k = 0; k <= steps; ++k) {
        points.emplace_back(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
    }
    return points;
}

// The strokes of a page, and the controller's stroke set over them.
class Page {
public:
    ClDatum* add(const std::vector<std::pair<int32_t, int32_t>>& points) {
        strokes_.emplace_back(points);
        items_.push_back(strokes_.back().datum());
        // Count and items are refreshed on each add because items_ may have moved. A pointer from
        // handles() taken earlier can therefore dangle, while the one from set() stays good. The
        // count has 16 bits, which limits a page to 65535 strokes.
        set_.count = static_cast<uint16_t>(items_.size());
        set_.items = items_.data();
        return strokes_.back().datum();
    }
    MemDirectory* set() { return &set_; }
    void** handles() { return items_.data(); }
    int32_t size() const { return static_cast<int32_t>(items_.size()); }
    // Indexes the set as it stands now: a batch run puts the handles into record order, so
    // afterwards i need not be the order of adding.
    ClDatum* datum(int32_t i) { return static_cast<ClDatum*>(items_[i]); }

private:
    // A deque, because growing at the end leaves its elements in place; items_ points into them,
    // and Stroke can be neither copied nor moved.
    std::deque<Stroke> strokes_;
    std::vector<void*> items_;
    MemDirectory set_{};
};

// A component, an open context and one instance, made through the entries
// and released in order when the object goes.
class Component {
public:
    explicit Component(std::string dataDir = "/nonexistent-cluster-data",
                       std::vector<std::string> clusterItems = {}) {
        // Stored before controller_ is filled, which keeps a pointer to this string's characters.
        dataDir_ = std::move(dataDir);
        RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
        EXPECT_EQ(CLInit(nullptr, &init, nullptr), REC_SUCCESS);
        component_ = init.output;
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", dataDir_.c_str(), 0, 0, nullptr, 0, nullptr};
        controllerList_ = &controller_;
        setup_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 1, &controllerList_};
        RequestBlock open{sizeof(RequestBlock), &setup_, nullptr};
        // The status is kept, not expected to be a success, so a test can provoke a refusal and
        // read openStatus(). No instance is made in that case and instance() returns null.
        openStatus_ = CLOpen(component_, &open, nullptr);
        open_ = open.output;
        if (openStatus_ == REC_SUCCESS) {
            newStatus_ = makeInstance(std::move(clusterItems));
        }
        if (instance_ != nullptr) {
            EXPECT_EQ(CLDataClear(instance_, nullptr, nullptr), REC_SUCCESS);
        }
    }
    // Releases the instance, then the open context, then the component, each of the first two only
    // if it was made. Tests that look for a written model file end the Component's scope first.
    ~Component() {
        if (instance_ != nullptr) {
            EXPECT_EQ(CLFree(instance_, nullptr, nullptr), REC_SUCCESS);
        }
        if (open_ != nullptr) {
            EXPECT_EQ(CLClose(open_, nullptr, nullptr), REC_SUCCESS);
        }
        EXPECT_EQ(CLTerm(component_, nullptr, nullptr), REC_SUCCESS);
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    int32_t openStatus() const { return openStatus_; }
    int32_t newStatus() const { return newStatus_; }
    void* component() const { return component_; }
    void* open() const { return open_; }
    ClInstance* instance() const { return static_cast<ClInstance*>(instance_); }

    // On-line CLDatumAdd; the status the controller would have preset.
    ClDatumParams add(const ClDatum* datum, uint8_t temporal = 0, int32_t presetStatus = 2) {
        // Returned by value after the call, so the caller sees whatever the entry wrote over the
        // preset fields.
        ClDatumParams params{};
        params.datum = datum;
        params.status = presetStatus;
        params.temporalMode = temporal;
        EXPECT_EQ(CLDatumAdd(instance_, &params, nullptr), REC_SUCCESS);
        return params;
    }

    int32_t config(uint32_t item, int32_t& value) {
        ClConfigParams params{sizeof(ClConfigParams), item, value, nullptr};
        const int32_t status = CLConfig(instance_, &params, nullptr);
        // value goes in and comes back out, whatever the status. get() relies on this to read an
        // item, while set() drops what comes back.
        value = params.value;
        return status;
    }
    int32_t get(uint32_t item) {
        int32_t value = 0;
        EXPECT_EQ(config(item, value), REC_SUCCESS);
        return value;
    }
    void set(uint32_t item, int32_t value) { EXPECT_EQ(config(item, value), REC_SUCCESS); }

private:
    int32_t makeInstance(std::vector<std::string> clusterItems) {
        items_ = std::move(clusterItems);
        itemPointers_.clear();
        for (std::string& item : items_) {
            // The pointers lead into the strings of items_, so items_ must be in its final place
            // first and stay unchanged afterwards.
            itemPointers_.push_back(item.data());
        }
        cluster_ = ComponentSpec{sizeof(ComponentSpec),
                                 "cluster",
                                 "",
                                 "",
                                 0,
                                 static_cast<uint32_t>(itemPointers_.size()),
                                 itemPointers_.data(),
                                 0,
                                 nullptr};
        clusterList_ = &cluster_;
        attributes_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 1, &clusterList_};
        ClNewParams params{sizeof(ClNewParams), nullptr, &attributes_};
        const int32_t status = CLNew(open_, &params, nullptr);
        // Stored even when CLNew fails, so the destructor frees any instance that was handed back.
        instance_ = params.instance;
        return status;
    }

    std::string dataDir_;
    ComponentSpec controller_{};
    ComponentSpec* controllerList_ = nullptr;
    SetupInfo setup_{};
    std::vector<std::string> items_;
    std::vector<char*> itemPointers_;
    ComponentSpec cluster_{};
    ComponentSpec* clusterList_ = nullptr;
    SetupInfo attributes_{};
    void* component_ = nullptr;
    void* open_ = nullptr;
    void* instance_ = nullptr;
    int32_t openStatus_ = REC_SUCCESS;
    int32_t newStatus_ = REC_SUCCESS;
};

}  // namespace zoq::rec::cluster::test
