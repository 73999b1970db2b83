/*
 * Builds MIDI files in memory, runs the listing code over them, and builds the listing text a test
 * expects. Hex strings become bytes, bytes become track chunks, and chunks become a file behind
 * one header. The list functions differ in the source they read from and meet in list_source,
 * which gathers the outcome, the output and the warnings in one result. Expected text is written
 * in UTF-8 with LF line ends and goes through sjis once, which gives it the encoding and CR LF
 * ends of a real listing. Malformed test input throws, so a typing error in a test does not pass
 * as a strange MIDI file.
 */
#include "support.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "io/input.h"
#include "trovink.h"

namespace trovink::test {

namespace {

// Reads as a MemorySource does; its close fails.
class CloseFailingSource final : public Source {
 public:
  explicit CloseFailingSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* dst, std::size_t size) override { return bytes_.read(dst, size); }
  bool close() override { return false; }

 private:
  MemorySource bytes_;
};

// Refuses even the first write, so a listing run into it fails from its first output on.
class FullSink final : public Sink {
 public:
  bool write(const char*, std::size_t) override { return false; }
};

// An empty mode means delta time, as /d does; another string throws instead of falling back to
// delta.
TimeMode time_mode_of(const std::string& mode) {
  if (mode.empty() || mode == "/d") return TimeMode::delta;
  if (mode == "/t") return TimeMode::total;
  throw std::invalid_argument("not a time mode: " + mode);
}

}  // namespace

Listing list_source(Program program, Source* source, const std::string& name, TimeMode time_mode, bool output_fails) {
  Options options;
  options.time_mode = time_mode;
  options.widths = program == Program::trovink ? Widths::i32 : Widths::i16;
  StringSink out;
  FullSink full;
  // With output_fails set, nothing reaches out, so result.out stays empty and the outcome alone
  // tells of the failure.
  Listing result;
  // The cast gives both branches of the conditional the type Sink; the two sink classes are
  // unrelated to each other and would not compile without it.
  result.outcome = trovink::list(options, name, source, output_fails ? static_cast<Sink&>(full) : out);
  result.code = result.outcome.exit_code;
  result.out = std::move(out.text);
  // The warning text is made from the outcome after the run, under the program's own name, not
  // captured from a stream.
  result.err = warnings(result.outcome, program == Program::trovink ? "trovink" : "trovink16", name);
  return result;
}

Listing list(Program program, const std::string& file, const std::string& mode) {
  MemorySource source(file);
  return list_source(program, &source, "song.mid", time_mode_of(mode));
}

Listing list_trickling(Program program, const std::string& file, const std::string& mode) {
  TrickleSource source(file);
  return list_source(program, &source, "song.mid", time_mode_of(mode));
}

// The bytes read as usual, so the failure shows only once the source is closed.
Listing list_failing_close(Program program, const std::string& file) {
  CloseFailingSource source(file);
  return list_source(program, &source);
}

std::string sjis(std::string_view utf8) {
#ifdef _WIN32
  // Windows' own code page 932, through UTF-16; no best-fit stand-ins.
  const std::string in(utf8);
  // The first call only measures. Invalid UTF-8 gives 0 here, which the check below tells apart
  // from an empty text.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), wide.data(), n);
  std::string converted(in.size() * 2 + 16, '\0');
  BOOL lossy = FALSE;
  converted.resize(static_cast<std::size_t>(WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), n, converted.data(),
                                                                static_cast<int>(converted.size()), nullptr, &lossy)));
  if ((n == 0 && !in.empty()) || lossy) throw std::runtime_error("text not in Shift_JIS: " + in);
#else
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 to CP932 conversion");
  std::string in(utf8);
  std::string converted(in.size() * 2 + 16, '\0');
  char* src = in.data();
  size_t src_left = in.size();
  char* dst = converted.data();
  size_t dst_left = converted.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  // Closed before the result is checked, so that the throw does not leak the descriptor.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("text not in Shift_JIS: " + in);
  // iconv counts dst_left down as it writes, so the difference is the length used.
  converted.resize(converted.size() - dst_left);
#endif
  std::string out;
  for (char c : converted) {
    // CR is added after the conversion; this cannot split a character, as the second byte of a
    // CP932 pair is never 0A.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string bytes(std::string_view hex) {
  std::string out;
  // The first digit of a pair while it waits for the second, or -1 between pairs.
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t') {
      // Blanks may stand between bytes but not inside one: "4d 54" gives two bytes, "4 d" throws.
      if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(hex));
      continue;
    } else {
      throw std::invalid_argument("not hexadecimal: " + std::string(hex));
    }
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(hex));
  return out;
}

