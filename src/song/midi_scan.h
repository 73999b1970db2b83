// A MIDI file read straight from its bytes: the events its listing shows,
// without the listing, for the first read of --bars and --clock (the time
// lines, the widths, the tracks a selection keeps) and for --summary.
//
// Only a file whose listing is plain is read so: "MThd" with a header of 6
// bytes or more (no RIFF wrapper), then as many "MTrk" chunks as the header
// announces (one where it announces none), each read to its declared end by
// whole events, the last one ending where the input ends.  Its events are
// channel messages (with a status of their own, or under the running status
// of one), exclusive messages (F0, F7) and meta events, each time and length
// in at most four bytes (for trovink16 an exclusive shorter than 32768
// bytes), no meta text with a line feed in what the listing shows of it.
// Anything else (a file cut short or with bytes after its last track, an
// event across a track's end, a running status error, a system common or
// real-time message, a text over several lines, a read error) makes
// scan_midi() return false as soon as it is seen: the caller then reads
// the file's listing as it did before, which tells the same of a plain file.
//
// The lister's capture buffer is kept as the lister keeps it (the header
// and each chunk header read into its start, the first 1024 data bytes of
// each exclusive and meta event, a meta event's terminating 0), so that an
// exclusive message is named by the bytes the listing's naming looks at, and
// a meta text is what the listing shows of it.
//
// The consumer `c` is given, in order:
//   c.header(format, track_count, division)  the header's values as listed
//   c.track(index)                           a track's chunk header (its number is its index)
//   c.channels(messages, n)                  channel messages (ChannelMessage), a few
//                                            hundred at a time
//   c.exclusive(tick, status, capture)       F0 or F7, the capture buffer after it
//   c.meta(tick, type, length, capture)      FF, the capture buffer after it
// (A consumer with a channel_run(in, t) of its own reads the channel
// messages itself, as midi_scan::channel_run() reads them below.)
// Each tick is the running total of the track's delta times (32 bits, as
// the listing's total time column shows it).  Nothing is kept of an event
// once it is given, so memory does not grow with the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "song/events.h"
#include "trovink.h"

namespace trovink::song {

// The input's bytes in a buffer of their own, and the current track's end.
class MidiBytes {
 public:
  explicit MidiBytes(Source& source) : source_(source), buf_(kSize) {}

  // The next `n` bytes into `dst`; false where the input ends first.
  bool read(unsigned char* dst, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      const int c = next_any();
      if (c < 0) return false;
      dst[k] = static_cast<unsigned char>(c);
    }
    return true;
  }
  // A track's data of `length` bytes begins here.
  void start_track(std::uint64_t length) {
    track_end_ = base_ + pos_ + length;
    limit();
  }
  // No byte of the track's data is left.
  bool track_done() const { return base_ + pos_ >= track_end_; }
  // The next byte of the track's data; -1 past its end or at the end of input.
  int next() {
    if (pos_ < lim_) [[likely]]
      return buf_[pos_++];
    return next_slow();
  }
  // Bytes of the track's data that stand in the buffer.
  std::size_t ready() const { return lim_ - pos_; }
  // The next byte where ready() says it stands there.
  int take() { return buf_[pos_++]; }
  // The same bytes for a reader that holds the position itself: where they
  // begin and end, and the position it got to.
  const unsigned char* at() const { return buf_.data() + pos_; }
  const unsigned char* ready_end() const { return buf_.data() + lim_; }
  void move_to(const unsigned char* p) { pos_ = static_cast<std::size_t>(p - buf_.data()); }
  // The next `n` bytes of the track's data: the first min(n, size) into
  // `dst`, the rest passed over; false where the track or the input ends first.
  bool copy(unsigned char* dst, std::uint64_t n, std::size_t size);
  // No byte after the last track: the input ends here.
  bool at_end();

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  int next_any();
  int next_slow();
  bool refill();
  void limit() {
    const std::uint64_t left = track_end_ > base_ + pos_ ? track_end_ - base_ - pos_ : 0;
    lim_ = left < end_ - pos_ ? pos_ + static_cast<std::size_t>(left) : end_;
  }

  Source& source_;
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0, end_ = 0, lim_ = 0;
  std::uint64_t base_ = 0;       // the input's offset of buf_[0]
  std::uint64_t track_end_ = 0;  // the input's offset where the track's data ends
  bool ended_ = false;           // the input gave its last byte
};

// A channel message: its status (the one in force under running status) and
// its data bytes (b -1 for program change and channel pressure).
struct ChannelMessage {
  std::int32_t tick;
  std::uint8_t status, a;
  std::int16_t b;
  bool running;
};

