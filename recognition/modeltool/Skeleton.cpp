#include "recognition/modeltool/Skeleton.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>

namespace zoq::modeltool {

Bitmap::Bitmap(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      bits_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

void Bitmap::set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
        bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
              static_cast<std::size_t>(x)] = on ? 1 : 0;
    }
}

std::size_t Bitmap::count() const {
    return static_cast<std::size_t>(std::count(bits_.begin(), bits_.end(), uint8_t{1}));
}

namespace {

// The eight neighbours clockwise from north, as Zhang and Suen number them
// P2 to P9.
constexpr std::array<std::pair<int, int>, 8> RING = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

bool thinPass(Bitmap& image, bool second) {
    std::vector<std::pair<int, int>> drop;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!image.at(x, y)) {
                continue;
            }
            std::array<bool, 8> p{};
            for (std::size_t i = 0; i < RING.size(); ++i) {
                p[i] = image.at(x + RING[i].first, y + RING[i].second);
            }
            const int set = static_cast<int>(std::count(p.begin(), p.end(), true));
            int rises = 0;
            for (std::size_t i = 0; i < p.size(); ++i) {
                rises += (!p[i] && p[(i + 1) % p.size()]) ? 1 : 0;
            }
            // p[0] north, p[2] east, p[4] south, p[6] west.
            const bool side = second ? !(p[0] && p[2] && p[6]) && !(p[0] && p[4] && p[6])
                                     : !(p[0] && p[2] && p[4]) && !(p[2] && p[4] && p[6]);
            if (set >= 2 && set <= 6 && rises == 1 && side) {
                drop.emplace_back(x, y);
            }
        }
    }
    for (const auto& [x, y] : drop) {
        image.set(x, y, false);
    }
    return !drop.empty();
}

// The pixels of `image` in eight-connected shapes.
std::vector<std::vector<std::pair<int, int>>> inkShapes(const Bitmap& image) {
    std::vector<std::vector<std::pair<int, int>>> shapes;
    std::vector<bool> seen(
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()), false);
    const auto index = [&image](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) +
               static_cast<std::size_t>(x);
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!image.at(x, y) || seen[index(x, y)]) {
                continue;
            }
            std::vector<std::pair<int, int>> shape;
            std::vector<std::pair<int, int>> open{{x, y}};
            seen[index(x, y)] = true;
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                shape.emplace_back(px, py);
                for (const auto& [dx, dy] : RING) {
                    const int nx = px + dx;
                    const int ny = py + dy;
                    if (image.at(nx, ny) && !seen[index(nx, ny)]) {
                        seen[index(nx, ny)] = true;
                        open.emplace_back(nx, ny);
                    }
                }
            }
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

// The pixel of `shape` nearest its centre.
std::pair<int, int> centrePixel(const std::vector<std::pair<int, int>>& shape) {
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& [x, y] : shape) {
        cx += x;
        cy += y;
    }
    cx /= double(shape.size());
    cy /= double(shape.size());
    return *std::min_element(shape.begin(), shape.end(), [cx, cy](const auto& a, const auto& b) {
        return std::hypot(a.first - cx, a.second - cy) < std::hypot(b.first - cx, b.second - cy);
    });
}

}  // namespace

void thin(Bitmap& image) {
    const std::vector<std::vector<std::pair<int, int>>> shapes = inkShapes(image);
    bool changed = true;
    while (changed) {
        changed = thinPass(image, false);
        changed = thinPass(image, true) || changed;
    }
    // A sub-iteration takes all four pixels of a 2 by 2 block at once, and a
    // small round dot thins to one: a shape left with no pixel keeps its
    // centre.
    for (const auto& shape : shapes) {
        const bool gone = std::none_of(shape.begin(), shape.end(), [&image](const auto& p) {
            return image.at(p.first, p.second);
        });
        if (gone) {
            const auto [x, y] = centrePixel(shape);
            image.set(x, y, true);
        }
    }
}

namespace {

// The skeleton as a graph: pixels of one neighbour or of three and more are
// nodes (touching crossing pixels make one node), the runs between them
// edges.
struct SkeletonEdge {
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<PixelPoint> path;  // from `from` to `to`
    bool used = false;
};

struct SkeletonGraph {
    std::vector<PixelPoint> nodes;
    std::vector<SkeletonEdge> edges;
    std::vector<std::size_t> isolated;  // nodes with no edge: single pixels
};

class SkeletonTracer {
public:
    explicit SkeletonTracer(const Bitmap& image)
        : image_(image),
          width_(image.width()),
          node_(pixelCount(), NONE),
          visited_(pixelCount(), false) {}

