// The interval methods beside the likelihood-ratio limits, each solved in
// theta = ln lambda by the bracketed root finder of accurate_solving (every
// root bracketed by doubling steps within |theta| <= 800 and solved by
// TOMS 748 in at most 200 evaluations).
//
// Methods and sources
// - Score (Wilson's interval for one size): the roots of U^2/I = z^2, U the
//   score and I = sum n t^2 e^-t/p the expected information, both in theta.
// - Skewness-corrected score (Bartlett 1953, for group tests Hepworth 2005 and
//   Biggerstaff 2008): the roots of U/sqrt(I) = -/+ z + gamma (z^2 - 1)/6, the
//   normal quantiles moved by the Cornish-Fisher term of the score's skewness
//   gamma = k3/I^(3/2), k3 = sum n t^3 e^-t (1 - 2p)/p^2. The roots nearest
//   the estimate: further out the expansion folds back.
// - Exact, one size: the Clopper-Pearson limits of the probability that a
//   sample is positive, by Boost.Math's ibeta_inv, carried to lambda.
//   Several sizes (Hepworth 1996, Biometrics 52, 1134-1146): the outcomes
//   ordered by their estimate; the lower limit is where the outcomes estimated
//   at or above this one's have probability alpha/2, the upper where those at
//   or below have. As the log-likelihood is concave in theta, an outcome y is
//   estimated at or above lambda-hat exactly when its score there,
//   sum t/p y - sum t n, is at least 0: the ordering is by sum w y, w = t/p at
//   lambda-hat, and the probabilities are summed over the outcomes of the
//   sizes in two halves, one sorted by its sums (meet in the middle).
// - Jeffreys: the equal-tailed quantiles of the posterior L sqrt(I), a
//   proper posterior in theta, over the range where its density is above
//   e^-45 of its value at the estimate: the range cut into panels, each
//   halved until the error estimate of its 15-point Gauss-Kronrod rule
//   (Boost.Math) is within 1e-9 of the whole (at most 256 panels), and the
//   mass below a theta the panels' before it and one rule over the rest.
// - Wald: accurate_figures' log-scale Wald limits.
//
// Data sets without positives or negatives: the score and Jeffreys limits
// take their one limit at the full level (U/sqrt(I) at the one-sided quantile,
// the posterior's quantile at the level); the exact limit keeps its tail of
// alpha/2, as Hepworth's tables give it; the skewness-corrected score has
// none, its correction growing without bound towards the estimate of 0 or
// infinity.
//
// Accuracy measured by accurate_figures_test.cpp against its independent
// long double evaluation (every equation summed directly and solved by
// bisection, the outcomes ordered by their own estimates, the posterior by
// five-point Gauss-Legendre panels of s/8), over 200 generated data sets with
// positives and negatives and 60 small series of two to four sizes, at 90, 95
// and 99 %; GCC 12, glibc, x86-64:
//
//   limit                      bound asserted   largest relative error measured
//   score lower, upper         1e-10            2.1e-15, 3.8e-15 (260)
//   skew-score lower, upper    1e-10            6.5e-15, 2.2e-15 (260)
//   exact lower, upper         1e-10            1.2e-15, 1.6e-15 (73 of at most 1,000 outcomes)
//   Jeffreys lower, upper      1e-8             2.3e-15, 5.9e-15 (260)
//
// The one-size score limits are checked against Wilson's closed form, the
// one-sided limits against theirs, and the published figures of 3 positive
// of 24 pools of 7 and of Hepworth's pools of 5 and 2 (interval_methods_test.cpp).
// Cost per data set, Release, one core (bench/, intervalMethod): for 3 and 8
// sizes of 10 samples, score 6.7 and 8.3 us, skew-score 5.9 and 8.1 us,
// exact 30 us and 7.1 ms (two halves of 14,641 outcomes), Jeffreys 0.22 and
// 0.65 ms.

#include "estimation/interval_methods.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "estimation/accurate_solving.h"
#include "estimation/likelihood.h"

