#pragma once
// Likelihood-ratio confidence limits for lambda, and the one-sided limits of
// the data sets without a finite estimate.

#include "estimation/estimate.h"

namespace kvalo {

/// A limit that does not exist: the lower one without positives, the upper without negatives.
constexpr double MISSING_LIMIT = -1.0;

/// LRLIM: likelihood-ratio limits for lambda at 0 < confidenceFraction < 1, or one-sided ones.
void LRLIM(double lambdaHat, int K, const int r[], const int n[], const double x[],
           double& lowerLimit, double& upperLimit, double confidenceFraction);
/// LRLIM taking the information and ln L at lambda-hat from what LOGMPN's last
/// step computed there, when it is set for this lambda-hat; the same limits.
void LRLIM(double lambdaHat, int K, const int r[], const int n[], const double x[],
           double& lowerLimit, double& upperLimit, double confidenceFraction,
           const AtEstimate& atEstimate);

/// POSNEG: the one-sided limits without positives or negatives, flagged; others untouched.
void POSNEG(int K, const int r[], const int n[], const double x[], double& lowerLimit,
            double& upperLimit, double confidenceFraction, bool& allPositive, bool& noPositive);

}  // namespace kvalo
