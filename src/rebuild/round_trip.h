// The round trip that trovink-midi keeps: list a file with trovink, rebuild
// it from the listing, list the rebuilt file again.  For the tests and the
// fuzzer alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rebuild/rebuild.h"

namespace trovink::rebuild {

// trovink's listing of `midi` (delta time, or total time with /t), as
// song.mid (defined with --like, which lists the original so); trovink16's
// with `sixteen`.
std::string list(std::string_view midi, bool total_time, bool sixteen = false);

struct Rebuilt {
  Outcome outcome;
  std::string file;      // the file written (empty after an error)
  std::string messages;  // what went to standard error
  std::vector<Message> from_table;  // the same, as the table's entries (messages.h)
};
// trovink-midi over `listing`.  Every message it writes comes from the
// table of messages.h: one that does not (whatever the rebuild wrote to the
// diagnostics other than through it) is a fault of the rebuild, thrown as
// std::logic_error.
Rebuilt rebuild_listing(std::string_view listing, const Options& options = {});

// Whether `diagnostics` is the messages, as the table renders them in
// English: an empty text when it is, else the first line that is not.
std::string untabled_messages(std::string_view diagnostics, const std::vector<Message>& messages);

// The round trip of `midi`: an empty text when it holds, else what broke.
// It holds when the rebuild reads the listing without an error and the
// listing of the file written equals the first from its second line on
// (and, with `exact`, the file is `midi` itself); a known exception
// (known_exception) holds too.
std::string round_trip_failure(std::string_view midi, bool total_time, bool exact, const Options& options = {});

// The walk of --like's lean way (like_walk.h) held to the rebuild of the
// file's own listing: where the walk takes `midi` for plain, that rebuild
// gives back the file, each line's bytes and track are where the walk says,
// and at each event line the rebuild stands as the walk says.  An empty
// text when it holds (or the file is not plain), else what broke.
std::string walk_failure(std::string_view midi, bool total_time);

}  // namespace trovink::rebuild
