#pragma once
// The maximum-likelihood estimate of the log density.

#include "data_set.h"

namespace kvalo {

/// What LOGMPN's last Newton step computed at the estimate, for the steps
/// after it (the limits' start and target, the fitted values), so that none
/// is computed twice: at lambda = e^theta-hat, each row's p and the observed
/// information. Not set for the data sets without positives or negatives,
/// which take no step.
struct AtEstimate {
  bool set = false;
  double lambda = 0;
  double J = 0;              // OBINF2(lambda)
  double p[MAX_SIZES] = {};  // probabilityPositive(lambda x_i)
};

/// LOGMPN: ln lambda-hat by Newton steps; -19.99 without positives, ln 1e7 without negatives.
double LOGMPN(int K, const int r[], const int n[], const double x[]);
/// LOGMPN, keeping what its last step computed in atEstimate.
double LOGMPN(int K, const int r[], const int n[], const double x[], AtEstimate& atEstimate);

/// The Newton start: the mean over the rows of each row's own estimate of ln lambda (K > 0).
double startingLogDensity(int K, const int r[], const int n[], const double x[]);

/// True when no sample of the data set tested positive.
bool hasNoPositives(int K, const int r[]);

/// True when every sample of the data set tested positive.
bool hasNoNegatives(int K, const int r[], const int n[]);

}  // namespace kvalo
