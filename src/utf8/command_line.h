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

// What --help adds to the usage text: the options it leaves out, and the
// rest of those it names.
inline constexpr std::string_view kHelpLine =
    "   or: trovink-utf8 [--bars] [--clock] [--channel=LIST] [--kind=LIST] [--track=LIST] [--bar=LIST]\n"
    "         [--texts=...] [--controls=...] [--16] [/t or /d] [FILE...]\n"
    "   or: trovink-utf8 --summary[=json] [--texts=...] [--16] [FILE...]\n"
    "--texts=auto: each text of the file read by its own bytes (ASCII, UTF-8, Shift_JIS, Windows-1252);\n"
    "  japanese, western, utf-8: every text as Shift_JIS, as Windows-1252, as UTF-8\n"
    "--16: MIDI files listed, and listings read, as trovink16's; /t, /d: MIDI files listed in total time,\n"
    "  or in delta time (the default)\n"
    "--bars: each event's place, BAR:BEAT:TICK, in front of its line; --clock: its time, H:MM:SS.mmm\n"
    "--channel=LIST, --kind=LIST, --track=LIST, --bar=LIST: only the events that match every one of them;\n"
    "  LIST: numbers and ranges (0-3) with commas between; channels 0 to 15; kinds note, control,\n"
    "  program, pressure, bend, exclusive, meta, text, tempo, system\n"
    "--summary: each file's format, length, tempos, signatures, channels, tracks and exclusive messages;\n"
    "  --summary=json: the same as one JSON object a line\n"
    "--help, -h: this text; --version: the version\n";

// The options at the front of the command line; false for one it does not
// take.  `first` is set to the first input's place.
bool parse(int argc, const char* const* argv, Options& options, int& first);

}  // namespace trovink::utf8
