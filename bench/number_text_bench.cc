// Number text on the splitter's hot paths: one bare line number written per
// copied line, three axis texts read per line, and the odd non-integer
// formatted for the screen or the Z approach.
#include <benchmark/benchmark.h>

#include <string>

#include "textio/number_text.h"

namespace {

void BM_BareNumberTextOfLineNumbers(benchmark::State& state) {
  std::string line;
  StoredNumber lineNumber = 0;
  for (auto _ : state) {
    line.clear();
    appendBareNumberText(line, lineNumber);
    benchmark::DoNotOptimize(line.data());
    lineNumber = lineNumber < 16777216.0f ? lineNumber + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNumberTextOfLineNumbers);

void BM_BareNumberTextOfLargeLineNumbers(benchmark::State& state) {
  StoredNumber lineNumber = 9000000;
  for (auto _ : state) {
    std::string text = bareNumberText(lineNumber);
    benchmark::DoNotOptimize(text.data());
    lineNumber = lineNumber < 16777216.0f ? lineNumber + 1 : 9000000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNumberTextOfLargeLineNumbers);

void BM_ParseNumberOfAxisTexts(benchmark::State& state) {
  const std::string_view texts[] = {"+10.5", "-20", "+1234.567", "-0.001",
                                    "+250.", "-99.9999"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseNumber(texts[i]));
    i = i + 1 < std::size(texts) ? i + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumberOfAxisTexts);

void BM_ParseNumberBeyondTheFastPath(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseNumber("123456789012345678E-200"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumberBeyondTheFastPath);

void BM_FormatNumberOfNonInteger(benchmark::State& state) {
  WorkingValue height = 20 + parseNumber("-12.345");
  for (auto _ : state) {
    benchmark::DoNotOptimize(height);
    std::string text = formatNumber(height);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberOfNonInteger);

void BM_FormatNumberOfLargeValue(benchmark::State& state) {
  WorkingValue value = parseNumber("1.5E200");
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = formatNumber(value);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberOfLargeValue);

}  // namespace
