#include "recognition/modeltool/Allographs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zoq::modeltool {

namespace {

// Points a glyph's pen path is resampled to for comparing shapes.
constexpr std::size_t SHAPE_POINTS = 32;
// Squared font units a difference of one stroke counts as.
constexpr double STROKE_COUNT_WEIGHT = 4.0;
constexpr int MEDOID_ROUNDS = 10;
// Fonts an allograph must hold: one font's share of the ink is too little to
// learn a lexeme from, and an odd design picked as a medoid would otherwise
// keep a lexeme of its own that reads every other design worse.
constexpr std::size_t LEAST_FONTS_PER_ALLOGRAPH = 3;

struct GlyphShape {
    std::vector<double> x;
    std::vector<double> y;
    std::size_t strokes = 0;
};

// The glyph's pen path, the moves between strokes included (they are part
// of how it is written), walked at even steps; centred on its mean point.
GlyphShape shapeOf(const HersheyGlyph& glyph) {
    std::vector<std::pair<double, double>> path;
    for (const auto& stroke : glyph.strokes) {
        for (const FontPoint& p : stroke) {
            path.emplace_back(p.x, p.y);
        }
    }
    GlyphShape shape;
    shape.strokes = glyph.strokes.size();
    if (path.empty()) {
        shape.x.assign(SHAPE_POINTS, 0.0);
        shape.y.assign(SHAPE_POINTS, 0.0);
        return shape;
    }
    std::vector<double> along{0.0};
    for (std::size_t i = 1; i < path.size(); ++i) {
        along.push_back(along.back() + std::hypot(path[i].first - path[i - 1].first,
                                                  path[i].second - path[i - 1].second));
    }
    std::size_t at = 0;
    for (std::size_t k = 0; k < SHAPE_POINTS; ++k) {
        const double want = along.back() * double(k) / double(SHAPE_POINTS - 1);
        while (at + 1 < path.size() && along[at + 1] < want) {
            ++at;
        }
        const std::size_t next = std::min(at + 1, path.size() - 1);
        const double span = along[next] - along[at];
        const double t = span > 0 ? (want - along[at]) / span : 0.0;
        shape.x.push_back(path[at].first + t * (path[next].first - path[at].first));
        shape.y.push_back(path[at].second + t * (path[next].second - path[at].second));
    }
    const double mx = std::accumulate(shape.x.begin(), shape.x.end(), 0.0) / SHAPE_POINTS;
    const double my = std::accumulate(shape.y.begin(), shape.y.end(), 0.0) / SHAPE_POINTS;
    for (std::size_t k = 0; k < SHAPE_POINTS; ++k) {
        shape.x[k] -= mx;
        shape.y[k] -= my;
    }
    return shape;
}

double shapeDistance(const GlyphShape& a, const GlyphShape& b) {
    double sum = 0.0;
    for (std::size_t k = 0; k < SHAPE_POINTS; ++k) {
        sum += (a.x[k] - b.x[k]) * (a.x[k] - b.x[k]) + (a.y[k] - b.y[k]) * (a.y[k] - b.y[k]);
    }
    const double strokes = double(a.strokes) - double(b.strokes);
    return sum / SHAPE_POINTS + STROKE_COUNT_WEIGHT * strokes * strokes;
}

std::size_t nearest(const std::vector<std::vector<double>>& d,
                    const std::vector<std::size_t>& medoids, std::size_t i) {
    std::size_t best = 0;
    for (std::size_t m = 1; m < medoids.size(); ++m) {
        if (d[i][medoids[m]] < d[i][medoids[best]]) {
            best = m;
        }
    }
    return best;
}

// Rounds of assigning each glyph to its nearest medoid and moving each
// medoid to its cluster's most central glyph, until none moves.
void settleMedoids(const std::vector<std::vector<double>>& d, std::vector<std::size_t>& medoids,
                   std::vector<std::size_t>& cluster) {
    const std::size_t n = d.size();
    for (int round = 0; round < MEDOID_ROUNDS; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            cluster[i] = nearest(d, medoids, i);
        }
        bool moved = false;
        for (std::size_t m = 0; m < medoids.size(); ++m) {
            double best = std::numeric_limits<double>::max();
            std::size_t centre = medoids[m];
            for (std::size_t i = 0; i < n; ++i) {
                if (cluster[i] != m) {
                    continue;
                }
                double sum = 0.0;
                for (std::size_t j = 0; j < n; ++j) {
                    sum += cluster[j] == m ? d[i][j] : 0.0;
                }
                if (sum < best) {
                    best = sum;
                    centre = i;
                }
            }
            moved = moved || centre != medoids[m];
            medoids[m] = centre;
        }
        if (!moved) {
            break;
        }
    }
}

