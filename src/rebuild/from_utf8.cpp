#include "rebuild/from_utf8.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "listing/encode.h"
#include "rebuild/run.h"

namespace trovink::rebuild {

namespace {

// Whether [s] is UTF-8 (each multi-byte sequence whole).
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) continue;
    const int n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (n == 0 || s.size() - i < static_cast<std::size_t>(n)) return false;
    for (int k = 0; k < n; ++k, ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

bool high(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The listing as the rebuild reads it: a converted listing's lines back in
// trovink's bytes, any other listing as it is.
class Converted final : public Source {
 public:
  Converted(Source& in, const TextsRead& read, std::string_view name, Sink& diagnostics, std::vector<Message>* messages)
      : in_(in), read_(read), name_(name), diagnostics_(diagnostics), messages_(messages),
        mode_(read.given ? Mode::converted : Mode::probing) {}
  std::size_t read(unsigned char* dst, std::size_t size) override {
    while (out_at_ == out_.size()) {
      out_.clear();
      out_at_ = 0;
      if (failed_) throw detail::ListingError{failure_line_, failure_column_, failure_};
      if (!more()) return 0;
    }
    const std::size_t n = std::min(size, out_.size() - out_at_);
    std::memcpy(dst, out_.data() + out_at_, n);
    out_at_ += n;
    return n;
  }
  bool failed() const override { return in_.failed(); }
  std::string error() const override { return in_.error(); }
  bool close() override { return in_.close(); }
  std::uint64_t notes() const { return notes_; }
  bool converted() const { return mode_ == Mode::converted; }
  bool as_bytes() const { return mode_ == Mode::bytes; }
  bool undecided() const { return undecided_; }

 private:
  enum class Mode { probing, converted, bytes };
  static constexpr std::size_t kProbed = std::size_t{8} << 20;  // the most read before it is decided

  // More of out_; false at the listing's end.
  bool more() {
    unsigned char buf[65536];
    const std::size_t n = in_.read(buf, sizeof buf);
    if (mode_ == Mode::bytes) {
      out_ = std::move(carry_);
      carry_.clear();
      out_.append(reinterpret_cast<const char*>(buf), n);
      return !out_.empty();
    }
    // Cut into lines; the last one, without its end, waits for the rest.
    std::string_view s(reinterpret_cast<const char*>(buf), n);
    while (!s.empty()) {
      const std::size_t lf = s.find('\n');
      if (lf == std::string_view::npos) {
        carry_.append(s);
        break;
      }
      carry_.append(s.substr(0, lf + 1));
      lines_.push_back(std::move(carry_));
      carry_.clear();
      s.remove_prefix(lf + 1);
    }
    if (n == 0 && !carry_.empty()) {
      lines_.push_back(std::move(carry_));
      carry_.clear();
    }
    for (; !lines_.empty(); lines_.pop_front()) {
      if (mode_ != Mode::probing) {
        put(lines_.front());
        continue;
      }
      probe(lines_.front());
      held_size_ += lines_.front().size();
      held_.push_back(std::move(lines_.front()));
      if (mode_ == Mode::probing && held_size_ < kProbed) continue;
      if (mode_ == Mode::probing) decide_bytes();
      flush();
    }
    if (n == 0 && mode_ == Mode::probing) {
      decide_bytes();
      flush();
    }
    return n > 0 || !out_.empty() || failed_;
  }
  void flush() {
    for (const std::string& line : held_) put(line);
    held_.clear();
  }

  // What a line tells of the listing, while it is not known.
  void probe(const std::string& line) {
    const std::string_view s = content(line);
    const std::size_t t = places_.text_begin(s);
    ++probed_;
    if (probed_ == 1) return;  // the file name: the command line's, in any encoding
    const std::string_view own = s.substr(0, t), text = s.substr(t);
    if (high(own)) {
      mode_ = is_utf8(own) ? Mode::converted : Mode::bytes;
      return;
    }
    if (high(text)) {
      if (!is_utf8(text)) {
        mode_ = Mode::bytes;  // the file's own bytes: no converted listing holds these
        return;
      }
      if (utf8_line_ == 0) {
        utf8_line_ = probed_;
        for (utf8_column_ = t; static_cast<unsigned char>(s[utf8_column_]) < 0x80; ++utf8_column_) {
        }
        ++utf8_column_;
      }
    }
  }
  // Not told: read as bytes, with the note where a text may be a converted one.
  void decide_bytes() {
    mode_ = Mode::bytes;
    undecided_ = true;
    if (utf8_line_ == 0) return;
    Message m{std::string(name_), utf8_line_, utf8_column_, Kind::note, Phrase(Text::text_as_bytes)};
    const std::string shown = render(m, Language::english);
    diagnostics_.write(shown.data(), shown.size());
    if (messages_ != nullptr) messages_->push_back(std::move(m));
    ++notes_;
  }

  static std::string_view content(const std::string& line) {
    std::string_view s = line;
    if (s.ends_with('\n')) s.remove_suffix(1);
    return s;
  }

  // A line to out_: as it is, or back in trovink's bytes.
  void put(const std::string& line) {
    if (failed_) return;
    ++line_;
    if (mode_ == Mode::bytes || line_ == 1) {
      if (mode_ != Mode::bytes) places_out_.text_begin(content(line));
      out_.append(line);
      return;
    }
    const std::string_view s = content(line);
    const std::size_t t = places_out_.text_begin(s);
    std::uint32_t bad = 0;
    std::size_t at = 0;
    if (!encoder_.encode(s.substr(0, t), texts::Encoding::shift_jis, out_, bad, at))
      return fail(at + 1, bad, texts::Encoding::shift_jis);
    const std::string_view text = s.substr(t);
    // The encodings to try, in turn.
    texts::Encoding tried[3] = {texts::Encoding::shift_jis, texts::Encoding::windows1252, texts::Encoding::utf8};
    int tries = 1;
    if (read_.texts == texts::Texts::western || (read_.texts == texts::Texts::automatic && text.starts_with("{@LATIN}")))
      tried[0] = texts::Encoding::windows1252;
    else if (read_.texts == texts::Texts::utf8)
      tried[0] = texts::Encoding::utf8;
    else if (read_.texts == texts::Texts::automatic && !text.starts_with("{@JP}"))
      tries = 3;
    for (int k = 0; k < tries; ++k) {
      const std::size_t size = out_.size();
      if (encoder_.encode(text, tried[k], out_, bad, at)) {
        out_.append(line.substr(s.size()));  // the line end
        return;
      }
      out_.resize(size);
      if (k + 1 == tries) return fail(t + at + 1, bad, tried[k]);
    }
  }
  void fail(std::size_t column, std::uint32_t bad, texts::Encoding encoding) {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad));
    failed_ = true;
    failure_line_ = line_;
    failure_column_ = column;
    failure_ = bad == 0xFFFD       ? Phrase(Text::lost_byte)
               : bad == 0xFFFFFFFF ? Phrase(Text::not_utf8)
                                   : Phrase(Text::cannot_encode, {Slot::verbatim(cp),
                                                                  Slot::verbatim(std::string(texts::name_of(encoding)))});
    // The lines before it go on; the error comes where the rebuild reads on.
  }

  Source& in_;
  const TextsRead read_;
  std::string_view name_;
  Sink& diagnostics_;
  std::vector<Message>* messages_;
  Mode mode_;
  const texts::Encoder encoder_;
  texts::TextPlaces places_, places_out_;  // of the lines probed, and of those put out
  std::string carry_;
  std::deque<std::string> lines_, held_;
  std::size_t held_size_ = 0;
  std::uint64_t probed_ = 0, line_ = 0;
  std::uint64_t utf8_line_ = 0, utf8_column_ = 0;  // the first text that may be a converted one
  std::string out_;
  std::size_t out_at_ = 0;
  bool failed_ = false;
  Phrase failure_{Text::error};
  std::uint64_t failure_line_ = 0, failure_column_ = 0;
  std::uint64_t notes_ = 0;
  bool undecided_ = false;  // read as bytes for want of a line that tells
};

// Takes nothing.
class Nowhere final : public Sink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

ReadAs read_as(const TextsRead& read, Source& listing) {
  Nowhere diagnostics;
  Converted converted(listing, read, {}, diagnostics, nullptr);
  unsigned char buf[65536];
  try {
    while (!converted.as_bytes() && converted.read(buf, sizeof buf) != 0) {
    }
  } catch (const detail::ListingError&) {
    return ReadAs::stopped;
  }
  return converted.converted() ? ReadAs::converted : converted.undecided() ? ReadAs::undecided : ReadAs::bytes;
}

Outcome rebuild_read(const Options& options, const TextsRead& read, std::string_view name, Source& listing, Sink& out,
                     Sink& diagnostics) {
  Converted converted(listing, read, name, diagnostics, options.messages);
  Outcome o = rebuild(options, name, converted, out, diagnostics);
  o.notes += converted.notes();
  return o;
}

}  // namespace trovink::rebuild
