// --like on a listing that trovink-utf8 converted, read in a stream: the
// listing turned back into trovink's on the way, for the lean way
// (like.cpp) to read as it reads trovink's.
//
// The way that holds the listings whole (like_whole.cpp) matches the UTF-8
// listing's lines against the original's listing as trovink-utf8 shows it,
// and writes each matched line as the original's line and each other line
// encoded (the program's words in Shift_JIS, the text in the encoding of
// the text it replaced, or of the file's texts).  Here each line is taken
// as the line the match stands at where it is that line as shown, else as
// the nearest line after it that it and the next few lines are (lines taken
// out), else as a line of its own, encoded; the original's lines that
// trovink-utf8 shows otherwise (OriginalLines::shown_lines()) give their
// bytes.  At the end, verify() holds what was handed on to what the whole
// way converts the listing to, on the match the lean way makes; where it is
// not, or can't tell, text() gives the listing back for the whole way.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/encode.h"
#include "rebuild/like_diff.h"
#include "rebuild/like_lines.h"
#include "rebuild/messages.h"
#include "trovink.h"

namespace trovink::rebuild::like {

// Where the text of a meta text line of a listing begins, after its label,
// or npos.
std::size_t text_begin(std::string_view line);

class Utf8Listing final : public Source, public KnownBlocks {
 public:
  // `start`: the listing read so far, its byte order mark taken off;
  // `first_line`: the original's own listing's first line, line end
  // included.
  // It keeps of the original's lines shown otherwise only the bytes that
  // the lines read do not give (OriginalLines::keep_differing_bytes()).
  Utf8Listing(Source& source, std::string start, OriginalLines& original, std::string first_line,
              std::string_view name);
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool failed() const override { return source_.failed(); }
  std::string error() const override { return source_.error(); }
  bool close() override { return source_.close(); }
  bool known_block(std::uint64_t offset, std::uint64_t line) override;

  // Whether the original's lines let a listing be read back this way: each
  // line as shown stands for one line's bytes, and the other way round.
  static bool serves(const OriginalLines& original);

  // --- after the end of the listing
  // Whether the whole way reads the listing as converted (its lines more
  // often the original's as shown than as they stand).
  bool converted() const { return (any_high_ || original_.any_high()) && in_decoded_ > in_raw_; }
  // What was handed on against what the whole way converts to, on
  // `matches` (like_diff.h) of the `lines` handed on: the same, the same
  // up to the encoding error it stops at (encoding_error()), or other (or
  // not known).
  enum class Verdict { same, error, other };
  Verdict verify(const std::vector<Match>& matches, std::uint64_t lines) const;
  const Message& encoding_error() const { return *error_; }
  // The listing as it was read, each line end an LF, from the original's
  // own listing `first`.
  std::string text(std::string_view first) const;

 private:
  static constexpr std::size_t kConfirm = 4;     // lines that must match where the match finds its place again
  static constexpr std::uint64_t kReach = 4160;  // how far ahead it looks

  struct Line {
    std::size_t at = 0;  // in in_
    LineInfo info;
  };
  struct Copies {
    std::uint64_t line, from, count;  // lines line.. are copies of the original's from..
  };
  struct Own {
    std::uint64_t line = 0;
    std::uint64_t hash = 0;           // of what was handed on
    std::size_t at = 0, size = 0;     // the line as read, without its line end, in own_bytes_
    unsigned tail = 0;                // of what was handed on
    texts::Encoding encoding = texts::Encoding::shift_jis;
    bool high = false;                // a byte of 80 or above in it
    bool found = false, found_text = false, event = false, in_text = false, bad = false;
  };
  // A line taken as the original's line shown otherwise whose text,
  // encoded as a line of its own (its text in `encoding`), gives that
  // line's bytes: where the match leaves it unmatched, the whole way writes
  // the same bytes.
  struct EncodesAlike {
    std::uint64_t line;
    texts::Encoding encoding;
    bool found_text;  // a text after its label
  };
  struct TailKept {
    std::uint64_t line;
    std::size_t at, size;  // the line's own spaces (without its line end), in tail_bytes_
  };

