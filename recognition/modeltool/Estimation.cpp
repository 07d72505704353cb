#include "recognition/modeltool/Estimation.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace zoq::modeltool {

namespace {

constexpr int MAX_SWEEPS = 100;

double squaredDistance(const double* a, const double* b, std::size_t dim) {
    double sum = 0.0;
    for (std::size_t j = 0; j < dim; ++j) {
        const double d = a[j] - b[j];
        sum += d * d;
    }
    return sum;
}

std::atomic<unsigned> chosenThreads{0};

// Runs shorter than this are not worth a thread of their own.
constexpr std::size_t SMALLEST_RUN = 256;

}  // namespace

unsigned buildThreads() {
    const unsigned chosen = chosenThreads.load();
    if (chosen > 0) {
        return chosen;
    }
    // The cores this process may run on (taskset narrows them), else all.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

void setBuildThreads(unsigned threads) {
    chosenThreads.store(threads);
}

void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body) {
    const std::size_t runs =
        std::min<std::size_t>(buildThreads(), std::max<std::size_t>(1, n / SMALLEST_RUN));
    if (runs <= 1) {
        if (n > 0) {
            body(0, n);
        }
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(runs - 1);
    for (std::size_t r = 1; r < runs; ++r) {
        threads.emplace_back([&body, n, runs, r] { body(n * r / runs, n * (r + 1) / runs); });
    }
    body(0, n / runs);
    for (std::thread& t : threads) {
        t.join();
    }
}

EigenSystem symmetricEigen(std::vector<std::vector<double>> a) {
    const std::size_t n = a.size();
    std::vector<std::vector<double>> v(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        v[i][i] = 1.0;
    }
    for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                off += a[p][q] * a[p][q];
            }
        }
        if (off < 1e-22) {
            break;
        }
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) {
                    continue;
                }
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p];
                    const double akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k];
                    const double aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = v[k][p];
                    const double vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: equal eigenvalues keep their index order on every machine.
    std::stable_sort(order.begin(), order.end(),
                     [&a](std::size_t x, std::size_t y) { return a[x][x] > a[y][y]; });
    EigenSystem out;
    for (const std::size_t i : order) {
        out.values.push_back(a[i][i]);
        std::vector<double> column(n);
        for (std::size_t k = 0; k < n; ++k) {
            column[k] = v[k][i];
        }
        // A fixed sign: the largest component positive.
        std::size_t big = 0;
        for (std::size_t k = 1; k < n; ++k) {
            if (std::fabs(column[k]) > std::fabs(column[big])) {
                big = k;
            }
        }
        if (column[big] < 0) {
            for (double& x : column) {
                x = -x;
            }
        }
        out.vectors.push_back(std::move(column));
    }
    return out;
}

void meanAndCovariance(const Samples& samples, std::vector<double>* mean,
                       std::vector<std::vector<double>>* covariance) {
    const std::size_t d = samples.dim;
    const std::size_t n = samples.count();
    mean->assign(d, 0.0);
    covariance->assign(d, std::vector<double>(d, 0.0));
    if (n == 0) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double* x = samples.row(i);
        for (std::size_t j = 0; j < d; ++j) {
            (*mean)[j] += x[j];
        }
    }
    for (double& m : *mean) {
        m /= static_cast<double>(n);
    }
    std::vector<double> centred(d);
    for (std::size_t i = 0; i < n; ++i) {
        const double* x = samples.row(i);
        for (std::size_t j = 0; j < d; ++j) {
            centred[j] = x[j] - (*mean)[j];
        }
        for (std::size_t j = 0; j < d; ++j) {
            for (std::size_t k = j; k < d; ++k) {
                (*covariance)[j][k] += centred[j] * centred[k];
            }
        }
    }
    for (std::size_t j = 0; j < d; ++j) {
        for (std::size_t k = j; k < d; ++k) {
            (*covariance)[j][k] /= static_cast<double>(n);
            (*covariance)[k][j] = (*covariance)[j][k];
        }
    }
}

double DiagonalGaussian::logDensity(const double* x) const {
    double sum = 0.0;
    for (std::size_t j = 0; j < mean.size(); ++j) {
        const double z = (x[j] - mean[j]) / deviation[j];
        sum += -0.5 * z * z - std::log(deviation[j]);
    }
    return sum;
}

std::size_t nearest(const std::vector<std::vector<double>>& centres, const double* x) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const double d = squaredDistance(centres[c].data(), x, centres[c].size());
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

std::vector<DiagonalGaussian> kMeans(const Samples& samples, std::size_t k, int iterations,
                                     const std::vector<double>& minDeviation, Random& random) {
    const std::size_t n = samples.count();
    const std::size_t d = samples.dim;
    std::vector<std::vector<double>> centres;
    // Distinct starting samples: a partial shuffle of the indexes.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t i = 0; i < n && centres.size() < k; ++i) {
        const std::size_t j = i + static_cast<std::size_t>(random.below(n - i));
        std::swap(order[i], order[j]);
        const double* x = samples.row(order[i]);
        centres.emplace_back(x, x + d);
    }
    std::vector<std::size_t> owner(n, 0);
    for (int it = 0; it <= iterations; ++it) {
        parallelFor(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                owner[i] = nearest(centres, samples.row(i));
            }
        });
        if (it == iterations) {
            break;
        }
        std::vector<std::vector<double>> sums(centres.size(), std::vector<double>(d, 0.0));
        std::vector<std::size_t> counts(centres.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const double* x = samples.row(i);
            for (std::size_t j = 0; j < d; ++j) {
                sums[owner[i]][j] += x[j];
            }
            ++counts[owner[i]];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (counts[c] == 0) {
                continue;
            }
            for (std::size_t j = 0; j < d; ++j) {
                centres[c][j] = sums[c][j] / static_cast<double>(counts[c]);
            }
        }
    }
    std::vector<DiagonalGaussian> out(centres.size());
    std::vector<std::size_t> counts(centres.size(), 0);
    for (std::size_t c = 0; c < centres.size(); ++c) {
        out[c].mean = centres[c];
        out[c].deviation.assign(d, 0.0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double* x = samples.row(i);
        DiagonalGaussian& g = out[owner[i]];
        for (std::size_t j = 0; j < d; ++j) {
            const double e = x[j] - g.mean[j];
            g.deviation[j] += e * e;
        }
        ++counts[owner[i]];
    }
    for (std::size_t c = 0; c < out.size(); ++c) {
        for (std::size_t j = 0; j < d; ++j) {
            const double variance =
                counts[c] > 0 ? out[c].deviation[j] / static_cast<double>(counts[c]) : 0.0;
            out[c].deviation[j] = std::max(std::sqrt(variance), minDeviation[j]);
        }
        out[c].weight = n > 0 ? static_cast<double>(counts[c]) / static_cast<double>(n) : 0.0;
    }
    return out;
}

}  // namespace zoq::modeltool
