// The rebuild: the listing read in trovink's own order, one read of the file
// at a time.
//
// trovink prints each value after it has read it, and prints a track-end
// line at the read that passes a track's declared end.  So the rebuild walks
// the same steps: where trovink read a byte, the listing holds either
// nothing more (a read whose value is printed later, as the bytes of a
// variable-length quantity or a meta event's data) or the track-end line of
// that read, and then the field that shows the value.  Each value goes into
// the file as it is parsed; lengths are patched in once their bytes are
// known.
#include "rebuild/rebuild.h"

#include <memory>

#include "rebuild/run.h"

namespace trovink::rebuild {

using detail::ListingError;
using detail::Rebuild;

namespace {

// The run, to the file made: handed to `out`, or kept in `kept`.
Outcome run_to(const Options& options, std::string_view name, Source& listing, Sink* out, FileBytes* kept,
               Sink& diagnostics) {
  auto run = std::make_unique<Rebuild>(options, name, listing, diagnostics);
  // A read that failed ends the listing there: the system's reason is the
  // error, whatever the rebuild made of the end.
  auto read_failed = [&] {
    run->message(0, 0, Kind::error, Phrase(Text::cant_read_listing, {Slot::verbatim(listing.error())}));
    run->outcome.exit_code = 1;
    return run->outcome;
  };
  try {
    run->run();
    if (listing.failed()) return read_failed();
  } catch (const ListingError& e) {
    if (listing.failed()) return read_failed();
    // A text's line feed followed by a line that reads as a listing line
    // but is not one: the text was taken to end there.
    if (e.line != 0 && e.line == run->text_end_line()) run->outcome.text_taken_short = true;
    run->message(e.line, e.column, Kind::error, e.message);
    run->outcome.exit_code = 1;
    return run->outcome;
  } catch (const TooLarge&) {
    if (listing.failed()) return read_failed();
    run->message(0, 0, Kind::error, Phrase(Text::too_large, {options.max_output}));
    run->outcome.exit_code = 1;
    return run->outcome;
  }
  run->outcome.size = run->file().size();
  if (kept != nullptr) {
    *kept = std::move(run->file());
    return run->outcome;
  }
  if (!options.check && !run->file().write_to(*out)) {
    run->outcome.exit_code = 1;
    return run->outcome;
  }
  return run->outcome;
}

}  // namespace

Outcome rebuild(const Options& options, std::string_view name, Source& listing, Sink& out, Sink& diagnostics) {
  return run_to(options, name, listing, &out, nullptr, diagnostics);
}

Outcome rebuild_kept(const Options& options, std::string_view name, Source& listing, FileBytes& file,
                     Sink& diagnostics) {
  return run_to(options, name, listing, nullptr, &file, diagnostics);
}

}  // namespace trovink::rebuild
