/*
 * Looks for sharp falls in vertical position along a page's scribbles and reports them as
 * separations. Each scribble gives one y sample, which the base value class smooths, differences,
 * smooths again and hands to processValue; tailPass delivers the last indexes and then calls
 * processEnd. An untrained separator reports the single steepest fall, a trained one the strongest
 * index of each run of falls beyond a threshold. That threshold comes from the same smoothing run
 * over other pages, so trainOn belongs before the walk.
 */
#include "lumcore/recognition/OverwrittenInkSeparator.h"

#include <algorithm>
#include <cmath>

#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

std::int32_t separatorWindowLength(std::int32_t count) {
    if (count <= 1) {
        return 0;
    }
    // Kept as this double expression: its rounding decides the borders.
    const double t = (std::log(static_cast<double>(count)) * -5.0) / std::log(10.0);
    // The cast truncates toward zero: 30 scribbles give t near -7.39 and n = 8, made 9 so that the
    // window has a middle; 2 scribbles give 2, raised to 3.
    std::int32_t n = 1 - static_cast<std::int32_t>(t);
    if (n < 3) {
        n = 3;
    } else if (n % 2 == 0) {
        ++n;
    }
    return n;
}

namespace {

// Halfway between the heights where the scribble starts and ends. It needs at least one stroke,
// and points in the first and last.
float sampleOf(const Scribble& scribble) {
    const Stroke first = scribble.strokeAt(0);
    const Stroke last = scribble.strokeAt(scribble.strokeCount() - 1);
    const float top = first.pointAt(0).y();
    const float bottom = last.pointAt(last.pointCount() - 1).y();
    return (top + bottom) * 0.5f;
}

// Standard deviation from running sums alone, so no values need keeping: 1 and 3 give sqrt(10 / 2
// - 2 * 2) = 1. The count must not be zero.
float spread(float sum, float squares, std::int32_t count) {
    const float mean = sum / static_cast<float>(count);
    return std::sqrt(squares / static_cast<float>(count) - mean * mean);
}

}  // namespace

OverwritingSeparatorBase::~OverwritingSeparatorBase() = default;

InkProcessorValue::~InkProcessorValue() = default;

// A window of 0 leaves both rings empty; takeSample and tailPass then return early, since slot
// would divide by zero.
void InkProcessorValue::reset(std::int32_t count) {
    n_ = separatorWindowLength(count);
    samples_ = values_ = 0;
    sum_ = squares_ = previous_ = 0;
    sampleRing_.assign(static_cast<std::size_t>(n_), 0.0f);
    differenceRing_.assign(static_cast<std::size_t>(n_), 0.0f);
}

void InkProcessorValue::count(float value, std::int32_t index) {
    ++values_;
    sum_ += value;
    squares_ += value * value;
    processValue(value, index);
}

void InkProcessorValue::takeSample(const Scribble& scribble) {
    if (n_ == 0) {
        return;
    }
    const float y = sampleOf(scribble);
    const std::int32_t k = samples_;
    const std::int32_t h = n_ / 2;
    sampleSlot(k) = y;
    // The newest index with h samples after it. With n_ = 5, sample 4 settles the mean of index 2
    // and the value of index 0.
    const std::int32_t f = k - h;
    if (f >= 0) {
        const std::int32_t m = std::min(k + 1, n_);
        float s = 0;
        for (std::int32_t i = 0; i < m; ++i) {
            s += sampleRing_[static_cast<std::size_t>(i)];
        }
        s /= static_cast<float>(m);
        if (f == 0) {
            previous_ = s;
        } else {
            differenceSlot(f) = s - previous_;
            previous_ = s;
            // Index 0 has no predecessor to differ from, so it borrows the difference of index 1.
            if (f == 1) {
                differenceRing_[0] = differenceRing_[1 % n_];
            }
            if (k + 1 >= n_) {
                const std::int32_t g = std::min(f + 1, n_);
                float d = 0;
                for (std::int32_t i = 0; i < g; ++i) {
                    d += differenceRing_[static_cast<std::size_t>(i)];
                }
                count(d / static_cast<float>(g), k + 1 - n_);
            }
        }
    }
    samples_ = k + 1;
}

void InkProcessorValue::tailPass() {
    if (n_ == 0) {
        return;
    }
    const std::int32_t n = samples_;
    const std::int32_t h = n_ / 2;
    previous_ = sampleSlot(n - h - 1);  // the raw sample, not the smoothed one
    // takeSample stopped at index n - h - 1 for want of later samples. These means use a window
    // cut off at the last sample and divide by its shorter length.
    for (std::int32_t i = n - h; i < n; ++i) {
        float s = 0;
        const std::int32_t from = std::max(0, i - h);
        for (std::int32_t p = from; p < n; ++p) {
            s += sampleSlot(p);
        }
        s /= static_cast<float>(n - from);
        differenceSlot(i) = s - previous_;
        previous_ = s;
        if (i == 1) {
            differenceRing_[0] = differenceRing_[1 % n_];
        }
    }
    // takeSample got as far as index n - n_, so starting one later gives each index exactly one
    // value.
    for (std::int32_t j = std::max(0, n - n_ + 1); j < n; ++j) {
        const std::int32_t from = std::max(0, j - h);
        const std::int32_t to = std::min(j + h, n - 1);
        float d = 0;
        for (std::int32_t p = from; p <= to; ++p) {
            d += differenceSlot(p);
        }
        count(d / static_cast<float>(to - from + 1), j);
    }
    processEnd();
}

InkSeparatorValue::~InkSeparatorValue() = default;

