// The numbers of samples to test, in double precision.
//
// Methods and sources
// - A sample of k seeds holds an infected seed with probability
//   pi = 1 - (1 - P)^k, a sample of an amount k a unit with pi = 1 - e^(-lambda k);
//   it tests positive with theta = SE pi. Each is formed by expm1 and log1p,
//   so that a small P or lambda k keeps its digits.
// - Detection: n samples hold a positive with probability 1 - (1 - theta)^n,
//   so the fewest that reach the confidence C are
//   n = ceil(ln(1 - C) / ln(1 - theta)), the binomial formula of surveys for
//   freedom from infection with the pool's theta in place of the
//   prevalence. Of N samples, all negative, the upper
//   limit at C is the P at which that outcome has probability 1 - C:
//   theta = 1 - (1 - C)^(1/N), then P from pi = theta / SE, none where that
//   exceeds 1 (a test so insensitive that N negatives rule out no P).
// - Precision: the normal approximation of Worlund and Taylor 1983: the estimate of
//   P from n samples of k seeds has variance theta (1 - theta) / (n theta'^2),
//   theta' = d theta / dP = SE k (1 - P)^(k - 1) (for a density
//   SE k e^(-lambda k)), so that a half-width E at the two-sided normal
//   quantile z needs n = z^2 theta (1 - theta) / (E theta')^2. With SE = 1
//   this is their z^2 (1 - (1 - P)^k) / (E^2 k^2 (1 - P)^(k - 2)). The
//   quantile is Boost.Math's.
//
// Accuracy: each count is the ceiling of a ratio formed to a few units in
// the last place of a double; a ratio within RATIO_TOLERANCE of a whole
// number counts as that number, so that rounding cannot add a sample to an
// exact requirement (P = 0.5, C = 75 %: 2 samples). The confidence and the
// limit carry a relative error of about 1e-15. Checked by planning_test.cpp
// against the published figures (332, 67 and 34 samples of 1, 5 and 10 seeds
// at P = 0.01, SE = 0.9, 95 %; P < 0.0111 and 93.28 % for 30 samples of 10).

#include "estimation/planning.h"

#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>
#include <utility>

namespace kvalo {

namespace {

namespace bm = boost::math;

// Boost.Math reports a bad argument by a NaN, never by throwing or stopping;
// no argument here is bad, as the command line checks them.
using Quiet = bm::policies::policy<bm::policies::domain_error<bm::policies::ignore_error>,
                                   bm::policies::overflow_error<bm::policies::ignore_error>>;

constexpr double RATIO_TOLERANCE = 1e-12;
constexpr double PERCENT = 100;

// 1 - C as a fraction, without the cancellation of 1 - 0.95.
double alphaOf(double confidencePercent) { return (PERCENT - confidencePercent) / PERCENT; }

// The fewest samples that meet a requirement of `ratio` samples; absent
// beyond MAX_PLANNED_SAMPLES, or where no number meets it.
std::optional<std::int64_t> samplesFor(double ratio) {
  if (std::isnan(ratio)) return std::nullopt;
  const double samples = std::max(1.0, std::ceil(ratio * (1 - RATIO_TOLERANCE)));
  if (!(samples <= static_cast<double>(MAX_PLANNED_SAMPLES))) return std::nullopt;
  return static_cast<std::int64_t>(samples);
}

// ln(1 - pi) of a sample of the pool size, before the test.
double lnFreeOfInfection(EstimationMode mode, double poolSize, double level) {
  if (mode == EstimationMode::Density) return -level * poolSize;
  return poolSize * std::log1p(-level);
}

// d theta / d level: SE k (1 - P)^(k - 1), or SE k e^(-lambda k).
double slopeOfPositive(EstimationMode mode, double poolSize, double level, double sensitivity) {
  if (mode == EstimationMode::Density) return sensitivity * poolSize * std::exp(-level * poolSize);
  return sensitivity * poolSize * std::exp((poolSize - 1) * std::log1p(-level));
}

// The level at which a sample tests positive with probability theta: P from
// 1 - (1 - P)^k = theta / SE, or lambda; absent where theta / SE reaches 1.
std::optional<double> levelOfPositive(EstimationMode mode, double poolSize, double theta,
                                      double sensitivity) {
  const double pi = theta / sensitivity;
  if (!(pi < 1)) return std::nullopt;
  const double lnFree = std::log1p(-pi);
  if (mode == EstimationMode::Density) return -lnFree / poolSize;
  return -std::expm1(lnFree / poolSize);
}

PlanRow rowOf(const PlanRequest& request, double poolSize, double z) {
  const EstimationMode mode = request.mode;
  const double SE = request.sensitivity;
  const double lnAlpha = std::log(alphaOf(request.confidencePercent));
  PlanRow row;
  row.poolSize = poolSize;
  if (request.detect) {
    const double theta = positiveProbability(mode, poolSize, *request.detect, SE);
    const double lnMiss = std::log1p(-theta);  // ln(1 - theta): a sample tests negative
    row.detectionSamples = samplesFor(lnAlpha / lnMiss);
    if (request.samples) {
      const auto N = static_cast<double>(*request.samples);
      row.detectionConfidence = -std::expm1(N * lnMiss);
      row.upperLimit = levelOfPositive(mode, poolSize, -std::expm1(lnAlpha / N), SE);
    }
  }
  if (request.precision && request.expected) {
    const double lnFree = lnFreeOfInfection(mode, poolSize, *request.expected);
    const double theta = SE * -std::expm1(lnFree);
    // 1 - theta from the pool's own chance of no infection, which keeps its
    // digits where nearly every pool tests positive and tells nothing.
    const double miss = (1 - SE) + SE * std::exp(lnFree);
    const double slope = slopeOfPositive(mode, poolSize, *request.expected, SE);
    const double E = *request.precision;
    row.precisionSamples = samplesFor(z * z * theta * miss / (E * slope * E * slope));
  }
  return row;
}

}  // namespace

double positiveProbability(EstimationMode mode, double poolSize, double level, double sensitivity) {
  return sensitivity * -std::expm1(lnFreeOfInfection(mode, poolSize, level));
}

Plan planOf(const PlanRequest& request) {
  Plan plan;
  plan.request = request;
  const double alpha = alphaOf(request.confidencePercent);
  const double z =
      bm::quantile(bm::complement(bm::normal_distribution<double, Quiet>(), alpha / 2));
  for (const double poolSize : request.poolSizes) plan.rows.push_back(rowOf(request, poolSize, z));
  if (!request.precision) return plan;
  // The fewest samples; of pool sizes that need as many, the smallest.
  const auto need = [](const PlanRow& row) {
    return std::pair(*row.precisionSamples, row.poolSize);
  };
  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    if (!plan.rows[i].precisionSamples) continue;
    if (!plan.fewest || need(plan.rows[i]) < need(plan.rows[*plan.fewest])) plan.fewest = i;
  }
  return plan;
}

}  // namespace kvalo
