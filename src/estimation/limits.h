#pragma once
// Likelihood-ratio confidence limits for lambda, and the one-sided limits of
// the data sets without a finite estimate.

namespace kvalo {

/// The value of a limit that does not exist: the lower one without positives,
/// the upper one without negatives.
constexpr double MISSING_LIMIT = -1.0;

/// LRLIM: limits for lambda at level confidenceFraction (0 < CL < 1) on the lambda scale;
/// a missing one is MISSING_LIMIT; lambdaHat is used only when both limits exist.
void LRLIM(double lambdaHat, int K, const int r[], const int n[], const double x[],
           double& lowerLimit, double& upperLimit, double confidenceFraction);

/// POSNEG: the one-sided limit of a data set without positives or without negatives,
/// flagged in noPositive / allPositive; other data sets leave both limits untouched.
void POSNEG(int K, const int r[], const int n[], const double x[], double& lowerLimit,
            double& upperLimit, double confidenceFraction, bool& allPositive, bool& noPositive);

}  // namespace kvalo