namespace kvalo {

namespace {

using namespace accurate;  // the solvers' rows, sums and root finder

constexpr std::string_view NAMES[INTERVAL_METHOD_COUNT] = {"score", "skew-score", "wald", "exact",
                                                           "jeffreys"};

const double HUGE_VALUE = std::numeric_limits<double>::max() / 4;

MethodLimits noLimits(NoLimits why) { return {std::nullopt, std::nullopt, why}; }

NoLimits oneSidedReason(EstimateCase estimateCase) {
  return estimateCase == EstimateCase::ZeroEstimate ? NoLimits::WithoutPositives
                                                    : NoLimits::WithoutNegatives;
}

std::optional<double> lambdaOf(std::optional<double> theta) {
  if (!theta) return std::nullopt;
  return finite(std::exp(*theta));
}

// Two limits in theta, or none when either is missing.
MethodLimits twoSided(std::optional<double> lowerTheta, std::optional<double> upperTheta) {
  const std::optional<double> lower = lambdaOf(lowerTheta);
  const std::optional<double> upper = lambdaOf(upperTheta);
  if (!lower || !upper) return noLimits(NoLimits::NoSolution);
  return {lower, upper, std::nullopt};
}

// The one limit of a one-sided data set: the upper without positives.
MethodLimits oneSided(EstimateCase estimateCase, std::optional<double> theta) {
  const std::optional<double> limit = lambdaOf(theta);
  if (!limit) return noLimits(NoLimits::NoSolution);
  if (estimateCase == EstimateCase::ZeroEstimate) return {std::nullopt, limit, std::nullopt};
  return {limit, std::nullopt, std::nullopt};
}

// z s, the Wald half-width in theta: the searches' first step.
double waldStep(const Rows& rows, double thetaHat, double z) {
  const double J = information(rows, thetaHat);
  const double step = z / std::sqrt(J);
  return std::isfinite(step) && step > 0 ? step : 1;
}

// Where each one-sided search starts: the likelihood-ratio limit's
// neighbourhood, ln(1/sum n x) without positives, the smallest size's
// reciprocal without negatives.
double oneSidedStart(const Rows& rows, EstimateCase estimateCase) {
  if (estimateCase == EstimateCase::ZeroEstimate) return -lnExposure(rows);
  return -*std::min_element(rows.lnX, rows.lnX + rows.K);
}

// The score's moments at theta: T = U/sqrt(I) and the skewness gamma of the score.
struct StandardisedScore {
  double T;
  double gamma;
};

StandardisedScore standardisedScore(const Rows& rows, double theta) {
  double lnTerms[MAX_SIZES] = {};
  const double lnI = lnExpectedInformation(rows, theta, lnTerms);
  const double rootI = std::exp(lnI / 2);
  // gamma = sum w (t/p)(1 - 2p) / sqrt(I), w the rows' shares of I.
  double shape = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    const double t = unitsPerSample(lnT);
    const double p = probabilityPositive(t);
    const double share = std::exp(lnTerms[i] - lnI);
    if (share == 0) continue;
    const double tOverP = t == 0 ? 1 : t / p;
    shape += share * tOverP * (1 - 2 * p);
  }
  return {score(rows, theta) / rootI, shape / rootI};
}

// The lower limit of a data set without negatives at a tail: where
// prod p^n, the probability that every sample is positive, is that tail.
std::optional<double> allPositiveLimit(const Rows& rows, double lnTail) {
  const auto equation = [&rows, lnTail](double theta) {
    double lnL = 0;
    for (int i = 0; i < rows.K; ++i) lnL += rows.n[i] * lnProbabilityPositive(theta + rows.lnX[i]);
    return lnL - lnTail;
  };
  return findRoot(equation, oneSidedStart(rows, EstimateCase::InfiniteEstimate), 1, true);
}

// ---- exact, several sizes ----

// The outcomes of some of the sizes, in mixed-radix order (the first size
// slowest): each outcome's ordering sum, and its probability at a theta.
class Half {
 public:
  Half(const Rows& rows, std::vector<int> sizes, const double weights[])
      : sizes_(std::move(sizes)), sums_{0.0} {
    for (const int i : sizes_) {
      std::vector<double> values(static_cast<std::size_t>(rows.n[i]) + 1);
      for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = weights[i] * static_cast<double>(k);
      sums_ = expand(sums_, values, [](double a, double b) { return a + b; });
      std::vector<double> lnChoose(values.size());
      for (std::size_t k = 0; k < values.size(); ++k)
        lnChoose[k] =
            bm::lgamma(rows.n[i] + 1.0, Quiet()) -
            bm::lgamma(static_cast<double>(k) + 1.0, Quiet()) -
            bm::lgamma(static_cast<double>(rows.n[i] - static_cast<int>(k)) + 1.0, Quiet());
      lnChoose_.push_back(std::move(lnChoose));
    }
  }

