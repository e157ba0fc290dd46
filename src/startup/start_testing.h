#pragma once
// For tests: the report of a started run opened as the run opens it, alone.

#include "io/channel.h"
#include "io/checked_file.h"
#include "startup/start.h"

namespace kvalo {

/// Opens the run's report file as the run does (with no other output beside
/// it) and writes the header.
inline void beginReportsAlone(StartedRun& run, Console& console) {
  OutputFiles files({{run.dataFilePath, "data file"}});
  const std::optional<std::size_t> reportFile = addReportFile(run, files);
  files.open();
  beginReports(run, console, files, reportFile);
}

}  // namespace kvalo
