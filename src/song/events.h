// The events of a listing, line by line: for each line what it is in the
// song (a header line, a track's header or end, an event's first line or a
// later line of it, a message), and for an event its track, its absolute
// tick, its kind and channel, and the data of a Set Tempo or Time Signature.
//
// The reader is fed the lines of one listing in order, each without its line
// end, as listing::LineReader is; it keeps only the place it stands at (the
// header's values, the track, the running total, the status in force), so a
// listing of any length takes the same few bytes.  The absolute tick is the
// running total that the total time column shows (signed 32 bits, wrapping
// as it does), whichever time column the listing has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/listing_lines.h"

namespace trovink::song {

// What an event is, by its status (a running status line by the status in
// force).
enum class Kind : std::uint8_t {
  none,       // a running status error, or a damaged line
  note,       // note off, note on, key pressure
  control,    // control change, channel mode messages
  program,    // program change
  pressure,   // channel pressure
  bend,       // pitch bend
  exclusive,  // F0 and F7
  meta,       // FF
  system,     // F1 to F6, F8 to FE, and the lines that continue an F5
};

enum class Role : std::uint8_t {
  header,        // the file name and the header's lines, up to "----------"
  track_header,  // "track N data length=L"
  track_end,     // "---------- track N end"
  event,         // an event's first line
  event_more,    // a later line of an event: its text, or its rest after a track end
  message,       // a message of the program, a chunk identifier that is not "MTrk"
  other,         // a damaged or foreign line
};

struct EventLine {
  Role role = Role::other;
  listing::Line line;  // what the listing's reader made of it
  // For an event's lines: the event.
  std::int64_t track = -1;        // the number the listing gives its track (-1: before any)
  std::size_t track_index = 0;    // how many track headers came before that track's
  std::int32_t tick = 0;          // the absolute tick
  Kind kind = Kind::none;
  std::int8_t channel = -1;       // 0 to 15, or -1
  std::int32_t meta_type = -1;    // a meta event's type, once read
  // A Set Tempo of three bytes, read on this line: its microseconds per
  // quarter note (0: none here).  A Time Signature of four bytes: its
  // numerator and the power of its denominator (numerator -1: none here).
  std::uint32_t tempo = 0;
  int numerator = -1, power = 0;
  // A key signature of two bytes (sharps when positive), -128: none here.
  int key_sharps = -128, key_minor = 0;
  // A port (meta t=x21, one byte): 0 to 255, -1: none here.
  int port = -1;
};

class EventReader {
 public:
  explicit EventReader(bool sixteen = false) : reader_(sixteen), sixteen_(sixteen) {}
  void reset() { *this = EventReader(sixteen_); }

  void read(const unsigned char* p, std::size_t n, EventLine& out);

  // The header's values, once read.
  std::int64_t format() const { return format_; }
  std::uint32_t division() const { return division_; }  // its two bytes, 0 to 65535
  std::int64_t track_count() const { return track_count_; }

 private:
  bool plain_channel_line(const unsigned char* p, std::size_t n, EventLine& out);

  listing::LineReader reader_;
  bool reader_between_events_ = false;  // the reader's last line left it between two events
  bool sixteen_;
  std::int64_t format_ = 1;
  std::uint32_t division_ = 0;
  std::int64_t track_count_ = 0;
  bool total_ = false;      // the time column is the total time
  bool in_tracks_ = false;  // a track header was read
  std::int64_t track_ = -1;
  std::size_t track_index_ = 0;
  std::uint32_t total_tick_ = 0;
  Kind running_ = Kind::none;  // the kind of the channel status in force
  // The event being read.
  std::int32_t tick_ = 0;
  Kind kind_ = Kind::none;
  std::int8_t channel_ = -1;
  std::int32_t meta_type_ = -1;
};

}  // namespace trovink::song