namespace midi_scan {

using Capture = std::array<unsigned char, 1024>;

// The running total and the status in force in a track.
struct Track {
  std::uint32_t total = 0;
  int running = 0;  // 0: none that a data byte may follow
};

// A variable-length number of at most four bytes; false for a longer one or
// one cut by the track's end.
template <bool kReady>
inline bool number(MidiBytes& in, std::uint32_t& value) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = kReady ? in.take() : in.next();
    if (c < 0) return false;
    v = v << 7 | static_cast<std::uint32_t>(c & 0x7F);
    if ((c & 0x80) == 0) {
      value = v;
      return true;
    }
  }
  return false;
}

// One event; false where the file is not plain.  With kReady the buffer
// holds enough of the track's data for the event's time, status and data
// bytes (16), so they are taken without a check.
template <bool kReady, typename Consumer>
inline bool event(MidiBytes& in, Track& t, Capture& capture, bool sixteen, Consumer& c) {
  std::uint32_t delta;
  if (!number<kReady>(in, delta)) return false;
  t.total += delta;
  const auto tick = static_cast<std::int32_t>(t.total);
  int status = kReady ? in.take() : in.next();
  int a;
  bool running = false;
  if (status >= 0xF0) {
    if (status == 0xFF) {
      const int type = kReady ? in.take() : in.next();
      std::uint32_t length;
      if (type < 0 || !number<kReady>(in, length) || !in.copy(capture.data(), length, capture.size())) return false;
      const std::size_t kept = length < capture.size() - 1 ? length : capture.size() - 1;
      capture[kept] = 0;
      // A text (types 1 to 8) shows up to its first NUL; a line feed in it
      // would carry it over several lines.
      if (type >= 1 && type <= 8 && std::memchr(capture.data(), '\n', std::strlen(reinterpret_cast<const char*>(capture.data()))) != nullptr)
        return false;
      c.meta(tick, type, length, capture);
      return true;
    }
    if (status != 0xF0 && status != 0xF7) return false;
    std::uint32_t length;
    if (!number<kReady>(in, length) || (sixteen && length >= 0x8000) ||
        !in.copy(capture.data(), length, capture.size()))
      return false;
    t.running = 0;  // a data byte after it is a running status error
    c.exclusive(tick, status, capture);
    return true;
  }
  if (status >= 0x80) {
    t.running = status;
    a = kReady ? in.take() : in.next();
    if (a < 0) return false;
  } else {
    if (status < 0 || t.running == 0) return false;
    a = status;
    status = t.running;
    running = true;
  }
  int b = -1;
  if ((status & 0xE0) != 0xC0) {  // all but Cn and Dn have two data bytes
    b = kReady ? in.take() : in.next();
    if (b < 0) return false;
  }
  const ChannelMessage m{tick, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(a),
                         static_cast<std::int16_t>(b), running};
  c.channels(&m, 1);
  return true;
}

// The channel messages from here on while 16 bytes of the track's data or
// more stand in the buffer, with no check on each byte; up to the first
// other event, which event() then reads.  False where the file is not plain.
// Each goes to `step(m)` (a ChannelMessage), inlined into the loop, so that
// the values that a caller's steps carry from one message to the next can
// stay in registers where they are its locals.
template <typename Step>
[[gnu::always_inline]] inline bool read_channels(MidiBytes& in, Track& t, Step&& step) {
  const unsigned char* p = in.at();
  const unsigned char* const last = in.ready_end() - 16;
  std::uint32_t total = t.total;
  int running = t.running;
  bool plain = true;
  // (Branches on the delta time's length and on the status: predicted, they
  // let the processor start on the next event before this one is read,
  // where the steps of a loop without them wait for each other.)
  while (p <= last) {
    std::uint32_t delta = p[0];
    const unsigned char* q = p + 1;
    if (delta >= 0x80) {
      const std::uint32_t b1 = p[1];
      if (b1 < 0x80) {
        delta = (delta & 0x7F) << 7 | b1;
        q = p + 2;
      } else {
        const std::uint32_t b2 = p[2], b3 = p[3];
        if (b2 < 0x80) {
          delta = (delta & 0x7F) << 14 | (b1 & 0x7F) << 7 | b2;
          q = p + 3;
        } else if (b3 < 0x80) {
          delta = (delta & 0x7F) << 21 | (b1 & 0x7F) << 14 | (b2 & 0x7F) << 7 | b3;
          q = p + 4;
        } else {
          plain = false;
          break;
        }
      }
    }
    // A status byte of its own, or a data byte under the status in force.
    const int s = *q;
    int status, a;
    bool own = true;
    if (s >= 0x80) {
      if (s >= 0xF0) break;  // event() reads it, from its delta time on
      status = s;
      a = q[1];
      q += 2;
    } else {
      if (running == 0) {
        plain = false;
        break;
      }
      status = running;
      own = false;
      a = s;
      q += 1;
    }
    int b = -1;
    if ((status & 0xE0) != 0xC0) b = *q++;  // all but Cn and Dn have two data bytes
    running = status;
    total += delta;
    p = q;
    step(ChannelMessage{static_cast<std::int32_t>(total), static_cast<std::uint8_t>(status),
                        static_cast<std::uint8_t>(a), static_cast<std::int16_t>(b), !own});
  }
  in.move_to(p);
  t.total = total;
  t.running = running;
  return plain;
}

