// The driver: the command line, the run from header to last track, exit codes.
#include <memory>

#include "smf.h"
#include "trovink.h"

namespace trovink::TROVINK_NS {

namespace {

struct Usage {};

void print_usage(Writer& out) {
  out.lit("usage:trovink [/t or /d] infile.mid");
  out.newline();
  out.lit("      /t : total time          ");
  out.newline();
  out.lit("      /d : delta time (default)");
  out.newline();
}

// The time mode of the command line; throws Usage when it has none.
Int time_mode_of(int argc, const char* const* argv) {
  if (argc == 2) return 0;
  if (argc != 3) throw Usage{};
  const char* s = argv[1];  // only its first two characters count
  if (s[0] == '/' && s[1] == 't') return 1;
  if (s[0] == '/' && s[1] == 'd') return 0;
  throw Usage{};
}

void fail(Writer& out, const char* message) {
  out.text(message);
  out.newline();
  out.flush();
}

// The listing of one file; returns the exit code.
int list(Int time_mode, const char* name, Opener& files, Writer& out) {
  out.lit("filename=");
  out.text(name);
  out.newline();
  std::unique_ptr<Source> source = files.open(name);
  if (!source) {
    fail(out, "trovink:can't open");
    return 1;
  }
  auto input = std::make_unique<Input>(*source);
  Run run(*input, out, time_mode);
  try {
    print_header(run);
    print_tracks(run);
  } catch (const Fatal& e) {
    source->close();  // a failed close is not reported after a fatal error
    fail(out, e.message);
    return 1;
  }
  // A read that failed ended the listing as the end of the file would have;
  // the run still fails, and says so once.
  const bool read_failed = source->failed();
  const bool closed = source->close();
  if (read_failed) {
    fail(out, kCantRead);
    return 1;
  }
  if (!closed) {
    fail(out, "trovink:can't close");
    return 1;
  }
  out.flush();
  return 0;
}

}  // namespace

int run(int argc, const char* const* argv, Opener& files, Sink& out_sink, Sink& err) {
  auto out = std::make_unique<Writer>(out_sink);
  try {
    Int time_mode = 0;
    try {
      time_mode = time_mode_of(argc, argv);
    } catch (const Usage&) {
      print_usage(*out);
      out->flush();
      return 1;
    }
    return list(time_mode, argv[argc - 1], files, *out);
  } catch (const WriteFailed&) {
    static constexpr char kMessage[] = "trovink:can't write\r\n";
    err.write(kMessage, sizeof kMessage - 1);
    return 1;
  }
}

}  // namespace trovink::TROVINK_NS
