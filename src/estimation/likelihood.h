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

/// The log-likelihood ln L(lambda) without the binomial coefficients, rows
/// summed in order: sum of r ln p - (n - r) t. Known as DEV, the name its range
/// fault keeps.
double logLikelihood(double lambda, int K, const int r[], const int n[], const double x[]);

/// logLikelihood and SCORE2 at one lambda from one p per row, as a search for
/// a limit needs both: L and U are those routines' results to the bit, and a
/// row out of range is the log-likelihood's (DEV's) fault.
void logLikelihoodAndScore(double lambda, int K, const int r[], const int n[], const double x[],
                           double& L, double& U);

/// SCORE2: the score dlnL/dtheta at lambda, rows summed in order.
double SCORE2(double lambda, int K, const int r[], const int n[], const double x[]);

/// OBINF2: the observed information -d2lnL/dtheta2 at lambda.
double OBINF2(double lambda, int K, const int r[], const int n[], const double x[]);

/// SCORE2 and OBINF2 at one lambda from one p per row, as a Newton step needs
/// both: U and J are those routines' results to the bit, and a row out of
/// range is SCORE2's fault. K is at most MAX_SIZES. Each row's p goes to
/// p[i] when p is given.
void scoreAndInformation(double lambda, int K, const int r[], const int n[], const double x[],
                         double& U, double& J, double p[] = nullptr);

/// logLikelihood at a lambda whose rows' p = probabilityPositive(lambda x_i)
/// are known and whose rows are all in range: the same sum to the bit.
double logLikelihoodFrom(double lambda, int K, const int r[], const int n[], const double x[],
                         const double p[]);

/// Row i's share of the score at t = lambda x_i, p = probabilityPositive(t),
/// taken from the running sum in row order.
inline double scoreTerm(double t, double p, int r, int n) { return (n - r / p) * t; }

}  // namespace kvalo