    SkeletonGraph graph() {
        makeNodes();
        traceEdges();
        traceLoops();
        return std::move(graph_);
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    std::size_t pixelCount() const {
        return static_cast<std::size_t>(image_.width()) * static_cast<std::size_t>(image_.height());
    }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    PixelPoint point(std::size_t i) const {
        const std::size_t row = i / width_;
        const std::size_t column = i % width_;
        return {static_cast<double>(column), static_cast<double>(row)};
    }

    // A diagonal neighbour counts only when no pixel at the corner between
    // links the two already, so that a staircase is a line, not a chain of
    // triangles.
    std::vector<std::size_t> neighbours(std::size_t i) const {
        const int x = static_cast<int>(i % static_cast<std::size_t>(width_));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width_));
        std::vector<std::size_t> out;
        for (const auto& [dx, dy] : RING) {
            if (!image_.at(x + dx, y + dy)) {
                continue;
            }
            if (dx != 0 && dy != 0 && (image_.at(x + dx, y) || image_.at(x, y + dy))) {
                continue;
            }
            out.push_back(index(x + dx, y + dy));
        }
        return out;
    }

    void makeNodes() {
        for (int y = 0; y < image_.height(); ++y) {
            for (int x = 0; x < image_.width(); ++x) {
                const std::size_t i = index(x, y);
                if (!image_.at(x, y) || node_[i] != NONE || neighbours(i).size() == 2) {
                    continue;
                }
                addNode(i);
            }
        }
    }

    // A node and every crossing pixel touching it, one node at their centre.
    void addNode(std::size_t first) {
        const std::size_t id = graph_.nodes.size();
        const bool crossing = neighbours(first).size() > 2;
        std::vector<std::size_t> open{first};
        node_[first] = id;
        PixelPoint sum;
        std::size_t members = 0;
        while (!open.empty()) {
            const std::size_t i = open.back();
            open.pop_back();
            sum.x += point(i).x;
            sum.y += point(i).y;
            ++members;
            if (!crossing) {
                continue;
            }
            for (const std::size_t n : neighbours(i)) {
                if (node_[n] == NONE && neighbours(n).size() > 2) {
                    node_[n] = id;
                    open.push_back(n);
                }
            }
        }
        graph_.nodes.push_back({sum.x / double(members), sum.y / double(members)});
        if (neighbours(first).empty()) {
            graph_.isolated.push_back(id);
        }
    }

    void traceEdges() {
        std::set<std::pair<std::size_t, std::size_t>> direct;
        for (std::size_t i = 0; i < node_.size(); ++i) {
            if (node_[i] == NONE) {
                continue;
            }
            for (const std::size_t q : neighbours(i)) {
                if (node_[q] != NONE) {
                    if (node_[q] != node_[i] && direct.insert(std::minmax(i, q)).second) {
                        graph_.edges.push_back({node_[i], node_[q], {point(i), point(q)}});
                    }
                    continue;
                }
                if (!visited_[q]) {
                    walk(i, q);
                }
            }
        }
    }

    void walk(std::size_t start, std::size_t next) {
        SkeletonEdge edge;
        edge.from = node_[start];
        edge.path = {point(start)};
        std::size_t previous = start;
        std::size_t at = next;
        while (true) {
            edge.path.push_back(point(at));
            if (node_[at] != NONE) {
                edge.to = node_[at];
                break;
            }
            visited_[at] = true;
            const std::vector<std::size_t> around = neighbours(at);
            const std::size_t onward = around[0] == previous ? around[1] : around[0];
            if (visited_[onward] && node_[onward] == NONE) {
                edge.to = edge.from;  // cannot happen on a consistent image
                break;
            }
            previous = at;
            at = onward;
        }
        graph_.edges.push_back(std::move(edge));
    }

    // Closed lines without a node (an o): a node at their first pixel.
    void traceLoops() {
        for (std::size_t i = 0; i < node_.size(); ++i) {
            if (visited_[i] || node_[i] != NONE ||
                !image_.at(static_cast<int>(i % width_), static_cast<int>(i / width_))) {
                continue;
            }
            const std::size_t id = graph_.nodes.size();
            graph_.nodes.push_back(point(i));
            SkeletonEdge edge{id, id, {point(i)}, false};
            visited_[i] = true;
            std::size_t previous = i;
            std::size_t at = neighbours(i)[0];
            while (at != i) {
                edge.path.push_back(point(at));
                visited_[at] = true;
                const std::vector<std::size_t> around = neighbours(at);
                const std::size_t onward = around[0] == previous ? around[1] : around[0];
                previous = at;
                at = onward;
                if (visited_[at] && at != i) {
                    break;
                }
            }
            edge.path.push_back(point(i));
            graph_.edges.push_back(std::move(edge));
        }
    }

