// trovink-utf8 as a function: listings in, UTF-8 text with LF line ends out.
//
// Each input is read front to back and cut into lines at its line feeds; a
// carriage return just before a line feed is dropped, any other is kept.
// The lines are decoded by the listing library's decoder (listing/texts.h): the
// program's own words as Shift_JIS, each text of the file by the rule or as
// the choice of texts says.  A line feed is written for each line end, and a
// last line without one gets none.  Each input is a listing of its own: a
// line or a text never runs on from one input into the next.
//
// An input that begins with "MThd" or "RIFF" is a MIDI file: it is listed
// through the library, in-process, and its listing is decoded the same way,
// so that `trovink-utf8 song.mid` shows what `trovink song.mid | trovink-utf8`
// shows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "listing/pump.h"
#include "trovink.h"

namespace trovink::utf8 {

// The inputs are Sources, read to their end (a failed read tells its reason
// by Source::error()); standard output and standard error are Sinks, and a
// failed write tells its reason by Sink::error().

// Opens the inputs that the command line names.
class Files {
 public:
  virtual ~Files() = default;
  // Opens `name` for reading, "-" being standard input; on failure nullptr,
  // with the reason in `reason`.
  virtual std::unique_ptr<Source> open(const std::string& name, std::string& reason) = 0;
  // The name that the filename= line of a MIDI file listed in one step
  // shows: what trovink shows for the same command line.
  virtual std::string listed_name(const std::string& name) const { return name; }
  // Whether `name` opens again to the same bytes (a regular file, not
  // standard input or a pipe), so that a read of it may be made again.
  virtual bool rereadable(const std::string& /*name*/) const { return false; }
};

// The size of the input and output buffers (listing/pump.h).
inline constexpr std::size_t kBufferSize = listing::Pump::kBufferSize;

// What the program knows of its surroundings.
struct Context {
  // Standard output is a terminal or a Windows console: control characters
  // show as pictures unless --controls says otherwise.
  bool terminal = false;
  std::size_t buffer_size = kBufferSize;
};

// The usage text, for a command line it does not take.
extern const char kUsage[];

// One run: the command line `argv[1]` to `argv[argc - 1]` is options, then
// the inputs in order ("-" or none: standard input).  The options:
//   --texts=auto|japanese|western|utf-8   how the file's texts read (auto)
//   --controls=auto|raw|pictures   every control character of the input
//           but tab and the listing's line ends as its picture (texts.h):
//           on a terminal (auto, by `context.terminal`), always, or never
//   --16    a MIDI file is listed with trovink16's widths, and a listing is
//           read as trovink16's (its track numbers wrap past 32767)
//   /t, /d  a MIDI file is listed in total time or in delta time (the default)
//   --bars, --clock, --channel=, --kind=, --track=, --bar=, --summary[=json]
//           the song's time and a selection, or a summary (song_run.h)
//   --      the arguments after it are inputs
// An unknown option gives the usage text on `err` and exit code 2.  An input
// that can't be opened or read gives the message "trovink-utf8: NAME:
// REASON" on `err` and the run goes on with the next; a failed write to
// `out` ends the run at once, with the message "trovink-utf8: write error:
// REASON".  Returns the exit code: 0, or 1 after any of these failures or
// after a MIDI file whose listing ended with one of trovink's messages.
int run(int argc, const char* const* argv, Files& files, Sink& out, Sink& err, const Context& context = {});

}  // namespace trovink::utf8