  const std::vector<double>& sums() const { return sums_; }

  // Every outcome's probability at theta, in the order of sums().
  std::vector<double> probabilities(const Rows& rows, double theta) const {
    std::vector<double> probability = {1.0};
    for (std::size_t j = 0; j < sizes_.size(); ++j) {
      const int i = sizes_[j];
      const double lnT = theta + rows.lnX[i];
      const double t = unitsPerSample(lnT);
      const double lnP = lnProbabilityPositive(lnT);
      std::vector<double> pmf(lnChoose_[j].size());
      for (std::size_t k = 0; k < pmf.size(); ++k) {
        const auto positives = static_cast<double>(k);
        const double negatives = static_cast<double>(rows.n[i]) - positives;
        // 0 ln p and 0 t are 0, also where ln p is -infinity or t capped.
        const double lnPositive = k == 0 ? 0 : positives * lnP;
        const double lnNegative = negatives == 0 ? 0 : negatives * t;
        pmf[k] = std::exp(lnChoose_[j][k] + lnPositive - lnNegative);
      }
      probability = expand(probability, pmf, [](double a, double b) { return a * b; });
    }
    return probability;
  }

 private:
  template <class Combine>
  static std::vector<double> expand(const std::vector<double>& outer,
                                    const std::vector<double>& inner, Combine combine) {
    std::vector<double> result;
    result.reserve(outer.size() * inner.size());
    for (const double a : outer)
      for (const double b : inner) result.push_back(combine(a, b));
    return result;
  }

  std::vector<int> sizes_;
  std::vector<double> sums_;
  std::vector<std::vector<double>> lnChoose_;
};

// The sizes split into two halves of outcomes as even as the greedy split
// makes them, the larger sizes first; none when a half would exceed the bound.
std::optional<std::pair<std::vector<int>, std::vector<int>>> halvesOf(const Rows& rows) {
  std::vector<int> order(static_cast<std::size_t>(rows.K));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&rows](int a, int b) { return rows.n[a] > rows.n[b]; });
  std::vector<int> first;
  std::vector<int> second;
  double lnFirst = 0;
  double lnSecond = 0;
  for (const int i : order) {
    const double lnOutcomes = std::log1p(static_cast<double>(rows.n[i]));
    if (lnFirst <= lnSecond) {
      first.push_back(i);
      lnFirst += lnOutcomes;
    } else {
      second.push_back(i);
      lnSecond += lnOutcomes;
    }
  }
  const double lnBound = std::log(static_cast<double>(MAX_EXACT_HALF_OUTCOMES));
  // A margin for the rounding of the logarithms' sums: the products are whole numbers.
  if (std::max(lnFirst, lnSecond) > lnBound + 1e-9) return std::nullopt;
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  return std::pair{std::move(first), std::move(second)};
}

