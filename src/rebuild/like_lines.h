// The lines of the two listings that --like matches (like.h), as the lean
// way holds them: the original's own listing as one 64-bit entry per line
// (its hash and its tail), the edited listing as it streams through to the
// rebuild, each line a copy of an original line or a line of its own.
//
// A line's text is its bytes without its tail: the trailing spaces, tabs
// and CRs, and the line feed.  Lines match when their texts do (an editor's
// trimming and line ends change nothing); they hash to 56 bits.  A tail is
// kept as a code: its spaces (up to 62), whether a CR and a line feed end
// it; a tail of another form (a tab, a CR before a space, more spaces) is
// irregular and kept as its bytes where that is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "listing/texts.h"
#include "trovink.h"

namespace trovink::rebuild::like {

inline constexpr unsigned kTailSpaces = 0x3F;  // the spaces, or kIrregular
inline constexpr unsigned kIrregular = 0x3F;
inline constexpr unsigned kTailCr = 0x40;
inline constexpr unsigned kTailLf = 0x80;

// One line as the splitter found it.
struct LineInfo {
  const unsigned char* p = nullptr;  // its bytes, line end included
  std::size_t size = 0;
  std::size_t text = 0;  // the bytes of its text
  std::uint64_t hash = 0;
  unsigned tail = 0;
  bool high = false;  // a byte of 80 or above in its text
  bool brace = false;  // a byte whose low seven bits are 7B ('{') or above in its text
};

// The hash and tail of the line [p, p + size) (its line end included).
LineInfo describe(const unsigned char* p, std::size_t size);

// Cuts bytes fed in any pieces into lines, each whole when handed on (a
// line cut between two pieces is kept until its end comes).
class LineSplitter {
 public:
  template <class Take>
  void feed(const unsigned char* p, std::size_t n, Take&& take) {
    const std::size_t used = resume(p, n, take);
    p += used;
    n -= used;
    LineInfo line;
    while (n > 0) {
      const std::size_t size = cut(p, n, line);
      if (size == 0) return keep(p, n);
      take(line);
      p += size;
      n -= size;
    }
  }
  // The line kept from the pieces before, if any, ended with bytes from
  // [p, p + n): how many of them it took.
  template <class Take>
  std::size_t resume(const unsigned char* p, std::size_t n, Take&& take) {
    if (carry_.empty()) return 0;
    const void* lf = std::memchr(p, '\n', n);
    const std::size_t k = lf == nullptr ? n : static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p) + 1;
    carry_.append(reinterpret_cast<const char*>(p), k);
    if (lf != nullptr) {
      take(describe(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size()));
      carry_.clear();
    }
    return k;
  }
  // Keeps [p, p + n), a line with no end yet.
  void keep(const unsigned char* p, std::size_t n) { carry_.assign(reinterpret_cast<const char*>(p), n); }
  // The line at the start of [p, p + n), to its line feed: its size, or 0
  // where it does not end there.
  static std::size_t cut(const unsigned char* p, std::size_t n, LineInfo& line);
  // The last line, with no line end.
  template <class Take>
  void finish(Take&& take) {
    if (carry_.empty()) return;
    take(describe(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size()));
    carry_.clear();
  }

 private:
  std::string carry_;
};

// The hash of bytes as they stand, 64 bits, fed in any pieces (the same
// for the same bytes however they are cut).
class BytesHash {
 public:
  void add(const unsigned char* p, std::size_t n);
  std::uint64_t end();

 private:
  void block(const unsigned char* p);
  std::uint64_t lane_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  unsigned char part_[32];
  std::size_t held_ = 0;
  std::uint64_t size_ = 0;
};

// The bytes of the first `count` lines of [p, p + n), or 0 where fewer end
// there.
std::size_t lines_size(const unsigned char* p, std::size_t n, std::uint64_t count);

// Copies the first `count` lines of [p, p + n) to [to, to + room), each
// line feed with a CR before it (one put in where the line has none): the
// bytes read, and in `wrote` those written; 0 where fewer lines end there
// or they do not fit.
std::size_t crlf_lines(const unsigned char* p, std::size_t n, std::uint64_t count, unsigned char* to, std::size_t room,
                       std::size_t& wrote);

