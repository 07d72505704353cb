#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/model/ScribbleSet.h"

namespace Lumora {

class IOListener;
class PageSet;

// The window over which positions are smoothed for a page of `count`
// scribbles: 0 for one scribble or none, else an odd number from 3 up.
std::int32_t separatorWindowLength(std::int32_t count);

// A place in the order of writing where a new layer of ink starts.
class Separation {
public:
    Separation(std::int32_t index, float sigma) : index_(index), sigma_(sigma) {}
    std::int32_t getIndex() const { return index_; }
    float getSigma() const { return sigma_; }

private:
    std::int32_t index_;
    float sigma_;
};

class OverwritingSeparatorBase : public ScribbleSetWalker {
public:
    OverwritingSeparatorBase(std::int32_t size, IOListener* listener)
        : size_(size), listener_(listener) {}
    OverwritingSeparatorBase(const OverwritingSeparatorBase&) = default;
    OverwritingSeparatorBase& operator=(const OverwritingSeparatorBase&) = default;
    ~OverwritingSeparatorBase() override;

    void thruScribble(Scribble& scribble) override = 0;
    virtual std::int32_t getSeparation() const { return size_ / 2; }

protected:
    std::int32_t size_;
    IOListener* listener_;
};

// The running smoothing over the vertical positions of scribbles: positions
// are averaged over a window, and so are their differences; each smoothed
// difference goes to processValue in the order of writing.
class InkProcessorValue : public TakesHandle {
public:
    explicit InkProcessorValue(std::int32_t count) { reset(count); }
    ~InkProcessorValue() override;

    virtual void processValue(float value, std::int32_t index) = 0;
    virtual void processEnd() = 0;

    void reset(std::int32_t count);
    void takeSample(const Scribble& scribble);
    // Produces the values of the last indexes once every sample is in.
    void tailPass();

    std::int32_t windowLength() const { return n_; }
    std::int32_t sampleCount() const { return samples_; }
    std::int32_t valueCount() const { return values_; }
    float valueSum() const { return sum_; }
    float sumOfSquares() const { return squares_; }

private:
    void count(float value, std::int32_t index);
    float& sampleSlot(std::int32_t i) { return sampleRing_[slot(i)]; }
    float& differenceSlot(std::int32_t i) { return differenceRing_[slot(i)]; }
    std::size_t slot(std::int32_t i) const {
        return static_cast<std::size_t>(((i % n_) + n_) % n_);
    }

    std::int32_t n_ = 0;
    std::int32_t samples_ = 0;
    std::int32_t values_ = 0;
    float sum_ = 0;
    float squares_ = 0;
    float previous_ = 0;
    std::vector<float> sampleRing_;
    std::vector<float> differenceRing_;
};

class InkSeparatorValue : public InkProcessorValue {
public:
    explicit InkSeparatorValue(std::int32_t size) : InkProcessorValue(size) {}
    ~InkSeparatorValue() override;

    void processValue(float value, std::int32_t index) override;
    void processEnd() override;
    float sigma() const;

    std::int32_t minimumIndex = -1;
    float minimumValue = 0;
    float threshold = 0;
    bool trained = false;
    std::vector<Separation> separations;

private:
    void separateStrongestCandidate();

    std::vector<std::pair<std::int32_t, float>> candidates_;
};

// Finds where new layers of writing start on a page: walk the page's
// scribbles through it (optionally after training on similar pages) and read
// the separations. One separator serves one walk of a page of `size`
// scribbles; copies share the walk.
class OverwrittenInkSeparator : public OverwritingSeparatorBase {
public:
    OverwrittenInkSeparator(std::int32_t size, IOListener* listener);
    OverwrittenInkSeparator(const OverwrittenInkSeparator&) = default;
    OverwrittenInkSeparator& operator=(const OverwrittenInkSeparator&) = default;
    ~OverwrittenInkSeparator() override;

    void thruScribble(Scribble& scribble) override;
    std::int32_t getSeparation() const override;
    virtual float getSigma() const;

    // Learns how strongly positions normally change on the pages of `pages`.
    void trainOn(const PageSet& pages, IOListener* listener);
    std::vector<Separation> getSeparations() const;
    float getThreshold() const { return value_->threshold; }

private:
    Handle<InkSeparatorValue> value_;
};

}  // namespace Lumora
