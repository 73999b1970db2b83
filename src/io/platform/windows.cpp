// The Windows side of the command line and the console.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "io/platform/command_line.h"
#include "io/platform/console.h"

namespace trovink::platform {

namespace {

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Converts `units` to the code page `cp` and appends it to `out`; false
// when the code page can't hold them.  No best fit: ü is not u, ¥ not \.
bool append_converted(UINT cp, std::wstring_view units, std::string& out) {
  // The code pages that hold all of Unicode take no flags and tell nothing
  // of default characters; they hold every character.
  const bool unicode = cp == CP_UTF8 || cp == 54936;
  char buf[16];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(cp, unicode ? 0 : WC_NO_BEST_FIT_CHARS, units.data(), static_cast<int>(units.size()),
                                    buf, sizeof buf, nullptr, unicode ? nullptr : &used_default);
  if (n <= 0 || used_default) return false;
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

// `s` in the ANSI code page, a '?' for each UTF-16 unit that it can't
// hold.  Converted a character at a time, with the '?' our own: left to
// itself, WideCharToMultiByte may give one default character for a
// surrogate pair or two (Wine gives two), and a surrogate on its own may
// fail the call.
std::string ansi_of(std::wstring_view s) {
  const UINT cp = GetACP();
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    if (is_high_surrogate(s[i]) && i + 1 < s.size() && is_low_surrogate(s[i + 1])) n = 2;
    // A surrogate on its own is no character of any code page.
    const bool convertible = n == 2 || !is_surrogate(s[i]);
    if (!convertible || !append_converted(cp, s.substr(i, n), out)) out.append(n, '?');
    i += n;
  }
  return out;
}

// `s` in UTF-8, U+FFFD for a surrogate on its own.
std::string utf8_of(std::wstring_view s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide_of_utf8(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

}  // namespace

CommandLine::CommandLine(int argc, wchar_t** argv, Shown shown) : wide_(argv, argv + argc) {
  for (const std::wstring& w : wide_) shown_.push_back(shown == Shown::ansi ? ansi_of(w) : utf8_of(w));
  for (const std::string& s : shown_) pointers_.push_back(s.c_str());
  pointers_.push_back(nullptr);
}

std::string CommandLine::listed(int i) const { return ansi_of(wide_[static_cast<std::size_t>(i)]); }

std::FILE* CommandLine::open(int i) const { return _wfopen(wide_[static_cast<std::size_t>(i)].c_str(), L"rb"); }

bool CommandLine::exists(int i) const {
  return GetFileAttributesW(wide_[static_cast<std::size_t>(i)].c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* open_utf8(const std::string& name) { return _wfopen(wide_of_utf8(name).c_str(), L"rb"); }

std::unique_ptr<Console> Console::of(std::FILE* f) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return nullptr;
  return std::make_unique<Console>(h);
}

Console::~Console() {
  decoder_.finish(units_);
  flush_units();
}

bool Console::write(const char* data, std::size_t size) {
  decoder_.put(std::string_view(data, size), units_);
  return flush_units();
}

bool Console::flush_units() {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  // In pieces that older consoles take at once, never between the two
  // units of a surrogate pair.
  constexpr std::size_t kPiece = 8192;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < units_.size()) {
    std::size_t n = std::min(kPiece, units_.size() - done);
    if (done + n < units_.size() && is_high_surrogate(static_cast<wchar_t>(units_[done + n - 1]))) --n;
    DWORD written = 0;
    ok = WriteConsoleW(handle_, reinterpret_cast<const wchar_t*>(units_.data() + done), static_cast<DWORD>(n), &written,
                       nullptr) != 0 && written != 0;
    done += ok ? written : 0;
  }
  units_.clear();
  return ok;
}

void binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace trovink::platform
