#include "listing/encode.h"

#include <algorithm>

#include "form/words.h"
#include "listing/cp932_table.h"

namespace trovink::texts {

Encoder::Encoder() {
  cp932_.reserve(8000);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    const int row = table::lead_row(static_cast<unsigned char>(lead));
    if (row < 0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::uint16_t cp = table::kCp932Double[row][trail - 0x40];
      if (cp != 0) cp932_.emplace_back(cp, static_cast<std::uint16_t>(lead << 8 | trail));
    }
  }
  // By code point, the first code of each first (stable: code order kept).
  std::stable_sort(cp932_.begin(), cp932_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

namespace {

// The next code point of the UTF-8 at s[i], or 0xFFFFFFFF for a byte that
// is not UTF-8.
std::uint32_t next(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  const int n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
  if (n == 0 || s.size() - i < static_cast<std::size_t>(n)) return 0xFFFFFFFF;
  std::uint32_t cp = c & (0x3F >> n);
  for (int k = 0; k < n; ++k, ++i) {
    const auto d = static_cast<unsigned char>(s[i]);
    if ((d & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = cp << 6 | (d & 0x3F);
  }
  return cp;
}

void utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool Encoder::encode(std::string_view s, Encoding encoding, std::string& out, std::uint32_t& bad, std::size_t& at) const {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t from = i;
    const std::uint32_t cp = next(s, i);
    bad = cp;
    at = from;
    if (cp == 0xFFFFFFFF || cp == 0xFFFD) return false;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    switch (encoding) {
      case Encoding::utf8:
        utf8(cp, out);
        continue;
      case Encoding::windows1252: {
        if (cp >= 0xA0 && cp <= 0xFF) {
          out += static_cast<char>(cp);
          continue;
        }
        int b = -1;
        for (int k = 0; k < 32; ++k)
          if (table::kCp1252High[k] == cp && cp != 0xFFFD) b = 0x80 + k;
        if (b < 0) return false;
        out += static_cast<char>(b);
        continue;
      }
      case Encoding::ascii:
      case Encoding::shift_jis: {
        if (cp >= 0xFF61 && cp <= 0xFF9F) {  // half-width katakana
          out += static_cast<char>(cp - 0xFF61 + 0xA1);
          continue;
        }
        const auto it = std::lower_bound(cp932_.begin(), cp932_.end(), std::make_pair(static_cast<std::uint16_t>(cp), std::uint16_t{0}),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (cp > 0xFFFF || it == cp932_.end() || it->first != cp) return false;
        out += static_cast<char>(it->second >> 8);
        out += static_cast<char>(it->second & 0xFF);
        continue;
      }
    }
  }
  return true;
}

const char* name_of(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf8:
      return "UTF-8";
    case Encoding::windows1252:
      return "Windows-1252";
    default:
      return "Shift_JIS";
  }
}

namespace {

// A line that begins as an event's ("%9ld " and more), a track-end line or
// a track header: no text runs on over it.
bool ends_text(std::string_view line) {
  if (line.starts_with("---------- ") || line.starts_with("track ")) return true;
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (line[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return i > digits && i + 1 < line.size() && line[i] == ' ' && line[i + 1] != ' ';
}

}  // namespace

std::size_t TextPlaces::text_begin(std::string_view line) {
  if (first_) {
    first_ = false;
    std::size_t bom = line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    in_text_ = false;
    return line.substr(bom).starts_with("filename=") ? bom + 9 : line.size();
  }
  for (const std::string_view label : {std::string_view("form  type="), std::string_view("chunk ID=")})
    if (line.starts_with(label)) {
      in_text_ = false;
      return label.size();
    }
  const bool event = ends_text(line);
  if (event && line.find(" meta t=x") != std::string_view::npos) {
    // The first text label: the text follows it (to the line's end, and
    // maybe over the next lines).
    std::size_t best = std::string_view::npos;
    for (const form::MetaLabel& l : form::kMetaLabels) {
      if (!l.text) continue;
      const std::size_t at = line.find(l.label);
      if (at != std::string_view::npos && at + l.label.size() < best) best = at + l.label.size();
    }
    in_text_ = best != std::string_view::npos;
    return in_text_ ? best : line.size();
  }
  if (in_text_ && !event) return 0;
  in_text_ = false;
  return line.size();
}

}  // namespace trovink::texts
