// The filter text of the file dialogs, in the "description|pattern|...|" form callers write.
#include "platform/file_dialogs.h"

namespace platform {

bool ParseFileFilter(const std::string& filter, FileFilterPairs* pairs) {
  pairs->clear();
  if (filter.empty()) return true;
  if (filter.size() < 2 || filter.compare(filter.size() - 2, 2, "||") != 0) return false;
  std::vector<std::string> parts;
  size_t start = 0;
  const size_t end = filter.size() - 1;  // the closing '|'
  while (start < end) {
    size_t bar = filter.find('|', start);
    if (bar == start || bar >= end + 1) return false;
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  if (parts.empty() || parts.size() % 2 != 0) return false;
  for (size_t i = 0; i < parts.size(); i += 2) pairs->push_back({parts[i], parts[i + 1]});
  return true;
}

}  // namespace platform
