// The driver: one run from the filename line to the last track, its exit
// code, and what the outcome tells of where the input ended.
#include <algorithm>
#include <memory>

#include "smf/smf.h"
#include "trovink.h"

namespace trovink::TROVINK_NS {

namespace {

constexpr std::string_view kCantOpen = "trovink:can't open";
constexpr std::string_view kCantClose = "trovink:can't close";
constexpr std::string_view kCantWrite = "trovink:can't write";

// Closes the source once: at the end of the listing, or when the run stops
// on the way (a failed write).
class Closing {
 public:
  explicit Closing(Source& source) : source_(source) {}
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  ~Closing() {
    if (!closed_) source_.close();
  }
  bool close() {
    closed_ = true;
    return source_.close();
  }

 private:
  Source& source_;
  bool closed_ = false;
};

void fail(Writer& out, Outcome& outcome, std::string_view message) {
  outcome.exit_code = 1;
  outcome.message = message;
  out.chars(message.data(), message.size());
  out.newline();
  out.flush();
}

// What the run leaves of where the input ended.  With `end_known` the
// position is the end of the input.
void describe_end(const Run& run, Outcome& outcome, bool reached_end, bool end_known) {
  const std::uint64_t position = run.in.offset();
  outcome.bytes_read = position;
  outcome.track_count = run.track_count;
  outcome.reached_end = reached_end;
  if (!run.in_tracks) return;
  const Long length = run.track.length();
  const std::uint64_t start = run.track.data_start();
  const std::uint64_t whole = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  const std::uint64_t present = position - start;
  outcome.in_tracks = true;
  outcome.track = run.last_track;
  outcome.track_length = length;
  outcome.track_data_read = std::min(present, whole);
  if (!end_known) return;
  outcome.ends_inside_track = present < whole;
  const std::uint64_t end = std::min(position, run.wrapper_end);
  const std::uint64_t track_end = start + whole;
  outcome.bytes_after_last_track = end > track_end ? end - track_end : 0;
}

// The listing of one file, into `outcome`.
void list_file(const Options& options, std::string_view name, Source* source, Writer& out, Outcome& outcome) {
  out.lit("filename=");
  for (const char c : name) out.byte(static_cast<unsigned char>(c));
  out.newline();
  if (source == nullptr) {
    fail(out, outcome, kCantOpen);
    return;
  }
  Closing closing(*source);
  auto input = std::make_unique<Input>(*source);
  Run run(*input, out, options.time_mode == TimeMode::total ? 1 : 0);
  try {
    print_header(run);
    print_tracks(run);
  } catch (const Fatal& e) {
    closing.close();  // a failed close is not reported after a fatal error
    describe_end(run, outcome, false, false);
    fail(out, outcome, e.message);
    return;
  }
  // A read that failed ended the listing as the end of the file would have;
  // the run still fails, and says so once.
  const bool read_failed = source->failed();
  // The listing ends at the end of the input, or before it where an event's
  // last value is -1 (an exclusive of length -1): the rest is read, unlisted,
  // to know where the file ends.  A read that fails there changes nothing
  // but that.
  if (!read_failed) input->skip_to_end();
  const bool end_known = !source->failed();
  const bool closed = closing.close();
  describe_end(run, outcome, !read_failed, !read_failed && end_known);
  if (read_failed) {
    fail(out, outcome, kCantRead);
    return;
  }
  if (!closed) {
    fail(out, outcome, kCantClose);
    return;
  }
  out.flush();
}

}  // namespace

Outcome list(const Options& options, std::string_view name, Source* source, Sink& sink) {
  Outcome outcome;
  auto out = std::make_unique<Writer>(sink);
  try {
    list_file(options, name, source, *out, outcome);
  } catch (const WriteFailed&) {
    // Nothing more reaches the sink; what the input holds is no longer known.
    outcome.exit_code = 1;
    outcome.message = kCantWrite;
    outcome.write_failed = true;
    outcome.reached_end = false;
    outcome.ends_inside_track = false;
    outcome.bytes_after_last_track = 0;
  }
  return outcome;
}

}  // namespace trovink::TROVINK_NS
