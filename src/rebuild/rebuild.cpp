// The rebuild: the listing read in trovink's own order, one read of the file
// at a time.
//
// trovink prints each value after it has read it, and prints a track-end
// line at the read that passes a track's declared end.  So the rebuild walks
// the same steps: where trovink read a byte, the listing holds either
// nothing more (a read whose value is printed later, as the bytes of a
// variable-length quantity or a meta event's data) or the track-end line of
// that read, and then the field that shows the value.  Each value goes into
// the file as it is parsed; lengths are patched in once their bytes are
// known.
#include "rebuild/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "decode/channel_names.h"
#include "rebuild/cursor.h"
#include "rebuild/file_bytes.h"
#include "listing/listing_lines.h"
#include "decode/tables.h"

namespace trovink::rebuild {

namespace {

// The listing is not one that trovink wrote: the run stops at this place.
struct ListingError {
  std::uint64_t line;
  std::uint64_t column;
  std::string message;
};

// A track ended and the header announces another: the event being read is
// abandoned, as trovink abandoned it, and the next track's header follows.
struct Resume {};

constexpr std::int64_t kNoValue = -1;  // a value shown for the end of input

// The kind words of the system messages in Shift_JIS, as trovink prints them.
constexpr std::string_view kQuarterFrame = "\xB8\xB5\xB0\xC0\xB0\xCC\xDA\xB0\xD1\xD2\xAF\xBE\xB0\xBC\xDE";  // ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ
constexpr std::string_view kSongPosition =
    "\xBF\xDD\xB8\xDE\xCE\xDF\xBC\xDE\xBC\xAE\xDD\xCE\xDF\xB2\xDD\xC0";                   // ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ
constexpr std::string_view kSongSelect = "\xBF\xDD\xB8\xDE\xBE\xDA\xB8\xC4";               // ｿﾝｸﾞｾﾚｸﾄ
constexpr std::string_view kUndefined = "\x96\xA2\x92\xE8\x8B\x60";                        // 未定義
constexpr std::string_view kTuneRequest = "\xC1\xAD\xB0\xDD\xD8\xB8\xB4\xBD\xC4";          // ﾁｭｰﾝﾘｸｴｽﾄ
constexpr std::string_view kTimingClock = "\xC0\xB2\xD0\xDD\xB8\xDE\xB8\xDB\xAF\xB8";      // ﾀｲﾐﾝｸﾞｸﾛｯｸ
constexpr std::string_view kActiveSensing = "\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)";  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)

// The same words as trovink-utf8 shows them: a listing converted to UTF-8.
constexpr std::string_view kUndefinedUtf8 = "\xE6\x9C\xAA\xE5\xAE\x9A\xE7\xBE\xA9";  // 未定義
constexpr bool utf8_halfwidth_lead(int a, int b) { return a == 0xEF && (b == 0xBD || b == 0xBE); }
// The words of the names that trovink prints after the fields in Shift_JIS,
// in UTF-8: one of them in a listing tells that it was converted.
constexpr std::string_view kOwnWordsUtf8[] = {
    kUndefinedUtf8,
    "\xE6\xB1\x8E\xE7\x94\xA8\xE6\x93\x8D\xE4\xBD\x9C",  // 汎用操作
    "\xEF\xBE\x8E\xEF\xBE\x9E\xEF\xBD\xB2\xEF\xBD\xBD\xEF\xBE\x98\xEF\xBD\xBB\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x8C\xEF\xBE\x9E",  // ﾎﾞｲｽﾘｻﾞｰﾌﾞ
    "\xE6\xB6\xB2\xE6\x99\xB6\xE8\xA1\xA8\xE7\xA4\xBA",  // 液晶表示
    "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x80\xE8\xA6\x81\xE6\xB1\x82",  // ﾃﾞｰﾀ要求
    "\xEF\xBC\xB0\xEF\xBC\xB0\xEF\xBC\xA7",  // ＰＰＧ
    "\xEF\xBC\xAA\xEF\xBC\xA5\xEF\xBC\xAE",  // ＪＥＮ
    "\xE6\x98\x8E\xE5\x89\xB5\xE7\xA4\xBE",  // 明創社
    "\xE6\x98\x9F\xE9\x87\x8E\xE6\xA5\xBD\xE5\x99\xA8",  // 星野楽器
    "\xE6\x97\xA5\xE4\xBC\xB8\xE9\x9F\xB3\xE6\xB3\xA2\xE8\xA3\xBD\xE4\xBD\x9C\xE6\x89\x80",  // 日伸音波製作所
    "\xEF\xBD\xBC\xEF\xBD\xBD\xEF\xBE\x83\xEF\xBE\x91\xEF\xBE\x8C\xEF\xBE\x9F\xEF\xBE\x9B\xEF\xBE\x80\xEF\xBE\x9E\xEF\xBD\xB8\xEF\xBE\x84",  // ｼｽﾃﾑﾌﾟﾛﾀﾞｸﾄ
};
constexpr std::string_view kConverted =
    "this listing was converted to UTF-8 (by trovink-utf8 or an editor): trovink-midi reads trovink's own "
    "listing, in Shift_JIS as trovink wrote it; list the MIDI file again with trovink, or convert the listing "
    "back (iconv -f UTF-8 -t CP932)";

// The meta labels, by type; every other type is "other  =".
enum class Form { text, listing };
struct MetaKind {
  int type;
  std::string_view label;
  Form form;
};
constexpr MetaKind kMetaKinds[] = {
    {0x00, "seq_ptn=", Form::listing}, {0x01, "txt_dat=", Form::text},    {0x02, "cpright=", Form::text},
    {0x03, "track_n=", Form::text},    {0x04, "inst_nm=", Form::text},    {0x05, "lyric  =", Form::text},
    {0x06, "marker =", Form::text},    {0x07, "cue_pnt=", Form::text},    {0x08, "undefin=", Form::text},
    {0x20, "channel=", Form::listing}, {0x21, "port_No=", Form::listing}, {0x2F, "endtrack", Form::listing},
    {0x51, "tempo  =", Form::listing}, {0x54, "smpte  =", Form::listing}, {0x58, "beat   =", Form::listing},
    {0x59, "scale  =", Form::listing}, {0x7F, "original", Form::listing}, {-2, "other  =", Form::listing},
};
std::string_view label_of(std::int64_t type) {
  for (const MetaKind& k : kMetaKinds)
    if (k.type == type) return k.label;
  return "other  =";
}

constexpr std::size_t kMetaShown = 1023;  // the most data bytes a meta line shows

int vlq_size(std::uint32_t v) {
  int n = 1;
  while (n < 5 && (v >> (7 * n)) != 0) ++n;
  return n;
}

bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// "%2x" of a byte at q (a space pads one digit): its value, or -1.
[[gnu::always_inline]] inline int hex2(const unsigned char* q) {
  static constexpr auto kHex = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = -1;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return t;
  }();
  const int high = q[0] == ' ' ? 0 : kHex[q[0]];
  const int low = kHex[q[1]];
  return (high | low) < 0 ? -1 : high << 4 | low;
}

void append_hex2(std::string& s, unsigned v) {
  constexpr char kDigits[] = "0123456789abcdef";
  s += kDigits[(v >> 4) & 15];
  s += kDigits[v & 15];
}

class Rebuild {
 public:
  Rebuild(const Options& options, std::string_view name, Source& listing, Sink& diagnostics)
      : options_(options), name_(name), in_(listing), diagnostics_(diagnostics), file_(options.max_output, !options.check) {}

