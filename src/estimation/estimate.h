#pragma once
// The maximum-likelihood estimate of the log density.

namespace kvalo {

/// LOGMPN: ln lambda-hat by Newton steps; -19.99 without positives, ln 1e7 without negatives.
double LOGMPN(int K, const int r[], const int n[], const double x[]);

/// The Newton start: the mean over the rows of each row's own estimate of ln lambda (K > 0).
double startingLogDensity(int K, const int r[], const int n[], const double x[]);

/// True when no sample of the data set tested positive.
bool hasNoPositives(int K, const int r[]);

/// True when every sample of the data set tested positive.
bool hasNoNegatives(int K, const int r[], const int n[]);

}  // namespace kvalo
