#pragma once
// The two batch files the updater runs, the texts they are built from, and the checks that keep
// text read off a card or from the program's path from changing what a batch does.
#include <string>

namespace updater {

inline constexpr char kToolBatch[] = "FlashToolDriver.bat";
inline constexpr char kToolOutput[] = "VexaToolOutPut.txt";
inline constexpr char kToolSuccess[] = "Drivers updated successfully";
inline constexpr char kFlashBatch[] = "ZuqFlash.bat";
inline constexpr char kFlashOutput[] = "ZuqFlash.txt";
inline constexpr char kFlashSuccess[] = "Restart System To Complete VBIOS Update";

// The directory part of a module path, up to and including its last backslash; empty when the
// path holds none.
std::string DirectoryOfPath(const std::string& path);
// The text before the first occurrence of `token`, trailing blanks removed; "NULL" when the
// token doesn't occur, "Unknown" when the text begins with it.
std::string TextBeforeToken(const std::string& text, const std::string& token);
// The path in double quotes when it contains a blank.
std::string QuoteIfSpaced(const std::string& path);

std::string ToolDriverBatch(const std::string& directory);
std::string FlashBatch(const std::string& directory, const std::string& romFileName);

// A drive-letter path without control characters or a character that changes what a batch
// line does (& | < > ^ % " !), which reaches the interpreter unchanged: `written` (the directory
// as the batch file holds it, after the code-page conversion) is the directory itself, and the
// interpreter reads those bytes as the same characters.
bool IsBatchSafeDirectory(const std::string& directory, const std::string& written,
                          bool interpreterReadsAlike);
// Letters, digits, '.', '_' and '-', at least one of them.
bool IsBatchSafePartNumber(const std::string& partNumber);

// The interpreter's command line for a batch file: the quoted interpreter, "/a /c" and the path
// (quoted when it holds a blank, quoted twice when it holds a character that would make the
// interpreter strip the quotes).
std::string InterpreterCommandLine(const std::string& batchPath);

}  // namespace updater