    const Bitmap& image_;
    std::size_t width_;
    std::vector<std::size_t> node_;
    std::vector<bool> visited_;
    SkeletonGraph graph_;
};

double skeletonPathLength(const std::vector<PixelPoint>& path) {
    double length = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    }
    return length;
}

std::vector<std::size_t> nodeDegrees(const SkeletonGraph& g) {
    std::vector<std::size_t> degree(g.nodes.size(), 0);
    for (const SkeletonEdge& e : g.edges) {
        ++degree[e.from];
        ++degree[e.to];
    }
    return degree;
}

// Drops the short branches that end free at a crossing, twice (a stub
// dropped may leave another behind).
void pruneSpurs(SkeletonGraph& g, double spur) {
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::size_t> degree = nodeDegrees(g);
        std::erase_if(g.edges, [&](const SkeletonEdge& e) {
            const bool freeEnd = degree[e.from] == 1 || degree[e.to] == 1;
            const bool crossingEnd = degree[e.from] > 2 || degree[e.to] > 2;
            return freeEnd && crossingEnd && skeletonPathLength(e.path) < spur;
        });
    }
}

// How far along an edge its direction is read, in points.
constexpr std::size_t DIRECTION_REACH = 6;

PixelPoint leaving(const std::vector<PixelPoint>& path) {
    const PixelPoint& a = path.front();
    const PixelPoint& b = path[std::min(DIRECTION_REACH, path.size() - 1)];
    const double length = std::max(1e-9, std::hypot(b.x - a.x, b.y - a.y));
    return {(b.x - a.x) / length, (b.y - a.y) / length};
}

PixelPoint arriving(const std::vector<PixelPoint>& path) {
    const PixelPoint& b = path.back();
    const PixelPoint& a = path[path.size() - 1 - std::min(DIRECTION_REACH, path.size() - 1)];
    const double length = std::max(1e-9, std::hypot(b.x - a.x, b.y - a.y));
    return {(b.x - a.x) / length, (b.y - a.y) / length};
}

// The unused edge to leave `node` by, oriented away from it: straight on
// from `heading` when there is one, else the one that starts most
// downwards. Returns false when no unused edge is left.
bool nextEdge(SkeletonGraph& g, std::size_t* node, const PixelPoint* heading,
              std::vector<PixelPoint>* path) {
    double best = -1e9;
    std::size_t chosen = g.edges.size();
    bool reversed = false;
    for (std::size_t e = 0; e < g.edges.size(); ++e) {
        const SkeletonEdge& edge = g.edges[e];
        if (edge.used || (edge.from != *node && edge.to != *node)) {
            continue;
        }
        for (const bool back : {false, true}) {
            if ((back ? edge.to : edge.from) != *node) {
                continue;
            }
            std::vector<PixelPoint> p = edge.path;
            if (back) {
                std::reverse(p.begin(), p.end());
            }
            const PixelPoint d = leaving(p);
            const double score =
                heading != nullptr ? heading->x * d.x + heading->y * d.y : d.y + 0.01 * d.x;
            if (score > best) {
                best = score;
                chosen = e;
                reversed = back;
            }
        }
    }
    if (chosen == g.edges.size()) {
        return false;
    }
    g.edges[chosen].used = true;
    *path = g.edges[chosen].path;
    *node = reversed ? g.edges[chosen].from : g.edges[chosen].to;
    if (reversed) {
        std::reverse(path->begin(), path->end());
    }
    return true;
}

double writingKey(const PixelPoint& p) {
    return p.x + p.y;
}

// Where the next stroke starts: a free end or other node of odd unused
// degree when there is one (an open walk must start at one), top-left first.
std::size_t startNode(const SkeletonGraph& g) {
    std::vector<std::size_t> degree(g.nodes.size(), 0);
    for (const SkeletonEdge& e : g.edges) {
        if (!e.used) {
            ++degree[e.from];
            ++degree[e.to];
        }
    }
    std::size_t best = g.nodes.size();
    for (const bool oddOnly : {true, false}) {
        for (std::size_t n = 0; n < g.nodes.size(); ++n) {
            const bool fits = oddOnly ? degree[n] % 2 == 1 : degree[n] > 0;
            if (fits &&
                (best == g.nodes.size() || writingKey(g.nodes[n]) < writingKey(g.nodes[best]))) {
                best = n;
            }
        }
        if (best != g.nodes.size()) {
            break;
        }
    }
    return best;
}

