#pragma once
// The maximum-likelihood estimate of the log density, and the case that says
// whether one exists.

#include "data_set.h"

namespace kvalo {

/// The form a data set's estimate takes, from its counts alone: no finite
/// estimate exists without positives (it is 0) or without negatives (infinity).
EstimateCase estimateCaseOf(int K, const int r[], const int n[]);

/// What the estimate's last Newton step computed at lambda-hat, which the
/// limits' start and target and the fitted values take from here, so that
/// none is computed twice.
struct MaximumLikelihood {
  double theta = 0;          // ln lambda-hat
  double lambda = 0;         // lambda-hat = e^theta
  double J = 0;              // the observed information at lambda
  double p[MAX_SIZES] = {};  // probabilityPositive(lambda x_i) of each row
};

/// The classic LOGMPN: ln lambda-hat by full Newton steps from
/// startingLogDensity, for a data set of the Normal case. A step out of the
/// likelihood's range, or no convergence in 50 steps, raises its fault.
MaximumLikelihood estimateLogDensity(int K, const int r[], const int n[], const double x[]);

/// The Newton start: the mean over the rows of each row's own estimate of ln lambda (K > 0).
double startingLogDensity(int K, const int r[], const int n[], const double x[]);

}  // namespace kvalo
