// The program's command line as the programs take it: the text of each
// argument, as a program shows it, and the file that an argument names,
// opened by the name the system gave.  On Windows the two differ: the
// arguments come as UTF-16, the text shown is a conversion of them, and the
// file is opened by its UTF-16 name, so that every name the system can hold
// opens.  Elsewhere an argument is bytes, shown and opened as they are.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace trovink::platform {

// How a program shows the arguments (Windows; elsewhere they are bytes).
enum class Shown {
  // In the ANSI code page, as WideCharToMultiByte(CP_ACP,
  // WC_NO_BEST_FIT_CHARS) writes it: a '?' for each UTF-16 unit that the
  // code page can't hold.  trovink's listing is in the code page of a
  // Japanese Windows, so its filename= line holds the name so.
  ansi,
  // UTF-8 (a unit that is no part of a character, U+FFFD), as trovink-utf8
  // writes its messages.
  utf8,
};

// A file's name as the system takes it: on Windows UTF-16, elsewhere bytes.
#ifdef _WIN32
using SystemName = std::wstring;
#else
using SystemName = std::string;
#endif

class CommandLine {
 public:
#ifdef _WIN32
  CommandLine(int argc, wchar_t** argv, Shown shown);
#else
  CommandLine(int argc, char** argv, Shown shown);
#endif

  int argc() const { return static_cast<int>(shown_.size()); }
  // The arguments' texts, argv()[argc()] a null pointer.
  const char* const* argv() const { return pointers_.data(); }
  // Opens the file that argument `i` names, for reading in binary mode;
  // nullptr (errno set) when it can't.
  std::FILE* open(int i) const;
  // The name that argument `i` gives the system.
  SystemName system_name(int i) const;
  // Whether a file (or a folder) of the name of argument `i` exists.
  bool exists(int i) const;
  // Whether argument `i` names a regular file: one that gives the same
  // bytes when it is opened again (not a pipe or a device).
  bool regular(int i) const;
  // Argument `i` as trovink's filename= line shows it: on Windows in the
  // ANSI code page (as Shown::ansi), elsewhere its bytes.
  std::string listed(int i) const;

 private:
  std::vector<std::string> shown_;
  std::vector<const char*> pointers_;
#ifdef _WIN32
  std::vector<std::wstring> wide_;
#endif
};

// A file named by a text in UTF-8 (not from the command line), for reading
// in binary mode; nullptr (errno set) when it can't be opened.
std::FILE* open_utf8(const std::string& name);

// `name`, a text in UTF-8, as the system takes it.
SystemName system_name_of_utf8(const std::string& name);

// Standard input, output and (unless `error_too` is false) error as bytes,
// with no CR LF translation (on Windows; elsewhere they are bytes already).
// The programs write their own line ends; trovink-midi's messages go to a
// standard error in text mode, each LF as CR LF on Windows.
void binary_streams(bool error_too = true);

}  // namespace trovink::platform
