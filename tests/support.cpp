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

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "trovink.h"

namespace trovink::test {

namespace {

class MapOpener final : public Opener {
 public:
  explicit MapOpener(const std::map<std::string, std::string>& files) : files_(files) {}
  std::unique_ptr<Source> open(const char* name) override {
    const auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    return std::make_unique<MemorySource>(it->second);
  }

 private:
  const std::map<std::string, std::string>& files_;
};

std::string big_endian(unsigned long v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

class FullSink final : public Sink {
 public:
  bool write(const char*, std::size_t) override { return false; }
};

}  // namespace

Listing run(Program program, const std::vector<std::string>& args, const std::map<std::string, std::string>& files,
            bool output_fails) {
  std::vector<const char*> argv;
  argv.push_back(program == Program::trovink ? "trovink" : "trovink16");
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  MapOpener opener(files);
  StringSink out;
  FullSink full;
  Sink& sink = output_fails ? static_cast<Sink&>(full) : out;
  StringSink err;
  const int argc = static_cast<int>(argv.size()) - 1;
  Listing result;
  result.code = program == Program::trovink ? i32::run(argc, argv.data(), opener, sink, err)
                                            : i16::run(argc, argv.data(), opener, sink, err);
  result.out = std::move(out.text);
  result.err = std::move(err.text);
  return result;
}

Listing list(Program program, const std::string& file, const std::string& mode) {
  std::vector<std::string> args;
  if (!mode.empty()) args.push_back(mode);
  args.push_back("song.mid");
  return run(program, args, {{"song.mid", file}});
}

std::string sjis(std::string_view utf8) {
#ifdef _WIN32
  // Windows' own code page 932, through UTF-16; no best-fit stand-ins.
  const std::string in(utf8);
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
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("text not in Shift_JIS: " + in);
  converted.resize(converted.size() - dst_left);
#endif
  std::string out;
  for (char c : converted) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string bytes(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t') {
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

std::string mthd(int format, int tracks, int division) {
  return "MThd" + big_endian(6, 4) + big_endian(static_cast<unsigned long>(format), 2) +
         big_endian(static_cast<unsigned long>(tracks), 2) + big_endian(static_cast<unsigned long>(division), 2);
}

std::string mtrk(std::string_view hex, long length) {
  return "MTrk" + big_endian(static_cast<unsigned long>(length), 4) + bytes(hex);
}

std::string mtrk(std::string_view hex) { return mtrk(hex, static_cast<long>(bytes(hex).size())); }

std::string smf(const std::vector<std::string>& tracks, int division, int format) {
  std::string file = mthd(format, static_cast<int>(tracks.size()), division);
  for (const auto& t : tracks) file += mtrk(t);
  return file;
}

std::string head(int format, int tracks, int division, bool total_time) {
  std::ostringstream s;
  s << "filename=song.mid\nstandard MIDI file\nheader length=6\nformat  =" << format << "\ntrack   =" << tracks
    << "\ndivision=" << division << "\nmode    =" << (total_time ? "total" : "delta") << " time\n\n----------\n";
  return s.str();
}

std::string expect_listing(int tracks, const std::string& track_lines, int division, bool total_time) {
  return sjis(head(1, tracks, division, total_time) + track_lines);
}

std::string ff(Program program) { return program == Program::trovink ? "ffffffff" : "ffff"; }

std::string read_project_file(const std::string& path) {
  std::ifstream f(std::string(TROVINK_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!f) throw std::runtime_error("missing project file " + path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string program_name(const testing::TestParamInfo<Program>& info) {
  return info.param == Program::trovink ? "trovink" : "trovink16";
}

}  // namespace trovink::test
