#pragma once
// The plots of the HTML page as SVG: one per data set, and the forest plot
// of all data sets, written a panel at a time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "report/plot_geometry.h"

namespace kvalo {

/// What the sizes are called: on the plot's axis and over the rows' column.
std::string_view sizeName(EstimationMode mode);

/// Appends the plot of one data set to out, as a figure: the observed fraction
/// positive of each size (a point whose area grows with the samples tested),
/// the fitted curve and the confidence band, with the key under it; and, for
/// the interval methods given, bars of their limits beside the band where it
/// is widest. The
/// analysis must hold the accurate figures.
void appendDataSetPlot(std::string& out, const DataSet& dataSet, const Analysis& analysis,
                       EstimationMode mode, double confidencePercent,
                       const std::vector<IntervalMethod>& methods = {});

/// The short name of a method's bar in the plot: S, SS, W, E, J.
std::string_view methodBarName(IntervalMethod method);

/// One data set's row of the forest plot, on the mode's scale.
struct ForestRow {
  int number = 0;          // from 1, as the page numbers the data sets
  std::string_view label;  // as read, trailing blanks allowed
  bool improbable = false;
  double estimate = 0;                 // 0, a value, infinity or 1
  std::optional<double> lower, upper;  // absent: the bar reaches the end of the axis
};

/// The forest plot's panels, each an SVG of its own on one log axis.
class ForestPlot {
 public:
  ForestPlot(const plot::LogAxis& axis, EstimationMode mode, double confidencePercent);
  /// Opens a panel of `rows` rows.
  void beginPanel(std::string& out, int rows);
  /// The bar, the estimate and the label of the panel's row `row` (from 0).
  void addRow(std::string& out, int row, const ForestRow& entry);
  /// The axis and its title, and the end of the panel.
  void endPanel(std::string& out);

 private:
  plot::LogAxis axis_;
  plot::Frame frame_;
  EstimationMode mode_;
  double confidencePercent_;
};

}  // namespace kvalo
