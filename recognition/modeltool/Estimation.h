#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "recognition/modeltool/Random.h"

namespace zoq::modeltool {

// Row-major vectors of one dimension, in doubles: the estimation works in
// doubles and only the model writer rounds to the engine's integers.
struct Samples {
    std::size_t dim = 0;
    std::vector<double> values;  // count x dim

    std::size_t count() const { return dim == 0 ? 0 : values.size() / dim; }
    const double* row(std::size_t i) const { return values.data() + i * dim; }
};

// Threads the build's heavy loops run on: the cores the process may run on
// unless setBuildThreads chose a number (0 goes back to the cores).
unsigned buildThreads();
void setBuildThreads(unsigned threads);

// Calls body(begin, end) for contiguous runs that cover [0, n) once each, on
// up to buildThreads() threads, and returns when all are done. A body that
// writes only the indexes of its own run gives the same result on any
// number of threads.
void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body);

// Eigenvalues (descending) and unit eigenvectors (row i belongs to value i)
// of a symmetric matrix, by cyclic Jacobi rotations: slow for large
// matrices but exact enough, simple and the same on every machine.
struct EigenSystem {
    std::vector<double> values;
    std::vector<std::vector<double>> vectors;
};
EigenSystem symmetricEigen(std::vector<std::vector<double>> matrix);

// Mean and covariance of the samples.
void meanAndCovariance(const Samples& samples, std::vector<double>* mean,
                       std::vector<std::vector<double>>* covariance);

// A Gaussian with a diagonal covariance.
struct DiagonalGaussian {
    std::vector<double> mean;
    std::vector<double> deviation;
    double weight = 0.0;  // share of the samples it was estimated from

    // Natural log of the density at x, without the 2 pi term.
    double logDensity(const double* x) const;
};

// k-means (Lloyd's iterations from k samples drawn by `random`), then one
// diagonal Gaussian per cluster; deviations are at least `minDeviation`
// (per dimension). A cluster that empties keeps its last centre. Fewer
// samples than k give one cluster per distinct sample drawn.
std::vector<DiagonalGaussian> kMeans(const Samples& samples, std::size_t k, int iterations,
                                     const std::vector<double>& minDeviation, Random& random);

// The index of the centre nearest to x by squared Euclidean distance; the
// first on ties.
std::size_t nearest(const std::vector<std::vector<double>>& centres, const double* x);

}  // namespace zoq::modeltool