  void run() {
    first_line();
    if (!header()) return finish();
    tracks();
    finish();
  }

  const FileBytes& file() const { return file_; }
  std::uint64_t text_end_line() const { return text_end_line_; }
  Outcome outcome;

  // An error at the cursor: what was expected, and what stands there.
  [[noreturn]] void fail(std::string expected) { fail_at(in_.line(), in_.column(), expected + ", found " + found()); }
  [[noreturn]] void fail_at(std::uint64_t line, std::uint64_t column, std::string message) {
    throw ListingError{line, column, std::move(message)};
  }
  void message(std::uint64_t line, std::uint64_t column, const char* kind, const std::string& text) {
    std::string m = "trovink-midi: ";
    m.append(name_);
    if (line != 0) {  // a message with no place in the listing has none
      m += ':';
      m += std::to_string(line);
      m += ':';
      m += std::to_string(column);
    }
    m += ": ";
    m += kind;
    m += ": ";
    m += text;
    m += '\n';
    diagnostics_.write(m.data(), m.size());
  }

 private:
  // --- messages ------------------------------------------------------------

  // A note on what the listing does not carry and the rebuild filled in
  // ("what: how it was filled in"): under --strict an error, which fills
  // nothing in.
  void fill_note(std::uint64_t line, std::uint64_t column, const std::string& text) {
    if (options_.strict) {
      const std::size_t how = text.rfind(": ");
      fail_at(line, column, text.substr(0, how) + ": the listing does not carry it (--strict)");
    }
    note(line, column, text);
  }
  // A value that a MIDI file cannot hold as it is (a status byte among a
  // message's data, a delta time beyond the variable-length numbers'
  // range), which damaged files hold and their listings show: written as
  // listed, with a note; under --strict an error.
  void value_note(std::uint64_t line, std::uint64_t column, const std::string& text) {
    if (options_.strict) fail_at(line, column, text + " (--strict)");
    note(line, column, text + ": written as listed");
  }
  void data_byte_note(std::uint64_t line, std::uint64_t column, std::int64_t v, const char* where) {
    if (v < 0x80) return;
    value_note(line, column,
               "the data byte " + hex_text(static_cast<std::uint32_t>(v)) + " is 80 or more, a status byte inside " +
                   where);
  }
  // A note on an edit: what the rebuild made of it.
  void note(std::uint64_t line, std::uint64_t column, const std::string& text) {
    message(line, column, "note", text);
    ++outcome.notes;
  }

  // What stands at the cursor, for a message.
  std::string found() {
    if (in_.at_end()) return "the end of the listing";
    if (in_.eol_at(0) != 0) return "the end of the line";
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
    return s;
  }

  // --- the pieces of a line -------------------------------------------------

