#include "listing/listing_lines.h"
#include "form/numbers.h"
#include "form/words.h"

#include <algorithm>
#include <cstring>

namespace trovink::listing {

namespace {

using Byte = unsigned char;

// A piece of text known to the reader: its bytes and their count.
struct Word {
  const char* s;
  std::size_t n;
};

template <std::size_t N>
constexpr Word word(const char (&s)[N]) {
  return {s, N - 1};
}

bool starts(const Byte* p, std::size_t n, std::size_t at, Word w) {
  return at <= n && n - at >= w.n && std::memcmp(p + at, w.s, w.n) == 0;
}

bool is(const Byte* p, std::size_t n, Word w) { return n == w.n && std::memcmp(p, w.s, n) == 0; }

using form::is_digit;
constexpr int hex(Byte c) { return form::hex_digit(c); }

// The listing's numbers (form/numbers.h): a decimal, "%2x".
bool decimal(const Byte* p, std::size_t n, std::size_t& i, std::int64_t& value) {
  return form::decimal(p, n, i, value);
}

bool hex_field(const Byte* p, std::size_t n, std::size_t& i, std::int64_t& value) {
  std::uint32_t v;
  if (!form::hex_field(p, n, i, v)) return false;
  value = v;
  return true;
}

constexpr Word kFilename = word("filename=");
constexpr Word kRiff = word("RIFF format");
constexpr Word kChunkSize = word("chunk size=");
constexpr Word kFormType = word("form  type=");
constexpr Word kChunkId = word("chunk ID=");
constexpr Word kSmf = word("standard MIDI file");
constexpr Word kHeaderLength = word("header length=");
constexpr Word kHeaderError = word("header errer");
constexpr Word kFormat = word("format  =");
constexpr Word kTrackCount = word("track   =");
constexpr Word kDivision = word("division=");
constexpr Word kDeltaMode = word("mode    =delta time");
constexpr Word kTotalMode = word("mode    =total time");
constexpr Word kHyphens = word("----------");
constexpr Word kTrackEnd = word(form::kTrackEnd);
constexpr Word kEnd = word(form::kEnd);
constexpr Word kTrack = word(form::kTrack);
constexpr Word kDataLength = word(form::kDataLength);
constexpr Word kProgram = word("trovink");
constexpr Word kUsage = word("usage:trovink");
constexpr Word kUsageTotal = word("      /t : total time");
constexpr Word kUsageDelta = word("      /d : delta time");
constexpr Word kMeta = word(form::kMeta);
constexpr Word kType = word("t=x");
constexpr Word kLength = word(" l=x");
constexpr Word kChannel = word("ch=");
constexpr Word kRunning = word(form::kRunning);
constexpr Word kNoStatus = word("---- -----");

// The kind words that follow the channel column.
constexpr Word kChannelWords[] = {word(form::kNoteOff), word(form::kNoteOn),  word(form::kKeyPressure),
                                  word(form::kControl), word(form::kProgram), word(form::kChannelPressure),
                                  word(form::kBend)};

// The words of the system messages, which follow the time column directly.
constexpr Word kSystemWords[] = {
    word(form::kExclusive),   word(form::kEscape),      word(form::kQuarterFrame), word(form::kSongPosition),
    word(form::kSongSelect),  word(form::kUndefined),   word(form::kPartch),       word(form::kTuneRequest),
    word(form::kTimingClock), word(form::kStart),       word(form::kContinue),     word(form::kStop),
    word(form::kActiveSensing),
};

// The labels of the meta events' texts, types 1 to 8.
constexpr Word kTextLabels[] = {word(form::kTextLabel), word(form::kCopyright), word(form::kTrackName),
                                word(form::kInstrument), word(form::kLyric),    word(form::kMarker),
                                word(form::kCuePoint),  word(form::kUndefinedText)};
constexpr std::size_t kLabelSize = form::kLabelSize;

bool text_label(const Byte* p, std::size_t n, std::size_t at) {
  for (const Word& w : kTextLabels)
    if (starts(p, n, at, w)) return true;
  return false;
}

// The time column "%9ld " at the line's start: the end of its number, or 0.
std::size_t time_column(const Byte* p, std::size_t n, std::size_t& number_begin) {
  std::int64_t value;
  return form::time_column(p, n, number_begin, value);
}

// Whether [p + at, p + n) is "---------- track N end": its number, or false.
bool track_end_at(const Byte* p, std::size_t n, std::size_t at, std::int64_t& number) {
  if (at >= n || p[at] != '-' || !starts(p, n, at, kTrackEnd)) return false;
  std::size_t i = at + kTrackEnd.n;
  if (!decimal(p, n, i, number)) return false;
  return i + kEnd.n == n && starts(p, n, i, kEnd);
}

// Where a track-end line that ends the line begins (kNone if none).
std::uint32_t track_end_suffix(const Byte* p, std::size_t n, std::int64_t& number) {
  if (n < kTrackEnd.n + 1 + kEnd.n || std::memcmp(p + n - kEnd.n, kEnd.s, kEnd.n) != 0) return kNone;
  std::size_t i = n - kEnd.n;
  while (i > 0 && is_digit(p[i - 1])) --i;
  if (i > 0 && p[i - 1] == '-') --i;
  if (i < kTrackEnd.n) return kNone;
  const std::size_t at = i - kTrackEnd.n;
  return track_end_at(p, n, at, number) ? static_cast<std::uint32_t>(at) : kNone;
}

// "track N data length=L", or "track N" and a message: true with `message`
// at the message's start (kNone for a track header).
bool track_header(const Byte* p, std::size_t n, std::int64_t& number, std::int64_t& length,
                  std::uint32_t& message) {
  if (!starts(p, n, 0, kTrack)) return false;
  std::size_t i = kTrack.n;
  if (!decimal(p, n, i, number)) return false;
  if (starts(p, n, i, kProgram)) {
    message = static_cast<std::uint32_t>(i);
    return true;
  }
  if (!starts(p, n, i, kDataLength)) return false;
  i += kDataLength.n;
  if (!decimal(p, n, i, length) || i != n) return false;
  message = kNone;
  return true;
}

}  // namespace

namespace {

// is_event_start, with where the time column's number begins and ends.
bool event_start(const Byte* p, std::size_t n, std::size_t& begin, std::size_t& end) {
  std::size_t i = end = time_column(p, n, begin);
  if (i == 0 || ++i >= n) return false;
  switch (p[i]) {
    case 'c':
      if (starts(p, n, i, kChannel)) return i + 4 < n && hex(p[i + 3]) >= 0 && p[i + 4] == ' ';
      return starts(p, n, i, word(form::kContinue));
    case 'm':
      return starts(p, n, i, kMeta);
    case '-':
      return starts(p, n, i, kNoStatus) || starts(p, n, i, kTrackEnd);
    default:
      for (const Word& w : kSystemWords)
        if (starts(p, n, i, w)) return true;
      return false;
  }
}

}  // namespace

bool is_event_start(const Byte* p, std::size_t n) {
  std::size_t begin, end;
  return event_start(p, n, begin, end);
}

bool is_event_start_without_text(const Byte* p, std::size_t n) {
  std::size_t begin, end;
  return event_start(p, n, begin, end) && !starts(p, n, end + 1, kMeta);
}

void LineReader::reset() { *this = LineReader(sixteen_); }

bool plainly_after_text(const Byte* p, std::size_t n) {
  if (n > 0 && p[0] == '#') return true;  // a person's comment, which trovink-midi takes
  if (starts(p, n, 0, kProgram) || starts(p, n, 0, kFilename) || is_event_start(p, n)) return true;
  std::int64_t a, b;
  std::uint32_t m;
  return track_end_at(p, n, 0, a) || track_header(p, n, a, b, m);
}

bool text_runs_on(const Byte* p, std::size_t n, std::uint32_t shown, std::uint32_t need) {
  return shown < need && n + 1 <= need - shown && !plainly_after_text(p, n);
}

bool LineReader::plainly_after_text(const Byte* p, std::size_t n) const {
  if (text_ == TextKind::filename)
    return starts(p, n, 0, kProgram) || starts(p, n, 0, kFilename) || is_event_start(p, n) || is(p, n, kRiff) ||
           is(p, n, kSmf);
  return listing::plainly_after_text(p, n);
}

void LineReader::after_track_end(std::int64_t number) {
  const std::int64_t next = number + 1;
  // trovink16 counts its track numbers in 16 bits: past 32767 comes -32768.
  const bool due = next < track_count_ || (sixteen_ && number == 32767);
  if (due) {
    at_ = At::chunk_due;
    resume_ = Resume::none;
  }
}

// Whether the rest of the line from `from` is a track-end line: then the
// event breaks off there (or, with more tracks due, is abandoned).
bool LineReader::end_suffix(const Byte* p, std::size_t n, std::size_t from, Line& out) {
  if (from >= n || p[from] != '-') return false;
  std::int64_t number;
  if (!track_end_at(p, n, from, number)) return false;
  out.track_end = static_cast<std::uint32_t>(from);
  out.track_end_number = number;
  at_ = At::in_event;
  after_track_end(number);
  return true;
}

void LineReader::read_meta(const Byte* p, std::size_t n, std::size_t i, Line& out) {
  // Resume::meta_type: "t=x.." comes first.
  if (resume_ == Resume::meta_type) {
    if (!starts(p, n, i, kType)) {
      out.fields = static_cast<std::uint32_t>(i);
      resume_ = Resume::fields;
      return;
    }
    i += kType.n;
    std::int64_t type;
    if (!hex_field(p, n, i, type)) {
      resume_ = Resume::fields;
      return;
    }
    meta_type_ = type == 0xFFFFFFFF || (sixteen_ && type == 0xFFFF) ? -1 : static_cast<std::int32_t>(type);
    out.meta_type = meta_type_;
    resume_ = Resume::meta_length;
    if (i == n) return;  // end of input in the length
    if (end_suffix(p, n, i, out)) return;
  }
  if (resume_ == Resume::meta_length) {
    std::int64_t length;
    if (!starts(p, n, i, kLength)) {
      resume_ = Resume::fields;
      return;
    }
    i += kLength.n;
    if (!hex_field(p, n, i, length) || i >= n || p[i] != ' ') {
      resume_ = Resume::fields;
      return;
    }
    ++i;
    meta_length_ = length;
    out.meta_length = length;
    out.meta_type = meta_type_;
    resume_ = Resume::meta_label;
    if (end_suffix(p, n, i, out)) return;
  }
  // Resume::meta_label
  out.label = static_cast<std::uint32_t>(i);
  out.meta_type = meta_type_;
  out.meta_length = meta_length_;
  resume_ = Resume::fields;
  if (!text_label(p, n, i)) {
    out.fields = static_cast<std::uint32_t>(i + kLabelSize <= n ? i + kLabelSize : n);
    return;
  }
  i += kLabelSize;
  out.fields = static_cast<std::uint32_t>(i);
  // The text: at most min(l, 1023) bytes, to the end of the line.
  const std::int64_t l = meta_length_ < 0 ? 0 : meta_length_;
  begin_text(TextKind::meta, n, i, static_cast<std::uint32_t>(l < 1023 ? l : 1023), true, l >= 1024, out);
}

void LineReader::begin_text(TextKind kind, std::size_t n, std::size_t from, std::uint32_t need, bool nul_ends,
                            bool cut, Line& out) {
  out.text = kind;
  out.text_starts = true;
  out.text_begin = static_cast<std::uint32_t>(from);
  out.text_need = need;
  out.text_cut = cut;
  const std::size_t have = n - from;
  if (have >= need) {
    out.text_end = static_cast<std::uint32_t>(from + need);
    out.text_shown = need;
    return;
  }
  out.text_end = static_cast<std::uint32_t>(n);
  out.text_shown = static_cast<std::uint32_t>(have);
  out.text_open = true;
  text_ = kind;
  shown_ = static_cast<std::uint32_t>(have);
  need_ = need;
  cut_ = cut;
  nul_ends_ = nul_ends;
}

// "track N data length=L" (a new track), or "track N" and a message.
bool LineReader::read_track_header(const Byte* p, std::size_t n, Line& out) {
  std::int64_t number, length;
  std::uint32_t message;
  if (!track_header(p, n, number, length, message)) return false;
  out.number = number;
  at_ = At::events;
  resume_ = Resume::none;
  if (message != kNone) {
    out.kind = LineKind::message;
    out.message = message;
  } else {
    out.kind = LineKind::track_header;
    out.length = length;
  }
  return true;
}

// A track-end line alone on its line.
bool LineReader::read_track_end(const Byte* p, std::size_t n, Line& out) {
  std::int64_t number;
  if (!track_end_at(p, n, 0, number)) return false;
  out.kind = LineKind::track_end;
  out.track_end = 0;
  out.track_end_number = number;
  out.number = number;
  after_track_end(number);
  return true;
}

void LineReader::read_event(const Byte* p, std::size_t n, std::size_t i, Line& out) {
  // i stands where the status byte's pieces begin (Resume::status), or at
  // the resumed piece of an event_rest line.
  if (resume_ == Resume::status) {
    if (end_suffix(p, n, i, out)) return;
    out.word_begin = static_cast<std::uint32_t>(i);
    if (starts(p, n, i, kNoStatus)) {
      out.word_end = static_cast<std::uint32_t>(i + kNoStatus.n);
      out.fields = out.word_end;
      resume_ = Resume::fields;
    } else if (starts(p, n, i, kChannel) && i + 4 <= n && hex(p[i + 3]) >= 0) {
      out.channel = static_cast<std::int8_t>(hex(p[i + 3]));
      i = std::min(i + 5, n);  // "ch=N " (a line may end after the N)
      out.word_begin = static_cast<std::uint32_t>(i);
      std::size_t w = 0;
      if (starts(p, n, i, kRunning)) {
        w = kRunning.n;
      } else {
        for (const Word& k : kChannelWords)
          if (starts(p, n, i, k)) w = k.n;
      }
      out.word_end = static_cast<std::uint32_t>(i + w > n ? n : i + w);
      out.fields = out.word_end;
      resume_ = Resume::fields;
    } else if (starts(p, n, i, kMeta)) {
      out.word_end = static_cast<std::uint32_t>(i + kMeta.n);
      out.fields = out.word_end;
      i += kMeta.n;
      resume_ = Resume::meta_type;
      meta_type_ = -2;
      meta_length_ = -1;
      if (end_suffix(p, n, i, out)) return;
      read_meta(p, n, i, out);
      if (out.text_open || out.track_end != kNone) return;
      resume_ = Resume::none;
      return;
    } else {
      std::size_t w = 0;
      for (const Word& k : kSystemWords)
        if (starts(p, n, i, k)) w = k.n;
      out.word_end = static_cast<std::uint32_t>(i + w);
      out.fields = out.word_end;
      resume_ = Resume::fields;
    }
  } else if (resume_ == Resume::meta_type || resume_ == Resume::meta_length || resume_ == Resume::meta_label) {
    read_meta(p, n, i, out);
    if (out.text_open || out.track_end != kNone) return;
    resume_ = Resume::none;
    return;
  } else {
    out.fields = static_cast<std::uint32_t>(i);
  }
  // The decoder's fields: a track-end line may end them.
  std::int64_t number;
  const std::uint32_t at = track_end_suffix(p + i, n - i, number);
  if (at != kNone && end_suffix(p, n, i + at, out)) return;
  resume_ = Resume::none;
}

void LineReader::read(const Byte* p, std::size_t n, Line& out) {
  out = Line{};
  // An open text: this line continues it, or it ended with the line before.
  if (text_ != TextKind::none) {
    const std::uint32_t left = need_ - shown_;  // shown_ < need_
    const bool fits = n + 1 <= left;
    if (!nul_ends_ || (fits && !plainly_after_text(p, n))) {
      out.kind = LineKind::text;
      out.text = text_;
      out.text_begin = 0;
      const std::size_t take = fits ? n : left - 1;
      out.text_end = static_cast<std::uint32_t>(take);
      shown_ += static_cast<std::uint32_t>(1 + take);
      out.text_shown = shown_;
      out.text_need = need_;
      out.text_cut = cut_;
      out.text_open = shown_ < need_;
      if (!out.text_open) text_ = TextKind::none;
      if (out.text_open || take == n) return;
      // A chunk name's four bytes end inside this line: the rest is damage.
      out.kind = LineKind::other;
      return;
    }
    out.closed = text_;
    text_ = TextKind::none;
  }
  std::int64_t number = 0;

  // A new listing begins with its file name.
  if (starts(p, n, 0, kFilename)) {
    reset();
    out.kind = LineKind::filename;
    begin_text(TextKind::filename, n, kFilename.n, kMaxNameBytes, true, false, out);
    at_ = At::name_done;
    return;
  }

  // A fresh event's line, whatever came before (the rest of a broken event,
  // a chunk identifier and a text's next line never look like one).
  std::size_t begin, end;
  if (n != 0 && (p[0] == ' ' || is_digit(p[0]) || p[0] == '-') && event_start(p, n, begin, end)) {
    out.kind = LineKind::event;
    out.time_begin = static_cast<std::uint32_t>(begin);
    out.time_end = static_cast<std::uint32_t>(end);
    std::size_t i = begin;
    decimal(p, n, i, out.number);
    at_ = At::events;
    resume_ = Resume::status;
    read_event(p, n, end + 1, out);
    return;
  }

  // Inside an event that a track-end line broke.
  if (at_ == At::in_event) {
    if (read_track_end(p, n, out)) return;
    out.kind = LineKind::event_rest;
    out.resume = resume_;
    at_ = At::events;
    read_event(p, n, 0, out);
    return;
  }

  // A track chunk header is due.
  if (at_ == At::chunk_due) {
    if (read_track_header(p, n, out)) return;
    if (starts(p, n, 0, kProgram)) {
      out.kind = LineKind::message;
      out.message = 0;
      at_ = At::events;
      return;
    }
    // Its four bytes up to the first NUL, then the message.
    out.kind = LineKind::bad_chunk_id;
    at_ = At::events;
    begin_text(TextKind::bad_chunk_id, n, 0, 4, true, false, out);
    return;
  }

  // The header's lines, and any line known by its first words.
  if (is(p, n, kRiff)) {
    out.kind = LineKind::riff;
    at_ = At::header;
    return;
  }
  if (starts(p, n, 0, kChunkSize)) {
    out.kind = LineKind::chunk_size;
    std::size_t i = kChunkSize.n;
    if (decimal(p, n, i, number)) out.number = number;
    return;
  }
  if (starts(p, n, 0, kFormType)) {
    out.kind = LineKind::form_type;
    begin_text(TextKind::form_type, n, kFormType.n, 4, false, false, out);
    return;
  }
  if (starts(p, n, 0, kChunkId)) {
    out.kind = LineKind::chunk_id;
    begin_text(TextKind::chunk_id, n, kChunkId.n, 4, false, false, out);
    return;
  }
  if (is(p, n, kSmf)) {
    out.kind = LineKind::smf;
    at_ = At::header;
    return;
  }
  if (starts(p, n, 0, kHeaderLength)) {
    out.kind = LineKind::header_length;
    std::size_t i = kHeaderLength.n;
    if (decimal(p, n, i, number)) out.number = number;
    return;
  }
  {
    std::size_t i = 0;
    if (starts(p, n, 0, kHeaderError)) {
      i = kHeaderError.n;
      if (starts(p, n, i, kProgram)) {
        out.kind = LineKind::message;
        out.message = static_cast<std::uint32_t>(i);
        return;
      }
    }
    if (starts(p, n, i, kFormat)) {
      out.kind = LineKind::format;
      i += kFormat.n;
      if (decimal(p, n, i, number)) out.number = number;
      return;
    }
  }
  if (starts(p, n, 0, kTrackCount)) {
    out.kind = LineKind::track_count;
    std::size_t i = kTrackCount.n;
    if (decimal(p, n, i, number)) out.number = track_count_ = number;
    return;
  }
  if (starts(p, n, 0, kDivision)) {
    out.kind = LineKind::division;
    std::size_t i = kDivision.n;
    if (decimal(p, n, i, number)) out.number = number;
    return;
  }
  if (is(p, n, kDeltaMode) || is(p, n, kTotalMode)) {
    out.kind = LineKind::mode;
    out.number = is(p, n, kTotalMode) ? 1 : 0;
    at_ = At::header;
    mode_seen_ = true;
    return;
  }
  if (mode_seen_) {
    // The line after the mode line: the further header bytes.
    mode_seen_ = false;
    out.kind = LineKind::header_bytes;
    return;
  }
  if (read_track_end(p, n, out)) return;
  if (is(p, n, kHyphens)) {
    out.kind = LineKind::separator;
    at_ = At::chunk_due;
    return;
  }
  if (read_track_header(p, n, out)) return;
  if (starts(p, n, 0, kProgram)) {
    out.kind = LineKind::message;
    out.message = 0;
    return;
  }
  if (starts(p, n, 0, kUsage) || starts(p, n, 0, kUsageTotal) || starts(p, n, 0, kUsageDelta)) {
    out.kind = LineKind::usage;
    return;
  }
  out.kind = LineKind::other;
}

}  // namespace trovink::listing
