// A listing as UTF-8 text: the program's own words as Shift_JIS, the file's
// own texts each read the way a person would.
//
// The listing's own words (kind words, names from its tables, header lines)
// are Shift_JIS (CP932).  The file's own bytes (the text of each meta text
// event, the name on the filename line, the 4-byte chunk names; see
// listing_lines.h for where they stand) are decided text by text, by the
// first of these rules that fits (`Texts::automatic`):
//   1. a text that begins with "{@LATIN}" reads as Windows-1252, one that
//      begins with "{@JP}" as Shift_JIS (the tag stays), one that begins with
//      the UTF-8 byte order mark as UTF-8 (the mark is not shown); a byte that
//      does not decode under its tag shows as U+FFFD;
//   2. ASCII reads as it is;
//   3. a text that cannot be decided from its own bytes reads as the last
//      decided text before it in the same track (with none, as Shift_JIS):
//      one with no ASCII letter or digit whose only byte of 80 or above is a
//      half-width katakana (a lyric syllable), or one whose bytes of 80 and
//      above are all A1 to DF, that is valid UTF-8 too, and where none of
//      those bytes stands next to an ASCII letter ("ﾆｬ" is C6 AC, UTF-8 for
//      "Ƭ"; a UTF-8 "©", C2 A9, is "ﾂｩ" too, and reads as © after a UTF-8
//      text of its track);
//   4. valid UTF-8 with at least one multi-byte sequence reads as UTF-8;
//   5. Shift_JIS when the whole text is valid CP932 (the user-defined lead
//      bytes F0 to F9 not counted as such) and reads as Japanese: it holds a
//      character of the rows 81 to 84 or 87, or two double-byte characters in
//      a row, or a double-byte character with no ASCII letter right before or
//      after it, or a run of two or more half-width katakana.  A double-byte
//      character whose two bytes read in Windows-1252 as letters, the first
//      accented ("él", "ça"), and a run of half-width katakana that reads in
//      Windows-1252 as accented letters inside a Latin word, two ASCII
//      letters or more right around it ("ÇÃ" in "CANÇÃO", but not "ﾒﾛ" in
//      "Aﾒﾛ"), count for nothing here, and neither does a lone half-width
//      katakana ("ｩ 1987");
//   6. anything else reads as Windows-1252; its five undefined bytes (81, 8D,
//      8F, 90, 9D) show as U+FFFD.
// A text cut at 1023 bytes is judged without its last character when that is
// incomplete, which then shows as U+FFFD.  Texts decided by rules 1, 4, 5 and
// 6 are the ones rule 3 looks back to; a track header forgets them.  The
// other choices read every text of the file one way: `japanese` Shift_JIS,
// `western` Windows-1252, `utf8` UTF-8 (a byte order mark not shown), with
// U+FFFD for every byte that does not decode.
//
// Every byte shows as some character (control characters as they are) but
// the CR of a line end and a text's opening byte order mark; each line end
// of the listing, and each line feed inside a text, becomes one LF.  With
// pictures (for a terminal, which would take a text's control characters
// as commands), every control character but tab shows as a visible
// character instead: C0 (0x00 to 0x1F, a text's own CR and line feed among
// them) and DEL as its Unicode control picture, U+2400 + c and U+2421, C1
// (U+0080 to U+009F, which only a UTF-8 text can hold) as U+FFFD; only the
// listing's own line ends stay LFs, so no line is merged or split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "listing/listing_lines.h"

