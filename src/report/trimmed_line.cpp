#include "report/trimmed_line.h"

#include <string>

#include "io/channel.h"
#include "text/text.h"

namespace kvalo {

void writeTrimmed(Channel& out, const Layout& layout, Values values, const Trimming& trimming,
                  LineSink& faultSink) {
  // The line is rendered after its blank, where it will stay: the work line
  // is the buffer itself.
  if (layout.lineCount() == 1) {
    if (char* const start = out.lineSpace(1 + columnsOf(layout, values))) {
      char* const line = start + 1;
      const int length = static_cast<int>(renderDirect(line, layout, values, {}) - line);
      const int kept = trimRendered(line, length, trimming, faultSink);
      if (kept >= 0) {
        *start = ' ';
        out.endLine(line + kept);
        return;
      }
    }
  }
  std::string workLine(WORK_LINE_LENGTH, ' ');
  renderInto(workLine, layout, values);
  trimWorkLine(workLine, trimming, faultSink);
  // Appended, not concatenated: at -O3 g++ 12 takes " " + text for an
  // overlapping copy and stops the build.
  std::string line(1, ' ');
  line.append(workLine, 0, static_cast<std::size_t>(significantLength(workLine)));
  out.writeLine(line);
}

}  // namespace kvalo
