#include "estimation/outcomes.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kvalo {

namespace {

constexpr char COUNT_SEPARATOR = '-';
// The exact count is kept in base 10^9 limbs, the lowest first.
constexpr std::uint64_t LIMB = 1000000000;
constexpr int LIMB_DIGITS = 9;

// The label of an outcome, its counts of positives joined by hyphens, in the
// data set's blank-padded label text.
void labelOutcome(DataSet& outcome) {
  std::string text;
  for (int i = 0; i < outcome.sizeCount; ++i) {
    if (i > 0) text += COUNT_SEPARATOR;
    text += std::to_string(outcome.positive[i]);
  }
  text.resize(LABEL_LENGTH, ' ');
  outcome.label = std::move(text);
}

}  // namespace

std::uint64_t outcomeCount(const DataSet& design) {
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t count = 1;
  for (int i = 0; i < design.sizeCount; ++i) {
    const auto factor = static_cast<std::uint64_t>(design.tested[i]) + 1;
    if (count > MOST / factor) return MOST;
    count *= factor;
  }
  return count;
}

std::string outcomeCountText(const DataSet& design) {
  std::vector<std::uint64_t> limbs = {1};
  for (int i = 0; i < design.sizeCount; ++i) {
    // Each factor is below 2^31 + 1 and each limb below 10^9, so that a
    // product and its carry stay below 2^63.
    const auto factor = static_cast<std::uint64_t>(design.tested[i]) + 1;
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = product % LIMB;
      carry = product / LIMB;
    }
    for (; carry > 0; carry /= LIMB) limbs.push_back(carry % LIMB);
  }
  std::string text = std::to_string(limbs.back());
  for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
    const std::string digits = std::to_string(*limb);
    text += std::string(LIMB_DIGITS - digits.size(), '0') + digits;
  }
  return text;
}

DataSet firstOutcome(const DataSet& design) {
  DataSet outcome = design;
  std::fill_n(outcome.positive, MAX_SIZES, 0);
  labelOutcome(outcome);
  return outcome;
}

bool nextOutcome(DataSet& outcome) {
  // Counting up with the last size fastest; a size at its full count starts
  // again at 0 and carries to the size before it.
  for (int i = outcome.sizeCount - 1; i >= 0; --i) {
    if (outcome.positive[i] < outcome.tested[i]) {
      ++outcome.positive[i];
      std::fill(outcome.positive + i + 1, outcome.positive + outcome.sizeCount, 0);
      labelOutcome(outcome);
      return true;
    }
  }
  return false;
}

}  // namespace kvalo