  template <std::size_t N>
  void expect(const char (&text)[N], const char* what) {
    if (!in_.take(text)) [[unlikely]]
      fail(std::string("expected ") + what);
  }
  bool at_eol() { return in_.eol_at(0) != 0 || in_.at_end(); }
  // A blank line that an editor added at the end of the listing: taken.
  void take_trailing_blank() {
    const std::size_t e = in_.eol_at(0);
    if (e != 0 && in_.peek(e) < 0) in_.take_eol(e);
  }
  // The line end; a last line without one is accepted.
  void expect_eol() {
    const std::size_t e = in_.eol_at(0);
    if (e != 0) {
      in_.take_eol(e);
      return;
    }
    if (in_.at_end()) return;
    fail("expected the end of the line");
  }
  // Skips what is printed after the fields (names, which are not read) up
  // to the line end, and takes the line end.
  void skip_rest() {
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
  // The names after a line's fields, [p, p + n): one of the program's own
  // words in UTF-8 stops the run.
  void own_words(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != 0xE6 && p[i] != 0xEF) continue;
      for (const std::string_view w : kOwnWordsUtf8)
        if (n - i >= w.size() && std::memcmp(p + i, w.data(), w.size()) == 0)
          fail_at(in_.line(), in_.column() + i, std::string(kConverted));
    }
  }

  // A signed decimal number after optional spaces: "%d", "%3d", "%9ld".
  std::int64_t decimal(const char* what, std::int64_t lo, std::int64_t hi) {
    // The common case, a few digits after the padding, straight from the
    // window.
    if (in_.window(24) == 24) {
      const unsigned char* p = in_.data();
      std::size_t i = 0;
      std::uint64_t eight;
      std::memcpy(&eight, p, 8);
      if (eight == 0x2020202020202020ull) i = 8;
      while (i < 12 && p[i] == ' ') ++i;
      if (is_digit(p[i])) {
        std::int64_t v = 0;
        std::size_t k = i;
        while (k < i + 9 && is_digit(p[k])) v = v * 10 + (p[k++] - '0');
        if (!is_digit(p[k]) && v >= lo && v <= hi) {
          in_.skip(k);
          return v;
        }
      }
    }
    while (in_.peek() == ' ') in_.skip(1);
    const std::uint64_t line = in_.line(), column = in_.column();
    bool minus = false;
    if (in_.peek() == '-') {
      minus = true;
      in_.skip(1);
    }
    if (!is_digit(in_.peek())) fail(std::string("expected ") + what);
    std::int64_t v = 0;
    int digits = 0;
    while (is_digit(in_.peek())) {
      if (++digits > 12) fail_at(line, column, std::string(what) + " out of range");
      v = v * 10 + (in_.peek() - '0');
      in_.skip(1);
    }
    if (minus) v = -v;
    if (v < lo || v > hi)
      fail_at(line, column,
              std::string(what) + " out of range: " + std::to_string(v) + " is not within " + std::to_string(lo) +
                  " to " + std::to_string(hi));
    return v;
  }

  // Hexadecimal digits, "%2x" or "%2lx" (a space pads one digit): the value,
  // with `digits` set to their number.
  std::uint32_t hex_digits(const char* what, int& digits) {
    // A byte, "%2x": the common case, straight from the window.
    if (in_.window(3) == 3) {
      const unsigned char* p = in_.data();
      if (p[0] == ' ' && is_hex(p[1]) && !is_hex(p[2])) {
        digits = 1;
        in_.skip(2);
        return static_cast<std::uint32_t>(hex_value(p[1]));
      }
      if (is_hex(p[0]) && is_hex(p[1]) && !is_hex(p[2])) {
        digits = 2;
        in_.skip(2);
        return static_cast<std::uint32_t>(hex_value(p[0]) << 4 | hex_value(p[1]));
      }
    }
    if (in_.peek() == ' ' && is_hex(in_.peek(1))) in_.skip(1);
    if (!is_hex(in_.peek())) fail(std::string("expected ") + what);
    std::uint64_t v = 0;
    digits = 0;
    while (is_hex(in_.peek())) {
      if (++digits > 8) fail(std::string(what) + " of at most 8 hexadecimal digits");
      v = v << 4 | static_cast<unsigned>(hex_value(in_.peek()));
      in_.skip(1);
    }
    return static_cast<std::uint32_t>(v);
  }
  // A byte in hexadecimal, or ffffffff for the end of input (kNoValue).
  std::int64_t hex_byte(const char* what) {
    const std::uint64_t line = in_.line(), column = in_.column();
    int digits;
    const std::uint32_t v = hex_digits(what, digits);
    if (digits == 8 && v == 0xFFFFFFFFu) return kNoValue;
    if (digits == 4 && v == 0xFFFFu) trovink16(line, column);
    if (v > 0xFF) fail_at(line, column, std::string(what) + ": a byte is at most ff, found " + hex_text(v));
    return v;
  }
  static std::string hex_text(std::uint32_t v) {
    std::string s;
    bool any = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 15;
      if (d != 0 || any || shift == 0) {
        s += "0123456789abcdef"[d];
        any = true;
      }
    }
    return s;
  }
  [[noreturn]] void trovink16(std::uint64_t line, std::uint64_t column) {
    fail_at(line, column,
            "this is a listing of trovink16 (16-bit widths), which trovink-midi does not rebuild: list the file with "
            "trovink");
  }

  // --- the first line and the header ---------------------------------------

  void first_line() {
    if (!in_.looking_at("filename=")) fail("expected the line filename=... that begins trovink's listing");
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

  // A file name that holds line feeds goes on over the next lines, up to
  // the line that plainly follows it (the rule of listing_lines.h).
  void name_lines(std::size_t shown) {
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

  // A fatal message of trovink's where the file ended or was not a MIDI file.
  bool cant_read() {
    if (!in_.take("trovink:can't read")) return false;
    ending_line_ = in_.line();
    expect_eol();
    listing_must_end();
    return true;
  }
  void listing_must_end() {
    take_trailing_blank();
    if (!in_.at_end()) fail("expected the end of the listing after trovink's message");
  }
  bool not_midi() {
    if (!in_.looking_at("trovink:this file is not midi file")) return false;
    const std::uint64_t line = in_.line(), column = in_.column();
    in_.skip(std::strlen("trovink:this file is not midi file"));
    ending_line_ = in_.line();
    expect_eol();
    listing_must_end();
    fill_note(line, column, "the bytes after the chunk that is not MIDI are not in the listing: none written");
    return true;
  }

  // Four bytes printed with "%c" (a line feed as a line end).
  void raw4(unsigned char out[4]) {
    for (int i = 0; i < 4; ++i) {
      const std::size_t e = in_.eol_at(0);
      if (e != 0) {
        out[i] = '\n';
        in_.take_eol(e);
      } else if (in_.at_end()) {
        fail("expected 4 bytes of a chunk identifier");
      } else {
        out[i] = static_cast<unsigned char>(in_.peek());
        in_.skip(1);
      }
    }
  }

  // "chunk size=%ld:" and its four bytes; returns the number.
  std::int64_t riff_size_line() {
    expect("chunk size=", "the line chunk size=...");
    const std::uint64_t line = in_.line(), column = in_.column();
    const std::int64_t v = decimal("a chunk size", INT32_MIN, INT32_MAX);
    expect(":", "\":\" after the chunk size");
    std::uint32_t bytes = 0;
    for (int i = 0; i < 4; ++i) {
      expect(" ", "a byte of the chunk size");
      const std::int64_t b = hex_byte("a byte of the chunk size");
      if (b < 0) fail_at(line, column, "a chunk size's byte cannot be the end of input");
      bytes |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    if (bytes != static_cast<std::uint32_t>(v))
      note(line, column,
           "the chunk size " + std::to_string(v) + " and its bytes differ: the number is taken");
    expect_eol();
    return v;
  }

  // The RIFF wrapper and the header chunk; false when the listing ends there.
  bool header() {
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
      expect("form  type=", "the line form  type=...");
      unsigned char id[4];
      raw4(id);
      file_.put(id, 4);
      expect_eol();
      if (cant_read()) return false;
      expect("chunk ID=", "the line chunk ID=...");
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
      fill_note(line, column, "the 4 bytes that are not MThd are not in the listing: written as 00 00 00 00");
      not_midi();
      return false;
    }
    expect("standard MIDI file", "the line standard MIDI file");
    expect_eol();
    static constexpr unsigned char kMThd[4] = {'M', 'T', 'h', 'd'};
    file_.put(kMThd, 4);
    if (cant_read()) return false;
    expect("header length=", "the line header length=...");
    const std::uint64_t length_line = in_.line(), length_column = in_.column();
    std::int64_t length = decimal("a header length", 0, 255);
    expect_eol();
    const std::uint64_t field_at = file_.size();
    file_.put(0);
    file_.put(0);
    file_.put(0);
    const std::uint64_t length_at = file_.size();
    file_.put(static_cast<unsigned char>(length));
    const bool short_header = length < 6;
    if (short_header) expect("header errer", "\"header errer\" after a header length below 6");
    if (cant_read()) return false;
    expect("format  =", "the line format  =...");
    const std::int64_t format = decimal("a format", 0, 255);
    expect_eol();
    // With a header of one byte, the format shown is the second byte of the
    // header length field, left where the header was read.
    if (length < 2) {
      const unsigned char b = static_cast<unsigned char>(format);
      file_.patch(field_at + 1, &b, 1);
    }
    expect("track   =", "the line track   =...");
    const std::int64_t count = decimal("a track count", 0, 255);
    expect_eol();
    expect("division=", "the line division=...");
    const std::uint64_t division_line = in_.line(), division_column = in_.column();
    if (in_.peek() == '-') trovink16(division_line, division_column);
    const std::int64_t division = decimal("a division", 0, 65535);
    expect_eol();
    if (in_.take("mode    =delta time")) {
      total_time_ = false;
    } else if (in_.take("mode    =total time")) {
      total_time_ = true;
    } else {
      fail("expected the line mode    =delta time or mode    =total time");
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
      if (!(a == ' ' || is_hex(a)) || !is_hex(b)) fail("expected the further header bytes, two hexadecimal digits each");
      file_.put(static_cast<unsigned char>((a == ' ' ? 0 : hex_value(a)) << 4 | hex_value(b)));
      in_.skip(2);
      ++extra;
    }
    expect_eol();
    if (!short_header && 6 + extra != length) {
      if (6 + extra > 255) fail_at(length_line, length_column, "more than 249 further header bytes");
      note(length_line, length_column,
           "the header length " + std::to_string(length) + " and the " + std::to_string(extra) +
               " further header bytes differ: written as " + std::to_string(6 + extra));
      length = 6 + extra;
      const unsigned char b = static_cast<unsigned char>(length);
      file_.patch(length_at, &b, 1);
    } else if (short_header && extra != 0) {
      fail_at(length_line, length_column, "further header bytes after a header length below 6");
    }
    smf_listed_ += 8 + length;
    smf_written_ += 8 + length;
    expect("----------", "the line ---------- that ends the header");
    expect_eol();
    track_count_ = count;
    return true;
  }

  // --- tracks ----------------------------------------------------------------

  // The lines after a track's end where the next track's header is due.
  bool track_header() {
    take_trailing_blank();
    if (in_.at_end()) fail("expected the header of track " + std::to_string(track_number_));
    if (cant_read()) return false;
    if (chunk_not_track()) return false;
    const std::uint64_t line = in_.line(), column = in_.column();
    expect("track ", "the line track N data length=...");
    // trovink16 counts tracks in 16 bits: past 32767 comes -32768.
    if (in_.peek() == '-') trovink16(in_.line(), in_.column());
    decimal("a track number", 0, INT64_MAX);
    static constexpr unsigned char kMTrk[4] = {'M', 'T', 'r', 'k'};
    file_.put(kMTrk, 4);
    if (cant_read()) return false;
    expect(" data length=", "\" data length=\"");
    declared_ = decimal("a track length", INT32_MIN, INT32_MAX);
    expect_eol();
    track_line_ = line;
    track_column_ = column;
    length_at_ = file_.size();
    file_.put(0);
    file_.put(0);
    file_.put(0);
    file_.put(0);
    reads_ = 0;
    in_track_ = true;
    running_status_ = 0;
    channel_status_ = 0;
    total_ = 0;
    return true;
  }

  // The four bytes where a track chunk was due, printed up to a NUL, and
  // trovink's message that the file is not MIDI.
  bool chunk_not_track() {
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
      fill_note(line, column,
                "the chunk identifier is shown up to its NUL: the " + std::to_string(3 - bytes) +
                    " bytes after the NUL written as 00");
    not_midi();
    return true;
  }

  void tracks() {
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

  // The track's length, now that its end is known: `counted` reads of
  // track data stood before the read that passed its end.
  void end_track(std::int64_t counted) {
    std::int64_t length = declared_;
    if (!(declared_ == counted || (declared_ < 0 && counted == 0))) {
      length = counted;
      // An edit; or, with fewer bytes than declared, variable-length
      // numbers of the file written with more bytes than they need (which
      // the listing does not show), or with more, a text's line feed taken
      // for its end.
      outcome.lengths_disagree = true;
      note(track_line_, track_column_,
           "track " + std::to_string(track_number_) + ": the header says " + std::to_string(declared_) +
               " bytes, the listing holds " + std::to_string(counted) + ": written as " + std::to_string(counted) +
               (declared_ > counted ? " (unless edited, the file has a variable-length number written with more "
                                      "bytes than it needs)"
                                    : ""));
    }
    close_track(length);
  }
  // The listing ended inside the track, before its end line: the file was
  // cut short there, and the declared length stays if it reaches so far.
  void end_track_cut() {
    const std::int64_t reads = static_cast<std::int64_t>(reads_) + (end_of_input_ ? 0 : 1);
    std::int64_t length = declared_;
    if (declared_ < reads) {
      length = reads;
      note(track_line_, track_column_,
           "track " + std::to_string(track_number_) + ": the header says " + std::to_string(declared_) +
               " bytes, but the listing goes on beyond them with no end of the track: written as " +
               std::to_string(reads));
    }
    const std::uint64_t held = file_.size() - (length_at_ + 4);  // the track's data bytes written
    std::string cut;
    if (length >= 0 && held < static_cast<std::uint64_t>(length)) {
      // As trovink tells of such a file.
      cut = "the file ends inside track " + std::to_string(track_number_) + " of " + std::to_string(track_count_) +
            " (" + std::to_string(held) + " of " + std::to_string(length) +
            " data bytes), as the listing does: it was cut short";
    } else if (track_number_ + 1 < track_count_) {
      // The track's end line, and the tracks after it, are missing.
      cut = "the listing ends inside track " + std::to_string(track_number_) + " of " +
            std::to_string(track_count_) + ", before its end line: it was cut short";
    }
    if (!cut.empty()) {
      if (options_.strict || options_.check) fail_at(in_.line(), in_.column(), cut);
      message(in_.line(), in_.column(), "warning", cut);
    }
    close_track(length);
  }
  void close_track(std::int64_t length) {
    file_.patch_be32(length_at_, static_cast<std::uint32_t>(length));
    smf_listed_ += 8 + declared_;
    smf_written_ += 8 + length;
    in_track_ = false;
  }

  // The track-end lines that stand here; returns how many.
  std::uint64_t end_lines() {
    std::uint64_t n = 0;
    while (in_.looking_at("---------- track ")) {
      in_.skip(17);
      if (in_.peek() == '-') trovink16(in_.line(), in_.column());
      decimal("a track number", INT64_MIN, INT64_MAX);
      expect(" end", "\" end\" after the track number");
      ending_line_ = in_.line();
      expect_eol();
      ++n;
    }
    return n;
  }

  // One read of the file whose value is printed right after it: the
  // track-end line of that read, if any.
  void read1() {
    ++reads_;
    if (in_.peek() != '-') [[likely]]
      return;
    const std::uint64_t n = end_lines();
    if (n == 0) return;
    if (n > 1) fail("expected a field after a track-end line, one line per byte read");
    passed_end(1, static_cast<std::int64_t>(reads_) - 1);
  }
  // `n` track-end lines, the first of them printed by the read after
  // `counted` reads of the track.
  void passed_end(std::uint64_t n, std::int64_t counted) {
    if (!in_track_) return;  // after the last track every read prints one
    end_track(counted);
    ++track_number_;
    if (track_number_ < track_count_) {
      if (n > 1) fail("expected the header of track " + std::to_string(track_number_));
      throw Resume{};
    }
    past_last_ = true;
  }
  // A hidden run of reads (a variable-length quantity, a meta event's data)
  // after which `n` track-end lines stand, in a track that another follows:
  // how many of the run's reads came before the end, from the declared
  // length, at most `most`.
  std::int64_t hidden_before_end(std::int64_t most) {
    const std::int64_t h = declared_ - static_cast<std::int64_t>(reads_);
    if (h < 0 || h > most) return 0;
    return h;
  }
  bool more_tracks_due() const { return in_track_ && track_number_ + 1 < track_count_; }

  // A value shown for the end of input: nothing more of the file, and the
  // listing ends with this line.
  void end_of_input() { end_of_input_ = true; }
  void after_line() {
    if (end_of_input_) take_trailing_blank();
    if (end_of_input_ && !in_.at_end()) fail("expected the end of the listing after a value shown for the end of input");
  }

  void events() {
    for (;;) {
      // The delta time: a hidden run of reads, shown after them.
      const bool after_end_of_track = ended_track_;
      ended_track_ = false;
      const std::uint64_t n = quantity_reads("of a delta time", after_end_of_track);
      take_trailing_blank();
      if (in_.at_end() || in_.looking_at("trovink:")) {
        // The file ended at a delta time: each line but the last stood for
        // a byte of it (bit 7 set) read past a track's end, and the reads
        // before the end come from the declared length.
        if (n > 0) {
          std::uint64_t bytes = n - 1;
          std::int64_t before_end = 0;
          if (in_track_ && !after_end_of_track) before_end = hidden_before_end(INT64_MAX);
          if (before_end > 0) hidden_note(static_cast<std::uint64_t>(before_end), "of a delta time");
          bytes += static_cast<std::uint64_t>(before_end);
          file_.fill(0x80, bytes);
          passed_end(n, static_cast<std::int64_t>(quantity_before_) + before_end);
        }
        cut_line();
        if (in_track_) end_track_cut();
        if (!in_.at_end() && !cant_read()) fail("expected an event line");
        return;
      }
      const std::uint64_t time_line = in_.line(), time_column = in_.column();
      if (!(in_.peek() == ' ' || in_.peek() == '-' || is_digit(in_.peek()))) fail("expected an event line");
      const std::int64_t shown = decimal("a time", INT32_MIN, INT32_MAX);
      expect(" ", "a space after the time");
      std::uint32_t delta = static_cast<std::uint32_t>(shown);
      if (total_time_) {
        delta = static_cast<std::uint32_t>(shown) - static_cast<std::uint32_t>(total_);
        if (delta >= (1u << 28))
          fail_at(time_line, time_column,
                  "the time " + std::to_string(shown) +
                      (static_cast<std::int32_t>(delta) < 0
                           ? " is before the time before it (" + std::to_string(total_) + ")"
                           : " is too far after the time before it (" + std::to_string(total_) + ")") +
                      ": a delta time is below 2^28");
      }
      if (!total_time_ && (shown < 0 || shown >= (std::int64_t{1} << 28)))
        value_note(time_line, time_column,
                   "the delta time " + std::to_string(shown) +
                       " is not within 0 to 268435455, what a variable-length number holds: players read its five "
                       "bytes as " + std::to_string(delta));
      total_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(total_) + delta);
      const std::uint64_t size = quantity_size(n, delta);
      quantity_done(n, size);
      file_.vlq(delta, size);
      event(time_line);
      after_line();
    }
  }

  void hidden_note(std::uint64_t count, const char* what) {
    const bool delta = std::strcmp(what, "of a delta time") == 0;
    fill_note(track_line_, track_column_,
              "track " + std::to_string(track_number_) + " ends inside an event: the " + std::to_string(count) +
                  " bytes " + what + " read before its end are not in the listing" +
                  (delta ? " (an End of Track line taken out, unless the file was damaged so)" : "") +
                  ", written as filler");
  }

  // --- events ------------------------------------------------------------------

  void put_status(int status) {
    file_.put(static_cast<unsigned char>(status));
    running_status_ = status;
    if (status < 0xF0) channel_status_ = status;
  }

  // One event line, from the status byte on.
  void event(std::uint64_t line) {
    read1();  // the status byte
    const std::uint64_t column = in_.column();
    if (in_.take("ch=")) {
      int ch;
      if (!is_hex(in_.peek())) fail("expected a channel digit after ch=");
      ch = hex_value(in_.peek());
      in_.skip(1);
      expect(" ", "a space after the channel");
      const int nibble = channel_kind();
      if (nibble > 0) {
        put_status(nibble << 4 | ch);
        read1();  // the first data byte
        return channel_data(nibble, false);
      }
      if (nibble == 0) return running(line, column, ch);
      fail("expected the kind of a channel message (n_off, nt_on, after, contc, progc, c_prs, pitch or -----)");
    }
    if (in_.take("---- -----")) return system_data(line, column);
    if (in_.take("F0_sts")) return exclusive(0xF0);
    if (in_.take("F7_sts")) return exclusive(0xF7);
    if (in_.take("meta ")) return meta();
    if (in_.take(kQuarterFrame)) return system_bytes(0xF1, 1);
    if (in_.take(kSongPosition)) return system_bytes(0xF2, 2);
    if (in_.take(kSongSelect)) return system_bytes(0xF3, 1);
    if (in_.take(kUndefined)) {
      put_status(0xF4);
      fill_note(line, column, "undefined system message F4, F9 or FD: written as F4");
      return expect_eol();
    }
    if (in_.take("partch")) {
      put_status(0xF5);
      read1();
      return partch_value();
    }
    if (in_.take(kTuneRequest)) return system_word(0xF6);
    if (in_.take(kTimingClock)) return system_word(0xF8);
    if (in_.take("start")) return system_word(0xFA);
    if (in_.take("continue")) return system_word(0xFB);
    if (in_.take("stop")) return system_word(0xFC);
    if (in_.take(kActiveSensing)) return system_word(0xFE);
    if (in_.looking_at(kUndefinedUtf8) || utf8_halfwidth_lead(in_.peek(), in_.peek(1)))
      fail_at(in_.line(), in_.column(), std::string(kConverted));
    fail("expected the kind of an event (ch=, ---- -----, F0_sts, F7_sts, meta or a system message)");
  }

  // The kind word of a channel message: its high nibble, 0 for "-----",
  // -1 for none.
  int channel_kind() {
    if (in_.window(5) < 5) return -1;
    const unsigned char* p = in_.data();
    int nibble = -1;
    switch (p[0]) {
      case 'n':
        if (std::memcmp(p, "n_off", 5) == 0) nibble = 0x8;
        else if (std::memcmp(p, "nt_on", 5) == 0) nibble = 0x9;
        break;
      case 'a':
        if (std::memcmp(p, "after", 5) == 0) nibble = 0xA;
        break;
      case 'c':
        if (std::memcmp(p, "contc", 5) == 0) nibble = 0xB;
        else if (std::memcmp(p, "c_prs", 5) == 0) nibble = 0xD;
        break;
      case 'p':
        if (std::memcmp(p, "progc", 5) == 0) nibble = 0xC;
        else if (std::memcmp(p, "pitch", 5) == 0) nibble = 0xE;
        break;
      case '-':
        if (std::memcmp(p, "-----", 5) == 0) nibble = 0;
        break;
      default:
        break;
    }
    if (nibble >= 0) in_.skip(5);
    return nibble;
  }

  void system_word(int status) {
    put_status(status);
    expect_eol();
  }
  // F1, F2, F3: " x%2x" per data byte.
  void system_bytes(int status, int count) {
    put_status(status);
    for (int i = 0; i < count; ++i) {
      read1();
      expect(" x", "\" x\" and a data byte");
      const std::int64_t v = hex_byte("a data byte");
      if (v == kNoValue) end_of_input();
      if (!end_of_input_) file_.put(static_cast<unsigned char>(v));
    }
    expect_eol();
  }
  void partch_value() {
    expect(" c=", "\" c=\" and a data byte");
    const std::int64_t v = decimal("a data byte", -1, 255);
    if (v == -1) end_of_input();
    if (!end_of_input_) file_.put(static_cast<unsigned char>(v));
    expect_eol();
  }

  // "---- -----": a data byte where a status was due and no channel status
  // was in force.
  void system_data(std::uint64_t line, std::uint64_t column) {
    if (in_.looking_at(" c=")) {
      if (running_status_ != 0xF5) {
        note(line, column, "a \" c=\" line with no F5 message before it: written with the status F5");
        put_status(0xF5);
        ++reads_;
      }
      return partch_value();
    }
    expect("running status error ", "\" c=\" or \"running status error\"");
    int digits;
    const std::uint64_t vline = in_.line(), vcolumn = in_.column();
    const std::uint32_t v = hex_digits("a data byte", digits);
    if (digits == 8 && v == 0xFFFFFFFFu) {
      end_of_input();
      return expect_eol();
    }
    if (digits == 4 && v == 0xFFFFu) trovink16(vline, vcolumn);
    if (v >= 0x80) fail_at(vline, vcolumn, "a data byte is below 80, found " + hex_text(v));
    if (running_status_ >= 0x80 && running_status_ < 0xF0)
      note(line, column, "this data byte now follows the channel status in force, and lists as its data");
    file_.put(static_cast<unsigned char>(v));
    expect_eol();
  }

  // "ch=%x -----": a channel message under running status.
  void running(std::uint64_t line, std::uint64_t column, int ch) {
    // Its kind by its first field.
    int kinds = 0;  // the high nibbles its fields fit
    if (in_.looking_at(" k=x")) kinds = 1 << 0x8 | 1 << 0x9 | 1 << 0xA;
    else if (in_.looking_at(" p=")) kinds = 1 << 0xB | 1 << 0xC;
    else if (in_.looking_at(" v=")) kinds = 1 << 0xD;
    else if (in_.looking_at(" l=x")) kinds = 1 << 0xE;
    else fail("expected the fields of a channel message");
    int status = running_status_;
    if (!(status >= 0x80 && status < 0xF0)) status = channel_status_;
    if (status == 0)
      fail_at(line, column, "a running-status line (-----) with no channel status in force before it in its track");
    if ((kinds >> (status >> 4) & 1) == 0)
      fail_at(line, column,
              std::string("a running-status line whose fields are not those of the status in force (") +
                  kind_name(status >> 4) + ")");
    const int wanted = (status & 0xF0) | ch;
    if (wanted != running_status_) {
      note(line, column,
           "the status in force is not " + std::string(kind_name(status >> 4)) + " on channel " + hex_text(ch) +
               ": written with its own status byte");
      put_status(wanted);
      ++reads_;  // a byte the listing did not show as read
    }
    channel_data(status >> 4, true);
  }
  static const char* kind_name(int nibble) {
    static constexpr const char* kNames[] = {"n_off", "nt_on", "after", "contc", "progc", "c_prs", "pitch"};
    return nibble >= 8 && nibble <= 14 ? kNames[nibble - 8] : "?";
  }

  // The data of a channel message after its kind word: the first data byte
  // has been read (read1); `running` tells a running-status line,
  // whose first byte stood where the status was due and must be a data byte.
  void channel_data(int nibble, bool running) {
    auto first = [&](std::int64_t v, std::uint64_t l, std::uint64_t c) {
      if (v == kNoValue) {
        end_of_input();
        return;
      }
      if (running && v >= 0x80) fail_at(l, c, "the first byte of a running-status line is below 80, found " + hex_text(static_cast<std::uint32_t>(v)));
      if (!end_of_input_) {
        data_byte_note(l, c, v, "a channel message");
        file_.put(static_cast<unsigned char>(v));
      }
    };
    auto second = [&](std::int64_t v, std::uint64_t l, std::uint64_t c) {
      if (v == kNoValue) end_of_input();
      if (!end_of_input_) {
        data_byte_note(l, c, v, "a channel message");
        file_.put(static_cast<unsigned char>(v));
      }
    };
    switch (nibble) {
      case 0x8:
      case 0x9:
      case 0xA: {
        if (note_fields(nibble)) return;
        expect(" k=x", "\" k=x\" and the key");
        const std::uint64_t l = in_.line(), c = in_.column();
        key_ = hex_byte("a key");
        first(key_, l, c);
        read1();
        expect(" v=x", "\" v=x\" and the second byte");
        const std::uint64_t vl = in_.line(), vc = in_.column();
        second(hex_byte("a velocity"), vl, vc);
        return check_rest(note_rest(nibble, key_));
      }
      case 0xB: {
        expect(" p=", "\" p=\" and the controller");
        const std::uint64_t l = in_.line(), c = in_.column();
        first(decimal("a controller", -1, 255), l, c);
        read1();
        expect(" v=", "\" v=\" and the value");
        const std::uint64_t vl = in_.line(), vc = in_.column();
        second(decimal("a value", -1, 255), vl, vc);
        return skip_rest();
      }
      case 0xC: {
        expect(" p=", "\" p=\" and the program");
        const std::uint64_t l = in_.line(), c = in_.column();
        const std::int64_t program = decimal("a program", -1, 255);
        first(program, l, c);
        expected_.assign(" ");
        if (program >= 0 && program < kNameTableSize)
          expected_.append(name_table[static_cast<std::size_t>(program)], name_sizes[static_cast<std::size_t>(program)]);
        return check_rest(expected_);
      }
      case 0xD: {
        expect(" v=", "\" v=\" and the pressure");
        const std::uint64_t l = in_.line(), c = in_.column();
        first(decimal("a pressure", -1, 255), l, c);
        return expect_eol();
      }
      default: {
        expect(" l=x", "\" l=x\" and the least significant byte");
        const std::uint64_t l = in_.line(), c = in_.column();
        const std::int64_t least = hex_byte("a byte");
        first(least, l, c);
        read1();
        expect(" m=x", "\" m=x\" and the most significant byte");
        const std::uint64_t ml = in_.line(), mc = in_.column();
        const std::int64_t most = hex_byte("a byte");
        second(most, ml, mc);
        expected_.assign(" ;bend=");
        append_decimal(expected_, least + most * 128 - 8192);
        return check_rest(expected_);
      }
    }
  }

  // The commonest line, a note's " k=x%2x v=x%2x " and its name, read
  // straight from the window; false (nothing taken) for any other form,
  // which the general path reads.
  bool note_fields(int nibble) {
    if (in_.window(80) < 16) return false;
    const unsigned char* p = in_.data();
    if (!(p[0] == ' ' && p[1] == 'k' && p[2] == '=' && p[3] == 'x' && p[6] == ' ' && p[7] == 'v' && p[8] == '=' &&
          p[9] == 'x' && !is_hex(p[12])))
      return false;
    const int key = hex2(p + 4), second = hex2(p + 10);
    if (key < 0 || second < 0 || key >= 0x80 || second >= 0x80) return false;  // the general path tells of these
    file_.put(static_cast<unsigned char>(key));
    ++reads_;  // the second byte's read
    file_.put(static_cast<unsigned char>(second));
    in_.skip(12);
    // The name: "  %s%d" and, for a note on in channel 10, the drum.
    char name[96];
    std::size_t n = 0;
    name[n++] = ' ';
    name[n++] = ' ';
    name[n++] = note_names[static_cast<std::size_t>(key % 12)][0];
    name[n++] = note_names[static_cast<std::size_t>(key % 12)][1];
    const int octave = key / 12 - 1;
    if (octave < 0) {
      name[n++] = '-';
      name[n++] = '1';
    } else {
      if (octave >= 10) name[n++] = static_cast<char>('0' + octave / 10);
      name[n++] = static_cast<char>('0' + octave % 10);
    }
    if (nibble == 0x9 && (running_status_ & 0x0F) == 9 && key >= kFirstDrumKey && key <= kLastDrumKey) {
      const auto i = static_cast<std::size_t>(key + kDrumKeyOffset);
      name[n++] = ' ';
      std::memcpy(name + n, name_table[i], name_sizes[i]);
      n += name_sizes[i];
    }
    const std::size_t have = in_.window(n + 2);
    if (have >= n && std::memcmp(in_.data(), name, n) == 0) {
      if (const std::size_t e = in_.eol_at(n); e != 0) {
        in_.skip(n);
        in_.take_eol(e);
        return true;
      }
      if (have == n) {  // the last line, without its line end
        in_.skip(n);
        return true;
      }
    }
    expected_.assign(name, n);
    check_rest(expected_);
    return true;
  }

  // What trovink prints after a note's fields: the note name and octave,
  // and for a note on in channel 10 the drum name.
  const std::string& note_rest(int nibble, std::int64_t key) {
    expected_.assign("  ");
    if (key < 0) {
      expected_ += "-1";
      return expected_;
    }
    expected_.append(note_names[static_cast<std::size_t>(key % 12)], 2);
    append_decimal(expected_, key / 12 - 1);
    if (nibble == 0x9 && (running_status_ & 0x0F) == 9 && key >= kFirstDrumKey && key <= kLastDrumKey) {
      const auto i = static_cast<std::size_t>(key + kDrumKeyOffset);
      expected_ += ' ';
      expected_.append(name_table[i], name_sizes[i]);
    }
    return expected_;
  }
  static void append_decimal(std::string& s, std::int64_t v) {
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
  // The rest of the line, which is not read: where it is not what the
  // fields give (a name left as it was when its field was edited), a note
  // says so.
  void check_rest(const std::string& expected) {
    const std::size_t n = expected.size();
    const bool same = in_.window(n + 2) >= n && std::memcmp(in_.data(), expected.data(), n) == 0 &&
                      (in_.eol_at(n) != 0 || in_.peek(n) < 0);
    if (!same) {
      const std::uint64_t line = in_.line(), column = in_.column();
      note(line, column, "what follows the fields is not what they say (\"" + printable(expected) + "\"): it is not read");
    }
    skip_rest();
  }
  static std::string printable(std::string_view s) {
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

  // The reads of a variable-length quantity, whose value is shown after them
  // (or not at all where the input ended in it): the track-end lines they
  // printed.  In a track that another follows, the one line is the end, and
  // the reads before it come from the declared length.
  std::uint64_t quantity_reads(const char* what, bool after_end_of_track = false) {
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
  // The quantity met the end of input: each line after the first stood for
  // one more byte read past the track's end.
  void quantity_cut(std::uint64_t n) {
    if (n > 0) {
      file_.fill(0x80, n - 1);
      passed_end(n, static_cast<std::int64_t>(quantity_before_));
    }
    reads_ += n > 0 ? n : 1;
    end_of_input();
  }
  // The quantity's value is known: its size in bytes, at least one per line.
  std::uint64_t quantity_size(std::uint64_t n, std::uint32_t value) {
    const std::uint64_t size = static_cast<std::uint64_t>(vlq_size(value));
    return n > size ? n : size;
  }
  void quantity_done(std::uint64_t n, std::uint64_t size) {
    reads_ += size;
    if (n > 0) passed_end(n, static_cast<std::int64_t>(reads_) - static_cast<std::int64_t>(n));
  }

  // F0 and F7: the length (hidden reads), " l=%d", then " %2x" per byte read.
  void exclusive(int status) {
    const std::uint64_t line = in_.line(), column = in_.column();
    put_status(status);
    const std::uint64_t n = quantity_reads("of an exclusive length");
    if (at_eol()) {  // the end of input while the length was read
      quantity_cut(n);
      return expect_eol();
    }
    expect(" l=", "\" l=\" and the length");
    const std::uint64_t length_line = in_.line(), length_column = in_.column();
    const std::int64_t listed = decimal("a length", INT32_MIN, INT32_MAX);
    const std::uint32_t listed_bits = static_cast<std::uint32_t>(listed);
    const std::uint64_t size = quantity_size(n, listed_bits);
    quantity_done(n, size);

    // The bytes, as many as are listed; the length is then written from them.
    scratch_.clear();
    for (;;) {
      const bool end_line = in_.looking_at("---------- track ");
      if (!end_line && !(in_.peek() == ' ' && in_.peek(1) != ';' && in_.eol_at(1) == 0)) break;
      ++reads_;
      if (end_line) {
        if (end_lines() > 1) fail("expected a byte after a track-end line, one line per byte read");
        if (in_track_ && more_tracks_due()) {
          // The track ends inside this event, and another follows: what was
          // read of it stays, and the length as listed.
          file_.vlq(listed_bits, size);
          file_.put(scratch_.data(), scratch_.size());
        }
        passed_end(1, static_cast<std::int64_t>(reads_) - 1);
      }
      expect(" ", "a data byte");
      const std::int64_t v = hex_byte("a data byte");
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
      note(length_line, length_column,
           "l=" + std::to_string(listed) + " but " + std::to_string(count) + " bytes: written with the length " +
               std::to_string(count));
    }
    reads_ += length_size - size;
    if (status == 0xF0) {
      // Status bytes inside the message, but for the F7 that ends it.
      for (std::size_t i = 0; i < scratch_.size(); ++i)
        if (scratch_[i] >= 0x80 && !(scratch_[i] == 0xF7 && i + 1 == scratch_.size())) {
          data_byte_note(length_line, length_column, scratch_[i], "an exclusive message (only its last byte may be F7)");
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

  // A Roland exclusive message (41 dev model 11 or 12, an address, data, a
  // checksum, F7) whose checksum does not fit its bytes.
  void roland_checksum(std::uint64_t line, std::uint64_t column) {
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
    std::string text = "the Roland checksum ";
    append_hex2(text, scratch_[n - 2]);
    text += " does not fit the message's bytes, which need ";
    append_hex2(text, want);
    if (options_.fix_checksums) {
      scratch_[n - 2] = static_cast<unsigned char>(want);
      text += ": written as ";
      append_hex2(text, want);
    } else {
      text += " (--fix-checksums writes it)";
    }
    note(line, column, text);
  }

  // FF: the type (a read), the length (hidden reads), " l=x%2lx ", the data
  // (hidden reads), the label and the text or bytes.
  void meta() {
    file_.put(0xFF);  // meta events leave the running status as it is
    read1();          // the type
    expect("t=x", "\"t=x\" and the meta type");
    const std::uint64_t type_line = in_.line(), type_column = in_.column();
    const std::int64_t type = hex_byte("a meta type");
    if (type == kNoValue) {
      end_of_input();
      ++reads_;  // the length's first read meets the end of input too
      const std::uint64_t e = end_lines();
      if (e > 1) fail("expected the end of the line");
      if (e == 1) passed_end(1, static_cast<std::int64_t>(reads_) - 1);  // printed by that read
      return expect_eol();
    }
    file_.put(static_cast<unsigned char>(type));

    const std::uint64_t n = quantity_reads("of a meta event's length");
    if (at_eol()) {  // the end of input in the length
      quantity_cut(n);
      return expect_eol();
    }
    expect(" l=x", "\" l=x\" and the length");
    const std::uint64_t length_line = in_.line(), length_column = in_.column();
    int digits;
    const std::uint32_t listed = hex_digits("a length", digits);
    expect(" ", "a space after the length");
    const std::uint64_t size = quantity_size(n, listed);
    quantity_done(n, size);

    // The data's reads, with the track-end lines they printed.
    const std::uint64_t data_before = reads_;
    past_last_before_ = past_last_;
    const std::uint64_t e = end_lines();
    if (e > 0 && listed == 0) fail_at(length_line, length_column, "a track-end line after a meta event of no data bytes");
    if (e > 0 && more_tracks_due()) {
      const std::int64_t h = hidden_before_end(static_cast<std::int64_t>(listed) - 1);
      file_.vlq(listed, size);
      if (h > 0) {
        hidden_note(static_cast<std::uint64_t>(h), "of a meta event's data");
        file_.fill(0, static_cast<std::uint64_t>(h));
        hidden_fill_ = true;
      }
      reads_ += static_cast<std::uint64_t>(h) + 1;
      passed_end(1, static_cast<std::int64_t>(data_before) + h);
    }

    // The label says how the data is shown.
    Form form = Form::listing;
    std::string_view label;
    for (const MetaKind& k : kMetaKinds) {
      if (in_.take(k.label)) {
        form = k.form;
        label = k.label;
        break;
      }
    }
    if (label.empty()) fail("expected the label of a meta event (txt_dat=, tempo  =, endtrack and so on)");
    if (label != label_of(type))
      note(type_line, type_column,
           "the label " + std::string(label) + " is not that of the type " +
               hex_text(static_cast<std::uint32_t>(type)) + ": the data is read as the label shows it");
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
      note(length_line, length_column,
           "l=x" + hex_text(listed) + " but " + std::to_string(shown) + " bytes: written with the length " +
               std::to_string(shown));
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
        note(length_line, length_column,
             "l=x" + hex_text(listed) + " runs past the track's declared end: written with the length " +
                 std::to_string(length));
      }
    }
    const std::uint64_t bytes = met_end ? data_reads - 1 : data_reads;
    if (scratch_.size() > bytes) scratch_.resize(static_cast<std::size_t>(bytes));
    const std::uint64_t fill = bytes - scratch_.size();
    if (e > 0 && in_track_) {
      // The last track ended inside this event's data: each read after its
      // end printed one line.
      if (e > data_reads) fail_at(length_line, length_column, "more track-end lines than the meta event's data bytes");
      passed_end(e, static_cast<std::int64_t>(data_before + data_reads - e));
    }
    if (fill > 0) {
      if (shown >= kMetaShown && listed > kMetaShown) {
        fill_note(data_line, data_column,
                  "a meta event of " + std::to_string(listed) + " bytes shows only its first 1023: the other " +
                      std::to_string(fill) + " written as 00");
      } else if (fill > 1 || met_end) {
        fill_note(data_line, data_column,
                  "the text is shown up to its NUL: the " + std::to_string(fill) +
                      " bytes from the NUL on written as 00");
        hidden_fill_ = true;
      } else {
        // The NUL that ends many texts, or a space at the end that an
        // editor trimmed: the listing cannot tell.
        note(data_line, data_column,
             "the text is 1 byte shorter than its l=x: written with a NUL at its end (the NUL of a NUL-ended "
             "text; a trailing space that an editor trimmed is lost)");
      }
    }
    const std::uint64_t length_size = length == listed ? size : quantity_size(n, length);
    file_.vlq(length, length_size);
    file_.put(scratch_.data(), scratch_.size());
    file_.fill(0, fill);
    reads_ = data_before + data_reads + length_size - size;
    ended_track_ = type == 0x2F;
    if (type == 0x51 && length < 3) stale_read();
  }

  // A text after its label: the bytes up to the line end.  A line end
  // before the text has shown all it can is a line feed of the text when
  // the next line continues it (the rule of listing_lines.h, which the
  // decoder of trovink-utf8 keeps too).
  void meta_text(std::uint32_t listed) {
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
  // Whether the line after the line end of `e` bytes here continues a text.
  bool next_line_continues(std::size_t e, std::uint32_t shown, std::uint32_t need) {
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
  // Whether the rest of the listing, [p, p + n), is the end of a text that
  // met the end of input: it fits in the `left` bytes the text may still
  // show (this line end counted) and its last byte is the ff stored for the
  // end.  Then the input ended inside the text, and every line of the rest
  // is the text's own, whatever it reads like: taking them for events would
  // ask for the text's hidden bytes, which the input never held.
  bool rest_ends_text(const unsigned char* p, std::size_t n, std::size_t left) {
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
  // A byte listing: " %2x" per byte, then for a tempo " (%ld) MM=%f".
  void meta_listing(std::int64_t type) {
    while (in_.peek() == ' ' && in_.peek(1) != '(') {
      in_.skip(1);
      const std::int64_t v = hex_byte("a data byte");
      scratch_.push_back(v == kNoValue ? 0xFF : static_cast<unsigned char>(v));
    }
    if (type == 0x51 && scratch_.size() >= 3) {
      // The tempo and its metronome value, as trovink prints them.
      const std::uint32_t tempo = static_cast<std::uint32_t>(scratch_[0]) << 16 |
                                  static_cast<std::uint32_t>(scratch_[1]) << 8 | scratch_[2];
      names_.text.clear();
      names_writer_.lit(" (");
      names_writer_.dec(static_cast<std::int32_t>(tempo));
      names_writer_.lit(") MM=");
      if (tempo == 0)
        names_writer_.lit("inf");
      else
        names_writer_.fixed6(60000000.0 / static_cast<double>(tempo));
      names_writer_.flush();
      expected_ = names_.text;
      return check_rest(expected_);
    }
    if (in_.peek() == ' ') return skip_rest();
    expect_eol();
  }

  // Exclusive and tempo decodings look at bytes that a short event leaves
  // from earlier ones: after a filled text, such a line may list otherwise.
  void stale_read() {
    if (hidden_fill_) outcome.hidden_bytes_seen = true;
  }

  // --- the end -------------------------------------------------------------------

  // trovink ends every line of its listings with a line end: a last line
  // without one was cut, unless it is one that can end a listing (a
  // track-end line, a message of trovink's), which an editor may have left
  // so.
  void cut_line() {
    if (!in_.at_end() || in_.last_byte() == '\n' || in_.last_byte() < 0 || in_.line() == ending_line_) return;
    fail_at(in_.line(), in_.column(),
            "the listing ends inside this line, which has no line end: it was cut short (trovink ends every line "
            "with one)");
  }

  void finish() {
    cut_line();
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

  const Options& options_;
  std::string_view name_;
  Cursor in_;
  Sink& diagnostics_;
  FileBytes file_;
  std::vector<unsigned char> scratch_;
  std::string expected_;  // what trovink prints after a line's fields
  StringSink names_;      // the writer of those that take trovink's own number forms
  Writer names_writer_{names_};
  std::int64_t key_ = 0;

  bool total_time_ = false;
  bool riff_ = false;
  std::uint64_t riff_size_at_ = 0, data_size_at_ = 0;
  std::int64_t riff_size_ = 0, data_size_ = 0;
  std::int64_t smf_listed_ = 0, smf_written_ = 0;

  std::int64_t track_count_ = 0;
  std::int64_t track_number_ = 0;
  std::int64_t declared_ = 0;
  std::uint64_t track_line_ = 0, track_column_ = 0;
  std::uint64_t length_at_ = 0;
  std::uint64_t reads_ = 0;
  bool in_track_ = false;
  bool past_last_ = false;
  bool end_of_input_ = false;
  bool hidden_fill_ = false;
  bool ended_track_ = false;          // the event before was an end of track
  std::uint64_t text_end_line_ = 0;   // the line after a text taken to end at a NUL
  std::uint64_t ending_line_ = 0;     // the last line that may end a listing (a track end, a message)

  int running_status_ = 0;
  int channel_status_ = 0;
  std::uint64_t quantity_before_ = 0;
  bool past_last_before_ = false;
  std::int32_t total_ = 0;
};

}  // namespace

Outcome rebuild(const Options& options, std::string_view name, Source& listing, Sink& out, Sink& diagnostics) {
  auto run = std::make_unique<Rebuild>(options, name, listing, diagnostics);
  // A read that failed ends the listing there: the system's reason is the
  // error, whatever the rebuild made of the end.
  auto read_failed = [&] {
    run->message(0, 0, "error", "can't read the listing: " + listing.error());
    run->outcome.exit_code = 1;
    return run->outcome;
  };
  try {
    run->run();
    if (listing.failed()) return read_failed();
  } catch (const ListingError& e) {
    if (listing.failed()) return read_failed();
    // A text's line feed followed by a line that reads as a listing line
    // but is not one: the text was taken to end there.
    if (e.line != 0 && e.line == run->text_end_line()) run->outcome.text_taken_short = true;
    run->message(e.line, e.column, "error", e.message);
    run->outcome.exit_code = 1;
    return run->outcome;
  } catch (const TooLarge&) {
    if (listing.failed()) return read_failed();
    std::string m = "the file would be larger than " + std::to_string(options.max_output) + " bytes";
    run->message(0, 0, "error", m);
    run->outcome.exit_code = 1;
    return run->outcome;
  }
  run->outcome.size = run->file().size();
  if (!options.check && !run->file().write_to(out)) {
    run->outcome.exit_code = 1;
    return run->outcome;
  }
  return run->outcome;
}

}  // namespace trovink::rebuild
