#include "listing/texts.h"

#include <algorithm>
#include <cstring>

#include "listing/cp932_table.h"

namespace trovink::texts {

namespace {

using Byte = unsigned char;
using listing::LineKind;
using listing::TextKind;

constexpr std::uint32_t kReplacement = 0xFFFD;

char* put(char* out, std::uint32_t u) {
  if (u < 0x80) {
    *out++ = static_cast<char>(u);
  } else if (u < 0x800) {
    *out++ = static_cast<char>(0xC0 | u >> 6);
    *out++ = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | u >> 12);
    *out++ = static_cast<char>(0x80 | (u >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

bool ascii_letter(Byte c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(Byte c) { return c >= '0' && c <= '9'; }
bool half_width(Byte c) { return c >= 0xA1 && c <= 0xDF; }

// A byte of 80 or above that Windows-1252 reads as a letter.
bool western_letter(Byte c) {
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  }
}

// An accented letter, the first byte of a Latin word piece.
bool western_accented(Byte c) { return c >= 0xC0 && c != 0xD7 && c != 0xF7; }

// The code point of the CP932 double-byte code (lead, trail), 0 for none.
// The user-defined lead bytes F0 to F9 have none here.
std::uint32_t double_byte(Byte lead, Byte trail) {
  const int row = table::lead_row(lead);
  if (row < 0 || trail < 0x40 || trail > 0xFC) return 0;
  return table::kCp932Double[row][trail - 0x40];
}

// The length of the UTF-8 sequence at p (1 to 4), 0 when it is not valid
// there, or -k when the k bytes left are the valid start of one.
int utf8_sequence(const Byte* p, std::size_t left) {
  const Byte c = p[0];
  if (c < 0x80) return 1;
  int more;
  Byte low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k <= more; ++k) {
    if (static_cast<std::size_t>(k) >= left) return -k;
    const Byte b = p[k];
    if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return 0;
  }
  return more + 1;
}

// Whether [p, p + n) is UTF-8, `multi` whether with a multi-byte sequence;
// with `cut` an incomplete sequence at the end is left out.
bool is_utf8(const Byte* p, std::size_t n, bool cut, bool& multi) {
  multi = false;
  for (std::size_t i = 0; i < n;) {
    const int k = utf8_sequence(p + i, n - i);
    if (k < 0) return cut;
    if (k == 0) return false;
    multi |= k > 1;
    i += static_cast<std::size_t>(k);
  }
  return true;
}

// Whether [p, p + n) is CP932 (user-defined area not counted); with `cut` a
// lead byte left without its second at the end is left out.
bool is_cp932(const Byte* p, std::size_t n, bool cut) {
  for (std::size_t i = 0; i < n;) {
    const Byte c = p[i];
    if (c < 0x80 || half_width(c)) {
      ++i;
      continue;
    }
    if (i + 1 == n) return cut && table::lead_row(c) >= 0;
    if (double_byte(c, p[i + 1]) == 0) return false;
    i += 2;
  }
  return true;
}

// Rule 5: whether a CP932 text reads as Japanese.
bool reads_japanese(const Byte* p, std::size_t n) {
  bool double_before = false;  // the character before was a double-byte one that counts
  for (std::size_t i = 0; i < n;) {
    const Byte c = p[i];
    if (c < 0x80) {
      double_before = false;
      ++i;
      continue;
    }
    if (half_width(c)) {
      std::size_t end = i;
      bool letters = true;
      while (end < n && half_width(p[end])) letters &= western_letter(p[end++]);
      if (end - i >= 2) {
        // Inside a Latin word: two ASCII letters or more right around it
        // ("CAN" and "O" round "ÇÃ"; the "A" of "Aﾒﾛ" is no word).
        std::size_t around = 0;
        for (std::size_t k = i; k > 0 && ascii_letter(p[k - 1]) && around < 2; --k) ++around;
        for (std::size_t k = end; k < n && ascii_letter(p[k]) && around < 2; ++k) ++around;
        if (!letters || around < 2) return true;
      }
      double_before = false;
      i = end;
      continue;
    }
    if (i + 1 == n) break;  // a cut last character
    const Byte t = p[i + 1];
    if ((c >= 0x81 && c <= 0x84) || c == 0x87) return true;
    const bool latin = western_accented(c) && (ascii_letter(t) || western_letter(t));
    if (!latin) {
      if (double_before) return true;
      const bool letter_before = i > 0 && ascii_letter(p[i - 1]);
      const bool letter_after = i + 2 < n && ascii_letter(p[i + 2]);
      if (!letter_before && !letter_after) return true;
    }
    double_before = !latin;
    i += 2;
  }
  return false;
}

// Rule 3: whether the text cannot be decided from its own bytes.
bool undecidable(const Byte* p, std::size_t n) {
  std::size_t high = 0;
  bool letters_or_digits = false, all_half = true, beside_letter = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Byte c = p[i];
    if (c < 0x80) {
      letters_or_digits |= ascii_letter(c) || ascii_digit(c);
      continue;
    }
    ++high;
    all_half &= half_width(c);
    beside_letter |= (i > 0 && ascii_letter(p[i - 1])) || (i + 1 < n && ascii_letter(p[i + 1]));
  }
  if (high == 1 && all_half && !letters_or_digits) return true;
  bool multi;
  return all_half && !beside_letter && is_utf8(p, n, false, multi);
}

template <std::size_t N>
bool begins(const Byte* p, std::size_t n, const char (&tag)[N]) {
  return n >= N - 1 && std::memcmp(p, tag, N - 1) == 0;
}

char* shift_jis(const Byte* p, std::size_t n, bool cut, char* out) {
  for (std::size_t i = 0; i < n;) {
    const Byte c = p[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      ++i;
    } else if (half_width(c)) {
      out = put(out, 0xFF61 + (c - 0xA1));
      ++i;
    } else if (i + 1 < n && double_byte(c, p[i + 1]) != 0) {
      out = put(out, double_byte(c, p[i + 1]));
      i += 2;
    } else {
      out = put(out, kReplacement);
      ++i;
    }
  }
  (void)cut;  // a lead byte cut from its second shows as U+FFFD like any other
  return out;
}

char* windows1252(const Byte* p, std::size_t n, char* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const Byte c = p[i];
    if (c < 0x80)
      *out++ = static_cast<char>(c);
    else
      out = put(out, c < 0xA0 ? table::kCp1252High[c - 0x80] : c);
  }
  return out;
}

char* utf8(const Byte* p, std::size_t n, bool cut, char* out) {
  for (std::size_t i = 0; i < n;) {
    const int k = utf8_sequence(p + i, n - i);
    if (k > 0) {
      std::memcpy(out, p + i, static_cast<std::size_t>(k));
      out += k;
      i += static_cast<std::size_t>(k);
    } else if (k < 0 && cut) {
      return put(out, kReplacement);  // the incomplete last character
    } else {
      out = put(out, kReplacement);
      ++i;
    }
  }
  return out;
}

}  // namespace

Reading read_text(const Byte* p, std::size_t n, bool cut, Encoding carried, Texts texts) {
  switch (texts) {
    case Texts::japanese:
      return {Encoding::shift_jis, true, 0};
    case Texts::western:
      return {Encoding::windows1252, true, 0};
    case Texts::utf8:
      return {Encoding::utf8, true, begins(p, n, "\xEF\xBB\xBF") ? std::size_t{3} : 0};
    case Texts::automatic:
      break;
  }
  // 1. The tags.
  if (n != 0 && (p[0] == '{' || p[0] == 0xEF)) {
    if (begins(p, n, "{@LATIN}")) return {Encoding::windows1252, true, 0};
    if (begins(p, n, "{@JP}")) return {Encoding::shift_jis, true, 0};
    if (begins(p, n, "\xEF\xBB\xBF")) return {Encoding::utf8, true, 3};
  }
  // 2. ASCII.
  if (std::all_of(p, p + n, [](Byte c) { return c < 0x80; })) return {Encoding::ascii, false, 0};
  // 3. Undecidable: as the text before it.
  if (undecidable(p, n)) {
    bool multi;
    if (carried == Encoding::windows1252 || (carried == Encoding::utf8 && is_utf8(p, n, false, multi)))
      return {carried, false, 0};
    return {Encoding::shift_jis, false, 0};
  }
  // 4. UTF-8.
  bool multi;
  if (is_utf8(p, n, cut, multi) && multi) return {Encoding::utf8, true, 0};
  // 5. Japanese.
  if (is_cp932(p, n, cut) && reads_japanese(p, n)) return {Encoding::shift_jis, true, 0};
  // 6. Western.
  return {Encoding::windows1252, true, 0};
}

char* decode_text(const Byte* p, std::size_t n, const Reading& reading, bool cut, char* out) {
  const std::size_t skip = std::min(reading.skip, n);
  p += skip;
  n -= skip;
  switch (reading.encoding) {
    case Encoding::ascii:
      std::memcpy(out, p, n);
      return out + n;
    case Encoding::shift_jis:
      return shift_jis(p, n, cut, out);
    case Encoding::windows1252:
      return windows1252(p, n, out);
    case Encoding::utf8:
      return utf8(p, n, cut, out);
  }
  return out;
}

char* decode_words(const Byte* p, std::size_t n, Texts texts, char* out) {
  const Byte* q = p;
  while (q != p + n && *q < 0x80) ++q;
  std::memcpy(out, p, static_cast<std::size_t>(q - p));
  out += q - p;
  if (q == p + n) return out;
  const std::size_t rest = static_cast<std::size_t>(p + n - q);
  if (is_cp932(q, rest, false)) return shift_jis(q, rest, false, out);
  const Reading r = read_text(q, rest, false, Encoding::ascii, texts);
  return decode_text(q, rest, Reading{r.encoding, r.decided, 0}, false, out);
}

char* control_pictures(char* begin, char* end) {
  // What each control character grows by: C0 and DEL from one byte to
  // three, C1 (C2 80 to C2 9F) from two to three.
  const auto c1 = [](const char* q, const char* e) {
    return static_cast<Byte>(q[0]) == 0xC2 && e - q > 1 && static_cast<Byte>(q[1]) >= 0x80 &&
           static_cast<Byte>(q[1]) <= 0x9F;
  };
  std::size_t grow = 0;
  for (const char* q = begin; q != end; ++q) {
    const auto c = static_cast<Byte>(*q);
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      grow += 2;
    else if (c1(q, end))
      ++grow;
  }
  if (grow == 0) return end;
  // From the back, so that each byte is moved once.
  char* const new_end = end + grow;
  char* o = new_end;
  for (const char* q = end; q != begin;) {
    const auto c = static_cast<Byte>(*--q);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      put(o -= 3, c == 0x7F ? 0x2421 : 0x2400 + c);
    } else if (q != begin && static_cast<Byte>(q[-1]) == 0xC2 && c >= 0x80 && c <= 0x9F) {
      --q;
      put(o -= 3, kReplacement);
    } else {
      *--o = static_cast<char>(c);
    }
  }
  return new_end;
}

