#pragma once
// Text files that other programs of the system read, such as batch files for the command
// interpreter: the system's code pages and a file written with no other opener.
#include <string>

namespace platform {

class TextFiles {
 public:
  virtual ~TextFiles() = default;
  // `text`, taken in the thread's ANSI code page, through UTF-16 into the system's ANSI code
  // page. A character the system's code page lacks comes out as that page's default character.
  virtual std::string ToSystemCodePage(const std::string& text) = 0;
  // Whether the command interpreter, which reads a batch file in the console's code page, reads
  // `bytes` of the system's ANSI code page as the same characters.
  virtual bool InterpreterReadsAlike(const std::string& bytes) = 0;
  // Creates the file, or empties it, opened for no one else, and writes `bytes`; false when the
  // file could not be created or not be written whole.
  virtual bool WriteUnshared(const std::string& path, const std::string& bytes) = 0;
};

}  // namespace platform
