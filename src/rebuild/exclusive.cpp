// The exclusive messages (F0, F7), and the Roland checksum.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::exclusive(int status) {
  const std::uint64_t line = in_.line(), column = in_.column();
  put_status(status);
  const std::uint64_t n = quantity_reads(Text::of_exclusive_length);
  if (at_eol()) {  // the end of input while the length was read
    quantity_cut(n);
    return expect_eol();
  }
  expect(" l=", Text::l_and_length);
  const std::uint64_t length_line = in_.line(), length_column = in_.column();
  const std::int64_t listed = decimal(Text::length, INT32_MIN, INT32_MAX);
  const std::uint32_t listed_bits = static_cast<std::uint32_t>(listed);
  const std::uint64_t size = quantity_size(n, listed_bits);
  quantity_done(n, size);

  // The bytes, as many as are listed; the length is then written from them.
  scratch_.clear();
  for (;;) {
    const bool end_line = in_.looking_at(form::kTrackEnd);
    if (!end_line && !(in_.peek() == ' ' && in_.peek(1) != ';' && in_.eol_at(1) == 0)) break;
    ++reads_;
    if (end_line) {
      if (end_lines() > 1) fail(expected(Text::byte_after_track_end));
      if (in_track_ && more_tracks_due()) {
        // The track ends inside this event, and another follows: what was
        // read of it stays, and the length as listed.
        file_.vlq(listed_bits, size);
        file_.put(scratch_.data(), scratch_.size());
      }
      passed_end(1, static_cast<std::int64_t>(reads_) - 1);
    }
    expect(" ", Text::data_byte);
    const std::int64_t v = hex_byte(Text::data_byte);
    if (v == kNoValue) {
      end_of_input();
      break;
    }
    scratch_.push_back(static_cast<unsigned char>(v));
  }
  const std::uint64_t count = scratch_.size();
  std::uint32_t length = static_cast<std::uint32_t>(count);
  std::uint64_t length_size = quantity_size(n, length);
  if (end_of_input_ || (listed <= 0 && count == 0)) {
    length = listed_bits;
    length_size = size;
  } else if (count != static_cast<std::uint64_t>(listed)) {
    note(length_line, length_column, Phrase(Text::l_but_bytes, {listed, count, count}));
  }
  reads_ += length_size - size;
  if (status == 0xF0) {
    // Status bytes inside the message, but for the F7 that ends it.
    for (std::size_t i = 0; i < scratch_.size(); ++i)
      if (scratch_[i] >= 0x80 && !(scratch_[i] == 0xF7 && i + 1 == scratch_.size())) {
        data_byte_note(length_line, length_column, scratch_[i], Text::in_exclusive);
        break;
      }
  }
  if (status == 0xF0 && !end_of_input_) roland_checksum(line, column);
  if (length < 10 || listed < 10) stale_read();  // a negative length decodes nothing of its own
  file_.vlq(length, length_size);
  file_.put(scratch_.data(), scratch_.size());
  if (listed == -1) end_of_input();  // trovink's listing stops after a length of -1
  if (in_.peek() == ' ' && in_.peek(1) == ';') return skip_rest();
  expect_eol();
}

void Rebuild::roland_checksum(std::uint64_t line, std::uint64_t column) {
  const std::size_t n = scratch_.size();
  if (n < 10 || scratch_[0] != 0x41 || (scratch_[3] != 0x11 && scratch_[3] != 0x12) || scratch_[n - 1] != 0xF7) return;
  if (scratch_[3] == 0x11 && n < 13) return;
  unsigned sum = 0;
  for (std::size_t i = 4; i + 2 < n; ++i) {
    if (scratch_[i] >= 0x80) return;
    sum += scratch_[i];
  }
  if (scratch_[n - 2] >= 0x80) return;
  const unsigned want = (128 - sum % 128) % 128;
  if (scratch_[n - 2] == want) return;
  const Slot found = hex2_slot(scratch_[n - 2]);
  if (options_.fix_checksums) {
    scratch_[n - 2] = static_cast<unsigned char>(want);
    return note(line, column, Phrase(Text::roland_checksum_fixed, {found, hex2_slot(want), hex2_slot(want)}));
  }
  note(line, column, Phrase(Text::roland_checksum, {found, hex2_slot(want)}));
}

}  // namespace trovink::rebuild::detail
