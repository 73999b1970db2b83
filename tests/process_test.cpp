// The built programs as processes: input from a pipe, and output that cannot
// be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "shell.h"
#include "support.h"

namespace trovink::test {
namespace {

std::string binary(Program program) { return program == Program::trovink ? TROVINK_BINARY : TROVINK16_BINARY; }

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A file of `bytes` in the temporary directory, of a name that no other test
// process uses at the same time; removed at the end.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& bytes)
      : path_(testing::TempDir() + "trovink_" + std::to_string(getpid()) + "_" + name) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Two tracks of well over the input's buffer of 64 KiB, so that the reads
// refill it many times and the next track's first byte is pushed back there.
std::string large_file() {
  std::string notes = "00 ff 51 03 07 a1 20 00 90 3c 64";
  for (int i = 0; i < 20000; ++i) notes += " 00 3c 00 60 3e 64";
  notes += " 00 f0 05 7e 7f 09 01 f7 00 ff 2f 00";
  return smf({notes, "00 c9 10 00 99 24 64 60 24 00 00 ff 2f 00"});
}

class Process : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Process);

TEST_P(Process, ListsFromAPipeAsFromAFile) {
  const std::string file = large_file();
  const TempFile song("pipe.mid", file);
  MemorySource source(file);
  const std::string expected = list_source(GetParam(), &source, "/dev/stdin").out;
  ASSERT_GT(file.size(), 100000u);
  for (const std::string& command : {"cat " + quoted(song.path()) + " | " + quoted(binary(GetParam())) + " /dev/stdin",
                                     quoted(binary(GetParam())) + " /dev/stdin < " + quoted(song.path())}) {
    const Exited p = shell(command);
    EXPECT_EQ(p.code, 0) << command;
    EXPECT_TRUE(p.out == expected) << command << ": the listing differs from the one in-process (" << p.out.size()
                                   << " bytes against " << expected.size() << ")";
  }
}

TEST_P(Process, OutputThatCannotBeWrittenEndsWithExitCode1) {
  // A short listing fails at its last write, a long one in the middle.
  for (const std::string& file : {smf({"00 ff 2f 00"}), large_file()}) {
    const TempFile song("full.mid", file);
    // Standard error into the pipe, standard output to the full device.
    const Exited p = shell(quoted(binary(GetParam())) + " " + quoted(song.path()) + " 2>&1 >/dev/full");
    EXPECT_EQ(p.code, 1) << file.size() << " bytes";
    EXPECT_EQ(p.out, sjis("trovink:can't write\n")) << file.size() << " bytes";
  }
}

TEST_P(Process, ADirectoryFailsToRead) {
  const std::string dir = testing::TempDir() + "trovink_" + std::to_string(getpid()) + "_dir";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const Exited p = shell(quoted(binary(GetParam())) + " " + quoted(dir) + " 2>&1");
  rmdir(dir.c_str());
  EXPECT_EQ(p.code, 1);
  EXPECT_EQ(p.out, "filename=" + dir + "\r\n" + sjis("trovink:can't read\n"));
}

TEST_P(Process, WarningsOnStandardError) {
  // The listing on standard output is the same as ever; a cut file and one
  // with bytes after its last track say so on standard error, a whole file
  // says nothing there.
  const std::string prefix = std::string(GetParam() == Program::trovink ? "trovink" : "trovink16") + ": warning: ";
  const std::string whole = smf({"00 90 3c 64 00 ff 2f 00", "00 f6"});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {whole, ""},
      {whole.substr(0, 14 + 8 + 5), "ends inside track 0 of 2 (5 of 8 data bytes read)"},
      {whole + "xyz", "has 3 bytes after its last track"},
  };
  for (const auto& [file, warning] : cases) {
    const TempFile song("warn.mid", file);
    const std::string command = quoted(binary(GetParam())) + " /t " + quoted(song.path());
    const Exited out = shell(command + " 2>/dev/null");
    const Exited err = shell(command + " 2>&1 >/dev/null");
    MemorySource source(file);
    const Listing in_process = list_source(GetParam(), &source, song.path(), TimeMode::total);
    EXPECT_EQ(out.code, 0) << warning;
    EXPECT_TRUE(out.out == in_process.out) << warning;
    EXPECT_EQ(err.out, warning.empty() ? "" : prefix + song.path() + " " + warning + "\r\n");
  }
}

}  // namespace
}  // namespace trovink::test