// The probabilities of the outcomes estimated at or above, and at or below,
// the data set's own, at any theta, from the two halves' outcomes.
class OrderedOutcomes {
 public:
  OrderedOutcomes(const Rows& rows, double thetaHat, std::vector<int> firstSizes,
                  std::vector<int> secondSizes)
      : rows_(rows),
        first_(rows, std::move(firstSizes), weightsAt(rows, thetaHat, weights_)),
        second_(rows, std::move(secondSizes), weights_) {
    double observed = 0;
    double scale = 0;
    for (int i = 0; i < rows.K; ++i) {
      observed += weights_[i] * rows.r[i];
      scale += weights_[i] * rows.n[i];
    }
    // Outcomes whose sums part by less than this are estimated alike: ties, counted in both tails.
    const double tie = TIE * scale;
    const std::vector<double>& firstSums = first_.sums();
    order_.resize(firstSums.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(),
              [&firstSums](std::size_t a, std::size_t b) { return firstSums[a] < firstSums[b]; });
    std::vector<double> sorted(firstSums.size());
    for (std::size_t j = 0; j < order_.size(); ++j) sorted[j] = firstSums[order_[j]];
    for (const double s : second_.sums()) {
      atOrAbove_.push_back(static_cast<std::size_t>(
          std::lower_bound(sorted.begin(), sorted.end(), observed - s - tie) - sorted.begin()));
      atOrBelow_.push_back(static_cast<std::size_t>(
          std::upper_bound(sorted.begin(), sorted.end(), observed - s + tie) - sorted.begin()));
    }
  }

  // P(estimate >= the data set's) and P(estimate <= the data set's) at theta.
  std::pair<double, double> tails(double theta) const {
    const std::vector<double> firstProbability = first_.probabilities(rows_, theta);
    const std::vector<double> secondProbability = second_.probabilities(rows_, theta);
    // below[j]: the first half's outcomes sorted before j; above[j]: from j on,
    // each summed from its small end.
    const std::size_t count = order_.size();
    std::vector<double> below(count + 1, 0.0);
    std::vector<double> above(count + 1, 0.0);
    for (std::size_t j = 0; j < count; ++j) below[j + 1] = below[j] + firstProbability[order_[j]];
    for (std::size_t j = count; j > 0; --j)
      above[j - 1] = above[j] + firstProbability[order_[j - 1]];
    double atOrAbove = 0;
    double atOrBelow = 0;
    for (std::size_t b = 0; b < secondProbability.size(); ++b) {
      atOrAbove += secondProbability[b] * above[atOrAbove_[b]];
      atOrBelow += secondProbability[b] * below[atOrBelow_[b]];
    }
    return {atOrAbove, atOrBelow};
  }

 private:
  static constexpr double TIE = 1e-9;

  // w = t/p at lambda-hat, scaled to at most 1 so that no sum overflows.
  static const double* weightsAt(const Rows& rows, double thetaHat, double weights[]) {
    double largest = 0;
    for (int i = 0; i < rows.K; ++i) {
      const double t = unitsPerSample(thetaHat + rows.lnX[i]);
      weights[i] = t == 0 ? 1 : t / probabilityPositive(t);
      largest = std::max(largest, weights[i]);
    }
    for (int i = 0; i < rows.K; ++i) weights[i] /= largest;
    return weights;
  }

  const Rows& rows_;
  double weights_[MAX_SIZES] = {};
  Half first_;
  Half second_;
  std::vector<std::size_t> order_;
  std::vector<std::size_t>
      atOrAbove_;  // per second-half outcome: the first sorted index at or above
  std::vector<std::size_t> atOrBelow_;  // and the count at or below
};

MethodLimits exactOneSize(const Rows& rows, EstimateCase estimateCase, const MethodLevel& level) {
  const double halfAlpha = level.alpha / 2;
  const int r = rows.r[0];
  const int n = rows.n[0];
  // lambda = -ln(1 - pi)/x, from whichever of pi and 1 - pi keeps its digits.
  const auto lambdaOfPi = [&rows](double pi, double oneMinusPi) {
    const double minusLn = pi < 0.5 ? -std::log1p(-pi) : -std::log(oneMinusPi);
    return finite(std::exp(std::log(minusLn) - rows.lnX[0]));
  };
  std::optional<double> lower;
  std::optional<double> upper;
  if (estimateCase != EstimateCase::ZeroEstimate) {
    double complement = 0;
    const double pi =
        bm::ibeta_inv(static_cast<double>(r), n - r + 1.0, halfAlpha, &complement, Quiet());
    lower = lambdaOfPi(pi, complement);
  }
  if (estimateCase != EstimateCase::InfiniteEstimate) {
    double complement = 0;
    const double pi =
        bm::ibetac_inv(r + 1.0, static_cast<double>(n - r), halfAlpha, &complement, Quiet());
    upper = lambdaOfPi(pi, complement);
  }
  if (estimateCase == EstimateCase::Normal && (!lower || !upper))
    return noLimits(NoLimits::NoSolution);
  if ((estimateCase == EstimateCase::ZeroEstimate && !upper) ||
      (estimateCase == EstimateCase::InfiniteEstimate && !lower))
    return noLimits(NoLimits::NoSolution);
  return {lower, upper, std::nullopt};
}

