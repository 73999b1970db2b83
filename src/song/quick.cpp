#include "song/quick.h"

#include <cstring>
#include <string_view>

#include "form/numbers.h"
#include "listing/texts.h"

namespace trovink::song {

namespace {

using Byte = unsigned char;

// The words of the system messages that the listing writes right after the
// time column (but F0_sts and F7_sts), in Shift_JIS.
constexpr const char* kSystemWords[] = {
    "\xB8\xB5\xB0\xC0\xB0\xCC\xDA\xB0\xD1\xD2\xAF\xBE\xB0\xBC\xDE",  // ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ
    "\xBF\xDD\xB8\xDE\xCE\xDF\xBC\xDE\xBC\xAE\xDD\xCE\xDF\xB2\xDD\xC0",  // ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ
    "\xBF\xDD\xB8\xDE\xBE\xDA\xB8\xC4",                                  // ｿﾝｸﾞｾﾚｸﾄ
    "\x96\xA2\x92\xE8\x8B\x60",                                          // 未定義
    "partch",
    "\xC1\xAD\xB0\xDD\xD8\xB8\xB4\xBD\xC4",                  // ﾁｭｰﾝﾘｸｴｽﾄ
    "\xC0\xB2\xD0\xDD\xB8\xDE\xB8\xDB\xAF\xB8",              // ﾀｲﾐﾝｸﾞｸﾛｯｸ
    "start",
    "continue",
    "stop",
    "\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)",  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)
};

using form::hex_digit;

bool starts(const Byte* p, std::size_t n, std::size_t at, const char* s, std::size_t k) {
  return at + k <= n && std::memcmp(p + at, s, k) == 0;
}
template <std::size_t K>
bool starts(const Byte* p, std::size_t n, std::size_t at, const char (&s)[K]) {
  return starts(p, n, at, s, K - 1);
}

// The time column "%9ld " (wider with no padding): its value and where the
// word after it begins, 0 where the line has none.
std::size_t time_column(const Byte* p, std::size_t n, std::int64_t& value) {
  std::size_t begin;
  const std::size_t end = form::time_column(p, n, begin, value);
  return end == 0 ? 0 : end + 1;
}

// "%2x" with a space for a leading zero.
int hex2(const Byte* p, std::size_t n, std::size_t at) { return at + 2 > n ? -1 : form::hex2(p + at); }

// The data bytes " %2x" from `at`; how many were read (at most `max`).
std::size_t data_bytes(const Byte* p, std::size_t n, std::size_t at, int* out, std::size_t max) {
  std::size_t k = 0;
  while (k < max && at + 3 <= n && p[at] == ' ' && (out[k] = hex2(p, n, at + 1)) >= 0) {
    ++k;
    at += 3;
  }
  return k;
}


std::int64_t decimal(const Byte* p, std::size_t n, std::size_t at) {
  std::int64_t v = 0;
  const bool minus = at < n && p[at] == '-';
  if (minus) ++at;
  while (at < n && p[at] >= '0' && p[at] <= '9') v = v * 10 + (p[at++] - '0');
  return minus ? -v : v;
}

}  // namespace

QuickReader::QuickReader(Words words) {
  for (const char* w : kSystemWords) {
    if (words == Words::shift_jis) {
      system_words_.emplace_back(w);
      continue;
    }
    const std::size_t k = std::strlen(w);
    std::string u(texts::kMaxGrowth * k + 8, '\0');
    const char* e = texts::decode_words(reinterpret_cast<const Byte*>(w), k, texts::Texts::automatic, u.data());
    u.resize(static_cast<std::size_t>(e - u.data()));
    system_words_.push_back(u);
  }
}

void QuickReader::reset() {
  in_header_ = true;
  total_ = any_track_ = false;
  format_ = 1;
  division_ = 0;
  track_ = -1;
  track_index_ = 0;
  total_tick_ = 0;
  running_ = kind_ = Kind::none;
  tick_ = 0;
  channel_ = -1;
  meta_type_ = -1;
}

