// genmidi: writes a large, valid Standard MIDI File of an exact size, for
// benchmarks.  The same size always gives the same bytes (a fixed seed).
//
//   genmidi SIZE_BYTES out.mid
//   genmidi --exclusive BYTES out.mid
//
// The file is format 1 with 16 tracks at 480 ticks per quarter note; track n
// plays on channel n (track 9 is the drum track).  What the tracks hold, as a
// song of that sort would:
//   - note on / note off pairs, chords now and then, the note off mostly as a
//     note on with velocity 0 under running status, sometimes as 8n;
//   - control changes (volume, pan, expression, modulation, sustain, reverb
//     and chorus sends), often several in a row under running status;
//   - pitch bend sweeps under running status;
//   - program changes;
//   - GS exclusive messages (F0 41 10 42 12 addr data sum F7) and XG ones
//     (F0 43 10 4C addr data F7), a GS reset and XG system on at the start;
//   - in track 0: tempo changes and a lyric meta event with Shift_JIS text
//     before most notes;
//   - a track name at the start and end-of-track at the end of every track.
// The last event before end-of-track is a text meta event whose length makes
// the file come out at exactly SIZE_BYTES.
//
// With --exclusive, the file is format 0 with one track that holds a single
// exclusive message of BYTES data bytes (F7 the last of them) and its
// end-of-track: one listing line of about three times BYTES, for the
// programs' handling of a very long line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  // lo to hi, both included.
  unsigned range(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }

 private:
  std::uint64_t state_;
};

constexpr int kTracks = 16;
constexpr unsigned kDivision = 480;
constexpr unsigned kDrumChannel = 9;

// One lyric syllable: Shift_JIS bytes (hiragana and a few kanji; 表 has 0x5C,
// a backslash, as its second byte).
constexpr const char* kSyllables[] = {
    "\x82\xA0",  // あ
    "\x82\xA2",  // い
    "\x82\xA4",  // う
    "\x82\xA9",  // か
    "\x82\xAB",  // き
    "\x82\xB3",  // さ
    "\x82\xB5",  // し
    "\x82\xBD",  // た
    "\x82\xC8",  // な
    "\x82\xCC",  // の
    "\x82\xCD",  // は
    "\x82\xDC",  // ま
    "\x82\xE7",  // ら
    "\x82\xF1",  // ん
    "\x8B\xF3",  // 空
    "\x89\xD4",  // 花
    "\x96\xB2",  // 夢
    "\x95\x5C",  // 表
};

// Controllers a sequencer writes most: modulation, volume, pan, expression,
// sustain, reverb send, chorus send.
constexpr unsigned char kControllers[] = {1, 7, 10, 11, 64, 91, 93};

// Drum keys of the GM kit that a pattern uses most.
constexpr unsigned char kDrumKeys[] = {35, 36, 38, 40, 42, 44, 46, 49, 51, 57, 41, 45, 48, 50, 39, 54};

// The events of one track, with running status as a sequencer writes it.
class Track {
 public:
  explicit Track(unsigned channel) : channel_(channel) {}

  std::size_t size() const { return data_.size(); }
  const std::vector<unsigned char>& data() const { return data_; }

  void delta(std::uint32_t ticks) {
    unsigned char groups[5];
    int n = 0;
    do {
      groups[n++] = static_cast<unsigned char>(ticks & 0x7F);
      ticks >>= 7;
    } while (ticks != 0);
    while (n-- > 1) data_.push_back(groups[n] | 0x80);
    data_.push_back(groups[0]);
  }
  // A channel message's status byte, left out when running status covers it.
  void status(unsigned kind) {
    const unsigned s = kind | channel_;
    if (s != running_) data_.push_back(static_cast<unsigned char>(s));
    running_ = s;
  }
  void data(unsigned b) { data_.push_back(static_cast<unsigned char>(b & 0x7F)); }

  void note_on(std::uint32_t ticks, unsigned key, unsigned velocity) {
    delta(ticks);
    status(0x90);
    data(key);
    data(velocity);
  }
  void note_off(std::uint32_t ticks, unsigned key, bool with_8n) {
    delta(ticks);
    if (with_8n) {
      status(0x80);
      data(key);
      data(64);
    } else {
      status(0x90);
      data(key);
      data(0);
    }
  }
  void control(std::uint32_t ticks, unsigned number, unsigned value) {
    delta(ticks);
    status(0xB0);
    data(number);
    data(value);
  }
  void program(std::uint32_t ticks, unsigned number) {
    delta(ticks);
    status(0xC0);
    data(number);
  }
  void bend(std::uint32_t ticks, unsigned value14) {
    delta(ticks);
    status(0xE0);
    data(value14 & 0x7F);
    data(value14 >> 7);
  }
  // F0, the length, then the bytes after F0 up to and including F7.
  void exclusive(std::uint32_t ticks, const std::vector<unsigned char>& body) {
    delta(ticks);
    data_.push_back(0xF0);
    delta(static_cast<std::uint32_t>(body.size()));
    data_.insert(data_.end(), body.begin(), body.end());
    running_ = 0;  // an exclusive message cancels running status
  }
  // A meta event; it leaves running status as it is.
  void meta(std::uint32_t ticks, unsigned type, const std::string& bytes) {
    delta(ticks);
    data_.push_back(0xFF);
    data_.push_back(static_cast<unsigned char>(type));
    delta(static_cast<std::uint32_t>(bytes.size()));
    data_.insert(data_.end(), bytes.begin(), bytes.end());
  }