// Needs at least one candidate. The strict comparison keeps the earliest of equal scores, and
// clearing the list lets the next run start afresh.
void InkSeparatorValue::separateStrongestCandidate() {
    auto strongest = candidates_.begin();
    for (auto c = candidates_.begin(); c != candidates_.end(); ++c) {
        if (c->second > strongest->second) {
            strongest = c;
        }
    }
    separations.emplace_back(strongest->first, strongest->second);
    candidates_.clear();
}

void InkSeparatorValue::processValue(float value, std::int32_t index) {
    // The zero test also guards the division. A threshold of 0.2 and a value of -0.5 score 2.5.
    if (trained && threshold != 0 && value < -threshold) {
        const float score = -value / threshold;
        // Indexes arrive in ascending order, so a gap means the previous run is over: after 4, 5,
        // 6, index 9 closes that run.
        if (!candidates_.empty() && candidates_.back().first + 1 < index) {
            separateStrongestCandidate();
        }
        candidates_.emplace_back(index, score);
    }
    if (value < minimumValue) {
        minimumIndex = index;
        minimumValue = value;
    }
}

// No later index can close the last run, so it is closed here. Untrained, the one separation has
// index -1 and sigma 0 if no value was negative.
void InkSeparatorValue::processEnd() {
    if (trained) {
        if (!candidates_.empty()) {
            separateStrongestCandidate();
        }
        return;
    }
    separations.emplace_back(minimumIndex, sigma());
}

// The steepest fall in standard deviations, measured from zero and not from the mean: -0.6 with a
// spread of 0.2 gives 3.
float InkSeparatorValue::sigma() const {
    if (minimumIndex == -1 || valueCount() == 0) {
        return 0;
    }
    return -minimumValue / spread(valueSum(), sumOfSquares(), valueCount());
}

namespace {

// Only the sums kept by the base class matter here. The totals lie outside reset, so they carry
// over from page to page.
class InkThresholdValue : public InkProcessorValue {
public:
    InkThresholdValue() : InkProcessorValue(0) {}
    void processValue(float, std::int32_t) override {}
    void processEnd() override {}

    std::int32_t totalCount = 0;
    float totalSum = 0;
    float totalSquares = 0;
};

class ThresholdWalker : public ScribbleSetWalker, public PageSetWalker {
public:
    ThresholdWalker(std::int32_t pages, IOListener* pageListener, IOListener* listener)
        : pages_(pages),
          pageListener_(pageListener),
          listener_(listener),
          value_(makeHandle<InkThresholdValue>()) {}

    void thruPage(Page& page) override {
        if (pageListener_) {
            pageListener_->start();
        }
        scribbles_ = page.scribbleCount();
        value_->reset(scribbles_);
        page.visitScribbleSet(*this);
        value_->tailPass();
        value_->totalCount += value_->valueCount();
        value_->totalSum += value_->valueSum();
        value_->totalSquares += value_->sumOfSquares();
        ++done_;
        if (pageListener_) {
            pageListener_->finish();
        }
        if (listener_) {
            listener_->progress(IOProgress(pages_, done_));
        }
    }

    void thruScribble(Scribble& scribble) override {
        value_->takeSample(scribble);
        if (pageListener_) {
            pageListener_->progress(IOProgress(scribbles_, value_->sampleCount()));
        }
    }

    // Values of all pages are pooled, so longer pages weigh more. The result 0 makes processValue
    // gather no candidates.
    float threshold() const {
        if (value_->totalCount == 0) {
            return 0;
        }
        return spread(value_->totalSum, value_->totalSquares, value_->totalCount);
    }

private:
    std::int32_t pages_;
    std::int32_t done_ = 0;
    std::int32_t scribbles_ = 0;
    IOListener* pageListener_;
    IOListener* listener_;
    Handle<InkThresholdValue> value_;
};

}  // namespace

OverwrittenInkSeparator::OverwrittenInkSeparator(std::int32_t size, IOListener* listener)
    : OverwritingSeparatorBase(size, listener), value_(makeHandle<InkSeparatorValue>(size)) {}

OverwrittenInkSeparator::~OverwrittenInkSeparator() = default;

void OverwrittenInkSeparator::thruScribble(Scribble& scribble) {
    if (listener_ && value_->sampleCount() == 0) {
        listener_->start();
    }
    value_->takeSample(scribble);
    if (listener_) {
        listener_->progress(IOProgress(size_, value_->sampleCount()));
    }
    // The tail runs once size_ scribbles are in; a shorter walk never gets the values of its last
    // indexes or the closing separation.
    if (value_->windowLength() > 0 && value_->sampleCount() >= size_) {
        value_->tailPass();
        if (listener_) {
            listener_->finish();
        }
    }
}

// Stays -1 until a smoothed difference is negative; training does not affect it.
std::int32_t OverwrittenInkSeparator::getSeparation() const {
    return value_->minimumIndex;
}

float OverwrittenInkSeparator::getSigma() const {
    return value_->sigma();
}

void OverwrittenInkSeparator::trainOn(const PageSet& pages, IOListener* listener) {
    ThresholdWalker walker(pages.pageCount(), listener_, listener);
    if (listener) {
        listener->start();
    }
    PageSet walked = pages;
    walked.visitPageSet(walker);
    if (listener) {
        listener->finish();
    }
    // Set even when the threshold is 0, in which case the walk yields no separations instead of
    // falling back to the steepest fall.
    value_->threshold = walker.threshold();
    value_->trained = true;
}

std::vector<Separation> OverwrittenInkSeparator::getSeparations() const {
    return value_->separations;
}

}  // namespace Lumora