namespace trovink::texts {

enum class Texts : std::uint8_t { automatic, japanese, western, utf8 };

// How a text reads.  `ascii`: by rule 2.
enum class Encoding : std::uint8_t { ascii, shift_jis, windows1252, utf8 };

// What the rule makes of one text.
struct Reading {
  Encoding encoding = Encoding::ascii;
  bool decided = false;   // by its own bytes: later undecidable texts of the track follow it
  std::size_t skip = 0;   // bytes not shown at its start (the byte order mark)
};

// UTF-8 takes at most this many bytes per byte of the listing.
inline constexpr std::size_t kMaxGrowth = 3;

// How the text [p, p + n) reads under `texts`; `carried` is the last decided
// text's encoding in its track (ascii for none), `cut` that the text was cut
// at 1023 bytes.
Reading read_text(const unsigned char* p, std::size_t n, bool cut, Encoding carried, Texts texts);

// Writes the UTF-8 of the text [p, p + n) as `reading` reads it at `out`
// (room for kMaxGrowth * n bytes); returns the end of what it wrote.
char* decode_text(const unsigned char* p, std::size_t n, const Reading& reading, bool cut, char* out);

// The program's own words [p, p + n): CP932, or where they are not (a
// damaged or foreign line) read as a text of their own by `texts`.
char* decode_words(const unsigned char* p, std::size_t n, Texts texts, char* out);

// Rewrites the UTF-8 [begin, end) with control pictures in place of its
// control characters, as above; returns the new end.  There must be room
// up to begin + kMaxGrowth * (end - begin): a control character grows to
// three bytes, a C1 character from two to three.
char* control_pictures(char* begin, char* end);

// The decoder of a whole listing, line by line, with the state the rule
// needs (where the texts stand, the last decided text of the track).  It
// allocates nothing; it holds back the bytes of a text until the text's end
// is known (at most kMaxHeld bytes).
//
// Feed the lines in order with line(); each call writes at `out` the UTF-8
// of everything now decided, an LF for every line end among it, and returns
// the end of what it wrote.  The part of a line that holds the start of a
// text that may run on over the next line comes out with a later call (or
// finish()).  Concatenated, the output of all calls is the listing's text.
// A Decoder is a plain value with no pointer into itself or the lines: a
// copy taken between two lines goes on from there as the original would (a
// viewer that shows rows out of order may keep one every few thousand
// lines and decode from the nearest).
class Decoder {
 public:
  // The most bytes of a text held back.
  static constexpr std::size_t kMaxHeld = listing::kMaxNameBytes;

  // The room that line() and finish() need at `out` for a line of n bytes.
  static constexpr std::size_t room(std::size_t n) { return kMaxGrowth * (n + kMaxHeld) + 8; }

  // `pictures`: control characters show as their pictures.
  explicit Decoder(Texts texts = Texts::automatic, bool sixteen = false, bool pictures = false)
      : reader_(sixteen), texts_(texts), pictures_(pictures) {}

  // Back to the start of a listing, keeping the choice of texts.
  void reset();

  // The next line, [p, p + n) without its line end; `ends` that a line end
  // followed it.  `written` bytes at its start, all below 0x80, were already
  // written by the caller (they read the same whatever the line is).
  char* line(const unsigned char* p, std::size_t n, bool ends, char* out, std::size_t written = 0);
  char* line(std::string_view s, bool ends, char* out) {
    return line(reinterpret_cast<const unsigned char*>(s.data()), s.size(), ends, out);
  }

  // A line that the caller wrote itself, all of it below 0x80, line end
  // included: it is read for the state it leaves, and nothing is written.
  void skip(const unsigned char* p, std::size_t n);

  // The end of the input: what is still held back.
  char* finish(char* out);

  // Whether a text may run on over the next line (then its lines must come
  // through line(), not skip()).
  bool text_open() const { return reader_.text_open(); }

  // The same for a whole listing held in memory (tests, the page).
  static std::string decode(std::string_view listing, Texts texts = Texts::automatic, bool sixteen = false,
                            bool pictures = false);

 private:
  char* flush(char* out);
  char* words(const unsigned char* p, std::size_t n, char* out);
  void hold(const unsigned char* p, std::size_t n);

  listing::LineReader reader_;
  listing::Line info_;
  Texts texts_;
  bool pictures_;
  Encoding track_ = Encoding::ascii;  // the last decided text of the track
  // The text held back: its bytes (a line feed for each line end inside
  // it), how many of them the caller already wrote, what it is.
  unsigned char held_[kMaxHeld];
  std::size_t held_size_ = 0;
  std::size_t held_written_ = 0;
  listing::TextKind held_kind_ = listing::TextKind::none;
  bool held_cut_ = false;
  bool held_end_ = false;      // a line end followed its last line
  bool end_written_ = false;   // and the caller wrote it
  bool holding_ = false;
};

}  // namespace trovink::texts
