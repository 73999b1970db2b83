// trovink as a library: the listing of a Standard MIDI File, in-process.
//
// One call of list() lists one file.  It takes the options (the time mode
// and the integer widths), the name that the listing's "filename=" line
// shows, the file's bytes (a Source, or none when the file could not be
// opened) and where the listing goes (a Sink).  It writes the listing
// exactly as the programs trovink and trovink16 write it to standard
// output, messages included, and returns what became of the run: an
// Outcome, with the exit code, the message, and where the input ended.
//
// The programs themselves are parse_command_line(), then list() (or
// print_usage()), then report() for standard error:
//
//   const auto command = trovink::parse_command_line(argc, argv);
//   trovink::FileSink out(stdout), err(stderr);
//   if (!command) return trovink::report(trovink::print_usage(out), "trovink", "", err);
//   const auto file = trovink::FileSource::open(argv[argc - 1]);  // the name
//   const auto outcome = trovink::list(command->options, command->name, file.get(), out);
//   return trovink::report(outcome, "trovink", command->name, err);
//
// Installed, this header is <trovink/trovink.h> and the library is the
// CMake target trovink::trovink (find_package(trovink)).  The listing is
// Shift_JIS text with CR LF line ends; it holds no state between calls, and
// calls in different threads share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovink {

// Where the listing goes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes all `size` bytes or reports failure; after a failure the run
  // writes nothing more (Outcome::write_failed).
  virtual bool write(const char* data, std::size_t size) = 0;
  // Why a write failed, where the sink knows (the system's text); empty
  // while nothing has failed.
  virtual std::string error() const { return {}; }
};

// A sink that collects the bytes in memory.
class StringSink final : public Sink {
 public:
  bool write(const char* data, std::size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// A sink that writes to a C stream (stdout, say) and flushes every write.
// The listing comes in blocks of 64 KiB, so the stream needs no buffer of
// its own.  On Windows set the stream to binary mode first: the bytes hold
// their CR LF already.
class FileSink final : public Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  bool write(const char* data, std::size_t size) override;
  std::string error() const override { return error_; }

 private:
  std::FILE* f_;
  std::string error_;
};

// The file's bytes, front to back; nothing ever seeks, so a pipe serves as
// well as a file.
class Source {
 public:
  virtual ~Source() = default;
  // Reads up to `size` bytes into `dst`; 0 means end of input.  A read that
  // fails with an error ends the input as well, and failed() tells it apart.
  virtual std::size_t read(unsigned char* dst, std::size_t size) = 0;
  // True once a read has failed with an error rather than reached the end.
  virtual bool failed() const { return false; }
  // Why a read failed (the system's text); empty while nothing has failed.
  virtual std::string error() const { return failed() ? "read error" : ""; }
  // Closes the source; false when the close failed.  list() calls it once,
  // at the end of the listing.
  virtual bool close() = 0;
};

// Bytes held in memory.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool close() override { return true; }

 private:
  std::string_view bytes_;
};

// A file opened for reading in binary mode, or a stream the source does not
// own (stdin), which it neither closes nor lets go.
class FileSource final : public Source {
 public:
  // nullptr when the file cannot be opened.
  static std::unique_ptr<Source> open(const char* name);
  explicit FileSource(std::FILE* f, bool owned = true) : f_(f), owned_(owned) {}
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool failed() const override { return !error_.empty(); }
  std::string error() const override { return error_; }
  bool close() override;

 private:
  std::FILE* f_;
  bool owned_;
  std::string error_;
};

// The time column: the delta time of each event (trovink's default, /d) or
// the track's running total (/t).
enum class TimeMode { delta, total };
// The integer widths: trovink's 32-bit ones, or trovink16's, those of a
// 16-bit DOS build.  The listings differ only where the narrower integers
// show.
enum class Widths { i32, i16 };

struct Options {
  TimeMode time_mode = TimeMode::delta;
  Widths widths = Widths::i32;
};

// What became of one run.
struct Outcome {
  // 0 when the listing reached the end of its input and the source closed;
  // 1 after the usage text and after every failure.
  int exit_code = 0;
  // The message that ended a failed run, without its line end:
  // "trovink:can't open", "trovink:can't read", "trovink:this file is not
  // midi file", "trovink:can't close" (each also the listing's last line),
  // or "trovink:can't write" (see write_failed).  Empty when there is none.
  std::string_view message;
  // The sink refused bytes: the run stopped there, and the message, which
  // could not go into the listing, is for the caller to tell elsewhere
  // (report() writes it to the programs' standard error).
  bool write_failed = false;
  // The input's bytes that the run read.  After a failure, where in the
  // file the listing stopped; with reached_end, the input's size.
  std::uint64_t bytes_read = 0;
  // The listing read its tracks to its normal end: no fatal error, no read
  // error, no write failure.  (The exit code is still 1 when the source
  // then failed to close.)  That end is the input's, or an event whose last
  // value is -1 before it (an exclusive of length -1): then the rest of the
  // input is read, unlisted, to know where the file ends.  Only with
  // reached_end do the two fields at the end tell how the file ends.
  bool reached_end = false;

