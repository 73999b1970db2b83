// The event lines: the time column, the kind, and the system messages.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::events() {
  for (;;) {
    if (options_.known != nullptr) pass_known();
    // Lines beginning with # are a person's comments: they write nothing.
    // One right after a text shorter than its length ends that text.
    while (in_.peek() == '#') {
      if (in_.line() == text_end_line_) outcome.text_taken_short = true;
      skip_rest();
    }
    // The delta time: a hidden run of reads, shown after them.
    const bool after_end_of_track = ended_track_;
    ended_track_ = false;
    const std::uint64_t n = quantity_reads(Text::of_delta_time, after_end_of_track);
    take_trailing_blank();
    if (in_.at_end() || in_.looking_at("trovink:")) {
      // The file ended at a delta time: each line but the last stood for
      // a byte of it (bit 7 set) read past a track's end, and the reads
      // before the end come from the declared length.
      if (n > 0) {
        std::uint64_t bytes = n - 1;
        std::int64_t before_end = 0;
        if (in_track_ && !after_end_of_track) before_end = hidden_before_end(INT64_MAX);
        if (before_end > 0) hidden_note(static_cast<std::uint64_t>(before_end), Text::of_delta_time);
        bytes += static_cast<std::uint64_t>(before_end);
        file_.fill(0x80, bytes);
        passed_end(n, static_cast<std::int64_t>(quantity_before_) + before_end);
      }
      cut_line();
      if (in_track_) end_track_cut();
      if (!in_.at_end() && !cant_read()) fail(expected(Text::event_line));
      return;
    }
    const std::uint64_t time_line = in_.line(), time_column = in_.column();
    if (!(in_.peek() == ' ' || in_.peek() == '\t' || in_.peek() == '-' || is_digit(in_.peek())))
      fail(expected(Text::event_line));
    const std::int64_t shown = decimal(Text::a_time, INT32_MIN, INT32_MAX);
    expect(" ", Text::space_after_time);
    std::uint32_t delta = static_cast<std::uint32_t>(shown);
    if (total_time_) {
      delta = static_cast<std::uint32_t>(shown) - static_cast<std::uint32_t>(total_);
      if (delta >= (1u << 28))
        fail_at(time_line, time_column,
                Phrase(static_cast<std::int32_t>(delta) < 0 ? Text::time_before : Text::time_too_far, {shown, total_}));
    }
    if (!total_time_ && (shown < 0 || shown >= (std::int64_t{1} << 28)))
      value_note(time_line, time_column, Phrase(Text::delta_out_of_range, {shown, delta}));
    total_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(total_) + delta);
    const std::uint64_t size = quantity_size(n, delta);
    quantity_done(n, size);
    file_.vlq(delta, size);
    event(time_line);
    after_line();
  }
}

void Rebuild::pass_known() {
  for (;;) {
    if (in_.peek() < 0) return;  // (and the window filled)
    EventState s;
    s.line = in_.line();
    s.offset = in_.offset();
    s.ahead = in_.data();
    s.ahead_size = in_.buffered();
    s.file_size = file_.size();
    s.total_time = total_time_;
    s.crlf = in_.crlf();
    s.in_track = in_track_;
    s.past_last = past_last_;
    s.end_of_input = end_of_input_;
    s.ended_track = ended_track_;
    s.hidden_fill = hidden_fill_;
    s.track = track_number_;
    s.declared = declared_;
    s.running_status = running_status_;
    s.channel_status = channel_status_;
    s.total = total_;
    PassedLines p;
    if (!options_.known->pass(s, p) || p.lines == 0) return;
    TROVINK_ASSERT(p.listing_bytes <= in_.buffered());
    file_.put(p.bytes, p.size);
    reads_ += p.size;
    running_status_ = p.running_status;
    channel_status_ = p.channel_status;
    total_ = p.total;
    spaces_kept_ += p.spaces_kept;
    in_.pass(p.lines, p.listing_bytes);
    if (options_.line_map != nullptr) options_.line_map->passed(p.lines, file_.size(), map_track());
  }
}