// The original's own listing, as list() writes it: one entry per line, and
// what the test for a listing that trovink-utf8 converted needs (like.cpp's
// way that holds the listings whole reads it from the decoded listing).
class OriginalLines final : public Sink {
 public:
  explicit OriginalLines(std::uint64_t lines);
  bool write(const char* data, std::size_t size) override;
  // After the listing's end.
  void finish();

  static std::uint64_t hash(std::uint64_t entry) { return entry >> 8; }
  static unsigned tail(std::uint64_t entry) { return static_cast<unsigned>(entry & 0xFF); }
  const std::vector<std::uint64_t>& entries() const { return entries_; }
  std::uint64_t count() const { return entries_.size(); }

  // A byte of 80 or above on a line from the second on.
  bool any_high() const { return any_high_; }
  // The lines from the second on whose text trovink-utf8 shows otherwise
  // (decoded, they hash otherwise): their hashes raw and decoded, each
  // sorted; and whether one of the decoded ones is ASCII (a text whose byte
  // order mark trovink-utf8 leaves out).
  const std::vector<std::uint64_t>& raw_differing() const { return raw_; }
  // The lines from the second on in blocks of kBlock (the last one whole):
  // the hash of each block's bytes as they stand, whether one of its lines
  // has a byte of 80 and above, and how many have their hash among
  // raw_differing() and decoded_differing().
  static constexpr std::uint64_t kBlock = 128;
  struct Block {
    std::uint64_t hash = 0;
    std::uint32_t size = 0;  // its bytes
    std::uint8_t raw_in = 0, decoded_in = 0;
    bool high = false;
    bool passable = false;  // every line's tail regular, with its CR and line feed
  };
  const std::vector<Block>& blocks() const { return blocks_; }
  const std::vector<std::uint64_t>& decoded_differing() const { return decoded_; }
  bool decoded_ascii() const { return decoded_ascii_; }
  // The decoder held a text back over a line, which puts its lines out of
  // step with the listing's: the tests above do not hold then.
  bool held() const { return held_; }

  // The lines from the second on that trovink-utf8 shows otherwise than
  // their bytes, or whose bytes hold 80 and above, or whose tail is
  // irregular: what a listing that trovink-utf8 converted is read back by
  // (like_utf8.h).  In line order after finish().
  // A line's bytes begin with those of its text as shown, up to the first
  // that differs (`prefix`: the time column and the label of a text, which
  // the line read gives again).  Each line's bytes end with its line feed
  // and hold no other: shown_bytes() holds them in line order, whole until
  // keep_differing_bytes(), then from the prefix on (shown_rest()).
  struct Shown {
    std::uint64_t shown : 56 = 0;     // the hash of the line as trovink-utf8 shows it
    std::uint64_t shown_tail : 8 = 0;  // the tail of the line shown
    std::uint64_t line : 40 = 0;
    std::uint64_t prefix : 16 = 0;  // of its bytes, those of the line shown
  };
  const std::vector<Shown>& shown_lines() const { return shown_list_; }
  const std::string& shown_bytes() const { return shown_bytes_; }
  // Keeps of each line's bytes only those after its prefix.
  void keep_differing_bytes();
  // Those of shown line `s`, after keep_differing_bytes().
  std::string_view shown_rest(std::size_t s) const;
  // Lets all of it go, for the way that holds the listings whole.
  void let_go() {
    drop_shown();
    std::vector<std::uint64_t>().swap(entries_);
    std::vector<Block>().swap(blocks_);
    std::vector<std::uint64_t>().swap(raw_);
    std::vector<std::uint64_t>().swap(decoded_);
  }
  // Lets them go (a listing of trovink's does without them).
  void drop_shown() {
    std::vector<Shown>().swap(shown_list_);
    std::string().swap(shown_bytes_);
    std::vector<std::uint64_t>().swap(shown_at_);
  }
  // The first line, the file name's, line end included.
  const std::string& first_line() const { return first_line_; }