void Decoder::reset() {
  reader_.reset();
  track_ = Encoding::ascii;
  held_size_ = held_written_ = 0;
  held_kind_ = TextKind::none;
  holding_ = held_cut_ = held_end_ = false;
}

void Decoder::hold(const Byte* p, std::size_t n) {
  n = std::min(n, kMaxHeld - held_size_);
  std::memcpy(held_ + held_size_, p, n);
  held_size_ += n;
}

// The held text, decided and written (but for what the caller wrote).
char* Decoder::flush(char* out) {
  holding_ = false;
  const bool meta = held_kind_ == TextKind::meta;
  const bool cut = held_cut_ && held_size_ == 1023;
  const Reading r = read_text(held_, held_size_, cut, meta ? track_ : Encoding::ascii, texts_);
  if (meta && r.decided) track_ = r.encoding;
  const std::size_t w = std::min(held_written_, held_size_);
  // What the caller wrote is below 0x80: it reads the same under every
  // encoding, and what follows it begins a character.
  Reading rest = r;
  if (w != 0) rest.skip = 0;
  char* const from = out;
  out = decode_text(held_ + w, held_size_ - w, rest, cut, out);
  if (pictures_) out = control_pictures(from, out);
  held_size_ = held_written_ = 0;
  return out;
}

