// The built programs as Windows processes: the listing through a pipe and
// through cmd.exe's redirection to a file, the input from a named pipe, and
// standard output that cannot be written (a handle opened for reading only,
// a pipe whose reader has gone, no handle at all).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "../support.h"

namespace trovink::test {
namespace {

// A handle closed at the end of its scope.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// A pipe whose write end a child process inherits.
struct Pipe {
  Handle read, write;
  Pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (CreatePipe(&r, &w, &inherit, 0)) {
      SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
      read.reset(r);
      write.reset(w);
    }
  }
};

std::string read_all(HANDLE h) {
  std::string s;
  char buf[1 << 14];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n != 0) s.append(buf, n);
  return s;
}

struct Exited {
  DWORD code = 0xFFFFFFFF;
  std::string out;  // standard output, when it went to a pipe of ours
  std::string err;  // standard error
};

// Runs `command_line` with standard output to `out` (by default a pipe of
// ours, read to its end) and standard error to a pipe of ours.
Exited spawn(const std::string& command_line, std::optional<HANDLE> out = std::nullopt) {
  Exited p;
  Pipe out_pipe, err_pipe;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.get();
  si.hStdOutput = out ? *out : out_pipe.write.get();
  si.hStdError = err_pipe.write.get();
  PROCESS_INFORMATION pi{};
  std::string line = command_line;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << command_line << " (error " << GetLastError() << ")";
    return p;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  // Only the child holds the write ends now, so the reads end when it does.
  out_pipe.write.reset();
  err_pipe.write.reset();
  if (!out) p.out = read_all(out_pipe.read.get());
  p.err = read_all(err_pipe.read.get());
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &p.code);
  return p;
}

// A path as Windows names it (under Wine, "Z:\..." for a Linux path).
std::string windows_path(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n == 0 || n >= sizeof full ? path : std::string(full, n);
}

