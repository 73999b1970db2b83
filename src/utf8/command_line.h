// trovink-utf8's command line: its options, the usage text, and the one
// parse of them that run() (filter.h) starts with.
#pragma once

#include <string_view>

#include "listing/texts.h"
#include "utf8/song_run.h"

namespace trovink::utf8 {

enum class Request { filter, help, version };

enum class Controls { automatic, raw, pictures };

struct Options {
  texts::Texts texts = texts::Texts::automatic;
  Controls controls = Controls::automatic;
  bool sixteen = false;
  bool total_time = false;
  bool no_filename = false;
  Request request = Request::filter;
  SongOptions song;  // the time columns and the selection (song_run.h)
};

// What --help adds to the usage text.
inline constexpr std::string_view kHelpLine = "--help, -h: this text; --version: the version\n";

// The options at the front of the command line; false for one it does not
// take.  `first` is set to the first input's place.
bool parse(int argc, const char* const* argv, Options& options, int& first);

}  // namespace trovink::utf8
