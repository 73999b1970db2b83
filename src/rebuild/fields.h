// The scanner: the listing's fields, its number forms as the rebuild takes
// them (read by form/numbers.h), and what follows them.  Inline: every line
// of a listing goes through them.
// Included by run.h after the class; private to rebuild/.
#pragma once

namespace trovink::rebuild::detail {

inline Slot Rebuild::found() {
  if (in_.at_end()) return Text::end_of_listing;
  if (in_.eol_at(0) != 0) return Text::end_of_line;
  const std::size_t n = in_.window(24);
  std::string s = "\"";
  std::size_t i = 0;
  for (; i < n && in_.eol_at(i) == 0; ++i) {
    const unsigned char c = in_.data()[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      append_hex2(s, c);
    }
  }
  s += '"';
  if (i == n && n == 24) s += "...";
  const bool tab = s.find("\\x09") != std::string::npos;
  Slot bytes = Slot::verbatim(std::move(s));
  if (tab) return Phrase(Text::with_tab, {std::move(bytes)});
  return bytes;
}

inline void Rebuild::take_trailing_blank() {
  const std::size_t e = in_.eol_at(0);
  if (e != 0 && in_.peek(e) < 0) in_.take_eol(e);
}

inline void Rebuild::expect_eol() {
  const std::size_t e = in_.eol_at(0);
  if (e != 0) {
    in_.take_eol(e);
    return;
  }
  if (in_.at_end()) return;
  fail(expected(Text::end_of_line));
}

inline void Rebuild::skip_rest() {
  for (;;) {
    const std::size_t n = in_.window(Cursor::kLookahead);
    if (n == 0) return;
    const void* lf = std::memchr(in_.data(), '\n', n);
    if (lf == nullptr) {
      in_.skip(n);
      continue;
    }
    std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - in_.data());
    if (in_.crlf() && i > 0 && in_.data()[i - 1] == '\r') --i;
    own_words(in_.data(), i);
    in_.skip(i);
    in_.take_eol(in_.eol_at(0));
    return;
  }
}

inline void Rebuild::own_words(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0xE6 && p[i] != 0xEF) continue;
    for (const std::string_view w : kOwnWordsUtf8)
      if (n - i >= w.size() && std::memcmp(p + i, w.data(), w.size()) == 0)
        fail_at(in_.line(), in_.column() + i, Text::converted);
  }
}

inline std::int64_t Rebuild::decimal(Text what, std::int64_t lo, std::int64_t hi) {
  // The common case, a few digits after the padding, straight from the
  // window.
  if (in_.window(24) == 24) {
    const unsigned char* p = in_.data();
    std::size_t i = form::spaces(p, 12);
    std::int64_t v;
    if (form::digits(p, 24, i, v, 9) != 0 && !is_digit(p[i]) && v >= lo && v <= hi) {
      in_.skip(i);
      return v;
    }
  }
  // The padding; an editor's tabs stand for the spaces they replaced.
  while (in_.peek() == ' ' || in_.peek() == '\t') in_.skip(1);
  const std::uint64_t line = in_.line(), column = in_.column();
  // A minus, at most 12 digits and what follows them.
  const std::size_t n = in_.window(14);
  const unsigned char* p = in_.data();
  std::size_t i = 0;
  std::int64_t v;
  if (!form::decimal(p, n, i, v, 12)) {
    const std::size_t sign = n > 0 && p[0] == '-' ? 1 : 0;
    if (sign < n && is_digit(p[sign])) fail_at(line, column, Phrase(Text::out_of_range, {what}));
    in_.skip(sign);
    fail(expected(what));
  }
  in_.skip(i);
  if (v < lo || v > hi)
    fail_at(line, column, Phrase(Text::out_of_range_values, {what, v, lo, hi}));
  return v;
}

inline std::uint32_t Rebuild::hex_digits(Text what, int& digits) {
  // A byte, "%2x": the common case, straight from the window.
  if (in_.window(3) == 3) {
    const unsigned char* p = in_.data();
    const int v = hex2(p);
    if (v >= 0 && !is_hex(p[2])) {
      digits = p[0] == ' ' ? 1 : 2;
      in_.skip(2);
      return static_cast<std::uint32_t>(v);
    }
  }
  // A space before one digit or more, at most 8 digits (either case) and
  // what follows them.
  const std::size_t n = in_.window(10);
  const unsigned char* p = in_.data();
  std::size_t i = n >= 2 && p[0] == ' ' && is_hex(p[1]) ? 1 : 0;
  std::uint32_t v;
  const std::size_t count = form::hex_digits<form::HexCase::either>(p, n, i, v, 8);
  if (count == 0) fail(expected(what));
  const bool more = i < n && is_hex(p[i]);
  in_.skip(i);
  if (more) fail(Phrase(Text::at_most_8_digits, {what}));
  digits = static_cast<int>(count);
  return v;
}

inline std::int64_t Rebuild::hex_byte(Text what) {
  const std::uint64_t line = in_.line(), column = in_.column();
  int digits;
  const std::uint32_t v = hex_digits(what, digits);
  if (digits == 8 && v == 0xFFFFFFFFu) return kNoValue;
  if (digits == 4 && v == 0xFFFFu) trovink16(line, column);
  if (v > 0xFF) fail_at(line, column, Phrase(Text::byte_at_most_ff, {what, Slot::hex(v)}));
  return v;
}

inline void Rebuild::trovink16(std::uint64_t line, std::uint64_t column) {
  fail_at(line, column, Text::trovink16);
}

inline void Rebuild::append_decimal(std::string& s, std::int64_t v) {
  if (v < 0) {
    s += '-';
    v = -v;
  }
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) s += digits[--n];
}

inline void Rebuild::check_rest(const std::string& expected) {
  const std::size_t n = expected.size();
  const bool same = in_.window(n + 2) >= n && std::memcmp(in_.data(), expected.data(), n) == 0 &&
                    (in_.eol_at(n) != 0 || in_.peek(n) < 0);
  if (!same && !at_eol()) {  // nothing at all: a line added without the names
    const std::uint64_t line = in_.line(), column = in_.column();
    note(line, column, Phrase(Text::not_what_they_say, {Slot::verbatim(printable(expected))}));
  }
  skip_rest();
}

inline std::string Rebuild::printable(std::string_view s) {
  std::string t;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      t += ch;
    } else {
      t += "\\x";
      append_hex2(t, c);
    }
  }
  return t;
}

}  // namespace trovink::rebuild::detail
