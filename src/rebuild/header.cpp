// The first line, the RIFF wrapper, the header chunk and the track headers;
// the end of the run.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::first_line() {
  if (in_.looking_at("\xFF\xFE") || in_.looking_at("\xFE\xFF"))
    fail_at(1, 1, Text::utf16);
  in_.take("\xEF\xBB\xBF");  // the byte order mark that some editors write
  // trovink-utf8's selection and time columns hold less, or more, than the
  // listing: named, not read.
  if (in_.looking_at("selection=")) fail_at(1, 1, Text::selection);
  if (in_.peek() == ' ') {
    std::size_t i = 0;
    while (i < Cursor::kLookahead - 16 && in_.peek(i) == ' ') ++i;
    static constexpr std::string_view kName = "filename=";
    if (in_.window(i + kName.size()) == i + kName.size() &&
        std::memcmp(in_.data() + i, kName.data(), kName.size()) == 0)
      fail_at(1, 1, Text::time_columns);
  }
  if (!in_.looking_at("filename=")) fail(expected(Text::filename_line));
  // The line end of the first line is the listing's.
  for (std::size_t i = 0;; ++i) {
    const int c = in_.peek(i);
    if (c < 0) {
      in_.skip(i);
      return;
    }
    if (c == '\n') {
      in_.set_crlf(i > 0 && in_.peek(i - 1) == '\r');
      in_.skip(i);
      in_.take_eol(1);
      return name_lines(i);
    }
    if (i + 1 >= Cursor::kLookahead) {  // a name this long: skip it in steps
      in_.skip(i);
      i = 0;
    }
  }
}

void Rebuild::name_lines(std::size_t shown) {
  for (;;) {
    const std::size_t n = in_.window(Cursor::kLookahead);
    const unsigned char* p = in_.data();
    const void* lf = std::memchr(p, '\n', n);
    if (lf == nullptr) return;
    std::size_t len = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p);
    const std::size_t e = in_.crlf() && len > 0 && p[len - 1] == '\r' ? 2 : 1;
    len -= e - 1;
    const std::string_view line(reinterpret_cast<const char*>(p), len);
    if (line.starts_with("trovink") || line.starts_with("filename=") || line == "RIFF format" ||
        line == "standard MIDI file" || listing::is_event_start(p, len))
      return;
    shown += len + 1;
    if (shown > listing::kMaxNameBytes) return;
    in_.skip(len);
    in_.take_eol(e);
  }
}

bool Rebuild::cant_read() {
  if (!in_.take("trovink:can't read")) return false;
  ending_line_ = in_.line();
  expect_eol();
  listing_must_end();
  return true;
}

void Rebuild::listing_must_end() {
  take_trailing_blank();
  if (!in_.at_end()) fail(expected(Text::end_after_message));
}

bool Rebuild::not_midi() {
  if (!in_.looking_at("trovink:this file is not midi file")) return false;
  const std::uint64_t line = in_.line(), column = in_.column();
  in_.skip(std::strlen("trovink:this file is not midi file"));
  ending_line_ = in_.line();
  expect_eol();
  listing_must_end();
  fill_note(line, column, Text::after_not_midi, Text::none_written);
  return true;
}

void Rebuild::raw4(unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) {
    const std::size_t e = in_.eol_at(0);
    if (e != 0) {
      out[i] = '\n';
      in_.take_eol(e);
    } else if (in_.at_end()) {
      fail(expected(Text::chunk_id_bytes));
    } else {
      out[i] = static_cast<unsigned char>(in_.peek());
      in_.skip(1);
    }
  }
}

std::int64_t Rebuild::riff_size_line() {
  expect("chunk size=", Text::chunk_size_line);
  const std::uint64_t line = in_.line(), column = in_.column();
  const std::int64_t v = decimal(Text::chunk_size, INT32_MIN, INT32_MAX);
  expect(":", Text::colon_after_chunk_size);
  std::uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) {
    expect(" ", Text::chunk_size_byte);
    const std::int64_t b = hex_byte(Text::chunk_size_byte);
    if (b < 0) fail_at(line, column, Text::chunk_size_byte_end);
    bytes |= static_cast<std::uint32_t>(b) << (8 * i);
  }
  if (bytes != static_cast<std::uint32_t>(v))
    note(line, column, Phrase(Text::chunk_size_differs, {v}));
  expect_eol();
  return v;
}