// read_channels() into the consumer's channels(), one message at a time.
template <typename Consumer>
inline bool channel_run(MidiBytes& in, Track& t, Consumer& c) {
  return read_channels(in, t, [&](const ChannelMessage& m) { c.channels(&m, 1); });
}

}  // namespace midi_scan

// Reads the MIDI file `source` into `c` (above); false where it is not a
// plain one, as soon as that is seen (what `c` was given is then no use).
// `sixteen`: the listing is trovink16's.
template <typename Consumer>
bool scan_midi(Source& source, bool sixteen, Consumer& c) {
  MidiBytes in(source);
  midi_scan::Capture capture{};
  unsigned char* const b = capture.data();
  if (!in.read(b, 4) || std::memcmp(b, "MThd", 4) != 0 || !in.read(b, 4)) return false;
  // Only the last byte of the length field counts, as in the listing.
  const std::size_t header_length = b[3];
  if (header_length < 6 || !in.read(b, header_length)) return false;
  const int track_count = b[3];
  c.header(b[1], track_count, std::uint32_t{b[4]} * 256u + b[5]);
  const int tracks = track_count > 0 ? track_count : 1;
  for (int index = 0; index < tracks; ++index) {
    if (!in.read(b, 4) || std::memcmp(b, "MTrk", 4) != 0 || !in.read(b, 4)) return false;
    const auto length = static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                                  std::uint32_t{b[2]} << 8 | b[3]);
    c.track(static_cast<std::size_t>(index));
    in.start_track(length > 0 ? static_cast<std::uint64_t>(length) : 0);
    midi_scan::Track t;
    while (!in.track_done()) {
      if (in.ready() >= 16) {
        if constexpr (requires { c.channel_run(in, t); }) {
          if (!c.channel_run(in, t)) return false;
        } else if (!midi_scan::channel_run(in, t, c)) {
          return false;
        }
        if (in.ready() >= 16) {
          if (!midi_scan::event<true>(in, t, capture, sixteen, c)) return false;
          continue;
        }
      }
      if (!in.track_done() && !midi_scan::event<false>(in, t, capture, sixteen, c)) return false;
    }
  }
  return in.at_end();
}

// The lines of a plain file's events as the listing's readers
// (QuickReader, EventReader) tell them, made from what scan_midi gives.
namespace scanned {

inline Kind channel_kind(int status) {
  switch (status >> 4) {
    case 0xB: return Kind::control;
    case 0xC: return Kind::program;
    case 0xD: return Kind::pressure;
    case 0xE: return Kind::bend;
    default: return Kind::note;  // 8n, 9n, An
  }
}

inline EventLine track_header(std::size_t index) {
  EventLine e;
  e.role = Role::track_header;
  e.track = static_cast<std::int64_t>(index);
  e.track_index = index;
  return e;
}

inline EventLine event(std::size_t index, std::int32_t tick, Kind kind, int channel) {
  EventLine e;
  e.role = Role::event;
  e.track = static_cast<std::int64_t>(index);
  e.track_index = index;
  e.tick = tick;
  e.kind = kind;
  e.channel = static_cast<std::int8_t>(channel);
  return e;
}

inline EventLine channel(std::size_t index, std::int32_t tick, int status) {
  return event(index, tick, channel_kind(status), status & 0x0F);
}

// A meta event: its type, and the data of a Set Tempo of three bytes, a
// Time Signature of four, a Key Signature of two, a port of one.
inline EventLine meta(std::size_t index, std::int32_t tick, int type, std::uint32_t length, const unsigned char* b) {
  EventLine e = event(index, tick, Kind::meta, -1);
  e.meta_type = type;
  if (type == 0x51 && length == 3) e.tempo = std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
  if (type == 0x58 && length == 4) {
    e.numerator = b[0];
    e.power = b[1];
  }
  if (type == 0x59 && length == 2) {
    e.key_sharps = static_cast<std::int8_t>(b[0]);
    e.key_minor = b[1];
  }
  if (type == 0x21 && length == 1) e.port = b[0];
  return e;
}

// Whether a meta event holds a tempo or a signature for the time lines.
inline bool times(int type, std::uint32_t length) {
  return (type == 0x51 && length == 3) || (type == 0x58 && length == 4);
}

}  // namespace scanned

}  // namespace trovink::song
