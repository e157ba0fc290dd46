// The lines of one report block, as the report writer renders them: heading,
// one table row per sample size, the estimate and the limits trimmed, and the
// goodness-of-fit line closed up, all straight into a channel's buffer.

#include <benchmark/benchmark.h>

#include <string>

#include "counting_channel.h"
#include "io/channel.h"
#include "report/trimmed_line.h"
#include "text/field_editing.h"
#include "text/trimming.h"

namespace kvalo {
namespace {

const Layout HEADING = {SLASH(), X(1), A(79), SLASH()};
const Layout SEED_ROW = {X(1), I(12), I(12), I(12), F(12, 1)};
const Layout ESTIMATE = {"Estimated proportion of infected seeds = ", F(12, 10)};
const Layout LIMITS = {F(4, 1), " % confidence limits ", F(12, 10), " to ", F(12, 10)};
const Layout FIT = {
    "Goodness-of-fit chi-squared statistic =", F(8, 2), " (", I(2), " df; P =", F(6, 3), ")"};

void renderReportBlock(benchmark::State& state) {
  const int K = static_cast<int>(state.range(0));
  CountingChannel out;
  CountingChannel faults;
  const std::string label(80, 'L');
  double fitted = 0.37;
  for (auto _ : state) {
    out.write(HEADING, {label});
    for (int i = 0; i < K; ++i) out.write(SEED_ROW, {1 << i, 10, i, fitted * i});
    writeTrimmed(out, ESTIMATE, {fitted / 100}, {1, true, 1, 2}, faults);
    writeTrimmed(out, LIMITS, {95.0, fitted / 300, fitted / 30}, {2, true, 26, 2}, faults);
    writeTrimmed(out, FIT, {fitted * 7, K - 1, fitted}, {0, true}, faults);
    fitted += 1e-9;  // a new value every time
  }
  if (faults.columns != 0) state.SkipWithError("the trimming reported a fault");
  benchmark::DoNotOptimize(out.columns);
}

BENCHMARK(renderReportBlock)->Arg(3)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo
