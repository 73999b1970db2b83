// The meta events: their type, length, label and data, texts and bytes.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::meta() {
  const std::uint64_t event_line = in_.line();  // for changed_line(), asked only where it tells
  const std::size_t lines_before = options_.line_map != nullptr ? options_.line_map->lines() : 0;
  file_.put(0xFF);  // meta events leave the running status as it is
  read1();          // the type
  expect("t=x", Text::t_and_meta_type);
  const std::uint64_t type_line = in_.line(), type_column = in_.column();
  const std::int64_t type = hex_byte(Text::meta_type);
  if (type == kNoValue) {
    end_of_input();
    ++reads_;  // the length's first read meets the end of input too
    const std::uint64_t e = end_lines();
    if (e > 1) fail(expected(Text::end_of_line));
    if (e == 1) passed_end(1, static_cast<std::int64_t>(reads_) - 1);  // printed by that read
    return expect_eol();
  }
  file_.put(static_cast<unsigned char>(type));

  const std::uint64_t n = quantity_reads(Text::of_meta_length);
  if (at_eol()) {  // the end of input in the length
    quantity_cut(n);
    return expect_eol();
  }
  expect(" l=x", Text::lx_and_length);
  const std::uint64_t length_line = in_.line(), length_column = in_.column();
  int digits;
  const std::uint32_t listed = hex_digits(Text::length, digits);
  expect(" ", Text::space_after_length);
  const std::uint64_t size = quantity_size(n, listed);
  quantity_done(n, size);

  // The data's reads, with the track-end lines they printed.
  const std::uint64_t data_before = reads_;
  past_last_before_ = past_last_;
  const std::uint64_t e = end_lines();
  if (e > 0 && listed == 0) fail_at(length_line, length_column, Text::end_line_after_empty_meta);
  if (e > 0 && more_tracks_due()) {
    const std::int64_t h = hidden_before_end(static_cast<std::int64_t>(listed) - 1);
    file_.vlq(listed, size);
    if (h > 0) {
      hidden_note(static_cast<std::uint64_t>(h), Text::of_meta_data);
      file_.fill(0, static_cast<std::uint64_t>(h));
      hidden_fill_ = true;
    }
    reads_ += static_cast<std::uint64_t>(h) + 1;
    passed_end(1, static_cast<std::int64_t>(data_before) + h);
  }

  // The label says how the data is shown.
  Form form = Form::listing;
  std::string_view label;
  for (const form::MetaLabel& k : form::kMetaLabels) {
    if (in_.take(k.label)) {
      form = k.text ? Form::text : Form::listing;
      label = k.label;
      break;
    }
  }
  if (label.empty() && in_.take(std::string_view(form::kOtherLabel))) label = form::kOtherLabel;
  if (label.empty()) fail(expected(Text::meta_label));
  if (label != form::meta_label(type))
    note(type_line, type_column,
         Phrase(Text::label_not_type, {Slot::verbatim(std::string(label)), Slot::hex(static_cast<std::uint32_t>(type))}));
  const std::uint64_t data_line = in_.line(), data_column = in_.column();
  scratch_.clear();
  if (form == Form::text) {
    meta_text(listed);
  } else {
    meta_listing(type);
  }

  // How many reads the data took, and how many of them were bytes.  A
  // listing that ends with this line met the end of input here (past a
  // track's end every read prints a line, so a complete event would have
  // been followed by one): its last read was that end, stored as ff.
  const bool last = in_.at_end();
  const std::uint64_t shown = scratch_.size();
  std::uint64_t data_reads = listed;
  std::uint32_t length = listed;
  if (form == Form::listing && shown < listed && shown != kMetaShown && !last) {
    length = static_cast<std::uint32_t>(shown);
    data_reads = shown;
    note(length_line, length_column, Phrase(Text::lx_but_bytes, {Slot::hex(listed), shown, shown}));
  } else if (shown > listed) {
    length = static_cast<std::uint32_t>(shown);
    data_reads = shown;
  }
  bool met_end = false;  // the data's last read was the end of input
  if (last) {
    const std::int64_t room = declared_ - static_cast<std::int64_t>(data_before);
    met_end = true;
    const bool end_shown = shown > 0 && shown < kMetaShown && scratch_.back() == 0xFF &&
                           (form == Form::listing || std::memchr(scratch_.data(), 0, shown) == nullptr);
    if (past_last_before_) {
      data_reads = e;  // each read printed its line
    } else if (e > 0) {
      // A byte listing shows every read; a text may have ended at a NUL,
      // so the declared length tells where the end came.
      if (form == Form::listing && shown < kMetaShown)
        data_reads = shown;
      else
        data_reads = room >= 0 ? static_cast<std::uint64_t>(room) + e : e;
    } else if (end_shown) {
      data_reads = shown;
    } else if (shown >= listed || (form == Form::text && shown + 1 == listed)) {
      met_end = false;  // complete (a text's NUL its last byte), the file ended at the next delta time
    } else {
      // Cut short at a NUL or at 1023 bytes: the fewest bytes that show
      // the same, the NUL and then the end of input.
      data_reads = shown + (form == Form::text && shown < kMetaShown ? 2 : 1);
    }
    if (met_end) {
      end_of_input();
      if (data_reads > listed) data_reads = listed;
      if (data_reads < 1) data_reads = 1;
    }
  } else if (e == 0 && in_track_ && !past_last_before_) {
    // The data never runs past the track's declared end (it would have
    // printed track-end lines).
    const std::int64_t room = declared_ - static_cast<std::int64_t>(data_before);
    if (room >= static_cast<std::int64_t>(shown) && static_cast<std::int64_t>(data_reads) > room) {
      data_reads = static_cast<std::uint64_t>(room);
      length = static_cast<std::uint32_t>(data_reads);
      note(length_line, length_column, Phrase(Text::lx_past_track_end, {Slot::hex(listed), length}));
    }
  }
  bool kept = false;  // the edit of a text shown up to its NUL: the event keeps its length
  if (form == Form::text && !last && e == 0 && shown < listed && shown < kMetaShown &&
      (shown == 0 || std::memchr(scratch_.data(), 0, shown) == nullptr) && changed_line(event_line)) {
    if (keeps_length(event_line)) {
      kept = true;
    } else {
      // An edit made the text shorter: so is its event.
      length = static_cast<std::uint32_t>(shown);
      data_reads = shown;
    }
  }
  const std::uint64_t bytes = met_end ? data_reads - 1 : data_reads;
  if (scratch_.size() > bytes) scratch_.resize(static_cast<std::size_t>(bytes));
  const std::uint64_t fill = bytes - scratch_.size();
  if (e > 0 && in_track_) {
    // The last track ended inside this event's data: each read after its
    // end printed one line.
    if (e > data_reads) fail_at(length_line, length_column, Text::end_lines_past_data);
    passed_end(e, static_cast<std::int64_t>(data_before + data_reads - e));
  }
  if (fill > 0 && kept) {
    note(data_line, data_column, Phrase(Text::keeps_length, {fill}));
    hidden_fill_ = true;
  } else if (fill > 0) {
    if (shown >= kMetaShown && listed > kMetaShown) {
      fill_note(data_line, data_column, Phrase(Text::meta_shows_1023, {listed}),
                Phrase(Text::other_written_as_00, {fill}));
    } else if (fill > 1 || met_end) {
      fill_note(data_line, data_column, Text::text_to_nul, Phrase(Text::from_nul_written_as_00, {fill}));
      hidden_fill_ = true;
    } else {
      // The NUL that ends many texts, or a space at the end that an
      // editor trimmed: the listing cannot tell.
      note(data_line, data_column, Text::text_one_short);
    }
  }
  const std::uint64_t length_size = length == listed ? size : quantity_size(n, length);
  file_.vlq(length, length_size);
  file_.put(scratch_.data(), scratch_.size());
  if (form == Form::text && fill > 0 && shown < kMetaShown && !met_end && !kept) text_fills_.push_back({file_.size(), fill});
  try {
    file_.fill(0, fill);
  } catch (const TooLarge&) {
    // The fill of a text taken to end at a NUL because the line after it
    // reads as a listing line: that line may be the text's own.
    if (text_end_line_ != 0 && text_end_line_ == in_.line()) outcome.text_taken_short = true;
    throw;
  }
  // The data is written once its lines have been read: their bytes are
  // the event's line's.
  if (options_.line_map != nullptr) options_.line_map->move(lines_before, file_.size());
  reads_ = data_before + data_reads + length_size - size;
  ended_track_ = type == 0x2F;
  if (type == 0x51 && length < 3) stale_read();
}

void Rebuild::meta_text(std::uint32_t listed) {
  const std::uint32_t need = listed < kMetaShown ? listed : static_cast<std::uint32_t>(kMetaShown);
  for (;;) {
    const std::size_t e = in_.eol_at(0);
    if (e == 0) {
      const int c = in_.peek();
      if (c < 0) return;
      scratch_.push_back(static_cast<unsigned char>(c));
      in_.skip(1);
      continue;
    }
    const std::uint32_t shown = static_cast<std::uint32_t>(scratch_.size());
    if (shown >= need || !next_line_continues(e, shown, need)) {
      in_.take_eol(e);
      // Taken to end at a NUL: the next line may yet be the text's own
      // (after a line feed), which the rule cannot tell.
      if (shown < need && !in_.at_end()) text_end_line_ = in_.line();
      return;
    }
    scratch_.push_back('\n');
    in_.take_eol(e);
  }
}

bool Rebuild::next_line_continues(std::size_t e, std::uint32_t shown, std::uint32_t need) {
  // Only a line that fits in what is left can: look that far.
  const std::size_t most = e + (need - shown) + 2;
  const std::size_t n = in_.window(most < Cursor::kLookahead ? most : Cursor::kLookahead);
  if (n <= e) return false;  // the listing ends
  if (n < most && rest_ends_text(in_.data() + e, n - e, need - shown)) return true;
  const unsigned char* p = in_.data() + e;
  std::size_t len = n - e;
  if (const void* lf = std::memchr(p, '\n', len)) {
    len = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p);
    if (in_.crlf() && len > 0 && p[len - 1] == '\r') --len;
  } else if (n == most) {
    return false;  // longer than what is left
  }
  return listing::text_runs_on(p, len, shown, need);
}