// The program's own words, with pictures where they are asked for.
char* Decoder::words(const Byte* p, std::size_t n, char* out) {
  char* const end = decode_words(p, n, texts_, out);
  return pictures_ ? control_pictures(out, end) : end;
}

char* Decoder::line(const Byte* p, std::size_t n, bool ends, char* out, std::size_t written) {
  written = std::min(written, n);
  reader_.read(p, n, info_);
  const listing::Line& l = info_;
  std::size_t words_from = 0;
  if (holding_ && l.kind == LineKind::text) {
    // The line end before was a line feed of the text.
    const bool all_written = held_written_ == held_size_;
    if (held_end_) {
      const Byte lf = '\n';
      hold(&lf, 1);
      if (all_written && end_written_) ++held_written_;
    }
    const std::size_t end = l.text_end;
    if (held_written_ == held_size_) held_written_ += std::min(written, end);
    hold(p, end);
    if (l.text_open) {
      held_end_ = ends;
      end_written_ = false;
      return out;
    }
    out = flush(out);
    words_from = end;
  } else {
    if (holding_) {
      out = flush(out);
      if (held_end_ && !end_written_) *out++ = '\n';
    }
    if (l.kind == LineKind::track_header || l.kind == LineKind::filename) track_ = Encoding::ascii;
    if (l.text != TextKind::none) {
      const std::size_t begin = l.text_begin, end = l.text_end;
      if (written < begin) out = words(p + written, begin - written, out);
      held_kind_ = l.text;
      held_cut_ = l.text_cut;
      held_size_ = 0;
      held_written_ = written > begin ? std::min(written, end) - begin : 0;
      hold(p + begin, end - begin);
      if (l.text_open) {
        holding_ = true;
        held_end_ = ends;
        end_written_ = false;
        return out;
      }
      out = flush(out);
      words_from = end;
    }
  }
  words_from = std::max(words_from, written);
  if (words_from < n) out = words(p + words_from, n - words_from, out);
  if (ends) *out++ = '\n';
  return out;
}

