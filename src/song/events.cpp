#include "song/events.h"

#include <cstring>

#include "form/numbers.h"

namespace trovink::song {

namespace {

using Byte = unsigned char;
using listing::kNone;
using listing::LineKind;

bool is(const Byte* p, std::size_t n, std::uint32_t begin, std::uint32_t end, const char* word) {
  const std::size_t k = std::strlen(word);
  return begin != kNone && end != kNone && end <= n && end - begin == k && std::memcmp(p + begin, word, k) == 0;
}

using form::hex_digit;

// The data bytes after a meta event's label, each " %2x"; how many of them
// (at most `max`) were read into `out`.
std::size_t data_bytes(const Byte* p, std::size_t n, std::size_t at, Byte* out, std::size_t max) {
  std::size_t k = 0;
  while (k < max && at + 3 <= n && p[at] == ' ') {
    const int hi = p[at + 1] == ' ' ? 0 : hex_digit(p[at + 1]);
    const int lo = hex_digit(p[at + 2]);
    if (hi < 0 || lo < 0) break;
    out[k++] = static_cast<Byte>(hi * 16 + lo);
    at += 3;
  }
  return k;
}

constexpr std::size_t kLabelSize = 8;  // "tempo  =", "beat   =", ...

// The time column "%9ld " of a line that begins with one of nine places:
// spaces, then a number (negative in total time).
bool time_column(const Byte* p, std::int64_t& value) {
  std::size_t i = 0;
  while (i < 8 && p[i] == ' ') ++i;
  const bool minus = p[i] == '-';
  if (minus) ++i;
  if (i == 9 || p[i] < '0' || p[i] > '9') return false;
  std::int64_t v = 0;
  for (; i < 9; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  value = minus ? -v : v;
  return p[9] == ' ';
}

// The kind of a channel status by its word, five bytes.
Kind channel_kind(const Byte* w, Kind running) {
  switch (w[0]) {
    case 'n':
      return std::memcmp(w, "nt_on", 5) == 0 || std::memcmp(w, "n_off", 5) == 0 ? Kind::note : Kind::none;
    case 'a':
      return std::memcmp(w, "after", 5) == 0 ? Kind::note : Kind::none;
    case 'c':
      return std::memcmp(w, "contc", 5) == 0 ? Kind::control : std::memcmp(w, "c_prs", 5) == 0 ? Kind::pressure : Kind::none;
    case 'p':
      return std::memcmp(w, "progc", 5) == 0 ? Kind::program : std::memcmp(w, "pitch", 5) == 0 ? Kind::bend : Kind::none;
    case '-':
      return std::memcmp(w, "-----", 5) == 0 ? running : Kind::none;
    default:
      return Kind::none;
  }
}

}  // namespace

// Most lines are a channel event's, "%9ld ch=%x WORDS ...", and need
// nothing of the listing's reader: they are read here, as long as the line
// before left the reader between two events (no text open, no event broken
// by a track's end), and the line has no track-end line at its end.
bool EventReader::plain_channel_line(const Byte* p, std::size_t n, EventLine& out) {
  std::int64_t time;
  if (!reader_between_events_ || n < 20 || p[10] != 'c' || p[11] != 'h' || p[12] != '=' || p[14] != ' ' ||
      hex_digit(p[13]) < 0 || (p[n - 4] == ' ' && p[n - 3] == 'e' && p[n - 2] == 'n' && p[n - 1] == 'd') ||
      !time_column(p, time))
    return false;
  const auto t = static_cast<std::uint32_t>(time);
  total_tick_ = total_ ? t : total_tick_ + t;
  tick_ = static_cast<std::int32_t>(total_tick_);
  channel_ = static_cast<std::int8_t>(hex_digit(p[13]));
  const bool running = std::memcmp(p + 15, "-----", 5) == 0;
  kind_ = channel_kind(p + 15, running_);
  if (!running) running_ = kind_;
  meta_type_ = -1;
  out.role = Role::event;
  out.line.kind = LineKind::event;
  out.line.message = kNone;
  out.line.channel = channel_;
  out.track = track_;
  out.track_index = track_index_;
  out.tick = tick_;
  out.kind = kind_;
  out.channel = channel_;
  out.meta_type = -1;
  out.tempo = 0;
  out.numerator = -1;
  out.key_sharps = -128;
  out.port = -1;
  return true;
}

void EventReader::read(const Byte* p, std::size_t n, EventLine& out) {
  if (plain_channel_line(p, n, out)) return;
  listing::Line& line = out.line;
  reader_.read(p, n, line);
  reader_between_events_ = line.kind == LineKind::event && line.track_end == kNone && !reader_.text_open() &&
                           line.message == kNone;
  out.tempo = 0;
  out.numerator = -1;
  out.key_sharps = -128;
  out.port = -1;
  switch (line.kind) {
    case LineKind::format:
      format_ = line.number;
      out.role = Role::header;
      break;
    case LineKind::track_count:
      track_count_ = line.number;
      out.role = Role::header;
      break;
    case LineKind::division:
      division_ = static_cast<std::uint32_t>(line.number) & 0xFFFF;
      out.role = Role::header;
      break;
    case LineKind::mode:
      total_ = line.number == 1;
      out.role = Role::header;
      break;
    case LineKind::filename: {
      // A new listing (the line reader has begun it afresh).
      const listing::LineReader reader = reader_;
      reset();
      reader_ = reader;
      out.role = Role::header;
      break;
    }
    case LineKind::riff:
    case LineKind::chunk_size:
    case LineKind::form_type:
    case LineKind::chunk_id:
    case LineKind::smf:
    case LineKind::header_length:
    case LineKind::header_bytes:
    case LineKind::separator:
      out.role = in_tracks_ ? Role::other : Role::header;
      break;
    case LineKind::text:
      out.role = line.text == listing::TextKind::meta ? Role::event_more : in_tracks_ ? Role::other : Role::header;
      break;
    case LineKind::track_header:
      if (in_tracks_) ++track_index_;
      in_tracks_ = true;
      track_ = line.number;
      total_tick_ = 0;
      running_ = Kind::none;
      out.role = Role::track_header;
      break;
    case LineKind::track_end:
      out.role = Role::track_end;
      break;
    case LineKind::event: {
      const auto time = static_cast<std::uint32_t>(line.number);
      total_tick_ = total_ ? time : total_tick_ + time;
      tick_ = static_cast<std::int32_t>(total_tick_);
      channel_ = line.channel;
      meta_type_ = -1;
      if (line.channel >= 0) {
        const std::uint32_t b = line.word_begin, e = line.word_end;
        const bool running = is(p, n, b, e, "-----");
        const Kind k = b != kNone && e != kNone && e <= n && e - b == 5 ? channel_kind(p + b, running_) : Kind::none;
        if (!running) running_ = k;
        kind_ = k;
      } else if (is(p, n, line.word_begin, line.word_end, "meta ")) {
        kind_ = Kind::meta;
      } else if (is(p, n, line.word_begin, line.word_end, "F0_sts") ||
                 is(p, n, line.word_begin, line.word_end, "F7_sts")) {
        kind_ = Kind::exclusive;
      } else if (is(p, n, line.word_begin, line.word_end, "---- -----")) {
        // The rest of an F5's data, or a running status error.
        kind_ = line.word_end + 3 <= n && std::memcmp(p + line.word_end, " c=", 3) == 0 ? Kind::system : Kind::none;
      } else {
        kind_ = Kind::system;
      }
      out.role = Role::event;
      break;
    }
    case LineKind::event_rest:
      out.role = Role::event_more;
      break;
    case LineKind::bad_chunk_id:
    case LineKind::message:
    case LineKind::usage:
      out.role = Role::message;
      break;
    case LineKind::other:
      out.role = Role::other;
      break;
  }
  // The event these lines belong to.
  out.track = track_;
  out.track_index = track_index_;
  out.tick = tick_;
  out.kind = kind_;
  out.channel = channel_;
  if (out.role != Role::event && out.role != Role::event_more) {
    out.kind = Kind::none;
    out.channel = -1;
    return;
  }
  if (line.meta_type >= 0) meta_type_ = line.meta_type;
  out.meta_type = meta_type_;
  if (line.label == kNone || kind_ != Kind::meta) return;
  Byte b[4];
  const std::size_t at = line.label + kLabelSize;
  switch (line.meta_type) {
    case 0x51:
      if (line.meta_length == 3 && data_bytes(p, n, at, b, 3) == 3)
        out.tempo = std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
      break;
    case 0x58:
      if (line.meta_length == 4 && data_bytes(p, n, at, b, 4) == 4) {
        out.numerator = b[0];
        out.power = b[1];
      }
      break;
    case 0x59:
      if (line.meta_length == 2 && data_bytes(p, n, at, b, 2) == 2) {
        out.key_sharps = static_cast<std::int8_t>(b[0]);
        out.key_minor = b[1];
      }
      break;
    case 0x21:
      if (line.meta_length == 1 && data_bytes(p, n, at, b, 1) == 1) out.port = b[0];
      break;
    default:
      break;
  }
}

}  // namespace trovink::song
