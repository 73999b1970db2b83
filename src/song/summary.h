// A song's figures, gathered from its listing's lines: what
// `trovink-utf8 --summary` tells of a file.
//
// Summary is given each line of a listing with what the EventReader made of
// it (after Song::take, whose time lines it reads once the listing is
// done).  It keeps a few figures for each track, channel and program, never
// a line: its memory does not grow with the listing (but for the notes
// still open, as NotePairs holds them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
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
// "D major", "F# minor": a key signature's name, of its sharps (negative:
// flats, -7 to 7; "?" beyond) and its minor byte (0: major).
std::string key_signature_name(int sharps, int minor);

class Summary {
 public:
  explicit Summary(texts::Texts texts = texts::Texts::automatic) : texts_(texts) {}
  // A line of the listing, with what the EventReader made of it.
  void take(const unsigned char* p, std::size_t n, const EventLine& e, const EventReader& reader);
  // After the last line.
  Figures& finish();

  // The steps that take() makes of a line, for a reader of the MIDI file
  // itself (midi_scan.h), which calls them as take() would for the lines of
  // its listing: the header's values, a track's header, and for each event
  // its start, then what its kind adds.
  void header(std::int64_t format, std::uint32_t division, std::int64_t track_count);
  void track_header(std::int64_t number);
  TrackFigures& event(std::int32_t tick, std::size_t track_index, int channel, Kind kind) {
    if (f_.tracks.empty()) f_.tracks.push_back(TrackFigures{});
    TrackFigures& track = f_.tracks.back();
    ++track.events;
    if (tick > f_.last_tick) {
      f_.last_tick = tick;
      f_.last_index = track_index;
    }
    pairs_.event(tick);
    if (channel >= 0 && kind != Kind::none) track.channels |= 1u << channel;
    return track;
  }
  // What event() makes of `count` events of the current track, given at
  // once: the latest of their ticks, the last one's, their channels (bit c:
  // channel c).  What their kinds add goes to the steps below all the same.
  void events(TrackFigures& track, std::int64_t count, std::int64_t latest, std::size_t track_index,
              std::int64_t last, std::uint32_t channels) {
    track.events += count;
    if (latest > f_.last_tick) {
      f_.last_tick = latest;
      f_.last_index = track_index;
    }
    if (count != 0) pairs_.event(last);
    track.channels |= channels;
  }
  TrackFigures& current_track() { return f_.tracks.back(); }
  enum class NoteWord : std::uint8_t { off, on, after };  // n_off, nt_on, after: the status in force
  void note(TrackFigures& track, std::int32_t tick, int c, int key, int velocity, NoteWord word) {
    if (word == NoteWord::after) return;
    const bool on = word == NoteWord::on;
    ChannelFigures& ch = channel(c);
    if (on && velocity > 0) {
      ++ch.notes;
      ++track.notes;
      if (ch.lowest < 0 || key < ch.lowest) ch.lowest = key;
      if (key > ch.highest) ch.highest = key;
    }
    Note ended;
    if (pairs_.note(tick, c, key, velocity, on, ended)) ch.longest = std::max(ch.longest, ended.length());
  }
  // What the channel messages of a stretch of one track under one port
  // add to a channel, added up by a reader of the file itself
  // (summary_scan.h) and given at once: note-ons of velocity 1 or more, the
  // lowest and highest of their keys (a key's byte, 0 to 255; highest -1: none), the longest note
  // ended, and whether a message names the channel as used (note() does,
  // for a note-on or note-off; control(), program(), used()).
  struct ChannelTally {
    std::int64_t notes = 0;
    int lowest = 256, highest = -1;
    std::int64_t longest = 0;
  };
  void tally(int c, const ChannelTally& t) {
    ChannelFigures& ch = channel(c);
    ch.notes += t.notes;
    if (t.highest >= 0) {
      if (ch.lowest < 0 || t.lowest < ch.lowest) ch.lowest = t.lowest;
      ch.highest = std::max(ch.highest, t.highest);
    }
    ch.longest = std::max(ch.longest, t.longest);
  }
  void control(int channel, int controller, int value);
  void program(int channel, int program);
  void used(int channel) { this->channel(channel); }  // channel pressure, pitch bend
  // An exclusive message's name, from its line: the words after its first
  // ";" ("unnamed" where there are none); valid up to the next call.
  std::string_view exclusive_name(const unsigned char* line, std::size_t n);
  void exclusive(std::string_view name, std::int64_t count = 1);
  // A meta event: its type, the name of a track name event (its text as
  // the listing shows it, `cut` where it is the first 1023 bytes of a
  // longer one), a port (-1: none), a time signature (numerator -1: none),
  // a key signature (sharps -128: none).
  struct Meta {
    int type = -1;
    const unsigned char* text = nullptr;
    std::size_t text_size = 0;
    bool cut = false;
    int port = -1;
    int numerator = -1, power = 0;
    int key_sharps = -128, key_minor = 0;
  };
  void meta(TrackFigures& track, std::int32_t tick, const Meta& m);

 private:
  ChannelFigures& channel(int c) {
    const std::int32_t index = channel_index_[slot(c)];
    return index >= 0 ? f_.channels[static_cast<std::size_t>(index)] : new_channel(c);
  }
  ChannelFigures& new_channel(int c);
  std::string decoded_text(const unsigned char* t, std::size_t k, bool cut) const;
  void end_track();
  std::size_t slot(int c) const { return static_cast<std::size_t>((port_ + 1) * 16 + c); }

  texts::Texts texts_;
  Figures f_;
  NotePairs pairs_;
  int port_ = -1;  // the track's port
  // (port + 1) * 16 + channel: its index in f_.channels (-1: none yet), and
  // its bank MSB and LSB.
  std::vector<std::int32_t> channel_index_ = std::vector<std::int32_t>(257 * 16, -1);
  std::vector<std::pair<int, int>> banks_ = std::vector<std::pair<int, int>>(257 * 16);
  // For each channel of f_.channels, the programs it has used under one
  // bank (those of 0 to 255, bit p: program p): its last program change's.
  struct Seen {
    int msb = -1, lsb = -1;
    std::uint64_t programs[4] = {};
  };
  std::vector<Seen> seen_;
  bool in_track_ = false;
  bool named_ = false;
  char note_word_[5] = {'n', 't', '_', 'o', 'n'};  // the note status in force
  std::string scratch_;                             // an exclusive message's name, decoded
};

}  // namespace trovink::song
