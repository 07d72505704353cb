/*
 * Turns the ink on a page set into field values. For each field, recognize takes the region under
 * the field's box, hands its scribbles to the field and then adjusts the resulting value by the
 * field's SQL type. When recomputing is asked for, ink that crosses a box border is chosen again
 * with the help of getAdjacentBoxes. ExclusiveGroup carries its state from one field to the next,
 * so the boxes of a group must follow one another in form order, from the opening one to the
 * closing one.
 */
#include "lumcore/forms/FormBase.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lumcore/io/IOProgress.h"
#include "lumcore/model/BoundingBoxRegion.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    // substr stops at the end of the text, so a text shorter than the prefix just compares
    // unequal; a type such as CHAR(10) matches CHAR.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.substr(0, p.size()) == p; });
}

// Sets `field`'s value to what `keep` leaves of it, unless that is empty.
template <class Keep>
void clean(Field& field, Keep&& keep) {
    std::string cleaned;
    for (char c : field.value()) {
        if (keep(c)) {
            cleaned += c;
        }
    }
    if (!cleaned.empty() && cleaned != field.value()) {
        field.setValue(cleaned);
    }
}

// At most one ticked box per group of exclusive tick boxes: the one ticked last.
class ExclusiveGroup {
public:
    void apply(ExclusiveBooleanField& field, const BoundingBoxRegion& region,
               const Handle<Field>& handle) {
        if (field.getPosition() == ExclusiveBooleanField::opensGroup) {
            open_ = true;
            chosen_ = {};
        }
        if (open_ && field.value() == "1") {
            const std::int64_t time = region.scribbleAt(region.scribbleCount() - 1).getTimestamp();
            if (!chosen_) {
                choose(handle, time);
            } else if (chosenTime_ > time) {
                // On equal times the later field wins: after a tick at 50, one at 30 is reset
                // here, while one at 50 or 70 takes its place.
                field.resetValue(false);
            } else {
                // The cast holds because choose only receives a handle that came in together with
                // its ExclusiveBooleanField.
                static_cast<ExclusiveBooleanField&>(*chosen_).resetValue(false);
                choose(handle, time);
            }
        }
        // Tested after the comparison, so that the closing box still competes within its group.
        if (field.getPosition() == ExclusiveBooleanField::closesGroup) {
            open_ = false;
            chosen_ = {};
        }
    }

private:
    void choose(const Handle<Field>& field, std::int64_t time) {
        chosen_ = field;
        chosenTime_ = time;
    }

    bool open_ = false;
    Handle<Field> chosen_;
    std::int64_t chosenTime_ = 0;
};

struct Sides {
    std::vector<BoundingBox> lowerY, higherY, lowerX, higherX;
};

// Adds `f` to a side's boxes unless one lies entirely nearer; drops those
// that `f` lies entirely nearer than.
template <class Nearer>
void merge(std::vector<BoundingBox>& side, const BoundingBox& f, Nearer&& nearer) {
    // No box in the list lies entirely nearer than another, so nothing has been erased yet when an
    // older box causes the return. For lower y, 40..60 evicts 10..30, while 50..70 then stays
    // beside 40..60 because the two overlap.
    for (auto e = side.begin(); e != side.end();) {
        if (nearer(f, *e)) {
            e = side.erase(e);
        } else if (nearer(*e, f)) {
            return;
        } else {
            ++e;
        }
    }
    side.push_back(f);
}

}  // namespace

FormInterface::~FormInterface() = default;
FormBase::~FormBase() = default;

int FormBase::recognize(const PageSet& pages, int firstPage, bool recompute, bool reportProgress) {
    int k = 1;
    ExclusiveGroup group;
    for (std::int32_t i = 0; i < size(); ++i) {
        const Handle<Field> field = at(i);
        // Field pages count from the form's first page: with firstPage 3, a field on page 1 is
        // read from page 4 of the set.
        BoundingBoxRegion region(pages.pageAt(firstPage + field->page()), field->bound());
        InkArray<Scribble> scribbles = region.scribbles();
        if (recompute && k > 1) {
            this->recompute(field->bound(), scribbles, region);
        }
        field->setValue(scribbles);
        const std::string type = field->typeAsString();
        auto* exclusive = dynamic_cast<ExclusiveBooleanField*>(field.get());
        if (type == "BIT" && exclusive) {
            group.apply(*exclusive, region, field);
        } else if (startsWithAny(type, {"LONGVARCHAR", "VARCHAR", "CHAR"})) {
            clean(*field, [](char c) { return c != '\''; });
        } else if (startsWithAny(type, {"TINYINT", "BIGINT", "NUMERIC", "DECIMAL", "INTEGER",
                                        "SMALLINT", "FLOAT", "REAL", "DOUBLE", "CURRENCY"})) {
            clean(*field, [](char c) { return c >= '0' && c <= '9'; });
        }
        if (reportProgress && listener_) {
            listener_->progress(IOProgress(size(), k));
        }
        ++k;
    }
    return k;
}

InkArray<BoundingBox> FormBase::getAdjacentBoxes(const BoundingBox& h) const {
    Sides sides;
    for (std::int32_t i = 0; i < size(); ++i) {
        const BoundingBox f = at(i)->bound();
        // A box that shares part of the x range can only be a neighbour in y, one that shares only
        // the y range a neighbour in x, and a diagonal one is neither.
        const bool inX = f.lx() <= h.ux() && f.ux() >= h.lx();
        const bool inY = f.ly() <= h.uy() && f.uy() >= h.ly();
        if (inX) {
            if (f.uy() <= h.ly()) {
                merge(sides.lowerY, f,
                      [](const BoundingBox& a, const BoundingBox& b) { return a.ly() >= b.uy(); });
            } else if (f.ly() >= h.uy()) {
                merge(sides.higherY, f,
                      [](const BoundingBox& a, const BoundingBox& b) { return b.ly() >= a.uy(); });
            }
        } else if (inY) {
            if (f.ux() <= h.lx()) {
                merge(sides.lowerX, f,
                      [](const BoundingBox& a, const BoundingBox& b) { return a.lx() >= b.ux(); });
            } else if (f.lx() >= h.ux()) {
                merge(sides.higherX, f,
                      [](const BoundingBox& a, const BoundingBox& b) { return b.lx() >= a.ux(); });
            }
        }
    }
    InkArray<BoundingBox> result;
    for (const auto* side : {&sides.lowerY, &sides.higherY, &sides.lowerX, &sides.higherX}) {
        for (const BoundingBox& box : *side) {
            result.add(box);
        }
    }
    return result;
}

bool FormBase::recompute(const BoundingBox& box, InkArray<Scribble>& scribbles,
                         BoundingBoxRegion& region) {
    // Without any scribbles this stays true, and the region is left as it is.
    bool allWithin = true;
    for (std::int32_t i = 0; i < scribbles.size() && allWithin; ++i) {
        allWithin = region.contains(scribbles.at(i));
    }
    if (allWithin) {
        return false;
    }
    region.computeScribbles(getAdjacentBoxes(box));
    // The caller may have passed the region's own array, which then already holds the new choice.
    if (&scribbles != &region.scribbles()) {
        scribbles = region.scribbles();
    }
    return true;
}

// Fills one field from the page given, whatever page the field names, and without the adjustments
// by type that recognize makes.
void FormBase::setValueInContext(Handle<Field>& field, const Page& page, bool recompute) {
    BoundingBoxRegion region(page, field->bound());
    InkArray<Scribble> scribbles = region.scribbles();
    if (recompute) {
        this->recompute(field->bound(), scribbles, region);
    }
    field->setValue(scribbles);
}

}  // namespace Lumora
