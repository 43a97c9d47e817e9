/*
 * Passes flush and rename events to one process-wide observer, held without a lock, so set it
 * before threads start reporting.
 */
#include "platform/file_sync.h"

#include <utility>

namespace zenthra {

namespace {

FlushObserver& observer() {
  static FlushObserver instance;
  return instance;
}

}  // namespace

void set_flush_observer(FlushObserver fn) {
  observer() = std::move(fn);
}

void report_flush(FlushEvent event, const std::string& path) {
  // Calling an empty std::function would throw.
  if (observer()) observer()(event, path);
}

void note_rename(const std::string& to) {
  report_flush(FlushEvent::rename, to);
}

}  // namespace zenthra