 private:
  unsigned channel_;
  unsigned running_ = 0;
  std::vector<unsigned char> data_;
};

// A Roland GS data set (DT1) to device 0x10, model 0x42, with its checksum.
std::vector<unsigned char> gs(unsigned a1, unsigned a2, unsigned a3, unsigned value) {
  const unsigned sum = (128 - ((a1 + a2 + a3 + value) & 0x7F)) & 0x7F;
  return {0x41, 0x10, 0x42, 0x12, static_cast<unsigned char>(a1), static_cast<unsigned char>(a2),
          static_cast<unsigned char>(a3), static_cast<unsigned char>(value), static_cast<unsigned char>(sum), 0xF7};
}

// A Yamaha XG parameter change to device 0x10, model 0x4C.
std::vector<unsigned char> xg(unsigned a1, unsigned a2, unsigned a3, unsigned value) {
  return {0x43, 0x10, 0x4C, static_cast<unsigned char>(a1), static_cast<unsigned char>(a2),
          static_cast<unsigned char>(a3), static_cast<unsigned char>(value), 0xF7};
}

std::string tempo_bytes(std::uint32_t microseconds) {
  return {static_cast<char>(microseconds >> 16), static_cast<char>(microseconds >> 8 & 0xFF),
          static_cast<char>(microseconds & 0xFF)};
}

// The longest piece that one step of the generator appends, in bytes: a chord
// of three notes with its lyric takes at most 40.
constexpr std::size_t kLongestStep = 64;

// Appends one musical step to `t`: a note or chord, a burst of controllers, a
// bend sweep, a program change, an exclusive message or a tempo change.
void step(Track& t, unsigned channel, bool conductor, Random& rng) {
  const unsigned r = rng.below(1000);
  const bool drums = channel == kDrumChannel;
  if (r < 700) {
    const unsigned notes = rng.below(10) < 8 ? 1 : rng.range(2, 3);
    unsigned keys[3];
    const unsigned root = drums ? 0 : rng.range(36, 84);
    const std::uint32_t gap = rng.below(4) == 0 ? 0 : rng.range(1, 240);
    std::uint32_t first_delta = gap;
    if (conductor && rng.below(10) < 8) {  // the lyric stands on its note's tick, just before it
      std::string text;
      const unsigned syllables = rng.range(1, 2);
      for (unsigned i = 0; i < syllables; ++i) text += kSyllables[rng.below(std::size(kSyllables))];
      if (rng.below(8) == 0) text += ' ';
      t.meta(gap, 0x05, text);
      first_delta = 0;
    }
    for (unsigned i = 0; i < notes; ++i) {
      keys[i] = drums ? kDrumKeys[rng.below(std::size(kDrumKeys))] : root + (i == 0 ? 0 : rng.range(3, 12) * i);
      t.note_on(i == 0 ? first_delta : 0, keys[i], rng.range(40, 127));
    }
    const std::uint32_t length = drums ? rng.range(10, 60) : rng.range(60, 960);
    const bool with_8n = rng.below(10) == 0;
    for (unsigned i = 0; i < notes; ++i) t.note_off(i == 0 ? length : 0, keys[i], with_8n);
  } else if (r < 820) {
    const unsigned burst = rng.range(1, 3);
    for (unsigned i = 0; i < burst; ++i)
      t.control(i == 0 ? rng.below(120) : 0, kControllers[rng.below(std::size(kControllers))], rng.below(128));
  } else if (r < 930) {
    const unsigned points = rng.range(2, 6);
    unsigned value = 8192;
    for (unsigned i = 0; i < points; ++i) {
      value = (value + rng.range(0, 2048) + 16384 - 1024) % 16384;
      t.bend(rng.range(5, 30), value);
    }
  } else if (r < 960) {
    t.program(rng.below(60), drums ? 0 : rng.below(128));
  } else if (r < 985) {
    // GS: reverb or chorus level, or a part's pan; XG: a part's volume or pan.
    if (rng.below(2) == 0) {
      switch (rng.below(3)) {
        case 0:
          t.exclusive(rng.below(30), gs(0x40, 0x01, 0x33, rng.below(128)));
          break;
        case 1:
          t.exclusive(rng.below(30), gs(0x40, 0x01, 0x3A, rng.below(128)));
          break;
        default:
          t.exclusive(rng.below(30), gs(0x40, 0x10 | channel, 0x1C, rng.below(128)));
          break;
      }
    } else {
      t.exclusive(rng.below(30), xg(0x08, channel, rng.below(2) == 0 ? 0x0B : 0x0E, rng.below(128)));
    }
  } else if (conductor) {
    t.meta(rng.below(60), 0x51, tempo_bytes(rng.range(400000, 650000)));
  } else {
    t.control(rng.below(60), 7, rng.range(80, 127));
  }
}

