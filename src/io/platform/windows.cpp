// The Windows side of the command line, the console and the output file.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "io/platform/command_line.h"
#include "io/platform/console.h"
#include "io/platform/output.h"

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

bool CommandLine::regular(int i) const {
  struct _stat64 st;
  return _wstat64(wide_[static_cast<std::size_t>(i)].c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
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

void binary_streams(bool error_too) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  if (error_too) _setmode(_fileno(stderr), _O_BINARY);
}

SystemName CommandLine::system_name(int i) const { return wide_[static_cast<std::size_t>(i)]; }

SystemName system_name_of_utf8(const std::string& name) { return wide_of_utf8(name); }

// --- the output file -----------------------------------------------------------------

namespace {

// The name of the temporary file not yet renamed into place, for the
// console's Ctrl-C handler to remove: the process's one piece of state, a
// plain buffer for a handler that runs on a thread of its own.
wchar_t pending_temp[32768];

BOOL WINAPI remove_pending(DWORD) {
  if (pending_temp[0] != L'\0') DeleteFileW(pending_temp);
  return FALSE;  // and the default handler ends the process
}

void set_pending(const std::wstring& name) {
  const bool fits = name.size() < sizeof pending_temp / sizeof pending_temp[0];
  if (fits) std::copy(name.c_str(), name.c_str() + name.size() + 1, pending_temp);
  else pending_temp[0] = L'\0';
}

// The system's text for `error`, or `otherwise`.
std::string reason_of_error(DWORD error, const char* otherwise) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buf,
                           sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == '.' || buf[n - 1] == ' ')) --n;
  return n > 0 ? std::string(buf, n) : otherwise;
}

bool write_all(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The length of `path`'s folder, with its final separator.
std::size_t folder_length(const std::wstring& path) {
  const std::size_t end = path.find_last_of(L"\\/:");
  return end == std::wstring::npos ? 0 : end + 1;
}

// A temporary file beside the target, moved over it when complete.
class RenamedFile final : public io::OutputFile {
 public:
  static std::unique_ptr<io::OutputFile> create(const std::wstring& path, std::string& reason) {
    const std::size_t folder = folder_length(path);
    DWORD error = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
      const std::wstring suffix =
          L".trovink-midi-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
      // A name of the longest length takes a short name of its own.
      const std::wstring temp =
          path.size() - folder + suffix.size() <= 255 ? path + suffix : path.substr(0, folder) + suffix;
      set_pending(temp);
      SetConsoleCtrlHandler(remove_pending, TRUE);
      const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) return std::unique_ptr<io::OutputFile>(new RenamedFile(h, temp, path));
      error = GetLastError();
      pending_temp[0] = L'\0';
    }
    reason = reason_of_error(error, "can't create");
    return nullptr;
  }

  ~RenamedFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    if (!temp_.empty()) DeleteFileW(temp_.c_str());
    pending_temp[0] = L'\0';
  }
  RenamedFile(const RenamedFile&) = delete;
  RenamedFile& operator=(const RenamedFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (write_all(h_, data, size)) return true;
    error_ = reason_of_error(GetLastError(), "can't write");
    return false;
  }
  std::string error() const override { return error_; }

  bool commit(std::string& reason) override {
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    if (!closed || !MoveFileExW(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      reason = reason_of_error(GetLastError(), "can't replace the file");
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
  RenamedFile(HANDLE h, std::wstring temp, std::wstring path) : h_(h), temp_(std::move(temp)), path_(std::move(path)) {}
  HANDLE h_;
  std::wstring temp_;
  std::wstring path_;
  std::string error_;
};

// A file written where it is: NUL, CON, a pipe, or a file of several names,
// which is cut when it is opened (`cut`, the name shown).
class DirectFile final : public io::OutputFile {
 public:
  DirectFile(HANDLE h, std::string cut) : h_(h), cut_(std::move(cut)) {
    DWORD mode = 0;
    terminal_ = GetConsoleMode(h, &mode) != 0;
  }
  ~DirectFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (write_all(h_, data, size)) return true;
    error_ = failure();
    return false;
  }
  std::string error() const override { return error_; }
  bool terminal() const override { return terminal_; }
  bool commit(std::string& reason) override {
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    if (closed) return true;
    reason = failure();
    return false;
  }

 private:
  std::string failure() const {
    std::string r = "can't write: " + reason_of_error(GetLastError(), "write error");
    if (!cut_.empty()) r += "; " + cut_ + " is left cut";
    return r;
  }
  HANDLE h_;
  std::string cut_;
  bool terminal_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<io::OutputFile> create_output(const SystemName& name, const std::string& shown, std::string& reason) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return RenamedFile::create(name, reason);
    reason = reason_of_error(error, "can't open");
    return nullptr;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) return std::make_unique<DirectFile>(h, std::string());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1) {
    if (!SetEndOfFile(h)) {
      reason = reason_of_error(GetLastError(), "can't write");
      CloseHandle(h);
      return nullptr;
    }
    return std::make_unique<DirectFile>(h, shown);
  }
  // The file the name leads to, through its links: the one replaced.
  std::wstring path(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  path.resize(n > 0 && n < path.size() ? n : 0);
  return RenamedFile::create(path.empty() ? name : path, reason);
}

}  // namespace trovink::platform