  // The file header's track count, M: the low byte of its field, as the
  // listing's "track   =" line shows it (0 before the header is read).
  std::int32_t track_count = 0;
  // The last track whose chunk header the listing read, when it read one:
  // its number N as the listing numbers tracks ("track N data length=",
  // from 0), its declared data length L as listed (a signed 32-bit value),
  // and K, its data bytes that the input holds: L when the track is whole
  // (0 for a length of 0 or less), fewer when the input ends inside it.
  bool in_tracks = false;
  std::int32_t track = 0;
  std::int32_t track_length = 0;
  std::uint64_t track_data_read = 0;

  // With reached_end: the input ends inside that track's data, K < L.  The
  // listing is complete all the same, with exit code 0; the programs warn
  // on standard error.  A file that ends at a track's end with tracks still
  // due is no such case: its listing ends in "trovink:can't read", exit 1.
  bool ends_inside_track = false;
  // With reached_end: the bytes after the last track's declared end (the
  // listing shows them as events after its end line, as far as it goes).  In a RIFF file the
  // count stops at the end of the data chunk as its size gives it: a pad
  // byte after a chunk of odd size, and further chunks of the wrapper
  // (LIST, say), are not counted.
  std::uint64_t bytes_after_last_track = 0;
};

// The command line of the programs, `trovink [/t or /d] infile.mid`:
// argv[0] the program's name, then one argument (the file name) or two (a
// switch, recognised by its first two characters, "/t" or "/d", then the
// file name).  The name is always the last argument, argv[argc - 1].  No
// value when the usage text is due.  The widths are left at i32: trovink16
// sets its own.
//
// The help and the version: with `exists` given, a sole argument "--help"
// or "-h" (and "/?" with `slash_question`, as on Windows) asks for the help
// text, "--version" for the version, but only where `exists` says that no
// file of that name is there: a file named --help lists as a file, and
// every other command line means what it always meant.  Without `exists`
// every argument is a file name or a switch, as before.
enum class Request { list, help, version };
struct Command {
  Options options;
  std::string_view name;
  Request request = Request::list;
};
// Whether a file of the name given on the command line exists.
using FileExists = std::function<bool(std::string_view name)>;
std::optional<Command> parse_command_line(int argc, const char* const* argv, const FileExists& exists = {},
                                          bool slash_question = false);

// The usage text, three lines into `out`; exit code 1.
Outcome print_usage(Sink& out);
// The help text: the usage text and a line on --help and --version; exit
// code 0.
Outcome print_help(Sink& out);
// "PROGRAM VERSION" on a line; exit code 0.
Outcome print_version(Sink& out, std::string_view program);
// The version of the programs and the library, "1.0.0".
std::string_view version();

// The lines a command-line program writes to standard error for an
// outcome, each ending in CR LF like every line the programs write:
//   "trovink:can't write" when the listing could not be written;
//   "PROGRAM: warning: NAME ends inside track N of M (K of L data bytes read)";
//   "PROGRAM: warning: NAME has K bytes after its last track".
// Empty for a whole file, and for a run that failed otherwise (its message
// is in the listing).
std::string warnings(const Outcome& outcome, std::string_view program, std::string_view name);
// Writes warnings() to `err` and returns the outcome's exit code.
int report(const Outcome& outcome, std::string_view program, std::string_view name, Sink& err);

// The listing for one width alone; list() below calls the one that the
// options name.  (The options' widths are not looked at here.)
namespace i32 {
Outcome list(const Options& options, std::string_view name, Source* source, Sink& out);
}
namespace i16 {
Outcome list(const Options& options, std::string_view name, Source* source, Sink& out);
}

// Lists the file `source` as `name` (shown byte for byte on the
// "filename=" line: on Windows the name in the ANSI code page, while the
// file may be opened by its wide name) into `out`, with the options'
// widths and time mode.  A null `source` is a file that could not be
// opened: the filename line, then "trovink:can't open", exit code 1.  The
// source is read to its end (or to a fatal error) and closed; it stays the
// caller's.
inline Outcome list(const Options& options, std::string_view name, Source* source, Sink& out) {
  return options.widths == Widths::i16 ? i16::list(options, name, source, out) : i32::list(options, name, source, out);
}

}  // namespace trovink
