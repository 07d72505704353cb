/*
 * Turns training counts into smoothed probabilities, each level leaning on the one above. A
 * character's pooled counts back its lexemes' shares, and those serve as the backoff for fenone
 * shares, so lexeme shares must be computed first. An empty vector means no evidence and passes
 * through as no backoff until withFloor gives it a full-length row. The functions keep no state
 * between calls.
 */
#include "recognition/modeltool/LexemeShares.h"

#include <cmath>
#include <numeric>

namespace zoq::modeltool {

namespace {

// Counts as shares, leaning on `backoff` as much as `pseudo` frames would.
std::vector<double> blendedShares(const std::vector<double>& counts,
                                  const std::vector<double>& backoff, double pseudo) {
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double lean = backoff.empty() ? 0.0 : pseudo;
    // Avoids dividing by zero when there are neither counts nor backoff.
    if (total + lean <= 0.0) {
        return {};
    }
    std::vector<double> out(counts.size());
    for (std::size_t p = 0; p < counts.size(); ++p) {
        // With counts {30, 0}, backoff {0.5, 0.5} and pseudo 20, the shares are 40/50 and 10/50.
        // `backoff` needs an entry for every count.
        const double leaned = backoff.empty() ? 0.0 : lean * backoff[p];
        out[p] = (counts[p] + leaned) / (total + lean);
    }
    return out;
}

}  // namespace

std::vector<double> lexemeLogPriors(const std::vector<std::size_t>& samples,
                                    const std::vector<std::vector<uint16_t>>& lexemesOfCharacter) {
    // A lexeme listed under no character keeps 0, which is log 1.
    std::vector<double> out(samples.size(), 0.0);
    for (const std::vector<uint16_t>& own : lexemesOfCharacter) {
        double total = 0.0;
        for (const uint16_t l : own) {
            total += double(samples[l]) + 1.0;
        }
        for (const uint16_t l : own) {
            // Samples 3 and 0 give log(4/5) and log(1/5), so the logarithm stays finite.
            out[l] = std::log((double(samples[l]) + 1.0) / total);
        }
    }
    return out;
}

std::vector<std::vector<double>> lexemePrototypeShares(
    const std::vector<std::vector<double>>& counts,
    const std::vector<std::vector<uint16_t>>& lexemesOfCharacter) {
    std::vector<std::vector<double>> out(counts.size());
    for (const std::vector<uint16_t>& own : lexemesOfCharacter) {
        if (own.empty()) {
            continue;
        }
        // The first lexeme's row sets the width; the others must be at least as long.
        std::vector<double> pooled(counts[own.front()].size(), 0.0);
        for (const uint16_t l : own) {
            for (std::size_t p = 0; p < pooled.size(); ++p) {
                pooled[p] += counts[l][p];
            }
        }
        const std::vector<double> character = blendedShares(pooled, {}, 0.0);
        for (const uint16_t l : own) {
            out[l] = blendedShares(counts[l], character, LEXEME_BACKOFF_FRAMES);
        }
    }
    return out;
}

std::vector<double> fenonePrototypeShares(const std::vector<double>& counts,
                                          const std::vector<double>& lexemeShares) {
    return blendedShares(counts, lexemeShares, FENONE_BACKOFF_FRAMES);
}

std::vector<double> withFloor(const std::vector<double>& shares, std::size_t prototypes) {
    std::vector<double> out(prototypes, FLOOR_SHARE / double(prototypes));
    for (std::size_t p = 0; p < shares.size() && p < prototypes; ++p) {
        // Scaling by the remaining mass keeps a sum of one when `shares` sums to one and fits in
        // `prototypes`.
        out[p] += (1.0 - FLOOR_SHARE) * shares[p];
    }
    return out;
}

}  // namespace zoq::modeltool
