/*
 * Turns figures on a mode's own scale, density or proportion, into the lab's units and then into
 * text. One factor, taken from the units and the mode, multiplies the estimate or censoring bound
 * and both interval ends, so they stay comparable. The numbers are kept unrounded in Reported;
 * rounding to the units' digits happens only when text is made. An absent figure stays absent
 * through the scaling and becomes an empty string or "none" at the end.
 */
#include "report/reported.h"

#include <cmath>

#include "estimation/likelihood.h"
#include "report/csv.h"
#include "text/field_editing.h"

namespace kvalo {

namespace {

constexpr std::string_view SEEDS = "seeds";
constexpr std::string_view SEED = "seed";
constexpr std::string_view NO_FIGURE = "none";
constexpr std::string_view INFINITE_FIGURE = "infinity";

// A scaled figure beyond the doubles is none.
std::optional<double> scaled(std::optional<double> value, double factor) {
  if (!value) return std::nullopt;
  const double product = *value * factor;
  // An infinite input is dropped here as well as an overflowing product, so an interval end at
  // infinity arrives in Reported as absent.
  if (!std::isfinite(product)) return std::nullopt;
  return product;
}

}  // namespace

double reportingFactor(const ReportingUnits& units, EstimationMode mode) {
  if (mode == EstimationMode::Density) return units.amount() * units.dilution.value_or(1);
  return units.amount();
}

std::string unitName(const ReportingUnits& units, EstimationMode mode) {
  if (units.unit) return *units.unit;
  return mode == EstimationMode::SeedProportion ? std::string(SEEDS) : std::string();
}

std::string unitPhrase(const ReportingUnits& units, EstimationMode mode) {
  const bool perOne = units.amount() == 1;
  std::string unit = unitName(units, mode);
  // Only the phrase takes the singular: with no unit named and an amount of 1 it reads "per seed",
  // while unitName still gives "seeds".
  if (perOne && !units.unit && mode == EstimationMode::SeedProportion) unit = SEED;
  if (perOne) return unit.empty() ? std::string() : "per " + unit;
  // The amount as given, in the shortest text that reads back to it.
  std::string phrase = "per " + csvNumber(units.amount());
  if (!unit.empty()) phrase += " " + unit;
  return phrase;
}

std::string unitHeading(const ReportingUnits& units, EstimationMode mode) {
  std::string phrase = unitPhrase(units, mode);
  return phrase.empty() ? "per unit of size" : phrase;
}

double reportedScaleTop(const ReportingUnits& units, EstimationMode mode) {
  Shown scale;
  // scaleTop reads nothing but the scale, so the other figures can stay unset. For 100 seeds the
  // top is 1 * 100 = 100; for a density it stays infinite.
  scale.scale = scaleOf(mode);
  return scale.scaleTop() * reportingFactor(units, mode);
}

Reported reportedFrom(const Shown& accurate, std::optional<double> censoringBound,
                      EstimationMode mode, const ReportingUnits& units) {
  const double factor = reportingFactor(units, mode);
  Reported reported;
  reported.censoring = censoringOf(accurate.estimateCase);
  // lowerEnd rather than lower, since it supplies 0 for a data set without positives.
  reported.lower = scaled(accurate.lowerEnd(), factor);
  reported.upper = scaled(accurate.upper, factor);
  if (reported.censoring == Censoring::None) {
    reported.value = scaled(accurate.estimate, factor);
    return reported;
  }
  // The bound is an estimate like any other: a proportion in seed mode.
  if (censoringBound && mode == EstimationMode::SeedProportion)
    censoringBound = probabilityPositive(*censoringBound);
  // The estimate of a censored case is just an end of the scale, so the bound replaces it. A bound
  // of ln 2 per 100 seeds becomes 0.5, then 50.
  reported.value = scaled(censoringBound, factor);
  return reported;
}

Reported reportedOf(const Analysis& analysis, EstimationMode mode, const ReportingUnits& units) {
  return reportedFrom(shownOf(analysis, scaleOf(mode), Precision::Accurate),
                      analysis.censoringBound, mode, units);
}

std::string reportedFigureText(double value, const ReportingUnits& units) {
  return significantText(value, units.digits);
}

std::string reportedText(const Reported& reported, const ReportingUnits& units, bool spaced) {
  if (!reported.value) return {};
  std::string figure = reportedFigureText(*reported.value, units);
  const std::string_view gap = spaced ? " " : "";
  switch (reported.censoring) {
    case Censoring::Below:
      return "<" + std::string(gap) + figure;
    case Censoring::Above:
      return ">" + std::string(gap) + figure;
    case Censoring::None:
      break;
  }
  return figure;
}

ReportedTexts reportedTexts(const Reported& reported, const ReportingUnits& units,
                            EstimationMode mode, bool upperAtScaleTop) {
  const auto figure = [&units](const std::optional<double>& value) {
    return value ? reportedFigureText(*value, units) : std::string(NO_FIGURE);
  };
  ReportedTexts texts;
  texts.result = reported.value ? reportedText(reported, units, true) : std::string(NO_FIGURE);
  texts.lower = figure(reported.lower);
  // The flag is needed because an infinite upper end was lost in scaling and would otherwise print
  // as "none".
  if (reported.censoring != Censoring::Above && !upperAtScaleTop) {
    texts.upper = figure(reported.upper);
    return texts;
  }
  const double top = reportedScaleTop(units, mode);
  texts.upper = std::isinf(top) ? std::string(INFINITE_FIGURE) : reportedFigureText(top, units);
  return texts;
}

}  // namespace kvalo