bool Rebuild::header() {
  if (in_.take("RIFF format")) {
    expect_eol();
    riff_ = true;
    static constexpr unsigned char kRiff[4] = {'R', 'I', 'F', 'F'};
    file_.put(kRiff, 4);
    if (cant_read()) return false;
    riff_size_at_ = file_.size();
    riff_size_ = riff_size_line();
    file_.put(0);
    file_.put(0);
    file_.put(0);
    file_.put(0);
    expect("form  type=", Text::form_type_line);
    unsigned char id[4];
    raw4(id);
    file_.put(id, 4);
    expect_eol();
    if (cant_read()) return false;
    expect("chunk ID=", Text::chunk_id_line);
    raw4(id);
    file_.put(id, 4);
    expect_eol();
    data_size_at_ = file_.size();
    data_size_ = riff_size_line();
    file_.put(0);
    file_.put(0);
    file_.put(0);
    file_.put(0);
  }
  if (cant_read()) return false;
  if (in_.looking_at("trovink:this file is not midi file")) {
    const std::uint64_t line = in_.line(), column = in_.column();
    file_.fill(0, 4);
    fill_note(line, column, Text::not_mthd, Text::written_as_zeros);
    not_midi();
    return false;
  }
  expect("standard MIDI file", Text::smf_line);
  expect_eol();
  static constexpr unsigned char kMThd[4] = {'M', 'T', 'h', 'd'};
  file_.put(kMThd, 4);
  if (cant_read()) return false;
  expect("header length=", Text::header_length_line);
  const std::uint64_t length_line = in_.line(), length_column = in_.column();
  std::int64_t length = decimal(Text::header_length, 0, 255);
  expect_eol();
  const std::uint64_t field_at = file_.size();
  file_.put(0);
  file_.put(0);
  file_.put(0);
  const std::uint64_t length_at = file_.size();
  file_.put(static_cast<unsigned char>(length));
  const bool short_header = length < 6;
  if (short_header) expect("header errer", Text::header_errer);
  if (cant_read()) return false;
  expect("format  =", Text::format_line);
  const std::int64_t format = decimal(Text::format, 0, 255);
  expect_eol();
  // With a header of one byte, the format shown is the second byte of the
  // header length field, left where the header was read.
  if (length < 2) {
    const unsigned char b = static_cast<unsigned char>(format);
    file_.patch(field_at + 1, &b, 1);
  }
  expect("track   =", Text::track_count_line);
  const std::int64_t count = decimal(Text::track_count, 0, 255);
  expect_eol();
  expect("division=", Text::division_line);
  const std::uint64_t division_line = in_.line(), division_column = in_.column();
  if (in_.peek() == '-') trovink16(division_line, division_column);
  const std::int64_t division = decimal(Text::division, 0, 65535);
  expect_eol();
  if (in_.take("mode    =delta time")) {
    total_time_ = false;
  } else if (in_.take("mode    =total time")) {
    total_time_ = true;
  } else {
    fail(expected(Text::mode_line));
  }
  expect_eol();
  // The header data: its first six bytes from the fields, as far as the
  // header length reaches, and the further bytes from their line.
  const unsigned char fields[6] = {0,
                                   static_cast<unsigned char>(format),
                                   0,
                                   static_cast<unsigned char>(count),
                                   static_cast<unsigned char>(division >> 8),
                                   static_cast<unsigned char>(division)};
  file_.put(fields, static_cast<std::size_t>(std::min<std::int64_t>(length, 6)));
  std::int64_t extra = 0;
  while (!at_eol()) {
    const int a = in_.peek(), b = in_.peek(1);
    if (!(a == ' ' || is_hex(a)) || !is_hex(b)) fail(expected(Text::further_header_bytes));
    file_.put(static_cast<unsigned char>((a == ' ' ? 0 : hex_value(a)) << 4 | hex_value(b)));
    in_.skip(2);
    ++extra;
  }
  expect_eol();
  if (!short_header && 6 + extra != length) {
    if (6 + extra > 255) fail_at(length_line, length_column, Text::too_many_header_bytes);
    note(length_line, length_column, Phrase(Text::header_length_differs, {length, extra, 6 + extra}));
    length = 6 + extra;
    const unsigned char b = static_cast<unsigned char>(length);
    file_.patch(length_at, &b, 1);
  } else if (short_header && extra != 0) {
    fail_at(length_line, length_column, Text::header_bytes_after_short);
  }
  smf_listed_ += 8 + length;
  smf_written_ += 8 + length;
  expect("----------", Text::hyphens_line);
  expect_eol();
  track_count_ = count;
  return true;
}

