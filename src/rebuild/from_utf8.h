// trovink-midi without --like on a listing that trovink-utf8 converted to
// UTF-8: read back as trovink's listing, in a stream.
//
// A listing is taken for a converted one where one of the program's own
// words (a kind word, a name from the listing's tables: a program's, a
// manufacturer's, 未定義) stands in it in UTF-8, or where --texts is given.
// Then its own words go back to their Shift_JIS, and each of the file's
// texts to the encoding that --texts names: japanese (CP932), western
// (Windows-1252) or utf-8; automatic (the default) takes the first of those
// that holds the text (one that begins with the tag {@LATIN} Windows-1252,
// with {@JP} CP932, as trovink-utf8 read it).  A character that the
// encoding cannot hold stops the run at its line and column.  CP932's
// duplicate codes (the NEC and IBM rows) come back as the first of them.
//
// A listing where one of the program's own words stands in Shift_JIS, or a
// text that is not UTF-8 (which no converted listing holds), is read as
// bytes, as before; one that shows neither within its first 8 MiB too, with
// one note where it holds a text of bytes 80 and above (a converted
// listing's, maybe: --like or --texts reads it back).
#pragma once

#include <string_view>

#include "listing/texts.h"
#include "rebuild/rebuild.h"

namespace trovink::rebuild {

struct TextsRead {
  texts::Texts texts = texts::Texts::automatic;
  bool given = false;  // --texts: read as a converted listing, whatever it shows
};

// rebuild() of LISTING (trovink-midi without --like).
Outcome rebuild_read(const Options& options, const TextsRead& read, std::string_view name, Source& listing, Sink& out,
                     Sink& diagnostics);

// How rebuild_read() reads a listing: as bytes (told by a line of it, or
// undecided: nothing in it tells), or as a converted listing, whole, or up
// to a character that cannot go back (stopped).
enum class ReadAs { bytes, undecided, converted, stopped };
ReadAs read_as(const TextsRead& read, Source& listing);

}  // namespace trovink::rebuild