bool Rebuild::rest_ends_text(const unsigned char* p, std::size_t n, std::size_t left) {
  if (n > 0 && p[n - 1] == '\n') {
    --n;
    if (in_.crlf() && n > 0 && p[n - 1] == '\r') --n;
  }
  if (n == 0 || p[n - 1] != 0xFF) return false;
  std::size_t bytes = 1;  // the line end before the rest
  for (std::size_t i = 0; i < n; ++i, ++bytes)
    if (in_.crlf() && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
  return bytes <= left;
}

void Rebuild::meta_listing(std::int64_t type) {
  while (in_.peek() == ' ' && in_.peek(1) != '(') {
    in_.skip(1);
    const std::int64_t v = hex_byte(Text::data_byte);
    scratch_.push_back(v == kNoValue ? 0xFF : static_cast<unsigned char>(v));
  }
  if (type == 0x51 && scratch_.size() >= 3) {
    // The tempo and its metronome value, as trovink prints them.
    const std::uint32_t tempo = static_cast<std::uint32_t>(scratch_[0]) << 16 |
                                static_cast<std::uint32_t>(scratch_[1]) << 8 | scratch_[2];
    char text[form::kTempoTextSize];
    expected_.assign(text, form::tempo_text(text, tempo));
    return check_rest(expected_);
  }
  if (in_.peek() == ' ') return skip_rest();
  expect_eol();
}

}  // namespace trovink::rebuild::detail
