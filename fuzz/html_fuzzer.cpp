// Feeds arbitrary bytes to the data-set reader as a whole data file and
// renders every data set it delivers as the HTML page's section, in both
// modes. Each section must be one element that no label can break out of:
// valid UTF-8 that hides nothing (no C1 control, noncharacter or surrogate),
// one section and one plot, no markup but its own, and no
// coordinate or figure that shows a NaN or an infinity as text.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"
#include "fuzz/checks.h"
#include "reader/reader.h"
#include "report/html.h"

namespace {

using kvalo::fuzz::require;

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Valid UTF-8 of characters that show: nothing overlong, no surrogate, no C1 control, no
// noncharacter (U+FDD0 ... U+FDEF, the last two of every plane).
bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80                 ? 1
                         : c >= 0xC2 && c <= 0xDF ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t value = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // A character written in more bytes than it needs (E0 80 80 for U+0000).
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    const bool c1 = value >= 0x80 && value <= 0x9F;
    const bool noncharacter = (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE;
    if (overlong || surrogate || c1 || noncharacter || value > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

void checkSection(const std::string& section) {
  require(isValidUtf8(section), "the section is UTF-8 of characters that show");
  require(count(section, "<section") == 1 && count(section, "</section>") == 1, "one section");
  require(count(section, "<svg") == 1 && count(section, "</svg>") == 1, "one plot");
  require(count(section, "<script") == 0 && count(section, "<!--") == 0, "no markup from a label");
  // The heading's label, after the number, is text alone.
  const std::size_t start = section.find("</span>", section.find("<h2>")) + 7;
  const std::string_view label(section.data() + start, section.find("</h2>", start) - start);
  require(label == "<em>(no label)</em>" || label.find('<') == std::string_view::npos,
          "the label's text holds no tag");
  const std::size_t svg = section.find("<svg");
  const std::string_view plot(section.data() + svg, section.find("</svg>") - svg);
  require(plot.find("nan") == std::string_view::npos && plot.find("inf") == std::string_view::npos,
          "every coordinate and figure of the plot finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  kvalo::Reader reader(file);
  kvalo::DataSet dataSet;
  const kvalo::Level level = kvalo::levelOf(95);
  // Every method's rows and bars beside the band; the plot's curve is the
  // model of the test the input chooses, which has the Wald limits alone
  // where it is imperfect.
  const kvalo::Assay assay = kvalo::fuzz::assayOf(data, size);
  const kvalo::IntervalRequest methods = {
      kvalo::isPerfect(assay) ? std::vector<kvalo::IntervalMethod>(kvalo::INTERVAL_METHODS.begin(),
                                                                   kvalo::INTERVAL_METHODS.end())
                              : std::vector<kvalo::IntervalMethod>{kvalo::IntervalMethod::Wald},
      kvalo::methodLevelOf(95)};
  try {
    for (int number = 1; reader.read(dataSet); ++number) {
      const kvalo::Analysis analysis =
          kvalo::analyse(dataSet, level, kvalo::Figures::WithAccurate, &methods, assay);
      for (const auto mode :
           {kvalo::EstimationMode::SeedProportion, kvalo::EstimationMode::Density}) {
        const kvalo::HtmlRunHeader header{
            "Kvalo", "D.DAT", " Time: 00:00 on 01/01/26", level, mode, methods.methods, assay};
        std::string section;
        kvalo::appendDataSetSection(section, number, dataSet, analysis, header);
        checkSection(section);
      }
    }
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
  }
  return 0;
}
