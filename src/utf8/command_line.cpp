#include "utf8/command_line.h"

#include "utf8/filter.h"

namespace trovink::utf8 {

const char kUsage[] =
    "usage: trovink-utf8 [--texts=auto|japanese|western|utf-8] [--controls=auto|raw|pictures] [--16] [/t or /d] "
    "[FILE...]\n"
    "FILE: a listing of trovink, or a MIDI file to list; none or -: standard input\n"
    "--controls=auto: control characters (ESC, BEL, a text's own CR and LF, ...) show as their pictures\n"
    "  (U+2400 to U+241F, U+2421 for DEL, U+FFFD for C1) on a terminal, as they are in a file or a pipe;\n"
    "  pictures: always; raw: never\n"
    "--no-filename: each listing without its first line, filename=... (for git's textconv)\n";

bool parse(int argc, const char* const* argv, Options& options, int& first) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.substr(0, 8) == "--texts=") {
      const std::string_view v = a.substr(8);
      if (v == "auto")
        options.texts = texts::Texts::automatic;
      else if (v == "japanese")
        options.texts = texts::Texts::japanese;
      else if (v == "western")
        options.texts = texts::Texts::western;
      else if (v == "utf-8")
        options.texts = texts::Texts::utf8;
      else
        return false;
    } else if (a.substr(0, 11) == "--controls=") {
      const std::string_view v = a.substr(11);
      if (v == "auto")
        options.controls = Controls::automatic;
      else if (v == "raw")
        options.controls = Controls::raw;
      else if (v == "pictures")
        options.controls = Controls::pictures;
      else
        return false;
    } else if (a == "--help" || a == "-h") {
      options.request = Request::help;
#ifdef _WIN32
    } else if (a == "/?") {
      options.request = Request::help;
#endif
    } else if (a == "--version") {
      options.request = Request::version;
    } else if (a == "--16") {
      options.sixteen = true;
    } else if (a == "--no-filename") {
      options.no_filename = true;
    } else if (a == "/t") {
      options.total_time = true;
    } else if (a == "/d") {
      options.total_time = false;
    } else if (bool bad = false; options.song.take(a, bad)) {
      if (bad) return false;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return false;
    } else {
      break;
    }
  }
  first = i;
  return true;
}

}  // namespace trovink::utf8