// ---- Jeffreys ----

// The posterior density in theta, relative to its value at thetaRef: L sqrt(I).
class Posterior {
 public:
  Posterior(const Rows& rows, double thetaRef)
      : rows_(rows),
        fromRef_(dropReferenceOf(rows, thetaRef)),
        lnRootIRef_(lnExpectedInformation(rows, thetaRef) / 2) {}

  double lnDensity(double theta) const {
    const double value = -likelihoodDrop(rows_, fromRef_, theta) +
                         lnExpectedInformation(rows_, theta) / 2 - lnRootIRef_;
    return std::isnan(value) ? -HUGE_VALUE : value;
  }
  double density(double theta) const { return std::exp(lnDensity(theta)); }

  // The mass between a and b by one Gauss-Kronrod rule, and its error estimate.
  double mass(double a, double b, double* error = nullptr) const {
    if (!(b > a)) return 0;
    double estimate = 0;
    return Rule::integrate([this](double theta) { return density(theta); }, a, b, 0, 0,
                           error != nullptr ? error : &estimate);
  }

 private:
  using Rule = boost::math::quadrature::gauss_kronrod<double, 15>;

  const Rows& rows_;
  DropReference fromRef_;
  double lnRootIRef_;
};

// The posterior's mass on panels from low to high, each narrow enough that
// one Gauss-Kronrod rule's error estimate is within 1e-9 of the whole (its
// error itself far less, the estimate being that of the embedded Gauss
// rule): chunks of the
// first step's width (at most MAX_CHUNKS of them), each halved while its
// error estimate is above that, down to MAX_DEPTH halvings and at most
// MAX_PANELS panels. Any mass below a theta is then the panels' before it
// and one rule over the rest of its own.
class PosteriorPanels {
 public:
  PosteriorPanels(const Posterior& posterior, double low, double high, double width)
      : posterior_(posterior) {
    const int chunks = std::clamp(static_cast<int>(std::ceil((high - low) / width)), 1, MAX_CHUNKS);
    const double chunk = (high - low) / chunks;
    // The whole's size, roughly, from the chunks' midpoints.
    double rough = 0;
    for (int k = 0; k < chunks; ++k) rough += posterior.density(low + chunk * (k + 0.5)) * chunk;
    const double tolerance = TOLERANCE * rough / chunks;
    for (int k = 0; k < chunks; ++k)
      refine(low + chunk * k, k + 1 == chunks ? high : low + chunk * (k + 1), tolerance, 0);
    below_.assign(1, 0.0);
    for (const Panel& panel : panels_) below_.push_back(below_.back() + panel.mass);
  }

  double total() const { return below_.back(); }

  // The mass below theta (within the panels' range).
  double massBelow(double theta) const {
    const auto after = std::upper_bound(panels_.begin(), panels_.end(), theta,
                                        [](double value, const Panel& p) { return value < p.a; });
    if (after == panels_.begin()) return 0;
    const std::size_t k = static_cast<std::size_t>(after - panels_.begin()) - 1;
    return below_[k] + posterior_.mass(panels_[k].a, std::min(theta, panels_[k].b));
  }

 private:
  static constexpr int MAX_CHUNKS = 512;
  static constexpr int MAX_DEPTH = 10;
  static constexpr std::size_t MAX_PANELS = 256;
  static constexpr double TOLERANCE = 1e-9;

  struct Panel {
    double a, b;
    // cppcheck-suppress unusedStructMember ; summed into below_
    double mass;
  };

  void refine(double a, double b, double tolerance, int depth) {
    double error = 0;
    const double mass = posterior_.mass(a, b, &error);
    if (error > tolerance && depth < MAX_DEPTH && panels_.size() < MAX_PANELS) {
      const double middle = a + (b - a) / 2;
      refine(a, middle, tolerance / 2, depth + 1);
      refine(middle, b, tolerance / 2, depth + 1);
      return;
    }
    panels_.push_back({a, b, std::isfinite(mass) ? mass : 0});
  }

