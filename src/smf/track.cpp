// The track layer: the track chunks one after the other, and in each the
// loop over its events, which prints the time column and the channel column
// and hands each message to its decoder.
#include <array>
#include <cstddef>
#include <utility>

#include "decode/channel.h"
#include "decode/number.h"
#include "smf/smf.h"
#include "smf/chunks.h"
#include "form/names.h"
#include "text/time_column.h"
#include "form/words.h"

namespace trovink::TROVINK_NS {

namespace {

Long big_endian32(const unsigned char* p) {
  return wrap_long(static_cast<ULong>(p[0]) << 24 | static_cast<ULong>(p[1]) << 16 | static_cast<ULong>(p[2]) << 8 |
                   static_cast<ULong>(p[3]));
}

// "track %d data length=%ld": the chunk header of the next track.
void read_track_header(Run& run) {
  Writer& out = run.out;
  unsigned char* b = run.capture_buffer.data();
  read_or_fail(run, 4);
  if (!starts_with(run, "MTrk")) {
    b[4] = 0;  // the four bytes are printed as a text, up to a NUL among them
    out.text(reinterpret_cast<const char*>(b));
    out.newline();
    throw Fatal{kNotMidi};
  }
  out.lit(form::kTrack);
  out.dec(run.track_number);
  read_or_fail(run, 4);
  const Long length = big_endian32(b);
  out.lit(form::kDataLength);
  out.dec(length);
  out.newline();
  run.in_tracks = true;
  run.last_track = run.track_number;
  run.track.start(length);
}

using Decoder = Int (*)(Int, Run&);

// The decoders of Bn, Cn and Dn, by the status's high nibble less 0xB; notes
// and bends are written inline, through the loop's line.
constexpr Decoder kCalledChannelDecoders[3] = {print_control_change, print_program_change, print_channel_pressure};

// The channel column and kind word of every channel status, "ch=0 n_off" to
// "ch=f pitch", and the channel column under running status, "ch=0 -----" to
// "ch=f -----": ten characters each, written as one piece.
struct ChannelColumnTexts {
  char own[0x70][11];   // by status - 0x80
  char running[16][11];  // by channel
};
consteval ChannelColumnTexts make_channel_column_texts() {
  ChannelColumnTexts t{};
  for (int status = 0x80; status < 0xF0; ++status) {
    char* text = t.own[status - 0x80];
    const std::string_view kind = form::kChannelKinds[(status >> 4) - 8];
    text[0] = 'c';
    text[1] = 'h';
    text[2] = '=';
    text[3] = detail::kHexDigits[status & 0x0F];
    text[4] = ' ';
    for (int i = 0; i < 5; ++i) text[5 + i] = kind[i];
  }
  for (int channel = 0; channel < 16; ++channel) {
    char* text = t.running[channel];
    text[0] = 'c';
    text[1] = 'h';
    text[2] = '=';
    text[3] = detail::kHexDigits[channel];
    text[4] = ' ';
    for (int i = 0; i < 5; ++i) text[5 + i] = form::kRunning[i];
  }
  return t;
}
constexpr ChannelColumnTexts kChannelColumnTexts = make_channel_column_texts();

template <std::size_t... I>
consteval std::array<Piece, sizeof...(I)> own_columns(std::index_sequence<I...>) {
  return {Piece(kChannelColumnTexts.own[I])...};
}
template <std::size_t... I>
consteval std::array<Piece, sizeof...(I)> running_columns(std::index_sequence<I...>) {
  return {Piece(kChannelColumnTexts.running[I])...};
}
constexpr std::array<Piece, 0x70> kOwnColumns = own_columns(std::make_index_sequence<0x70>{});
constexpr std::array<Piece, 16> kRunningColumns = running_columns(std::make_index_sequence<16>{});

// A channel message's data from its first byte on, and for a note on in
// channel 10 the drum name of its key.  Returns the event's last byte.  Notes
// and bends, the commonest, are decoded inline; the rest through the table.
[[gnu::always_inline]] inline Int channel_data(Run& run, TrackLine& line, Int status, Int first) {
  const int kind = (status >> 4) - 8;
  Int last;
  if (kind <= 2) {
    last = print_note(first, run, line);
  } else if (kind == 6) {
    last = print_pitch_bend(first, run, line);
  } else {
    line.sync();
    last = kCalledChannelDecoders[kind - 3](first, run);
    line.resume();
  }
  if (status == 0x99 && static_cast<UInt>(first - form::kFirstDrumKey) <= form::kLastDrumKey - form::kFirstDrumKey) {
    line.out.lit(" ");
    const auto i = static_cast<std::size_t>(first + form::kDrumKeyOffset);
    line.out.chars(form::name_table[i], form::name_sizes[i]);
  }
  return last;
}

// A data byte (or -1) where a status byte was due and no channel status is
// running.  Returns the event's last byte.
Int running_status_other(Run& run, Int running_status, Int b) {
  Writer& out = run.out;
  out.lit("---- -----");
  if (running_status == 0xF5) {
    out.lit(" c=");
    out.dec(b);
  } else {
    out.lit("running status error ");
    out.hex(hex_bits(b));
  }
  return b;
}

// A delta time of one or two bytes that stand before the fence of the
// track's data, read with no branch on its length (which varies from event
// to event, and would be mispredicted).  False, with nothing read, if that
// does not apply.
bool read_short_delta(TrackData::Cursor& in, ULong& delta) {
  if (!in.before_fence(2)) return false;
  const auto b0 = static_cast<ULong>(in.peek(0));
  const auto b1 = static_cast<ULong>(in.peek(1));
  if ((b0 & b1 & 0x80) != 0) return false;  // three bytes or more
  const ULong two = b0 >> 7;  // 1 when a second byte follows
  delta = (b0 & 0x7F) << (7 * two) | (b1 & (0 - two));
  in.take(1 + two);
  return true;
}

// The events of the current track, until the input ends; in total time
// (kTotal) or delta time.  One loop for each time mode: the delta time
// column costs no total, and each loop is a function of its own (the two
// inlined in print_tracks would leave the track loop's values short of
// registers).
//
// Every line goes through the loop's TrackLine, synced with the writer and
// the input around each call that may write or read (the decoders that are
// not inline, and reads at the fence, which may end the track), so both are
// in step whenever this returns or an exception leaves it.
template <bool kTotal>
[[gnu::noinline]] void print_events(Run& run) {
  TrackLine line(run);
  Int running_status = 0;
  time_column::Total total;
  for (;;) {
    ULong delta = 0;
    if (!read_short_delta(line.in, delta) && !read_number([&] { return read_byte(run, line); }, delta)) {
      line.sync();  // the input ended inside the delta time: the track's last event was its last
      return;
    }
    if constexpr (kTotal)
      total.print_next(line.out, delta);
    else
      time_column::print_delta(line.out, delta);

    Int b = read_byte(run, line);
    if (b >= 0x80 && b <= 0xFE) running_status = b;
    if (b >= 0xF0) {
      line.sync();
      b = print_system_message(b, run);
      line.resume();
    } else if (b < 0x80 && (running_status < 0x80 || running_status > 0xEF)) {
      line.sync();
      b = running_status_other(run, running_status, b);
      line.resume();
    } else {
      // A channel message, with its own status byte (now the running status)
      // or under running status with b as its first data byte.
      Int first = b;
      if (b >= 0x80) {
        line.out.piece(kOwnColumns[static_cast<std::size_t>(b - 0x80)], uniform_size(kOwnColumns));
        first = read_byte(run, line);
      } else {
        line.out.piece(kRunningColumns[static_cast<std::size_t>(running_status & 0x0F)], uniform_size(kRunningColumns));
      }
      b = channel_data(run, line, running_status, first);
    }
    line.out.newline();
    if (b == -1) {
      line.sync();
      return;
    }
  }
}

}  // namespace

void print_tracks(Run& run) {
  run.track_number = 0;
  for (;;) {
    try {
      // A read past the end of a track lands here again for the next one.
      read_track_header(run);
      if (run.time_mode == 0)
        print_events<false>(run);
      else
        print_events<true>(run);
      return;
    } catch (const TrackRestart&) {
    }
  }
}

}  // namespace trovink::TROVINK_NS