// The mask keeps the low eight bits, so the result has two digits whatever v holds.
std::string hex_byte(unsigned v) {
  char s[4];
  std::snprintf(s, sizeof s, "%02x", v & 0xFF);
  return s;
}

std::string hex(std::string_view data) {
  std::string out;
  for (const char c : data) {
    if (!out.empty()) out += ' ';
    out += hex_byte(static_cast<unsigned char>(c));
  }
  return out;
}

// Seven bits a byte, built from the last byte forward; all but the last have the high bit set. 200
// gives 48 first, then 81 in front: 81 48. Zero gives the single byte 00.
std::string vlq(unsigned long v) {
  std::string s(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return s;
}

// Bits above the n bytes are dropped, so a negative number cast to unsigned keeps its two's
// complement form: -32768 in two bytes is 80 00.
std::string big_endian(unsigned long v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string mthd(int format, int tracks, int division) {
  return "MThd" + big_endian(6, 4) + big_endian(static_cast<unsigned long>(format), 2) +
         big_endian(static_cast<unsigned long>(tracks), 2) + big_endian(static_cast<unsigned long>(division), 2);
}

// The declared length is written as given, whatever the data holds, so a test can make a track
// whose header disagrees with its events.
std::string track_chunk(std::string_view data, long length) {
  return "MTrk" + big_endian(static_cast<unsigned long>(length), 4) + std::string(data);
}

std::string track_chunk(std::string_view data) { return track_chunk(data, static_cast<long>(data.size())); }

std::string mtrk(std::string_view hex, long length) { return track_chunk(bytes(hex), length); }

std::string mtrk(std::string_view hex) { return track_chunk(bytes(hex)); }

// The header's track count is the number of chunks, whatever kind each one is.
std::string smf_file(const std::vector<std::string>& chunks, int division, int format) {
  std::string file = mthd(format, static_cast<int>(chunks.size()), division);
  for (const auto& c : chunks) file += c;
  return file;
}

std::string smf(const std::vector<std::string>& tracks, int division, int format) {
  std::vector<std::string> chunks;
  for (const auto& t : tracks) chunks.push_back(mtrk(t));
  return smf_file(chunks, division, format);
}

// The file name must stay the one that list passes, or no expected listing matches.
std::string head(int format, int tracks, int division, bool total_time) {
  std::ostringstream s;
  s << "filename=song.mid\nstandard MIDI file\nheader length=6\nformat  =" << format << "\ntrack   =" << tracks
    << "\ndivision=" << division << "\nmode    =" << (total_time ? "total" : "delta") << " time\n\n----------\n";
  return s.str();
}

// Lines passed in must end in LF alone, since sjis puts a CR before each LF. The header has format
// 1.
std::string expect_listing(int tracks, const std::string& track_lines, int division, bool total_time) {
  return sjis(head(1, tracks, division, total_time) + track_lines);
}

// Only the size of data is used; the caller writes out the event lines.
std::string one_track_listing(std::string_view data, const std::string& lines) {
  return expect_listing(1, "track 0 data length=" + std::to_string(data.size()) + "\n" + lines +
                               "---------- track 0 end\n");
}

std::string one_track(std::string_view hex, const std::string& lines) { return one_track_listing(bytes(hex), lines); }

// All bits set, in hex, at the width list_source chooses for the program: 32 or 16 bits.
std::string ff(Program program) { return program == Program::trovink ? "ffffffff" : "ffff"; }

std::string read_project_file(const std::string& path) {
  std::ifstream f(std::string(TROVINK_SOURCE_DIR) + "/" + path, std::ios::binary);
  // Throws so that a missing file is not taken for an empty one.
  if (!f) throw std::runtime_error("missing project file " + path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> project_files(const std::string& dir, const std::string& suffix) {
  namespace fs = std::filesystem;
  const fs::path top(TROVINK_SOURCE_DIR);
  if (!fs::is_directory(top / dir)) throw std::runtime_error("missing project folder " + dir);
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(top / dir)) {
    const std::string name = entry.path().filename().string();
    // Paths are relative to the source folder with forward slashes on each platform, the form
    // read_project_file takes.
    if (entry.is_regular_file() && name.ends_with(suffix) && !name.starts_with("README"))
      paths.push_back(fs::relative(entry.path(), top).generic_string());
  }
  // Directory iteration has no set order; sorting keeps the order the same between runs and
  // machines.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Names the instances of a parameterized test; GoogleTest needs these to be unique and free of
// blanks and punctuation.
std::string program_name(const testing::TestParamInfo<Program>& info) {
  return info.param == Program::trovink ? "trovink" : "trovink16";
}

}  // namespace trovink::test