std::string binary(Program program) {
  return windows_path(program == Program::trovink ? TROVINK_BINARY : TROVINK16_BINARY);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A name of this process's own in the temporary directory.
std::string temp_name(const std::string& name) {
  return windows_path(testing::TempDir()) + "trovink_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// A file of `bytes` in the temporary directory; removed at the end.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& bytes) : path_(temp_name(name)) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Two tracks of well over the input's buffer of 64 KiB, so that the reads
// refill it many times and the next track's first byte is pushed back there.
std::string large_file() {
  std::string notes = "00 ff 51 03 07 a1 20 00 90 3c 64";
  for (int i = 0; i < 20000; ++i) notes += " 00 3c 00 60 3e 64";
  notes += " 00 f0 05 7e 7f 09 01 f7 00 ff 2f 00";
  return smf({notes, "00 c9 10 00 99 24 64 60 24 00 00 ff 2f 00"});
}

class WindowsProcess : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(WindowsProcess);

TEST_P(WindowsProcess, ListingThroughAPipeAndThroughCmdRedirectionKeepsItsBytes) {
  const std::string file = large_file();
  const TempFile song("pipe.mid", file);
  MemorySource source(file);
  const std::string expected = list_source(GetParam(), &source, song.path()).out;
  ASSERT_GT(file.size(), 100000u);

  const Exited piped = spawn(quoted(binary(GetParam())) + " " + quoted(song.path()));
  EXPECT_EQ(piped.code, 0u);
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out == expected) << "through a pipe: " << piped.out.size() << " bytes against " << expected.size();

  // cmd.exe's `>` writes the bytes as they come.
  const std::string saved = temp_name("saved.txt");
  const Exited cmd =
      spawn("cmd.exe /s /c \"" + quoted(binary(GetParam())) + " " + quoted(song.path()) + " > " + quoted(saved) + "\"");
  const std::string bytes = read_file(saved);
  std::remove(saved.c_str());
  EXPECT_EQ(cmd.code, 0u) << cmd.err;
  EXPECT_TRUE(bytes == expected) << "through cmd.exe's >: " << bytes.size() << " bytes against " << expected.size();
}

// The input from a named pipe that a thread of ours fills a thousand bytes
// or so at a time: the reads come short, as from any pipe.
struct Feed {
  HANDLE pipe;
  const std::string* bytes;
};

DWORD WINAPI feed(void* arg) {
  const auto* f = static_cast<const Feed*>(arg);
  if (!ConnectNamedPipe(f->pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
  for (std::size_t at = 0; at < f->bytes->size();) {
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(f->bytes->size() - at, 1000 + at % 7));
    DWORD written = 0;
    if (!WriteFile(f->pipe, f->bytes->data() + at, n, &written, nullptr)) return 1;
    at += written;
  }
  // Closed, not disconnected: the reader still takes what the pipe holds.
  CloseHandle(f->pipe);
  return 0;
}

TEST_P(WindowsProcess, ListsFromANamedPipeAsFromAFile) {
  const std::string file = large_file();
  const std::string name = "\\\\.\\pipe\\trovink_" + std::to_string(GetCurrentProcessId());
  MemorySource source(file);
  const std::string expected = list_source(GetParam(), &source, name).out;
  const HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                       nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << "CreateNamedPipe: error " << GetLastError();
  Feed f{pipe, &file};  // the thread closes the pipe
  Handle feeder(CreateThread(nullptr, 0, feed, &f, 0, nullptr));
  ASSERT_TRUE(feeder);

  const Exited p = spawn(quoted(binary(GetParam())) + " /d " + quoted(name));
  // A program that never opened the pipe leaves the thread waiting for it.
  if (WaitForSingleObject(feeder.get(), 10000) != WAIT_OBJECT_0) {
    TerminateThread(feeder.get(), 1);
    CloseHandle(pipe);
  }
  DWORD fed = 1;
  GetExitCodeThread(feeder.get(), &fed);
  EXPECT_EQ(fed, 0u) << "the program did not read the whole pipe";
  EXPECT_EQ(p.code, 0u) << p.err;
  EXPECT_TRUE(p.out == expected) << p.out.size() << " bytes against " << expected.size();
}

TEST_P(WindowsProcess, OutputThatCannotBeWrittenEndsWithExitCode1) {
  const std::string message = sjis("trovink:can't write\n");
  const TempFile readonly("readonly.txt", "");
  // A short listing fails at its last write, a long one in the middle.
  for (const std::string& file : {smf({"00 ff 2f 00"}), large_file()}) {
    const TempFile song("unwritable.mid", file);
    const std::string command = quoted(binary(GetParam())) + " " + quoted(song.path());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    Handle read_only(CreateFileA(readonly.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(read_only);
    const Exited denied = spawn(command, read_only.get());
    EXPECT_EQ(denied.code, 1u) << "standard output opened for reading; " << file.size() << " bytes";
    EXPECT_EQ(denied.err, message) << "standard output opened for reading; " << file.size() << " bytes";

    Pipe broken;
    broken.read.reset();
    const Exited gone = spawn(command, broken.write.get());
    EXPECT_EQ(gone.code, 1u) << "a pipe with no reader; " << file.size() << " bytes";
    EXPECT_EQ(gone.err, message) << "a pipe with no reader; " << file.size() << " bytes";

    const Exited closed = spawn(command, nullptr);
    EXPECT_EQ(closed.code, 1u) << "no standard output; " << file.size() << " bytes";
    EXPECT_EQ(closed.err, message) << "no standard output; " << file.size() << " bytes";
  }
}

TEST_P(WindowsProcess, WarningsOnStandardErrorEndInCrLf) {
  // Standard error is in binary mode as standard output is: the warning's
  // line end is CR LF, not CR CR LF.
  const std::string whole = smf({"00 90 3c 64 00 ff 2f 00"});
  const TempFile song("cut.mid", whole.substr(0, whole.size() - 2));
  const Exited p = spawn(quoted(binary(GetParam())) + " " + quoted(song.path()));
  EXPECT_EQ(p.code, 0u);
  EXPECT_EQ(p.err, std::string(GetParam() == Program::trovink ? "trovink" : "trovink16") + ": warning: " + song.path() +
                       " ends inside track 0 of 1 (6 of 8 data bytes read)\r\n");
}

}  // namespace
}  // namespace trovink::test
