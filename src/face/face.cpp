// The programs' side of the library: the command line, the usage text, and
// the lines for standard error.
#include <memory>
#include <string>

#include "text/writer.h"
#include "trovink.h"

namespace trovink {

// Takes a lone name, or an option and a name; nullopt tells the caller that the arguments fit
// neither. The request words are looked for only in the first form, so "/t --help" takes --help as
// the file's name.
std::optional<Command> parse_command_line(int argc, const char* const* argv, const FileExists& exists,
                                          bool slash_question) {
  Command command;
  if (argc == 3) {
    const char* s = argv[1];  // only its first two characters count
    // An empty argument already fails on s[0], its terminator, so s[1] is never read past the end.
    if (s[0] != '/' || (s[1] != 't' && s[1] != 'd')) return std::nullopt;
    if (s[1] == 't') command.options.time_mode = TimeMode::total;
  } else if (argc != 2) {
    return std::nullopt;
  }
  command.name = argv[argc - 1];
  // With an empty exists these words are off, and each is a plain file name.
  if (argc == 2 && exists) {
    const std::string_view a = command.name;
    Request request = Request::list;
    if (a == "--help" || a == "-h" || (slash_question && a == "/?")) request = Request::help;
    if (a == "--version") request = Request::version;
    // exists is asked last, and for a recognised word only: a file of that name wins over the
    // request.
    if (request != Request::list && !exists(a)) command.request = request;
  }
  return command;
}

namespace {

// Lines through the writer (CR LF, as every line the programs write); the
// outcome of writing them with `exit_code`.
template <typename Lines>
Outcome print_lines(Sink& sink, int exit_code, Lines lines) {
  Outcome outcome;
  outcome.exit_code = exit_code;
  try {
    auto out = std::make_unique<Writer>(sink);
    lines(*out);
    // Flushed inside the try, so that a WriteFailed from this last step also ends as exit code 1.
    out->flush();
  } catch (const WriteFailed&) {
    outcome.exit_code = 1;
    outcome.message = "trovink:can't write";
    outcome.write_failed = true;
  }
  return outcome;
}

void usage_lines(Writer& out) {
  out.lit("usage:trovink [/t or /d] infile.mid");
  out.newline();
  out.lit("      /t : total time          ");
  out.newline();
  out.lit("      /d : delta time (default)");
  out.newline();
}

}  // namespace

Outcome print_usage(Sink& sink) { return print_lines(sink, 1, usage_lines); }

Outcome print_help(Sink& sink) {
  return print_lines(sink, 0, [](Writer& out) {
    usage_lines(out);
    out.lit("      --help, --version alone: this text, the version (a file of that name is listed)");
    out.newline();
  });
}

Outcome print_version(Sink& sink, std::string_view program) {
  return print_lines(sink, 0, [program](Writer& out) {
    out.chars(program.data(), program.size());
    out.byte(' ');
    out.chars(version().data(), version().size());
    out.newline();
  });
}

std::string_view version() { return TROVINK_VERSION; }

std::string warnings(const Outcome& outcome, std::string_view program, std::string_view name) {
  std::string lines;
  if (outcome.write_failed) lines += "trovink:can't write\r\n";
  // Short of the end of the input, the figures below prove nothing about the file. list() clears
  // reached_end when a write fails, so the line above then stands alone.
  if (!outcome.reached_end) return lines;
  const auto begin = [&] {
    lines += program;
    lines += ": warning: ";
    lines += name;
  };
  // With 40 bytes present of a track of length 100, the second of 3, the line says "ends inside
  // track 2 of 3 (40 of 100 data bytes read)".
  if (outcome.ends_inside_track) {
    begin();
    lines += " ends inside track " + std::to_string(outcome.track) + " of " + std::to_string(outcome.track_count) +
             " (" + std::to_string(outcome.track_data_read) + " of " + std::to_string(outcome.track_length) +
             " data bytes read)\r\n";
  }
  if (outcome.bytes_after_last_track != 0) {
    begin();
    lines += " has " + std::to_string(outcome.bytes_after_last_track) + " bytes after its last track\r\n";
  }
  return lines;
}

// Warnings leave the exit code as the run set it; with no lines, err is not written to.
int report(const Outcome& outcome, std::string_view program, std::string_view name, Sink& err) {
  const std::string lines = warnings(outcome, program, name);
  if (!lines.empty()) err.write(lines.data(), lines.size());
  return outcome.exit_code;
}

}  // namespace trovink
