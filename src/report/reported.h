#pragma once
// Results in the lab's units: the figures of a data set per an amount of the
// sizes' unit (or per a number of seeds), for the sample before the dilution
// that preceded the series, to a number of significant digits, and a data set
// without a finite estimate reported as censored ("< 3.0", "> 1100") at the
// bound the published tables give it. The report's line, the CSV columns and
// the HTML page all take the reported figures from here.

#include <optional>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"
#include "estimation/censoring.h"
#include "report/shown.h"

namespace kvalo {

/// Significant digits of a reported figure: the published tables' 2 by default.
constexpr int DEFAULT_REPORTED_DIGITS = 2;
constexpr int MIN_REPORTED_DIGITS = 1;
constexpr int MAX_REPORTED_DIGITS = 6;

/// How the lab reports its results.
struct ReportingUnits {
  /// Results per this amount of the sizes' unit, or per this many seeds; absent: 1.
  std::optional<double> perAmount;
  /// The name of the sizes' unit; absent: "seeds" in SeedProportion mode, none in Density.
  std::optional<std::string> unit;
  /// The fold the sample was diluted before the series (Density only): the
  /// sizes are amounts of the diluted sample; absent: 1.
  std::optional<double> dilution;
  int digits = DEFAULT_REPORTED_DIGITS;

  /// The amount results are given per.
  double amount() const { return perAmount.value_or(1); }
};

/// The factor from a figure on the mode's scale to the reported units: the
/// amount times the dilution for a density, the number of seeds for a proportion.
double reportingFactor(const ReportingUnits& units, EstimationMode mode);

/// The unit's name as the CSV gives it: --unit, or "seeds" in SeedProportion
/// mode; empty for a density without one.
std::string unitName(const ReportingUnits& units, EstimationMode mode);

/// What a reported figure is per: "per 100 mL", "per g", "per 100 seeds",
/// "per seed", "per 100"; empty for a density per 1 of a unit not named.
std::string unitPhrase(const ReportingUnits& units, EstimationMode mode);

/// The same as a heading names the units: "per unit of size" where the phrase is empty.
std::string unitHeading(const ReportingUnits& units, EstimationMode mode);

/// Where a reported interval without an upper limit reaches: infinity for a
/// density, every seed of the amount for a proportion.
double reportedScaleTop(const ReportingUnits& units, EstimationMode mode);

/// A data set's result in the reported units.
struct Reported {
  Censoring censoring = Censoring::None;
  /// The estimate, or the bound of a censored result; absent for a single
  /// sample without a bound, or a figure beyond the range of doubles.
  std::optional<double> value;
  /// The ends of the interval that exist: a censored result keeps its
  /// one-sided limit, and the lower end of one without positives is 0.
  std::optional<double> lower, upper;
};

/// The reported result of figures shown on the mode's scale at the accurate
/// precision, with the censoring bound in lambda units.
Reported reportedFrom(const Shown& accurate, std::optional<double> censoringBound,
                      EstimationMode mode, const ReportingUnits& units);

/// The reported result of an analysis, which must hold its accurate figures.
Reported reportedOf(const Analysis& analysis, EstimationMode mode, const ReportingUnits& units);

/// A reported figure to the units' significant digits.
std::string reportedFigureText(double value, const ReportingUnits& units);

/// The result as a lab writes it: "330", "< 3.0", "> 1100" (spaced) or
/// "<3.0", ">1100" (not); empty without a value.
std::string reportedText(const Reported& reported, const ReportingUnits& units, bool spaced);

/// A reported result's texts as a table's columns give them.
struct ReportedTexts {
  std::string result;  // "330", "< 3.0", "> 1100"; "none" without a value
  /// The ends of the interval: "none" where absent; the upper end of a result
  /// above its bound is the top of the scale ("infinity", or every seed).
  std::string lower, upper;
};

/// The texts of a reported result, each to the units' digits; the upper end
/// is the top of the scale also where upperAtScaleTop says an imperfect
/// test's interval reaches it.
ReportedTexts reportedTexts(const Reported& reported, const ReportingUnits& units,
                            EstimationMode mode, bool upperAtScaleTop = false);

}  // namespace kvalo