// Medoids of the glyphs: the most central first, then each the glyph
// farthest from those chosen, while one differs; then rounds of assigning
// and re-centring, dropping the medoids of allographs with too few fonts.
// Returns each glyph's cluster.
std::vector<std::size_t> clusterShapes(const std::vector<GlyphShape>& shapes, std::size_t most) {
    const std::size_t n = shapes.size();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            d[i][j] = d[j][i] = shapeDistance(shapes[i], shapes[j]);
        }
    }
    std::vector<double> total(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        total[i] = std::accumulate(d[i].begin(), d[i].end(), 0.0);
    }
    std::vector<std::size_t> medoids{
        static_cast<std::size_t>(std::min_element(total.begin(), total.end()) - total.begin())};
    while (medoids.size() < most) {
        double farthest = 0.0;
        std::size_t pick = n;
        for (std::size_t i = 0; i < n; ++i) {
            const double gap = d[i][medoids[nearest(d, medoids, i)]];
            if (gap > farthest) {
                farthest = gap;
                pick = i;
            }
        }
        if (pick == n) {
            break;  // every glyph is one of the medoids' shapes
        }
        medoids.push_back(pick);
    }
    std::vector<std::size_t> cluster(n, 0);
    settleMedoids(d, medoids, cluster);
    // An allograph of too few fonts goes to the nearest of the others.
    const std::size_t least = std::min(LEAST_FONTS_PER_ALLOGRAPH, n);
    while (medoids.size() > 1) {
        std::vector<std::size_t> members(medoids.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            ++members[nearest(d, medoids, i)];
        }
        const auto smallest = static_cast<std::size_t>(
            std::min_element(members.begin(), members.end()) - members.begin());
        if (members[smallest] >= least) {
            break;
        }
        medoids.erase(medoids.begin() + static_cast<std::ptrdiff_t>(smallest));
        settleMedoids(d, medoids, cluster);
    }
    // Numbered without gaps: two medoids of one shape leave one empty.
    std::vector<std::size_t> number(medoids.size(), n);
    std::size_t used = 0;
    for (std::size_t m = 0; m < medoids.size(); ++m) {
        for (std::size_t i = 0; i < n; ++i) {
            if (nearest(d, medoids, i) == m) {
                number[m] = used++;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        cluster[i] = number[nearest(d, medoids, i)];
    }
    return cluster;
}

}  // namespace

AllographTable AllographTable::byDesign(std::size_t characters, std::size_t designs,
                                        const std::vector<std::size_t>& designOfFont) {
    AllographTable t;
    for (std::size_t c = 0; c < characters; ++c) {
        t.first_.push_back(static_cast<uint16_t>(c * designs));
        t.count_.push_back(static_cast<uint16_t>(designs));
        std::vector<uint16_t> row;
        row.reserve(designOfFont.size());
        for (const std::size_t d : designOfFont) {
            row.push_back(static_cast<uint16_t>(c * designs + d));
        }
        t.lexemeOfFont_.push_back(std::move(row));
    }
    t.lexemeCount_ = characters * designs;
    return t;
}

AllographTable AllographTable::clustered(const std::string& characters,
                                         const std::vector<const HersheyFont*>& fonts,
                                         std::size_t most, const std::vector<int>& pinned) {
    AllographTable t;
    std::vector<int> groups;
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        const int g = f < pinned.size() ? pinned[f] : -1;
        if (g >= 0 && std::find(groups.begin(), groups.end(), g) == groups.end()) {
            groups.push_back(g);
        }
    }
    for (const char ch : characters) {
        std::vector<GlyphShape> shapes;
        std::vector<std::size_t> free;
        for (std::size_t f = 0; f < fonts.size(); ++f) {
            if (f < pinned.size() && pinned[f] >= 0) {
                continue;
            }
            const HersheyGlyph* g = fonts[f]->glyph(ch);
            shapes.push_back(shapeOf(g != nullptr ? *g : HersheyGlyph{}));
            free.push_back(f);
        }
        const std::vector<std::size_t> cluster =
            shapes.empty() ? std::vector<std::size_t>{}
                           : clusterShapes(shapes, std::max<std::size_t>(1, most));
        const std::size_t count =
            groups.size() +
            (cluster.empty() ? 0 : *std::max_element(cluster.begin(), cluster.end()) + 1);
        t.first_.push_back(static_cast<uint16_t>(t.lexemeCount_));
        t.count_.push_back(static_cast<uint16_t>(count));
        std::vector<uint16_t> row(fonts.size(), 0);
        for (std::size_t f = 0; f < fonts.size(); ++f) {
            if (f < pinned.size() && pinned[f] >= 0) {
                const auto at = std::find(groups.begin(), groups.end(), pinned[f]) - groups.begin();
                row[f] = static_cast<uint16_t>(t.lexemeCount_ + static_cast<std::size_t>(at));
            }
        }
        for (std::size_t i = 0; i < free.size(); ++i) {
            row[free[i]] = static_cast<uint16_t>(t.lexemeCount_ + groups.size() + cluster[i]);
        }
        t.lexemeOfFont_.push_back(std::move(row));
        t.lexemeCount_ += count;
    }
    return t;
}

std::vector<uint16_t> AllographTable::lexemesOf(std::size_t c) const {
    std::vector<uint16_t> out(count_[c]);
    std::iota(out.begin(), out.end(), first_[c]);
    return out;
}

}  // namespace zoq::modeltool
