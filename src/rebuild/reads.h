// The counting of reads against a track's declared length: where trovink
// printed a track-end line, and what the track's length then is.  Inline:
// every event goes through them.
// Included by run.h after the class; private to rebuild/.
#pragma once

namespace trovink::rebuild::detail {

inline void Rebuild::end_track(std::int64_t counted) {
  std::int64_t length = declared_;
  if (!(declared_ == counted || (declared_ < 0 && counted == 0))) {
    length = counted;
    // An edit; or, with fewer bytes than declared, variable-length
    // numbers of the file written with more bytes than they need (which
    // the listing does not show), or with more, a text's line feed taken
    // for its end.
    outcome.lengths_disagree = true;
    note(track_line_, track_column_,
         Phrase(declared_ > counted ? Text::lengths_differ_longer_numbers : Text::lengths_differ,
                {track_number_, declared_, counted}));
  }
  close_track(length);
}

inline void Rebuild::end_track_cut() {
  const std::int64_t reads = static_cast<std::int64_t>(reads_) + (end_of_input_ ? 0 : 1);
  std::int64_t length = declared_;
  if (declared_ < reads) {
    length = reads;
    note(track_line_, track_column_, Phrase(Text::beyond_declared, {track_number_, declared_, reads}));
  }
  const std::uint64_t held = file_.size() - (length_at_ + 4);  // the track's data bytes written
  auto cut = [&](Phrase what) {
    if (options_.strict || options_.check) fail_at(in_.line(), in_.column(), std::move(what));
    message(in_.line(), in_.column(), Kind::warning, std::move(what));
  };
  if (length >= 0 && held < static_cast<std::uint64_t>(length)) {
    // As trovink tells of such a file.
    cut(Phrase(Text::file_cut, {track_number_, track_count_, held, length}));
  } else if (track_number_ + 1 < track_count_) {
    // The track's end line, and the tracks after it, are missing.
    cut(Phrase(Text::listing_cut, {track_number_, track_count_}));
  }
  close_track(length);
}

inline void Rebuild::close_track(std::int64_t length) {
  file_.patch_be32(length_at_, static_cast<std::uint32_t>(length));
  smf_listed_ += 8 + declared_;
  smf_written_ += 8 + length;
  in_track_ = false;
}

inline std::uint64_t Rebuild::end_lines() {
  std::uint64_t n = 0;
  while (in_.looking_at(form::kTrackEnd)) {
    in_.skip(17);
    if (in_.peek() == '-') trovink16(in_.line(), in_.column());
    decimal(Text::track_number, INT64_MIN, INT64_MAX);
    expect(form::kEnd, Text::end_after_track_number);
    ending_line_ = in_.line();
    expect_eol();
    ++n;
  }
  return n;
}

inline void Rebuild::passed_end(std::uint64_t n, std::int64_t counted) {
  if (!in_track_) return;  // after the last track every read prints one
  end_track(counted);
  ++track_number_;
  if (track_number_ < track_count_) {
    if (n > 1) fail(expected(Phrase(Text::track_header, {track_number_})));
    throw Resume{};
  }
  past_last_ = true;
}

inline std::int64_t Rebuild::hidden_before_end(std::int64_t most) {
  const std::int64_t h = declared_ - static_cast<std::int64_t>(reads_);
  if (h < 0 || h > most) return 0;
  return h;
}

inline void Rebuild::after_line() {
  if (end_of_input_) take_trailing_blank();
  if (end_of_input_ && !in_.at_end()) fail(expected(Text::end_after_end_of_input));
}

inline std::uint64_t Rebuild::quantity_reads(Text what, bool after_end_of_track) {
  quantity_before_ = reads_;
  const std::uint64_t n = end_lines();
  if (n > 0 && more_tracks_due()) {
    // After an end of track, bytes missing before the track's end are
    // taken for an edit (an event taken out), not for a cut delta time.
    const std::int64_t h = after_end_of_track ? 0 : hidden_before_end(INT64_MAX);
    if (h > 0) {
      hidden_note(static_cast<std::uint64_t>(h), what);
      file_.fill(0x80, static_cast<std::uint64_t>(h));
    }
    reads_ += static_cast<std::uint64_t>(h) + 1;
    passed_end(1, static_cast<std::int64_t>(quantity_before_) + h);
  }
  return n;
}

inline void Rebuild::quantity_cut(std::uint64_t n) {
  if (n > 0) {
    file_.fill(0x80, n - 1);
    passed_end(n, static_cast<std::int64_t>(quantity_before_));
  }
  reads_ += n > 0 ? n : 1;
  end_of_input();
}

inline std::uint64_t Rebuild::quantity_size(std::uint64_t n, std::uint32_t value) {
  const std::uint64_t size = static_cast<std::uint64_t>(vlq_size(value));
  return n > size ? n : size;
}

inline void Rebuild::quantity_done(std::uint64_t n, std::uint64_t size) {
  reads_ += size;
  if (n > 0) passed_end(n, static_cast<std::int64_t>(reads_) - static_cast<std::int64_t>(n));
}

inline void Rebuild::stale_read() {
  if (hidden_fill_) outcome.hidden_bytes_seen = true;
}

}  // namespace trovink::rebuild::detail
