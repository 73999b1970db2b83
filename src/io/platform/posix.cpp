/*
 * Hands arguments and file names to the C library as the bytes they came in, with no conversion.
 */
#include "io/platform/command_line.h"

#include <sys/stat.h>

namespace trovink::platform {

CommandLine::CommandLine(int argc, char** argv, Shown) : shown_(argv, argv + argc) {
  // Taken only once shown_ is complete, since a string added later could move the others and leave
  // these pointers dangling.
  for (const std::string& s : shown_) pointers_.push_back(s.c_str());
  pointers_.push_back(nullptr);
}

std::string CommandLine::listed(int i) const { return shown_[static_cast<std::size_t>(i)]; }

std::FILE* CommandLine::open(int i) const { return std::fopen(shown_[static_cast<std::size_t>(i)].c_str(), "rb"); }

bool CommandLine::exists(int i) const {
  struct stat st;
  return stat(shown_[static_cast<std::size_t>(i)].c_str(), &st) == 0;
}

std::FILE* open_utf8(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

void binary_streams() {}

}  // namespace trovink::platform