void Rebuild::event(std::uint64_t line) {
  read1();  // the status byte
  const std::uint64_t column = in_.column();
  if (in_.take("ch=")) {
    int ch;
    if (!is_hex(in_.peek())) fail(expected(Text::channel_digit));
    ch = hex_value(in_.peek());
    in_.skip(1);
    expect(" ", Text::space_after_channel);
    const int nibble = channel_kind();
    if (nibble > 0) {
      put_status(nibble << 4 | ch);
      read1();  // the first data byte
      return channel_data(nibble, false);
    }
    if (nibble == 0) return running(line, column, ch);
    fail(expected(Text::channel_kind));
  }
  if (in_.take("---- -----")) return system_data(line, column);
  if (in_.take(form::kExclusive)) return exclusive(0xF0);
  if (in_.take(form::kEscape)) return exclusive(0xF7);
  if (in_.take(form::kMeta)) return meta();
  if (in_.take(form::kQuarterFrame)) return system_bytes(0xF1, 1);
  if (in_.take(form::kSongPosition)) return system_bytes(0xF2, 2);
  if (in_.take(form::kSongSelect)) return system_bytes(0xF3, 1);
  if (in_.take(form::kUndefined)) {
    put_status(0xF4);
    fill_note(line, column, Text::undefined_system, Text::written_as_f4);
    return expect_eol();
  }
  if (in_.take(form::kPartch)) {
    put_status(0xF5);
    read1();
    return partch_value();
  }
  if (in_.take(form::kTuneRequest)) return system_word(0xF6);
  if (in_.take(form::kTimingClock)) return system_word(0xF8);
  if (in_.take(form::kStart)) return system_word(0xFA);
  if (in_.take(form::kContinue)) return system_word(0xFB);
  if (in_.take(form::kStop)) return system_word(0xFC);
  if (in_.take(form::kActiveSensing)) return system_word(0xFE);
  if (in_.looking_at(kUndefinedUtf8) || utf8_halfwidth_lead(in_.peek(), in_.peek(1)))
    fail_at(in_.line(), in_.column(), Text::converted);
  fail(expected(Text::event_kind));
}

int Rebuild::channel_kind() {
  if (in_.window(5) < 5) return -1;
  const unsigned char* p = in_.data();
  int nibble = -1;
  switch (p[0]) {
    case 'n':
      if (std::memcmp(p, form::kNoteOff, 5) == 0) nibble = 0x8;
      else if (std::memcmp(p, form::kNoteOn, 5) == 0) nibble = 0x9;
      break;
    case 'a':
      if (std::memcmp(p, form::kKeyPressure, 5) == 0) nibble = 0xA;
      break;
    case 'c':
      if (std::memcmp(p, form::kControl, 5) == 0) nibble = 0xB;
      else if (std::memcmp(p, form::kChannelPressure, 5) == 0) nibble = 0xD;
      break;
    case 'p':
      if (std::memcmp(p, form::kProgram, 5) == 0) nibble = 0xC;
      else if (std::memcmp(p, form::kBend, 5) == 0) nibble = 0xE;
      break;
    case '-':
      if (std::memcmp(p, form::kRunning, 5) == 0) nibble = 0;
      break;
    default:
      break;
  }
  if (nibble >= 0) in_.skip(5);
  return nibble;
}

void Rebuild::system_word(int status) {
  put_status(status);
  expect_eol();
}

void Rebuild::system_bytes(int status, int count) {
  put_status(status);
  for (int i = 0; i < count; ++i) {
    read1();
    expect(" x", Text::x_and_data_byte);
    const std::int64_t v = hex_byte(Text::data_byte);
    if (v == kNoValue) end_of_input();
    if (!end_of_input_) file_.put(static_cast<unsigned char>(v));
  }
  expect_eol();
}

void Rebuild::partch_value() {
  expect(" c=", Text::c_and_data_byte);
  const std::int64_t v = decimal(Text::data_byte, -1, 255);
  if (v == -1) end_of_input();
  if (!end_of_input_) file_.put(static_cast<unsigned char>(v));
  expect_eol();
}

void Rebuild::system_data(std::uint64_t line, std::uint64_t column) {
  if (in_.looking_at(" c=")) {
    if (running_status_ != 0xF5) {
      note(line, column, Text::c_line_without_f5);
      put_status(0xF5);
      ++reads_;
    }
    return partch_value();
  }
  expect("running status error ", Text::c_or_running_status_error);
  int digits;
  const std::uint64_t vline = in_.line(), vcolumn = in_.column();
  const std::uint32_t v = hex_digits(Text::data_byte, digits);
  if (digits == 8 && v == 0xFFFFFFFFu) {
    end_of_input();
    return expect_eol();
  }
  if (digits == 4 && v == 0xFFFFu) trovink16(vline, vcolumn);
  if (v >= 0x80) fail_at(vline, vcolumn, Phrase(Text::data_byte_below_80, {Slot::hex(v)}));
  if (running_status_ >= 0x80 && running_status_ < 0xF0)
    note(line, column, Text::data_byte_follows_status);
  file_.put(static_cast<unsigned char>(v));
  expect_eol();
}

}  // namespace trovink::rebuild::detail
