// One data set's results, computed once for every output: LOGMPN's estimate,
// LRLIM's limits, the fitted values, Pearson's statistic and its P, each as
// precise as the routine that gives it (see their files); nothing here rounds
// them further. The level becomes a fraction through the float32 0.01 alone,
// as the printed limits depend on that fraction's last bits.

#include "estimation/analysis.h"

#include <cmath>

#include "estimation/accurate_figures.h"
#include "estimation/estimate.h"
#include "estimation/goodness_of_fit.h"
#include "estimation/likelihood.h"
#include "estimation/limits.h"

namespace kvalo {

namespace {

// The level is turned into a fraction by the 32-bit 0.01, widened: 95.0
// becomes 0.9499999787658453, and the limits depend on it.
constexpr Float32 PERCENT = 0.01f;

// The case follows from the limits LRLIM could find: no lower one without
// positives, no upper one without negatives.
EstimateCase estimateCaseOf(double lowerLimit, double upperLimit) {
  if (lowerLimit < 0) return EstimateCase::ZeroEstimate;
  if (upperLimit < 0) return EstimateCase::InfiniteEstimate;
  return EstimateCase::Normal;
}

}  // namespace

Level levelOf(double percent) { return {percent, percent * static_cast<double>(PERCENT)}; }

Analysis analyse(const DataSet& dataSet, const Level& level, Figures figures) {
  const int K = dataSet.sizeCount;
  const int* r = dataSet.positive;
  const int* n = dataSet.tested;
  const double* x = dataSet.sampleSize;

  Analysis analysis;
  analysis.sizeCount = K;
  AtEstimate atEstimate;  // what the estimate's last step leaves for the limits and the fit
  analysis.lambdaHat = std::exp(LOGMPN(K, r, n, x, atEstimate));
  double lowerLimit = 0;
  double upperLimit = 0;
  LRLIM(analysis.lambdaHat, K, r, n, x, lowerLimit, upperLimit, level.fraction, atEstimate);
  analysis.estimateCase = estimateCaseOf(lowerLimit, upperLimit);
  if (analysis.estimateCase != EstimateCase::ZeroEstimate) {
    analysis.lowerLimit = lowerLimit;
    analysis.proportionLower = probabilityPositive(lowerLimit);
  }
  if (analysis.estimateCase != EstimateCase::InfiniteEstimate) {
    analysis.upperLimit = upperLimit;
    analysis.proportionUpper = probabilityPositive(upperLimit);
  }
  // The proportion of infected seeds is 1 - e^-lambda; its estimate is kept in 32 bits.
  analysis.proportionEstimate = toFloat32(probabilityPositive(analysis.lambdaHat));

  // Without positives the fit is exact at lambda = 0, without negatives at
  // lambda = infinity: every fitted value is 0 or n, chi-squared 0 and P = 1.
  // LOGMPN's stand-in estimate is no estimate to fit at.
  analysis.degreesOfFreedom = degreesOfFreedom(K);
  for (int i = 0; i < K; ++i) {
    switch (analysis.estimateCase) {
      case EstimateCase::ZeroEstimate:
        analysis.fitted[i] = 0;
        break;
      case EstimateCase::InfiniteEstimate:
        analysis.fitted[i] = n[i];
        break;
      case EstimateCase::Normal:
        // The p of the estimate's last step, where it took one.
        analysis.fitted[i] = atEstimate.set ? n[i] * atEstimate.p[i]
                                            : fittedPositive(analysis.lambdaHat, n[i], x[i]);
        break;
    }
    analysis.chiSquared += pearsonTerm(analysis.degreesOfFreedom, r[i], n[i], analysis.fitted[i]);
  }
  if (analysis.degreesOfFreedom > 0)
    analysis.P = goodnessOfFitP(analysis.degreesOfFreedom, analysis.chiSquared);

  if (figures == Figures::WithAccurate) analysis.accurate = accurateFigures(dataSet, level);
  return analysis;
}

}  // namespace kvalo