  const Posterior& posterior_;
  std::vector<Panel> panels_;
  std::vector<double> below_;
};

// Where the density has fallen to e^-45 of its value at thetaRef, below (-1)
// or above (1) it: the mass beyond is below any tail a level asks for.
constexpr double NEGLIGIBLE_LN_DENSITY = -45;

double rangeEnd(const Posterior& posterior, double thetaRef, double step, int side) {
  const auto above = [&posterior](double theta) {
    return posterior.lnDensity(theta) - NEGLIGIBLE_LN_DENSITY;
  };
  const double low = side < 0 ? THETA_MIN : thetaRef;
  const double high = side < 0 ? thetaRef : THETA_MAX;
  // Below thetaRef the density rises towards it; above it falls.
  const std::optional<double> end =
      findRoot(above, thetaRef + side * step, step, side < 0, low, high);
  return end.value_or(side < 0 ? THETA_MIN : THETA_MAX);
}

}  // namespace

std::string_view methodName(IntervalMethod method) { return NAMES[methodIndex(method)]; }

std::optional<IntervalMethod> methodNamed(std::string_view name) {
  for (const IntervalMethod method : INTERVAL_METHODS)
    if (methodName(method) == name) return method;
  return std::nullopt;
}

MethodLevel methodLevelOf(double percent) {
  const Tail tail = tailOf(percent);
  const bm::normal_distribution<double, Quiet> normal;
  MethodLevel level;
  level.alpha = tail.alpha;
  level.z = bm::quantile(bm::complement(normal, tail.alpha / 2));
  level.zOneSided = bm::quantile(bm::complement(normal, tail.alpha));
  level.skewShift = (level.z * level.z - 1) / 6;
  return level;
}

MethodLimits scoreLimits(const DataSet& dataSet, EstimateCase estimateCase,
                         std::optional<double> thetaHat, const MethodLevel& level) {
  const Rows rows = rowsOf(dataSet);
  const auto T = [&rows](double theta) { return standardisedScore(rows, theta).T; };
  if (estimateCase != EstimateCase::Normal) {
    // U/sqrt(I) runs from 0 at the estimate outwards, falling without
    // positives and rising without negatives: a level of 50 % or less has no root.
    if (!(level.zOneSided > 0)) return noLimits(NoLimits::NoSolution);
    const double target =
        estimateCase == EstimateCase::ZeroEstimate ? -level.zOneSided : level.zOneSided;
    const auto equation = [&](double theta) { return finiteOr(T(theta) - target, HUGE_VALUE); };
    return oneSided(estimateCase, findRoot(equation, oneSidedStart(rows, estimateCase), 1, false));
  }
  const double step = waldStep(rows, *thetaHat, level.z);
  // U/sqrt(I) falls through 0 at the estimate: z below it, -z above.
  const auto lowerEquation = [&](double theta) { return finiteOr(T(theta) - level.z, HUGE_VALUE); };
  const auto upperEquation = [&](double theta) { return finiteOr(T(theta) + level.z, HUGE_VALUE); };
  return twoSided(findRoot(lowerEquation, *thetaHat - step, step / 8, false, THETA_MIN, *thetaHat),
                  findRoot(upperEquation, *thetaHat + step, step / 8, false, *thetaHat, THETA_MAX));
}

MethodLimits skewScoreLimits(const DataSet& dataSet, EstimateCase estimateCase,
                             std::optional<double> thetaHat, const MethodLevel& level) {
  if (estimateCase != EstimateCase::Normal) return noLimits(oneSidedReason(estimateCase));
  const Rows rows = rowsOf(dataSet);
  const double c = level.skewShift;
  const auto corrected = [&rows, c](double theta) {
    const StandardisedScore s = standardisedScore(rows, theta);
    return s.T - s.gamma * c;
  };
  const double step = waldStep(rows, *thetaHat, level.z);
  const auto lowerEquation = [&](double theta) {
    return finiteOr(corrected(theta) - level.z, HUGE_VALUE);
  };
  const auto upperEquation = [&](double theta) {
    return finiteOr(corrected(theta) + level.z, HUGE_VALUE);
  };
  return twoSided(findRoot(lowerEquation, *thetaHat - step, step / 8, false, THETA_MIN, *thetaHat),
                  findRoot(upperEquation, *thetaHat + step, step / 8, false, *thetaHat, THETA_MAX));
}

