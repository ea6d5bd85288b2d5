#include "support/fake_desktop.h"

#include <cctype>

namespace guitest {

bool FakeDesktop::Matches(const std::string& pattern, const std::string& name) {
  if (pattern.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (pattern[i] != '?' && std::toupper(static_cast<unsigned char>(pattern[i])) !=
                                 std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace guitest
