#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace Lumora {

class IOListener;
class ScribbleSet;
struct SplineData;
struct SplineVector;

// Writes the strokes of a page as a Release 14 drawing: every stroke becomes
// one SPLINE fitted through its points, in inches with y turned upwards on a
// letter page. The drawing is built in memory and written in one piece; the
// caller's stream is left open.
class DXF {
public:
    // Throws IOException when the stream is already unusable.
    DXF(std::ostream& out, IOListener* listener);
    DXF(const DXF&) = default;
    DXF& operator=(const DXF&) = delete;
    ~DXF() = default;

    // Stream failures become IOException.
    void scribblesToDXF(const ScribbleSet& set);

    // The SPLINE entities of one scribble's fitted strokes; `handle` numbers
    // them and is advanced past them.
    static std::string DXFOut(const std::vector<SplineData>& curves, float scale, float xOffset,
                              float yFlip, std::int32_t& handle);
    // The length of one cubic segment, summed over 50 straight pieces.
    static float calculateSplineLength(const SplineVector (&points)[4]);

    // The fixed text after the entities.
    static std::string_view tail();

    IOListener* listener() const { return listener_; }

private:
    std::string head() const;

    std::ostream& out_;
    IOListener* listener_;  // kept for callers that pass one; nothing is reported
    float scale_ = 0.3937f;
    float xOffset_ = 0.0f;
    float yFlip_ = 11.0f;
    std::int32_t handle_ = 100;
};

}  // namespace Lumora
