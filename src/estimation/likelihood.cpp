// The group-test (most-probable-number) likelihood: a sample of size x is
// positive with probability p = 1 - e^(-lambda x), rows independent binomials,
// so ln L = sum r ln p - (n - r) lambda x without the binomial coefficients.
// Its value, its score and its observed information with respect to
// theta = ln lambda are the closed forms of that model (the textbook MPN
// likelihood of serial-dilution counts, e.g. Cochran 1950), evaluated in double:
// p by expm1 keeps its full relative precision down to t = 1e-17, and the rows
// are summed in order, so every result is the same to the bit from run to run.

#include "estimation/likelihood.h"

#include <cmath>
#include <string>

#include "data_set.h"
#include "fault.h"

namespace kvalo {

void checkUnitsPerSample(double t, std::string_view routine) {
  if (t >= MIN_UNITS_PER_SAMPLE && t <= MAX_UNITS_PER_SAMPLE) return;
  raiseFault({" *** FAULT - Illegal call to function " + std::string(routine) + " ***"});
}

namespace {

// The running sum L with row i's term added: its positives' ln p, its
// negatives' -t each (n - r formed in integers).
double logLikelihoodTerm(double L, double t, double p, int r, int negatives) {
  return (L + r * std::log(p)) - negatives * t;
}

}  // namespace

// A plain 1 - exp(-t) is 0 below t ~ 1.1e-16 and would then divide by zero.

LogLikelihoodAndScore logLikelihoodAndScore(double lambda, int K, const int r[], const int n[],
                                            const double x[]) {
  LogLikelihoodAndScore at;
  for (int i = 0; i < K; ++i) {
    const double t = lambda * x[i];
    checkUnitsPerSample(t, "DEV");
    const double p = probabilityPositive(t);
    const int negatives = n[i] - r[i];
    at.L = logLikelihoodTerm(at.L, t, p, r[i], negatives);
    at.U += scoreTerm(t, p, r[i], n[i]);
  }
  return at;
}

double logLikelihoodFrom(double lambda, int K, const int r[], const int n[], const double x[],
                         const double p[]) {
  double L = 0;
  for (int i = 0; i < K; ++i) L = logLikelihoodTerm(L, lambda * x[i], p[i], r[i], n[i] - r[i]);
  return L;
}

ScoreAndInformation scoreAndInformation(double lambda, int K, const int r[], const int n[],
                                        const double x[], double pOut[]) {
  // J starts from the whole score, -U, and takes the rows' terms in order
  // after it; so each term waits here until U is complete. The score's checks
  // come first, so that an out-of-range row is reported as SCORE2's.
  double terms[MAX_SIZES];
  ScoreAndInformation at;
  for (int i = 0; i < K; ++i) {
    const double t = lambda * x[i];
    checkUnitsPerSample(t, "SCORE2");
    const double p = probabilityPositive(t);
    at.U += scoreTerm(t, p, r[i], n[i]);
    const double tOverP = t / p;
    terms[i] = tOverP * tOverP * ((1 - p) * r[i]);
    if (pOut != nullptr) pOut[i] = p;
  }
  at.J = -at.U;
  for (int i = 0; i < K; ++i) at.J += terms[i];
  return at;
}

}  // namespace kvalo