void Decoder::skip(const Byte* p, std::size_t n) {
  if (holding_) {
    held_written_ = held_size_;
    end_written_ = true;
  }
  char none[8];
  line(p, n, false, none, n);
  if (holding_) {
    held_written_ = held_size_;
    held_end_ = true;
    end_written_ = true;
  }
}

char* Decoder::finish(char* out) {
  if (!holding_) return out;
  out = flush(out);
  if (held_end_ && !end_written_) *out++ = '\n';
  return out;
}

std::string Decoder::decode(std::string_view listing, Texts texts, bool sixteen, bool pictures) {
  Decoder d(texts, sixteen, pictures);
  std::string out;
  std::string buf;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t lf = listing.find('\n', start);
    const bool ends = lf != std::string_view::npos;
    if (!ends) lf = listing.size();
    std::size_t end = lf;
    if (ends && end > start && listing[end - 1] == '\r') --end;
    buf.resize(room(end - start));
    const char* e = d.line(listing.substr(start, end - start), ends, buf.data());
    out.append(buf.data(), static_cast<std::size_t>(e - buf.data()));
    start = ends ? lf + 1 : lf;
  }
  buf.resize(room(0));
  const char* e = d.finish(buf.data());
  out.append(buf.data(), static_cast<std::size_t>(e - buf.data()));
  return out;
}

}  // namespace trovink::texts