 private:
  void take(const LineInfo& line);
  void keep_shown(std::uint64_t line, std::uint64_t shown, unsigned shown_tail, std::size_t prefix, const unsigned char* p,
                  std::size_t n);
  void decoded(const char* end);  // the decoder's output in shown_, up to `end`

  LineSplitter splitter_;
  std::vector<std::uint64_t> entries_;
  bool any_high_ = false;
  texts::Decoder decoder_;
  struct Fed {
    std::uint64_t line, hash;
    std::size_t at, size;  // its bytes in fed_bytes_
    unsigned tail;
    bool high;
  };
  std::string fed_bytes_;
  std::deque<Fed> fed_;  // the lines fed to the decoder whose text is not yet out
  bool open_ = false;    // the last line fed may run on
  std::string shown_;    // what the decoder wrote
  std::string part_;     // a decoded line
  std::vector<std::uint64_t> raw_, decoded_;
  bool decoded_ascii_ = false;
  bool held_ = false;
  std::vector<Block> blocks_;
  BytesHash block_;
  const unsigned char* feed_begin_ = nullptr;  // the piece at hand
  const unsigned char* feed_end_ = nullptr;
  const unsigned char* run_begin_ = nullptr;  // the block's bytes not yet hashed, in the piece at hand
  const unsigned char* run_end_ = nullptr;
  std::size_t block_size_ = 0;
  bool block_high_ = false, block_passable_ = true;
  std::vector<std::uint64_t> high_lines_;
  std::vector<Shown> shown_list_;
  std::vector<std::uint64_t> shown_at_;  // while the listing is made: where each one's bytes begin
  static constexpr std::size_t kRestsEvery = 16;
  std::vector<std::uint32_t> rests_at_;  // where the rests of lines 0, kRestsEvery, ... begin
  std::string first_line_;
  std::string shown_bytes_;
};

// The edited listing's lines, from the second on: runs of lines that are
// copies of the original's (their texts the same), and lines of their own.
struct Segment {
  std::uint64_t line;   // the first line's index (from 0, the file name's line)
  std::uint64_t count;  // of lines
  std::uint64_t from;   // a copy: the original's line of the first; else the first own line's index
  bool copy;
};

// The edited listing as the rebuild reads it: every byte handed on as it
// comes (the start, read before, first), and each line matched on the way
// against the original's.  A line whose text is the line's that the match
// stands at is a copy of it; else a copy of the nearest line where it and
// the next few lines match (lines taken out, or copied from elsewhere), or
// failing that a line of its own, whose bytes are kept.  (Where the match
// does not find its place again, it looks less often: a listing of another
// file costs its lines' bytes, not a search for each.)  The longest common
// subsequence of like_diff.h then runs on these segments, not on lines.
// A source that knows some of the blocks it hands on to be the original's
// own (like_utf8.h): a block there is taken without its bytes hashed.
class KnownBlocks {
 public:
  virtual ~KnownBlocks() = default;
  // Whether the bytes from `offset` in what was handed on are the
  // original's block that begins at line `line`.
  virtual bool known_block(std::uint64_t offset, std::uint64_t line) = 0;
};

class EditedListing final : public Source {
 public:
  EditedListing(Source& source, std::string start, const OriginalLines& original, KnownBlocks* known = nullptr);
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool failed() const override { return source_.failed(); }
  std::string error() const override { return source_.error(); }
  bool close() override { return source_.close(); }
  // Reads the rest of the listing, past what the rebuild read.
  void drain();

  // Lines read and not yet passed by the rebuild: a block of lines taken
  // at once, or one line.
  struct Span {
    std::uint64_t line = 0;    // its first line's index (from 0)
    std::uint64_t count = 0;   // of lines
    std::uint64_t offset = 0;  // where its bytes begin in the listing as read (the byte order mark taken off)
    std::uint64_t from = 0;    // a copy: the original's line of its first
    bool decided = false, copy = false;
    bool passable = false;  // a copy whose every line the rebuild reads as the original's (its text and spaces)
  };
  // The span that holds line `index` if it is read and kept, else nullptr;
  // spans before line `keep_from` are dropped.
  const Span* span(std::uint64_t index, std::uint64_t keep_from);
  // Where the span after `span` begins in the listing, if it is read.
  bool end_of(const Span& span, std::uint64_t& offset) const;
  // Whether line `index` is a line of its own (decided now if it is not yet).
  bool own(std::uint64_t index);

