#include "rebuild/like_walk.h"

#include <array>
#include <cstring>

#include "form/names.h"
#include "form/words.h"

namespace trovink::rebuild::like {

namespace {

// The header's lines and the bytes each writes: the file name, "standard
// MIDI file", "header length=6" (MThd), "format  =" (the length field),
// "track   =", "division=", "mode    =", the further header bytes' line
// (the header's six bytes) and "----------".
constexpr std::uint64_t kHeaderSizes[] = {0, 0, 4, 4, 0, 0, 0, 6, 0};
constexpr std::uint64_t kHeaderLines = sizeof kHeaderSizes / sizeof kHeaderSizes[0];
constexpr std::uint64_t kHeaderBytes = 14;

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A variable-length number of the fewest bytes (at most 4) at p[i], before
// `end`: its value, with `i` past it; false where it is not one.
bool vlq(const unsigned char* p, std::uint64_t& i, std::uint64_t end, std::uint32_t& value) {
  if (i < end && p[i] == 0x80) return false;  // a redundant leading byte, which the listing hides
  value = 0;
  for (int n = 0; n < 4; ++n) {
    if (i >= end) return false;
    const unsigned char b = p[i++];
    value = value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// The meta types whose data the listing shows as a text.
constexpr std::array<bool, 256> kText = [] {
  std::array<bool, 256> t{};
  for (const form::MetaLabel& m : form::kMetaLabels) t[static_cast<std::size_t>(m.type)] = m.text;
  return t;
}();

// Whether the rebuild notes a Roland checksum that does not fit (the rule
// of Rebuild::roland_checksum).
bool roland_note(const unsigned char* d, std::uint64_t n) {
  if (n < 10 || d[0] != 0x41 || (d[3] != 0x11 && d[3] != 0x12) || d[n - 1] != 0xF7) return false;
  if (d[3] == 0x11 && n < 13) return false;
  unsigned sum = 0;
  for (std::uint64_t i = 4; i + 2 < n; ++i) {
    if (d[i] >= 0x80) return false;
    sum += d[i];
  }
  if (d[n - 2] >= 0x80) return false;
  return d[n - 2] != (128 - sum % 128) % 128;
}

}  // namespace

Walk::Walk(std::string_view midi) : midi_(midi) {
  const auto* p = reinterpret_cast<const unsigned char*>(midi.data());
  if (midi.size() < kHeaderBytes || std::memcmp(p, "MThd", 4) != 0 || be32(p + 4) != 6 || p[8] != 0 || p[10] != 0 ||
      p[11] == 0)
    return;
  tracks_ = p[11];
  widths_agree_ = p[12] < 0x80;
  // The chunks: exactly the tracks, and nothing after them.
  std::uint64_t at = kHeaderBytes;
  for (std::int32_t t = 0; t < tracks_; ++t) {
    if (midi.size() - at < 8 || std::memcmp(p + at, "MTrk", 4) != 0) return;
    const std::uint32_t length = be32(p + at + 4);
    if (length > midi.size() - at - 8) return;
    at += 8 + std::uint64_t{length};
  }
  if (at != midi.size()) return;
  // The events, line by line.
  WalkState s;
  WalkLine line;
  WalkMark mark;
  marks_.reserve(static_cast<std::size_t>(midi.size() / (3 * kEvery) + 2));
  for (;;) {
    if (s.line % kEvery == 0) {
      mark.state = s;
      marks_.push_back(mark);
    }
    if (s.phase == WalkState::Phase::events) {
      bool spaces = false;
      if (channel(s, spaces) != 0) {
        mark.spaces += spaces;
        continue;
      }
    }
    if (!next(s, line)) break;
    mark.spaces += line.spaces;
    mark.noted += line.noted;
    mark.short_exclusive += line.short_exclusive;
    if (line.wide) widths_agree_ = false;
  }
  lines_ = s.line;
  plain_ = s.phase == WalkState::Phase::done;
  if (!plain_) {
    lines_ = 0;
    marks_.clear();
    marks_.shrink_to_fit();
  }
}

WalkState Walk::at(std::uint64_t line, const WalkState& near) const {
  WalkState s = near;
  const WalkState& mark = marks_[static_cast<std::size_t>(line / kEvery)].state;
  if (near.line > line || mark.line > near.line) s = mark;
  WalkLine l;
  bool spaces = false;
  while (s.line < line) {
    if (s.phase == WalkState::Phase::events && channel(s, spaces) != 0) continue;
    if (!next(s, l)) break;
  }
  return s;
}

bool Walk::next(WalkState& s, WalkLine& line) const {
  const auto* p = reinterpret_cast<const unsigned char*>(midi_.data());
  line = WalkLine();
  line.start = s.at;
  switch (s.phase) {
    case WalkState::Phase::header:
      line.size = kHeaderSizes[s.line];
      if (s.line + 1 == kHeaderLines) s.phase = WalkState::Phase::track_header;
      break;
    case WalkState::Phase::track_header: {
      line.size = 8;
      line.track = s.track == 0 ? -1 : s.track - 1;
      line.track_header = true;
      s.declared = be32(p + s.at + 4);
      s.track_end = s.at + 8 + static_cast<std::uint64_t>(s.declared);
      s.running_status = s.channel_status = 0;
      s.total = 0;
      s.phase = WalkState::Phase::events;
      break;
    }
    case WalkState::Phase::events: {
      line.track = s.track;
      line.event = true;
      line.size = event(s, line);
      if (line.size == 0) return false;
      if (line.end_of_track) s.phase = WalkState::Phase::track_end;
      break;
    }
    case WalkState::Phase::track_end:
      line.track = s.track;
      ++s.track;
      s.phase = s.track < tracks_ ? WalkState::Phase::track_header : WalkState::Phase::done;
      break;
    case WalkState::Phase::done:
      return false;
  }
  s.at += line.size;
  ++s.line;
  return true;
}

std::uint64_t Walk::event(WalkState& s, WalkLine& line) const {
  // 0 where the file is not plain (the walk then stops before its end).
  auto fail = [] { return std::uint64_t{0}; };
  const auto* p = reinterpret_cast<const unsigned char*>(midi_.data());
  const std::uint64_t end = s.track_end;
  std::uint64_t i = s.at;
  std::uint32_t delta;
  if (!vlq(p, i, end, delta) || i >= end) return fail();
  int status = p[i];
  if (status >= 0x80) {
    ++i;
  } else if (s.running_status < 0x80 || s.running_status > 0xEF) {
    return fail();  // a data byte with no channel status in force: "running status error"
  } else {
    status = s.running_status;
  }
  if (status < 0xF0) {
    const int nibble = status >> 4;
    const std::uint64_t data = nibble == 0xC || nibble == 0xD ? 1 : 2;
    if (end - i < data) return fail();
    for (std::uint64_t k = 0; k < data; ++k)
      if (p[i + k] >= 0x80) return fail();
    if (nibble == 0xC) {
      // " " and the program's name: a line that trovink ends with spaces
      // when that ends so (Rebuild::trailing_spaces).
      const int program = p[i];
      line.spaces = program >= form::kNameTableSize || form::name_sizes[static_cast<std::size_t>(program)] == 0 ||
                    form::name_table[static_cast<std::size_t>(program)][form::name_sizes[static_cast<std::size_t>(program)] - 1] == ' ';
    }
    i += data;
    s.running_status = s.channel_status = status;
  } else if (status == 0xF0 || status == 0xF7) {
    std::uint32_t length;
    if (!vlq(p, i, end, length) || length > end - i) return fail();
    const unsigned char* d = p + i;
    if (status == 0xF0) {
      for (std::uint32_t k = 0; k < length; ++k)
        if (d[k] >= 0x80 && !(d[k] == 0xF7 && k + 1 == length)) line.noted = true;
      if (roland_note(d, length)) line.noted = true;
    }
    line.short_exclusive = length < 10;
    line.wide = length >= 0x8000;
    i += length;
    s.running_status = status;
  } else if (status == 0xFF) {
    if (i >= end) return fail();
    const int type = p[i++];
    std::uint32_t length;
    if (!vlq(p, i, end, length) || length > end - i || length >= form::kMetaShown + 1) return fail();
    const unsigned char* d = p + i;
    if (kText[static_cast<std::size_t>(type)]) {
      for (std::uint32_t k = 0; k < length; ++k)
        if (d[k] == 0 || d[k] == '\n' || d[k] == '\r') return fail();
    }
    if (type == 0x51 && length < 3) return fail();  // its decoding sees earlier bytes
    i += length;
    if (type == 0x2F) {
      if (length != 0 || i != end) return fail();
      line.end_of_track = true;
    }
  } else {
    return fail();  // a system common or real-time message
  }
  if (i == end && !line.end_of_track) return fail();  // the track ends with no end of track
  s.total = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.total) + delta);
  return i - s.at;
}

}  // namespace trovink::rebuild::like
