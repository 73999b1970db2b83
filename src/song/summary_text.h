// The summary of one file (trovink-utf8 --summary, and the page's panel):
// its listing's lines gathered into the figures of summary.h, and those
// figures told in words or as one JSON object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "listing/texts.h"
#include "song/events.h"
#include "song/song.h"
#include "song/summary.h"
#include "trovink.h"
#include "song/lines.h"

namespace trovink::song {

// The lines of a listing, each to the reader, the time lines and the
// figures: bytes() as they come, end() after the last.
class SummaryGather {
 public:
  SummaryGather(bool sixteen, texts::Texts texts) : sixteen_(sixteen), reader_(sixteen), summary_(texts) { song_.begin(); }
  void bytes(const unsigned char* p, std::size_t n);
  void end();
  // The same from the MIDI file `midi` itself, where it is a plain one
  // (midi_scan.h) and its name (as its listing's filename= line shows it)
  // holds no line feed: in place of bytes() with its listing, and end().
  // False where it is not: the gather is then of no use.
  bool midi(Source& midi, std::string_view listed_name);
  const Song& song() const { return song_; }
  Figures& figures() { return summary_.finish(); }

 private:
  void line(const unsigned char* p, std::size_t n, bool ends = true);
  bool sixteen_;
  EventReader reader_;
  EventLine e_;
  Song song_;
  Summary summary_;
  Lines lines_;
};

// What the summary tells besides the figures: the file's name, the error
// that stopped it, its warnings (lines of trovink::warnings()).
struct SummaryTold {
  std::string file, error, warnings;
};

// Lists the MIDI file `midi` (named `listed_name` in its listing, `name`
// in the warnings) into `gather`, with the warnings and the error into
// `told`.
void gather_midi(Source& midi, std::string_view listed_name, std::string_view name, bool sixteen,
                 SummaryGather& gather, SummaryTold& told);

// The summary of what `gather` took, in words or as one line of JSON; an
// error that the listing's own messages tell is told as theirs.
std::string summary_text(bool json, SummaryTold& told, SummaryGather& gather);

}  // namespace trovink::song