  // --- after drain()
  std::uint64_t lines() const { return lines_; }
  const std::vector<Segment>& segments() const { return segments_; }
  std::uint64_t hash(std::uint64_t index) const;  // of a line from the second on
  std::uint64_t own_hash(std::uint64_t i) const { return own_hashes_[static_cast<std::size_t>(i)]; }  // of the i-th own line
  bool any_high() const { return any_high_; }
  bool crlf() const { return crlf_; }
  // Every copy's tail is the one that its original line gives.
  bool exact_tails() const { return tail_list_.empty(); }
  // Of the lines from the second on, those whose hashes are among the
  // original's raw_differing() and decoded_differing().
  std::uint64_t in_raw() const { return in_raw_; }
  std::uint64_t in_decoded() const { return in_decoded_; }
  // The listing as it was, from the original's own listing `first` for
  // the copies.
  std::string text(std::string_view first) const;

 private:
  struct Pending {
    std::uint64_t hash = 0;
    unsigned tail = 0;
    std::size_t size = 0, text = 0;
    const unsigned char* p = nullptr;  // its bytes while in the read's buffer, else in `bytes`
    std::string bytes;                 // (the slots are reused)
  };
  struct Tail {
    std::uint64_t line;
    unsigned code;
    std::size_t at, size;  // an irregular tail's bytes, in tails_
  };
  static constexpr std::size_t kConfirm = 4;    // lines that must match where the match finds its place again
  static constexpr std::uint64_t kReach = 4160;  // how far from its place it looks

  void take(const LineInfo& line, std::uint64_t offset);
  // Lines from p in a block that copies the original's block where the
  // match stands, whole: taken at once; false where they are not.
  bool take_block(const unsigned char*& p, const unsigned char* end, std::uint64_t offset);
  void decide();
  std::int64_t search() const;
  bool put_in() const;
  void copy(std::uint64_t from, std::uint64_t k, unsigned tail, std::size_t size, std::size_t text,
            const unsigned char* bytes);
  Span* window_line(std::uint64_t index);
  void own_line(const Pending& b);

  Source& source_;
  std::string start_;
  std::size_t start_at_ = 0;
  const OriginalLines& original_;
  KnownBlocks* known_;
  LineSplitter splitter_;
  const unsigned char* feed_begin_ = nullptr;  // the bytes of the read being cut into lines
  const unsigned char* feed_end_ = nullptr;
  std::uint64_t lines_ = 0;  // lines taken
  bool crlf_ = true;
  std::string first_line_;
  bool any_high_ = false;
  std::uint64_t in_raw_ = 0, in_decoded_ = 0;

  // The match: where it stands in the original, the lines not yet decided,
  // its searches.
  std::uint64_t at_ = 1;
  std::deque<Pending> pending_;
  std::vector<Pending> spare_;
  std::uint64_t decided_ = 1;  // the next line to decide
  std::uint64_t misses_ = 0, next_search_ = 0;
  std::uint64_t block_tried_ = 0;  // where the match stood when a block last failed

  std::vector<Span> window_;  // the spans read and not yet passed, from window_head_ on
  std::size_t window_head_ = 0;
  std::uint64_t delivered_ = 0;  // the bytes handed on
  std::uint64_t carry_at_ = 0;   // where the line the splitter keeps begins

  std::vector<Segment> segments_;
  std::vector<std::uint64_t> own_hashes_;
  std::vector<std::size_t> own_at_;  // where each own line's bytes begin in own_bytes_, and one more
  std::string own_bytes_;
  std::vector<Tail> tail_list_;  // the copies whose tail is not the one the original's line gives
  std::string tails_;
};

}  // namespace trovink::rebuild::like