bool Rebuild::track_header() {
  take_trailing_blank();
  if (in_.at_end()) fail(expected(Phrase(Text::track_header, {track_number_})));
  if (cant_read()) return false;
  if (chunk_not_track()) return false;
  const std::uint64_t line = in_.line(), column = in_.column();
  expect(form::kTrack, Text::track_header_line);
  // trovink16 counts tracks in 16 bits: past 32767 comes -32768.
  if (in_.peek() == '-') trovink16(in_.line(), in_.column());
  decimal(Text::track_number, 0, INT64_MAX);
  static constexpr unsigned char kMTrk[4] = {'M', 'T', 'r', 'k'};
  file_.put(kMTrk, 4);
  if (cant_read()) return false;
  expect(form::kDataLength, Text::data_length);
  declared_ = decimal(Text::track_length, INT32_MIN, INT32_MAX);
  track_line_ = line;
  track_column_ = column;
  length_at_ = file_.size();
  if (options_.line_map != nullptr) options_.line_map->length_field(length_at_);
  file_.put(0);
  file_.put(0);
  file_.put(0);
  file_.put(0);
  reads_ = 0;
  in_track_ = true;
  running_status_ = 0;
  channel_status_ = 0;
  total_ = 0;
  expect_eol();  // after the bytes and the track's start, which are this line's
  return true;
}

bool Rebuild::chunk_not_track() {
  // At most 4 bytes, a line feed among them taking a line end.
  std::size_t i = 0;
  int bytes = 0;
  unsigned char id[4] = {0, 0, 0, 0};
  for (;;) {
    const std::size_t e = in_.eol_at(i);
    if (e != 0) {
      const std::size_t message = i + e;
      static constexpr std::string_view kNotMidi = "trovink:this file is not midi file";
      if (in_.window(message + kNotMidi.size()) == message + kNotMidi.size() &&
          std::memcmp(in_.data() + message, kNotMidi.data(), kNotMidi.size()) == 0)
        break;
      if (bytes == 4) return false;
      id[bytes++] = '\n';
      i += e;
      continue;
    }
    if (bytes == 4 || in_.peek(i) < 0) return false;
    id[bytes++] = static_cast<unsigned char>(in_.peek(i));
    ++i;
  }
  const std::uint64_t line = in_.line(), column = in_.column();
  if (bytes == 4 && std::memcmp(id, "MTrk", 4) == 0) return false;
  // Take the bytes with their line ends.
  for (int k = 0; k < bytes; ++k) {
    const std::size_t e = in_.eol_at(0);
    if (e != 0)
      in_.take_eol(e);
    else
      in_.skip(1);
  }
  expect_eol();
  file_.put(id, 4);
  if (bytes < 3)
    fill_note(line, column, Text::chunk_id_to_nul, Phrase(Text::after_nul_written_as_00, {3 - bytes}));
  not_midi();
  return true;
}

void Rebuild::tracks() {
  track_number_ = 0;
  for (;;) {
    if (!track_header()) return;
    try {
      events();
      return;
    } catch (const Resume&) {
    }
  }
}

void Rebuild::cut_line() {
  if (!in_.at_end() || in_.last_byte() == '\n' || in_.last_byte() < 0 || in_.line() == ending_line_) return;
  fail_at(in_.line(), in_.column(), Text::cut_line);
}

void Rebuild::finish() {
  cut_line();
  if (spaces_trimmed_ > 0 && !text_fills_.empty()) {
    if (spaces_kept_ == 0) {
      for (const TextFill& f : text_fills_) file_.refill(f.at, f.count, ' ');
      note(0, 0, Phrase(Text::spaces_trimmed, {spaces_trimmed_, text_fills_.size()}));
    } else {
      note(0, 0, Phrase(Text::spaces_partly_trimmed, {spaces_kept_, spaces_trimmed_}));
    }
  }
  if (riff_) {
    // The sizes as listed, moved by what the listing now holds more or
    // less than it said: an unedited listing keeps them, damaged or not.
    const std::int64_t moved = smf_written_ - smf_listed_;
    // Where the data chunk is the MIDI file and another chunk follows it,
    // the pad byte that evens out its size follows the new size: taken
    // out, or put in.
    int pad = 0;
    const std::uint64_t smf_end = data_size_at_ + 4 + static_cast<std::uint64_t>(smf_written_);
    if (data_size_at_ != 0 && data_size_ == smf_listed_ && moved % 2 != 0 && file_.size() > smf_end) {
      pad = data_size_ % 2 != 0 ? -1 : 1;
      file_.splice(smf_end, pad);
    }
    if (data_size_at_ != 0) file_.patch_le32(data_size_at_, static_cast<std::uint32_t>(data_size_ + moved));
    if (riff_size_at_ != 0) file_.patch_le32(riff_size_at_, static_cast<std::uint32_t>(riff_size_ + moved + pad));
  }
}

}  // namespace trovink::rebuild::detail