  bool next(Line& line);
  bool more();
  bool read_more();
  static constexpr std::size_t kRead = 65536;  // the bytes read at a time
  std::size_t take_block(char* to, std::size_t room, std::uint64_t offset);
  struct BlockLines {
    std::size_t used = 0;          // the bytes of the listing read that they took, or 0
    bool short_of_input = false;   // not known: the listing read ends first
    bool high = false;             // a byte of 80 or above in them
    std::uint64_t raw = 0, decoded = 0;  // of them among raw_differing() and decoded_differing()
  };
  BlockLines block_lines(unsigned char* to, std::size_t size, std::size_t last) const;
  std::size_t peek(std::uint64_t* hashes, std::size_t count);
  void take(Line& line);
  void copy(std::uint64_t from, const Line& line);
  void own(const Line& line);
  // Encodes the line read without its line end as a line of its own (the
  // program's words in Shift_JIS, the text from `t` on in `text`) into
  // scratch_, with CR LF: where it can't be, false, the character in `bad`,
  // its place in `c` in `at`, and `in_text` whether it stands in the text.
  bool encode(std::string_view c, std::size_t t, texts::Encoding text, std::uint32_t& bad, std::size_t& at,
              bool& in_text);
  // The raw hash of the original's line shown as `hash`, or none.
  std::optional<std::uint64_t> raw_of_shown(std::uint64_t hash) const;
  std::int64_t search(std::uint64_t hash, const std::uint64_t* ahead, std::size_t count);
  // The hash of the original's line j as shown; `m`: a shown line at or
  // after it, moved on.
  std::uint64_t shown_hash(std::uint64_t j, std::size_t& m) const;
  std::int64_t shown_index(std::uint64_t j) const;  // in shown_lines(), or -1
  texts::Encoding text_of(std::uint64_t j, bool& known, bool& text) const;

  Source& source_;
  const OriginalLines& original_;
  std::string name_;
  std::string first_line_, read_first_;
  std::string in_;            // the listing read, to in_end_ (its size the buffer's)
  std::size_t in_end_ = 0;
  std::size_t in_at_ = 0;
  bool ended_ = false;
  std::string out_;
  std::size_t out_at_ = 0;
  std::uint64_t out_base_ = 0;  // where out_ begins in what is handed on
  std::uint64_t handed_ = 0;    // the bytes handed on
  struct Block {
    std::uint64_t offset, line;
  };
  std::deque<Block> blocks_;  // the blocks handed on, not yet asked about
  std::string scratch_;

  std::vector<std::uint32_t> by_shown_;      // shown lines by (shown hash, line)
  std::vector<std::uint8_t> texts_;          // per shown line: 0 no meta text, else 1 + its Encoding
  texts::Encoding fallback_ = texts::Encoding::shift_jis;
  texts::Encoder encoder_;

  std::uint64_t k_ = 0;   // lines taken
  std::uint64_t at_ = 1;  // the original's line the match stands at
  std::size_t next_shown_ = 0;
  std::uint64_t misses_ = 0, next_search_ = 0;
  std::uint64_t block_tried_ = 0;  // where the match stood when a block last failed
  std::uint64_t own_in_run_ = 0;
  bool in_text_ = false;
  texts::Encoding text_encoding_ = texts::Encoding::shift_jis;

  std::vector<Copies> copies_;
  std::vector<Own> owns_;
  std::string own_bytes_;
  std::vector<TailKept> tails_;
  std::vector<EncodesAlike> alike_;
  std::string tail_bytes_;
  bool unknown_ = false;  // a line read so that the match can't be held to the whole way's
  std::optional<Message> error_;
  std::uint64_t in_raw_ = 0, in_decoded_ = 0;
  bool any_high_ = false;
};

}  // namespace trovink::rebuild::like