bool QuickReader::event(const Byte* p, std::size_t n, EventLine& out) {
  std::int64_t time = 0;
  const std::size_t i = time_column(p, n, time);
  if (i == 0 || i >= n) return false;
  Kind kind = Kind::none;
  std::int8_t channel = -1;
  std::int32_t meta_type = -1;
  if (p[i] == 'c' && starts(p, n, i, "ch=")) {
    if (!(i + 4 < n && hex_digit(p[i + 3]) >= 0 && p[i + 4] == ' ')) return false;
    channel = static_cast<std::int8_t>(hex_digit(p[i + 3]));
    const bool running = starts(p, n, i + 5, "-----");
    kind = i + 10 <= n ? channel_kind(p + i + 5, running_) : Kind::none;
    if (!running) running_ = kind;
  } else if (starts(p, n, i, "meta ")) {
    kind = Kind::meta;
    if (starts(p, n, i + 5, "t=x")) {
      const int type = hex2(p, n, i + 8);
      meta_type = type;
      // " l=x 3 tempo  =  7 a1 20 (500000)", " l=x 4 beat   =  4  2 18  8".
      if ((type == 0x51 || type == 0x58) && starts(p, n, i + 10, " l=x")) {
        const int length = hex2(p, n, i + 14);
        int b[4];
        if (type == 0x51 && length == 3 && starts(p, n, i + 16, " tempo  =") && data_bytes(p, n, i + 25, b, 3) == 3)
          out.tempo = static_cast<std::uint32_t>(b[0] << 16 | b[1] << 8 | b[2]);
        if (type == 0x58 && length == 4 && starts(p, n, i + 16, " beat   =") && data_bytes(p, n, i + 25, b, 4) == 4) {
          out.numerator = b[0];
          out.power = b[1];
        }
      }
    }
  } else if (starts(p, n, i, "F0_sts") || starts(p, n, i, "F7_sts")) {
    kind = Kind::exclusive;
  } else if (starts(p, n, i, "---- -----")) {
    kind = starts(p, n, i + 10, " c=") ? Kind::system : Kind::none;
  } else if (starts(p, n, i, "----------")) {
    kind = Kind::none;  // a track's end right after the time column
  } else {
    bool system = false;
    for (const std::string& w : system_words_) system = system || starts(p, n, i, w.data(), w.size());
    if (!system) return false;
    kind = Kind::system;
  }
  timed(time, kind, channel, meta_type);
  out.role = Role::event;
  return true;
}

void QuickReader::read(const Byte* p, std::size_t n, EventLine& out) {
  out.line.message = listing::kNone;
  out.tempo = 0;
  out.numerator = -1;
  out.key_sharps = -128;
  out.port = -1;
  if (n != 0 && p[0] == ' ' && event(p, n, out)) {
    // (the common case first)
  } else if (starts(p, n, 0, "filename=")) {
    reset();
    out.role = Role::header;
  } else if (in_header_) {
    out.role = Role::header;
    const std::size_t at = starts(p, n, 0, "header errer") ? 12 : 0;
    if (starts(p, n, at, "format  =")) format_ = decimal(p, n, at + 9);
    if (starts(p, n, 0, "division=")) division_ = static_cast<std::uint32_t>(decimal(p, n, 9)) & 0xFFFF;
    if (starts(p, n, 0, "mode    =total time")) total_ = true;
    if (n == 10 && starts(p, n, 0, "----------")) in_header_ = false;
    if (starts(p, n, 0, "trovink")) out.role = Role::message;
  } else if (starts(p, n, 0, "track ") && std::memchr(p, ' ', n) != nullptr &&
             std::strstr(std::string(reinterpret_cast<const char*>(p), std::min<std::size_t>(n, 48)).c_str(),
                         " data length=") != nullptr) {
    if (any_track_) ++track_index_;
    any_track_ = true;
    track_ = decimal(p, n, 6);
    total_tick_ = 0;
    running_ = Kind::none;
    out.role = Role::track_header;
  } else if (starts(p, n, 0, "track ") &&
             std::string_view(reinterpret_cast<const char*>(p), n).find("trovink") != std::string_view::npos) {
    out.role = Role::message;  // "track N" and a message: the chunk header could not be read
  } else if (starts(p, n, 0, "---------- track ")) {
    out.role = Role::track_end;
  } else if (starts(p, n, 0, "trovink")) {
    out.role = Role::message;
  } else if (n != 0 && event(p, n, out)) {
    // an event line that does not begin with a space: a time of ten digits
  } else {
    out.role = track_ >= 0 ? Role::event_more : Role::other;
  }
  out.track = track_;
  out.track_index = track_index_;
  out.tick = tick_;
  out.kind = kind_;
  out.channel = channel_;
  out.meta_type = meta_type_;
  if (out.role != Role::event && out.role != Role::event_more) {
    out.kind = Kind::none;
    out.channel = -1;
  }
}

}  // namespace trovink::song