double signedArea(const std::vector<PixelPoint>& loop) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
        sum += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    }
    return sum;
}

// A closed stroke from its top point, anticlockwise as seen; an open one
// downwards when it runs mostly down, else to the right.
void orient(std::vector<PixelPoint>& stroke) {
    const PixelPoint& a = stroke.front();
    const PixelPoint& b = stroke.back();
    if (stroke.size() > 3 && std::hypot(b.x - a.x, b.y - a.y) < 1.5) {
        stroke.pop_back();
        const auto top = std::min_element(stroke.begin(), stroke.end(),
                                          [](const PixelPoint& p, const PixelPoint& q) {
                                              return p.y < q.y || (p.y == q.y && p.x < q.x);
                                          });
        std::rotate(stroke.begin(), top, stroke.end());
        stroke.push_back(stroke.front());
        // With y downwards a positive area runs clockwise as seen.
        if (signedArea(stroke) > 0) {
            std::reverse(stroke.begin(), stroke.end());
        }
        return;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    if (std::abs(dy) >= std::abs(dx) ? dy < 0 : dx < 0) {
        std::reverse(stroke.begin(), stroke.end());
    }
}

bool isMark(const std::vector<PixelPoint>& stroke, double size) {
    const auto [minX, maxX] =
        std::minmax_element(stroke.begin(), stroke.end(),
                            [](const PixelPoint& p, const PixelPoint& q) { return p.x < q.x; });
    const auto [minY, maxY] =
        std::minmax_element(stroke.begin(), stroke.end(),
                            [](const PixelPoint& p, const PixelPoint& q) { return p.y < q.y; });
    return maxX->x - minX->x <= size && maxY->y - minY->y <= size;
}

}  // namespace

std::vector<std::vector<PixelPoint>> traceStrokes(const Bitmap& skeleton, double spur) {
    SkeletonGraph g = SkeletonTracer(skeleton).graph();
    pruneSpurs(g, spur);
    std::vector<std::vector<PixelPoint>> strokes;
    for (std::size_t at = startNode(g); at < g.nodes.size(); at = startNode(g)) {
        std::vector<PixelPoint> stroke;
        std::vector<PixelPoint> piece;
        PixelPoint heading;
        while (nextEdge(g, &at, stroke.empty() ? nullptr : &heading, &piece)) {
            stroke.insert(stroke.end(), piece.begin() + (stroke.empty() ? 0 : 1), piece.end());
            heading = arriving(stroke);
        }
        orient(stroke);
        strokes.push_back(std::move(stroke));
    }
    for (const std::size_t n : g.isolated) {
        strokes.push_back({g.nodes[n]});
    }
    // Top-left first, by where each stroke starts; the marks after the rest.
    std::stable_sort(strokes.begin(), strokes.end(),
                     [spur](const std::vector<PixelPoint>& a, const std::vector<PixelPoint>& b) {
                         const bool markA = isMark(a, spur);
                         const bool markB = isMark(b, spur);
                         if (markA != markB) {
                             return markB;
                         }
                         return writingKey(a.front()) < writingKey(b.front());
                     });
    return strokes;
}

std::vector<PixelPoint> simplifyStroke(const std::vector<PixelPoint>& stroke, double tolerance) {
    if (stroke.size() < 3) {
        return stroke;
    }
    std::vector<bool> keep(stroke.size(), false);
    keep.front() = true;
    keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> open{{0, stroke.size() - 1}};
    while (!open.empty()) {
        const auto [first, last] = open.back();
        open.pop_back();
        const PixelPoint& a = stroke[first];
        const PixelPoint& b = stroke[last];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        double worst = -1.0;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const PixelPoint& p = stroke[i];
            const double d =
                length > 0
                    ? std::abs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / length
                    : std::hypot(p.x - a.x, p.y - a.y);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tolerance) {
            keep[at] = true;
            open.emplace_back(first, at);
            open.emplace_back(at, last);
        }
    }
    std::vector<PixelPoint> out;
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        if (keep[i]) {
            out.push_back(stroke[i]);
        }
    }
    return out;
}

}  // namespace zoq::modeltool
