// The built trovink-utf8 as a process: standard input, files that can't be
// opened or read, and an output that can't be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell.h"

namespace {

using trovink::test::Exited;
using trovink::test::shell;

// The quotes belong to the value: it is pasted into shell commands, where a path with spaces must
// stay one word.
const std::string kProgram = "'" TROVINK_UTF8_BINARY "'";

// A folder of its own in the temporary directory, removed at the end.
class Folder {
 public:
  // The process ID keeps parallel test programs apart; within one process the path repeats, so two
  // folders must not be alive together.
  Folder() : path_(testing::TempDir() + "trovink_utf8_" + std::to_string(getpid())) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before a command reads it.
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    return path_ + "/" + name;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Utf8Process, ReadsStandardInputAndFilesInOrder) {
  const Folder folder;
  const std::string a = folder.file("a.txt", "\x95\x5C\r\n");  // 表
  const Exited piped = shell("printf 'F\\374r\\r\\n' | " + kProgram);
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, "Für\n");
  // The "-" between the two names puts standard input's x between the two readings of the file.
  const Exited files = shell("printf 'x\\r\\n' | " + kProgram + " '" + a + "' - '" + a + "'");
  EXPECT_EQ(files.code, 0);
  EXPECT_EQ(files.out, "表\nx\n表\n");
}

TEST(Utf8Process, FilesThatCannotBeReadAreToldOnStandardError) {
  const Folder folder;
  const std::string a = folder.file("a.txt", "a\r\n");
  // Both streams share one pipe, so the comparison also fixes that the messages come before the
  // text of a.txt.
  const Exited p = shell("cd '" + folder.path() + "' && " + kProgram + " missing.txt . a.txt 2>&1");
  EXPECT_EQ(p.code, 1);
  EXPECT_EQ(p.out,
            "trovink-utf8: missing.txt: No such file or directory\n"
            "trovink-utf8: .: Is a directory\n"
            "a\n");
}

TEST(Utf8Process, OutputThatCannotBeWrittenEndsWithExitCode1) {
  const Folder folder;
  const std::string small = folder.file("small.txt", "a\r\n");
  const std::string large = folder.file("large.txt", std::string(3000000, 'x') + "\r\n");
  for (const std::string& file : {small, large}) {
    // Standard error takes over the captured output first, then standard output alone goes to
    // /dev/full, where writes fail for lack of space. In the other order the message would be lost
    // too.
    const Exited p = shell(kProgram + " '" + file + "' '" + file + "' 2>&1 >/dev/full");
    EXPECT_EQ(p.code, 1) << file;
    EXPECT_EQ(p.out, "trovink-utf8: write error: No space left on device\n") << file;
  }
}

// One step: the program lists a MIDI file itself.
TEST(Utf8Process, ListsAMidiFileAsTrovinkAndItTogether) {
  const std::string example = "'" TROVINK_SOURCE_DIR "/examples/example.mid'";
  const Exited piped = shell("'" TROVINK_BINARY "' /t " + example + " | " + kProgram);
  const Exited direct = shell(kProgram + " /t " + example);
  EXPECT_EQ(direct.code, 0);
  EXPECT_EQ(direct.out, piped.out);
  EXPECT_NE(direct.out.find("lyric  =さくら\n"), std::string::npos);
}

}  // namespace