MethodLimits exactLimits(const DataSet& dataSet, EstimateCase estimateCase,
                         std::optional<double> thetaHat, const MethodLevel& level) {
  const Rows rows = rowsOf(dataSet);
  const double halfAlpha = level.alpha / 2;
  if (rows.K == 1) return exactOneSize(rows, estimateCase, level);
  // Only the outcome without positives is estimated at 0, only the one
  // without negatives at infinity: each tail is that outcome's probability.
  if (estimateCase == EstimateCase::ZeroEstimate)
    return oneSided(estimateCase, std::log(-std::log(halfAlpha)) - lnExposure(rows));
  if (estimateCase == EstimateCase::InfiniteEstimate)
    return oneSided(estimateCase, allPositiveLimit(rows, std::log(halfAlpha)));

  auto halves = halvesOf(rows);
  if (!halves) return noLimits(NoLimits::TooManyOutcomes);
  const OrderedOutcomes outcomes(rows, *thetaHat, std::move(halves->first),
                                 std::move(halves->second));
  const double step = waldStep(rows, *thetaHat, level.z);
  // The outcomes at or above rise with theta, those at or below fall.
  const auto lowerEquation = [&](double theta) { return outcomes.tails(theta).first - halfAlpha; };
  const auto upperEquation = [&](double theta) { return halfAlpha - outcomes.tails(theta).second; };
  return twoSided(findRoot(lowerEquation, *thetaHat - step, step / 4, true),
                  findRoot(upperEquation, *thetaHat + step, step / 4, true));
}

MethodLimits jeffreysLimits(const DataSet& dataSet, EstimateCase estimateCase,
                            std::optional<double> thetaHat, const MethodLevel& level) {
  const Rows rows = rowsOf(dataSet);
  double thetaRef = 0;
  double step = 1;
  switch (estimateCase) {
    case EstimateCase::Normal:
      thetaRef = *thetaHat;
      step = waldStep(rows, thetaRef, 1);
      break;
    case EstimateCase::ZeroEstimate:
      // L sqrt(I) ~ e^-lambda S sqrt(lambda S) is largest at lambda S = 1/2.
      thetaRef = std::log(0.5) - lnExposure(rows);
      break;
    case EstimateCase::InfiniteEstimate:
      thetaRef = allPositiveLimit(rows, std::log(0.5)).value_or(oneSidedStart(rows, estimateCase));
      break;
  }
  const Posterior posterior(rows, thetaRef);
  const double low = rangeEnd(posterior, thetaRef, step, -1);
  const double high = rangeEnd(posterior, thetaRef, step, 1);
  const PosteriorPanels panels(posterior, low, high, step);
  const double total = panels.total();
  if (!(total > 0) || !std::isfinite(total)) return noLimits(NoLimits::NoSolution);
  const double tail = estimateCase == EstimateCase::Normal ? level.alpha / 2 : level.alpha;
  // The mass below theta rises with it: tail below the lower limit, 1 - tail below the upper.
  const auto lowerEquation = [&](double theta) { return panels.massBelow(theta) / total - tail; };
  const auto upperEquation = [&](double theta) {
    return panels.massBelow(theta) / total - (1 - tail);
  };
  const auto lower = [&] {
    return findRoot(lowerEquation, thetaRef - step, step / 2, true, low, high);
  };
  const auto upper = [&] {
    return findRoot(upperEquation, thetaRef + step, step / 2, true, low, high);
  };
  if (estimateCase == EstimateCase::ZeroEstimate) return oneSided(estimateCase, upper());
  if (estimateCase == EstimateCase::InfiniteEstimate) return oneSided(estimateCase, lower());
  return twoSided(lower(), upper());
}

}  // namespace kvalo
