#include "updater/batch_texts.h"

#include <cstring>

namespace updater {

std::string DirectoryOfPath(const std::string& path) {
  size_t last = path.find_last_of('\\');
  if (last == std::string::npos) return {};
  return path.substr(0, last + 1);
}

std::string TextBeforeToken(const std::string& text, const std::string& token) {
  size_t at = text.find(token);
  if (at == std::string::npos) return "NULL";
  if (at == 0) return "Unknown";
  std::string before = text.substr(0, at);
  while (!before.empty() && before.back() == ' ') before.pop_back();
  return before;
}

std::string QuoteIfSpaced(const std::string& path) {
  if (path.find(' ') == std::string::npos) return path;
  return "\"" + path + "\"";
}

std::string ToolDriverBatch(const std::string& directory) {
  return TextBeforeToken(directory, "\\") + "\r\ncd " + directory + "\r\n" +
         "devcon64.exe install vexatools.inf *VEXATOOLSDEV >> VexaToolOutPut.txt";
}

std::string FlashBatch(const std::string& directory, const std::string& romFileName) {
  return TextBeforeToken(directory, "\\") + "\r\ncd " + directory + "\r\n" +
         "romforge -unlockrom " + "0" + " \r\n romforge -p " + "0 " + romFileName +
         " >> ZuqFlash.txt" + " -f\r\n" + "romforge -lockrom " + "0" + " \r\n";
}

bool IsBatchSafeDirectory(const std::string& directory, const std::string& written,
                          bool interpreterReadsAlike) {
  if (directory.size() < 3) return false;
  char drive = directory[0];
  bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!letter || directory[1] != ':' || directory[2] != '\\') return false;
  // A character the conversion loses or the interpreter reads as another one makes the "cd" line
  // name another folder, and the batch then runs what lies in the current directory.
  if (written != directory || !interpreterReadsAlike) return false;
  for (unsigned char c : directory) {
    if (c < 0x20 || c == 0x7F) return false;
    // '(' and ')' are allowed: no batch line puts the directory inside a parenthesised block,
    // and outside one the interpreter takes them as plain characters.
    if (std::strchr("&|<>^%!\"", char(c))) return false;
  }
  return true;
}

bool IsBatchSafePartNumber(const std::string& partNumber) {
  if (partNumber.empty()) return false;
  for (char c : partNumber) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// After "/c" the interpreter keeps the quotes around a path only when nothing between them is
// one of its special characters; otherwise it strips the first and the last quote and splits
// what is left (at the blank of "Program Files (x86)", at ',', ';' or '='). Such a path gets a
// second pair of quotes, so the stripping leaves it quoted whole.
std::string InterpreterCommandLine(const std::string& batchPath) {
  if (batchPath.find_first_of("&<>()@^|,;=") != std::string::npos)
    return "\"cmd.exe\"/a /c\"\"" + batchPath + "\"\"";
  return "\"cmd.exe\"/a /c" + QuoteIfSpaced(batchPath);
}

}  // namespace updater
