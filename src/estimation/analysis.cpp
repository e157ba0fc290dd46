// One data set's results, computed once for every output: the case from the
// counts, the maximum-likelihood estimate and its likelihood-ratio limits (or
// the one limit of a data set without a finite estimate), the fitted values,
// Pearson's statistic and its P, each as precise as the routine that gives it
// (see their files); nothing here rounds them further. The level becomes a
// fraction through the float32 0.01 alone, as the printed limits depend on
// that fraction's last bits.

#include "estimation/analysis.h"

#include "estimation/accurate_figures.h"
#include "estimation/censoring.h"
#include "estimation/estimate.h"
#include "estimation/goodness_of_fit.h"
#include "estimation/likelihood.h"
#include "estimation/limits.h"

namespace kvalo {

namespace {

// The level is turned into a fraction by the 32-bit 0.01, widened: 95.0
// becomes 0.9499999787658453, and the limits depend on it.
constexpr Float32 PERCENT = 0.01f;
constexpr double NO_CONFIDENCE_PERCENT = 0.0;
constexpr double FULL_CONFIDENCE_PERCENT = 100.0;
constexpr double WHOLE_FRACTION = 1.0;

// The estimate, its limits and the fitted values of a data set with positives
// and negatives; the fitted values from the p of the estimate's last step.
void analyseNormal(const DataSet& dataSet, const Level& level, Analysis& analysis) {
  const int K = dataSet.sizeCount;
  const int* r = dataSet.positive;
  const int* n = dataSet.tested;
  const double* x = dataSet.sampleSize;
  const MaximumLikelihood estimate = estimateLogDensity(K, r, n, x);
  const TwoSidedLimits limits = likelihoodRatioLimits(estimate, K, r, n, x, level.fraction);
  analysis.lambdaHat = estimate.lambda;
  analysis.lowerLimit = limits.lower;
  analysis.upperLimit = limits.upper;
  // The proportion of infected seeds is 1 - e^-lambda; its estimate is kept in 32 bits.
  analysis.proportionEstimate = toFloat32(probabilityPositive(estimate.lambda));
  analysis.proportionLower = probabilityPositive(limits.lower);
  analysis.proportionUpper = probabilityPositive(limits.upper);
  for (int i = 0; i < K; ++i) analysis.fitted[i] = n[i] * estimate.p[i];
}

// The report's own figures: the estimate, the limits that exist, the fitted
// values and the goodness of fit, by the classic routines.
void analyseClassic(const DataSet& dataSet, const Level& level, Analysis& analysis) {
  const int K = dataSet.sizeCount;
  const int* r = dataSet.positive;
  const int* n = dataSet.tested;
  const double* x = dataSet.sampleSize;
  // Without positives the fit is exact at lambda = 0, without negatives at
  // lambda = infinity: every fitted value is 0 or n, chi-squared 0 and P = 1.
  switch (analysis.estimateCase) {
    case EstimateCase::ZeroEstimate: {
      const double upper = upperLimitWithoutPositives(K, n, x, level.fraction);
      analysis.upperLimit = upper;
      analysis.proportionUpper = probabilityPositive(upper);
      break;
    }
    case EstimateCase::InfiniteEstimate: {
      const double lower = lowerLimitWithoutNegatives(K, r, n, x, level.fraction);
      analysis.lowerLimit = lower;
      analysis.proportionLower = probabilityPositive(lower);
      for (int i = 0; i < K; ++i) analysis.fitted[i] = n[i];
      break;
    }
    case EstimateCase::Normal:
      analyseNormal(dataSet, level, analysis);
      break;
  }

  if (analysis.degreesOfFreedom > 0) {
    double chiSquared = 0;
    for (int i = 0; i < K; ++i)
      chiSquared += pearsonTerm(analysis.degreesOfFreedom, r[i], n[i], analysis.fitted[i]);
    analysis.chiSquared = chiSquared;
    analysis.P = goodnessOfFitP(analysis.degreesOfFreedom, chiSquared);
  }
}

}  // namespace

Level levelOf(double percent) { return {percent, percent * static_cast<double>(PERCENT)}; }

bool isLevelInRange(double percent) {
  return percent > NO_CONFIDENCE_PERCENT && percent < FULL_CONFIDENCE_PERCENT;
}

bool isTestFractionInRange(double fraction) { return fraction > 0 && fraction <= WHOLE_FRACTION; }

// SE - (1 - SP) is the D of P = SE - D e^-t, formed as the model forms it.
bool identifiesDensity(const Assay& assay) {
  return assay.sensitivity - (WHOLE_FRACTION - assay.specificity) > 0;
}

Analysis analyse(const DataSet& dataSet, const Level& level, Figures figures,
                 const IntervalRequest* methods, const Assay& assay) {
  const int K = dataSet.sizeCount;
  Analysis analysis;
  analysis.assay = assay;
  analysis.sizeCount = K;
  analysis.degreesOfFreedom = degreesOfFreedom(K);
  // The classic routines model a perfect test: under another the accurate
  // figures are the only ones, the case and the fitted values among them.
  if (!isPerfect(assay)) {
    analysis.accurate = accurateFigures(dataSet, level, assay, methods, analysis.fitted);
    analysis.estimateCase = analysis.accurate->estimateCase;
    analysis.censoringBound = censoringBound(dataSet, analysis.estimateCase, assay);
    return analysis;
  }
  analysis.estimateCase = estimateCaseOf(K, dataSet.positive, dataSet.tested);
  if (figures != Figures::AccurateOnly) analyseClassic(dataSet, level, analysis);
  const bool asksMethods = methods != nullptr && !methods->methods.empty();
  if (figures != Figures::Classic || asksMethods) {
    analysis.accurate = accurateFigures(dataSet, level, {}, methods);
    analysis.censoringBound = censoringBound(dataSet, analysis.estimateCase);
  }
  return analysis;
}

}  // namespace kvalo
