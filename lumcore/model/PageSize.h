/*
 * Describes a page size as an immutable-looking pair of sides that can still be assigned as a
 * whole, with a few ready-made sizes.
 */
#pragma once

namespace Lumora {

// The width and height of a page in centimetres.
class PageSize {
public:
    // Throws InkException for a negative or not-a-number dimension; zero is
    // accepted.
    PageSize(float width, float height);
    PageSize();
    PageSize(const PageSize&) = default;
    PageSize& operator=(const PageSize&) = default;

    float width() const { return width_; }
    float height() const { return height_; }
    // Sides are compared as they stand, without trying a turn: 15.24 x 22.86 is within 21.59 x
    // 27.94, but 22.86 x 15.24 is not, being too wide.
    bool isWithin(const PageSize& o) const { return width_ <= o.width_ && height_ <= o.height_; }

    friend bool operator==(const PageSize& a, const PageSize& b) {
        return a.width_ == b.width_ && a.height_ == b.height_;
    }

    static const PageSize _letterSize;
    static const PageSize _letterLsSize;
    static const PageSize _kwSize;
    static const PageSize _kwLsSize;

private:
    // This tag selects a constructor that skips validation and so can be constexpr. The constants
    // below are then ready before any dynamic initialisation, which the default constructor relies
    // on when it copies _letterSize.
    struct Unchecked {};
    constexpr PageSize(float width, float height, Unchecked) : height_(height), width_(width) {}

    static void validateSize(float width, float height);

    float height_;
    float width_;
};

inline bool operator!=(const PageSize& a, const PageSize& b) {
    return !(a == b);
}

inline constexpr PageSize PageSize::_letterSize{21.59f, 27.94f, Unchecked{}};
inline constexpr PageSize PageSize::_letterLsSize{27.94f, 21.59f, Unchecked{}};
inline constexpr PageSize PageSize::_kwSize{15.24f, 22.86f, Unchecked{}};
inline constexpr PageSize PageSize::_kwLsSize{22.86f, 15.24f, Unchecked{}};

inline PageSize::PageSize() : PageSize(_letterSize) {}

}  // namespace Lumora