// A track of exactly `size` bytes of event data.  The steps stop while the
// filler's text still fits a one-byte length.
constexpr std::size_t kEndOfTrack = 4;  // 00 FF 2F 00
constexpr std::size_t kFillerHead = 4;  // 00 FF 01 and the length
constexpr std::size_t kStopBelow = kFillerHead + kLongestStep + 32;
static_assert(kStopBelow - kFillerHead <= 127);
constexpr std::size_t kMinTrack = 128 + kStopBelow + kEndOfTrack;  // the opening events take less than 128

std::vector<unsigned char> make_track(int number, std::size_t size, Random& rng) {
  const auto channel = static_cast<unsigned>(number);
  const bool conductor = number == 0;
  Track t(channel);
  char name[32];
  std::snprintf(name, sizeof name, "Part %d", number + 1);
  t.meta(0, 0x03, name);
  if (conductor) {
    t.meta(0, 0x51, tempo_bytes(500000));
    t.meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    t.exclusive(0, gs(0x40, 0x00, 0x7F, 0x00));                         // GS reset
    t.exclusive(10, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});  // XG system on
  }
  t.program(10, channel == kDrumChannel ? 0 : rng.below(128));
  t.control(0, 7, 100);
  t.control(0, 10, rng.below(128));
  while (size - kEndOfTrack - t.size() >= kStopBelow) step(t, channel, conductor, rng);
  const std::size_t rest = size - kEndOfTrack - t.size();
  t.meta(0, 0x01, std::string(rest - kFillerHead, '-'));
  t.meta(0, 0x2F, "");
  return t.data();
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

}  // namespace

// One track with one exclusive message of `bytes` data bytes.
bool write_exclusive(std::FILE* f, std::uint32_t bytes) {
  std::vector<unsigned char> track = {0x00, 0xF0};
  unsigned char length[5];
  int k = 0;
  for (std::uint32_t v = bytes;; v >>= 7) {
    length[k++] = static_cast<unsigned char>(v & 0x7F);
    if (v < 0x80) break;
  }
  while (k > 1) track.push_back(length[--k] | 0x80);
  track.push_back(length[0]);
  const std::size_t at = track.size();
  track.resize(at + bytes);
  for (std::uint32_t i = 0; i + 1 < bytes; ++i) track[at + i] = static_cast<unsigned char>(i * 7 % 0x80);
  track[at + bytes - 1] = 0xF7;
  for (unsigned char c : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(c);
  std::vector<unsigned char> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kDivision >> 8, kDivision & 0xFF,
                                     'M', 'T', 'r', 'k'};
  put32(head, static_cast<std::uint32_t>(track.size()));
  return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
         std::fwrite(track.data(), 1, track.size(), f) == track.size();
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--exclusive") == 0) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || bytes < 1 || bytes > 0xFFFFFFF) {
      std::fprintf(stderr, "genmidi: BYTES must be a number from 1 to 268435455\n");
      return 2;
    }
    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr) {
      std::fprintf(stderr, "genmidi: can't create %s\n", argv[3]);
      return 1;
    }
    bool ok = write_exclusive(f, static_cast<std::uint32_t>(bytes));
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "genmidi: can't write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: genmidi SIZE_BYTES out.mid\n       genmidi --exclusive BYTES out.mid\n");
    return 2;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long total = std::strtoull(argv[1], &end, 10);
  constexpr std::size_t kHeader = 14;
  constexpr std::size_t kChunkHeader = 8;
  constexpr std::size_t kSmallest = kHeader + kTracks * (kChunkHeader + kMinTrack);
  if (errno != 0 || end == argv[1] || *end != '\0' || total < kSmallest || total > 0xFFFFFFFFull) {
    std::fprintf(stderr, "genmidi: SIZE_BYTES must be a number from %zu to 4294967295\n", kSmallest);
    return 2;
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "genmidi: can't create %s\n", argv[2]);
    return 1;
  }

  std::vector<unsigned char> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, kDivision >> 8,
                                       kDivision & 0xFF};
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();

  // Track 0 has the lyrics and the conductor's events; all tracks get an
  // equal share of the size, the last one what the division leaves over.
  const std::size_t body = static_cast<std::size_t>(total) - kHeader - kTracks * kChunkHeader;
  Random rng(0x7261766E6B6D6964ull);
  for (int n = 0; n < kTracks && ok; ++n) {
    const std::size_t size = body / kTracks + (n == kTracks - 1 ? body % kTracks : 0);
    const std::vector<unsigned char> data = make_track(n, size, rng);
    std::vector<unsigned char> chunk = {'M', 'T', 'r', 'k'};
    put32(chunk, static_cast<std::uint32_t>(data.size()));
    ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size() &&
         std::fwrite(data.data(), 1, data.size(), f) == data.size();
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "genmidi: can't write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
