// A song's figures, gathered from its listing's lines: what
// `trovink-utf8 --summary` tells of a file.
//
// Summary is given each line of a listing with what the EventReader made of
// it (after Song::take, whose time lines it reads once the listing is
// done).  It keeps a few figures for each track, channel and program, never
// a line: its memory does not grow with the listing (but for the notes
// still open, as NotePairs holds them).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "song/events.h"
#include "song/notes.h"
#include "song/song.h"

namespace trovink::song {

struct ProgramUse {
  int program = 0, bank_msb = 0, bank_lsb = 0;
  std::string name;  // the General MIDI name from the listing's table (UTF-8)
};

struct ChannelFigures {
  int port = -1;  // as meta t=x21 names it last before the channel's events, -1: none
  int channel = 0;
  std::vector<ProgramUse> programs;  // in the order of first use
  std::int64_t notes = 0;            // note-ons of velocity 1 or more
  int lowest = -1, highest = -1;     // keys, -1: no note
  std::int64_t longest = 0;          // the longest note, in ticks
};

struct TrackFigures {
  std::int64_t number = 0;
  std::string name;  // its first track name (UTF-8)
  std::int64_t events = 0, notes = 0;
  std::uint32_t channels = 0;  // bit c: channel c
};

struct Change {
  std::int64_t tick = 0;
  int a = 0, b = 0;  // numerator and power of the denominator; or sharps (negative: flats) and minor
};

struct Figures {
  std::int64_t format = 0, division = 0, track_count = 0;
  bool header = false;           // the header was read
  std::int64_t last_tick = -1;   // the latest tick of an event, -1: none
  std::size_t last_index = 0;    // the track (index) that holds it
  std::vector<Change> time_signatures, key_signatures;
  std::vector<ChannelFigures> channels;  // by port, then channel
  std::vector<TrackFigures> tracks;
  std::vector<std::pair<std::string, std::int64_t>> exclusive;  // names and counts, in order of first
  std::vector<std::string> messages;                            // the listing's own messages (UTF-8)
};

// "C4", "F#2": a key's name as the listing spells it (60 is C4).
std::string key_name(int key);

class Summary {
 public:
  explicit Summary(texts::Texts texts = texts::Texts::automatic) : texts_(texts) {}
  void take(const unsigned char* p, std::size_t n, const EventLine& e, const EventReader& reader);
  // After the last line.
  Figures& finish();

 private:
  ChannelFigures& channel(int c);
  std::string decoded_text(const unsigned char* p, std::size_t n, const listing::Line& line) const;
  void end_track();

  texts::Texts texts_;
  Figures f_;
  NotePairs pairs_;
  int port_ = -1;  // the track's port
  std::map<int, std::size_t> channel_index_;  // port * 16 + channel -> index in f_.channels
  std::map<int, std::pair<int, int>> banks_;  // port * 16 + channel -> bank MSB, LSB
  bool in_track_ = false;
  bool named_ = false;
  char note_word_[5] = {'n', 't', '_', 'o', 'n'};  // the note status in force
  std::string scratch_;                             // an exclusive message's name, decoded
};

}  // namespace trovink::song
