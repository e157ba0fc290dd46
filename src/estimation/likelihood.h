#pragma once
// The group-test likelihood: a sample of size x is positive with probability
// p = 1 - e^(-lambda x). The iterations work on theta = ln lambda; these are
// the derivatives of ln L with respect to theta.

#include <cmath>
#include <string_view>

namespace kvalo {

/// Least legal t = lambda * x, the mean number of units in one sample (itself legal).
constexpr double MIN_UNITS_PER_SAMPLE = 1e-17;
/// Greatest legal t = lambda * x (itself legal).
constexpr double MAX_UNITS_PER_SAMPLE = 9.9e18;

/// Raises "Illegal call to function <routine>" unless t lies in the legal range (NaN does not).
void checkUnitsPerSample(double t, std::string_view routine);

/// p = 1 - e^(-t) without cancellation, so that p ~ t down to t = 1e-17.
inline double probabilityPositive(double t) { return -std::expm1(-t); }

/// Row i's share of the score dlnL/dtheta at t = lambda x_i, p = probabilityPositive(t):
/// t (r/p - n), added to the running sum in row order.
inline double scoreTerm(double t, double p, int r, int n) { return (r / p - n) * t; }

/// The log-likelihood without the binomial coefficients and the score at one lambda.
struct LogLikelihoodAndScore {
  double L = 0;  // sum of r ln p - (n - r) t, rows in order (the classic DEV)
  double U = 0;  // dlnL/dtheta (the classic SCORE2)
};

/// L and U at lambda from one p per row, as a search for a limit needs both;
/// a row out of range is the log-likelihood's (DEV's) fault.
LogLikelihoodAndScore logLikelihoodAndScore(double lambda, int K, const int r[], const int n[],
                                            const double x[]);

/// The score and the observed information at one lambda.
struct ScoreAndInformation {
  double U = 0;  // dlnL/dtheta (the classic SCORE2)
  double J = 0;  // -d2lnL/dtheta2 (the classic OBINF2)
};

/// U and J at lambda from one p per row, as a Newton step needs both; a row
/// out of range is SCORE2's fault. K is at most MAX_SIZES. Each row's p goes
/// to p[i] when p is given.
ScoreAndInformation scoreAndInformation(double lambda, int K, const int r[], const int n[],
                                        const double x[], double p[] = nullptr);

/// The log-likelihood at a lambda whose rows' p = probabilityPositive(lambda x_i)
/// are known and whose rows are all in range: logLikelihoodAndScore's L to the bit.
double logLikelihoodFrom(double lambda, int K, const int r[], const int n[], const double x[],
                         const double p[]);

}  // namespace kvalo
