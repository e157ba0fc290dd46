#include "estimation/censoring.h"

#include "estimation/accurate_figures.h"

namespace kvalo {

Censoring censoringOf(EstimateCase estimateCase) {
  switch (estimateCase) {
    case EstimateCase::ZeroEstimate:
      return Censoring::Below;
    case EstimateCase::InfiniteEstimate:
      return Censoring::Above;
    case EstimateCase::Normal:
      break;
  }
  return Censoring::None;
}

DataSet censoringNeighbour(const DataSet& dataSet, EstimateCase estimateCase) {
  DataSet neighbour = dataSet;
  const Censoring censoring = censoringOf(estimateCase);
  if (censoring == Censoring::None || dataSet.sizeCount < 1) return neighbour;
  int smallest = 0;
  for (int i = 1; i < dataSet.sizeCount; ++i)
    if (dataSet.sampleSize[i] < dataSet.sampleSize[smallest]) smallest = i;
  // Every row holds a sample: without positives none of them is positive,
  // without negatives all of them are.
  neighbour.positive[smallest] += censoring == Censoring::Below ? 1 : -1;
  return neighbour;
}

std::optional<double> censoringBound(const DataSet& dataSet, EstimateCase estimateCase,
                                     const Assay& assay) {
  if (censoringOf(estimateCase) == Censoring::None) return std::nullopt;
  // A single sample's neighbour has no finite estimate, nor, under an
  // imperfect test, one whose fractions still lie beyond the test's rates:
  // the neighbour's estimate is then absent.
  return accurateEstimate(censoringNeighbour(dataSet, estimateCase), assay);
}

}  // namespace kvalo
