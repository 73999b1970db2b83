// trovink-midi's command line: OUT written through a temporary file, the
// messages, the options, the terminal, the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "io/platform/output.h"
#include "rebuild/cli.h"
#include "rebuild/round_trip.h"
#include "support.h"
#include "system.h"

namespace trovink::rebuild {
namespace {

// --- the command line --------------------------------------------------------------

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("trovink-midi-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
  }
  int run(std::vector<std::string> args, std::string& err) {
    std::vector<const char*> argv = {"trovink-midi"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    StdioSystem system;
    StringSink sink;
    const int code = rebuild::run(static_cast<int>(argv.size() - 1), argv.data(), system, sink);
    err = sink.text;
    return code;
  }
  std::vector<fs::path> entries() {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename());
    return v;
  }
  fs::path dir_;
};

TEST_F(CommandLine, WritesOutThroughATemporaryFileAndLeavesNothingOnError) {
  const fs::path listing = dir_ / "song.txt", out = dir_ / "song.mid", bad = dir_ / "bad.txt";
  write(listing, list(base(), false));
  std::string err;
  EXPECT_EQ(run({listing.string(), out.string()}, err), 0) << err;
  EXPECT_EQ(read_file(out), base());
  // A bad listing leaves OUT as it was, and no temporary file.
  write(bad, replace(list(base(), false), "k=x3c", "k=xzz"));
  write(out, "old");
  EXPECT_EQ(run({bad.string(), out.string()}, err), 1);
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_NE(err.find("bad.txt:18:25: error: expected a key, found \"zz v=x64  C 4\""), std::string::npos) << err;
  // An existing OUT is replaced.
  EXPECT_EQ(run({listing.string(), out.string()}, err), 0);
  EXPECT_EQ(read_file(out), base());
  EXPECT_EQ(entries().size(), 3u);
  // --check writes nothing.
  fs::remove(out);
  EXPECT_EQ(run({"--check", listing.string(), out.string()}, err), 0);
  EXPECT_FALSE(fs::exists(out));
}

// Messages that name the cause: the system's reason for a listing that
// can't be read, trovink16 by name, no place where the listing has none, a
// file name that holds a line feed.
TEST_F(CommandLine, MessagesNameTheCause) {
  std::string err;
  EXPECT_EQ(run({dir_.string(), (dir_ / "x.mid").string()}, err), 1);
#ifdef _WIN32
  EXPECT_EQ(err, "trovink-midi: " + dir_.string() + ": Permission denied\n");  // Windows opens no folder as a file
#else
  EXPECT_EQ(err, "trovink-midi: " + dir_.string() + ": error: can't read the listing: Is a directory\n");
#endif

  // 32,768 tracks in trovink16: the track after 32767 is -32768.
  std::string sixteen = "filename=a.mid\r\nstandard MIDI file\r\nheader length=6\r\nformat  =1\r\ntrack   =2\r\n"
                        "division=96\r\nmode    =delta time\r\n\r\n----------\r\ntrack -32768 data length=4\r\n";
  const Rebuilt r16 = rebuild_listing(sixteen);
  EXPECT_NE(r16.messages.find("song.txt:10:7: error: this is a listing of trovink16"), std::string::npos) << r16.messages;

  Options small;
  small.max_output = 20;
  const Rebuilt big = rebuild_listing(list(base(), false), small);
  EXPECT_EQ(big.messages, "trovink-midi: song.txt: error: the file would be larger than 20 bytes\n");

  // Messages that say how to fix it: a key in decimal, the kind word for a
  // line of another kind put inside a run of running-status lines; and a
  // line added without the names after its fields, or a comment, gets no
  // note at all.
  const std::string good = list(base(), false);
  EXPECT_EQ(rebuild_listing(replace(good, "nt_on k=x3c v=x64  C 4", "nt_on k=60 v=x64")).messages,
            "trovink-midi: song.txt:18:24: error: a key is written in hexadecimal after x: k=x3c for 60\n");
  EXPECT_NE(rebuild_listing(replace(good, "        0 ch=9 ----- k=x26 v=x50", "        0 ch=9 ----- p=  7 v=100\r\n        0 ch=9 ----- k=x26 v=x50"))
                .messages.find("(nt_on): write its kind word, contc, in place of -----"),
            std::string::npos);
  const Rebuilt added = rebuild_listing(replace(good, "        0 ch=0 pitch", "# louder\r\n        0 ch=0 contc p=  7 v=127\r\n        0 ch=0 pitch"));
  EXPECT_EQ(added.outcome.exit_code, 0);
  EXPECT_EQ(added.messages.find("what follows the fields"), std::string::npos) << added.messages;
  EXPECT_NE(added.file.find("\xb0\x07\x7f"), std::string::npos);

  // UTF-16, by name; a byte order mark is taken.
  const Rebuilt utf16 = rebuild_listing(std::string("\xFF\xFE" "f\0i\0", 6));
  EXPECT_EQ(utf16.messages, "trovink-midi: song.txt:1:1: error: this listing is UTF-16 (what Notepad calls Unicode): save it as UTF-8 or ANSI, or list the file again\n");
  EXPECT_EQ(rebuild_listing("\xEF\xBB\xBF" + list(base(), false)).file, base());

  std::string named = list(base(), false);
  named.replace(0, named.find('\r'), "filename=two\r\nlines.mid");
  const Rebuilt two = rebuild_listing(named);
  EXPECT_EQ(two.outcome.exit_code, 0) << two.messages;
  EXPECT_EQ(two.file, base());
}

TEST_F(CommandLine, OptionsAndUsage) {
  std::string err;
  EXPECT_EQ(run({"--version"}, err), 0);  // on standard output (tests/help_test.sh)
  EXPECT_EQ(err, "");
  EXPECT_EQ(run({"--bogus"}, err), 1);
  EXPECT_EQ(err.rfind("trovink-midi: unknown option --bogus\nusage:", 0), 0u);
  EXPECT_EQ(run({"a", "b", "c"}, err), 1);
  EXPECT_EQ(err.rfind("trovink-midi: too many arguments\n", 0), 0u);
  EXPECT_EQ(run({(dir_ / "none.txt").string(), (dir_ / "x.mid").string()}, err), 1);
  EXPECT_NE(err.find("none.txt: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "x.mid"));
}

// Standard output a terminal: no MIDI file is written there (and the
// listing is not even read); --check writes nothing, so it runs.
TEST(CommandLineTerminal, RefusesToWriteAMidiFileToATerminal) {
  class Terminal final : public System {
   public:
    std::unique_ptr<Source> open(const std::string&, std::string&) override {
      ++opened;
      return std::make_unique<MemorySource>(listing);
    }
    std::unique_ptr<OutputFile> create(const std::string&, std::string& reason) override {
      reason = "not to be created";
      return nullptr;
    }
    bool stdout_is_terminal() override { return true; }
    std::string listing = list(base(), false);
    int opened = 0;
  } terminal;
  StringSink err;
  const char* const argv[] = {"trovink-midi", nullptr};
  EXPECT_EQ(rebuild::run(1, argv, terminal, err), 1);
  EXPECT_EQ(err.text,
            "trovink-midi: refusing to write a MIDI file to a terminal: name the output file, or redirect standard "
            "output\n");
  EXPECT_EQ(terminal.opened, 0);
  const char* const check[] = {"trovink-midi", "--check", nullptr};
  StringSink err2;
  EXPECT_EQ(rebuild::run(2, check, terminal, err2), 0) << err2.text;
}

// The program's edges: standard input and output through a pipe.
#ifndef _WIN32
TEST(Process, ReadsStandardInputAndWritesStandardOutput) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-process";
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "song.txt", std::ios::binary);
    f << list(base(), false);
  }
  const std::string command = std::string("\"") + TROVINK_MIDI_BINARY + "\" < \"" + (dir / "song.txt").string() +
                              "\" > \"" + (dir / "out.mid").string() + "\" && \"" + TROVINK_MIDI_BINARY + "\" - - < \"" +
                              (dir / "song.txt").string() + "\" | cmp - \"" + (dir / "out.mid").string() + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "out.mid"), base());
  fs::remove_all(dir);
}

// A signal that ends the run while the temporary file is there takes the
// file with it, and still ends the process as that signal.
TEST(Process, ASignalLeavesNoTemporaryFile) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-signal";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string reason;
      const auto out = platform::create_output((dir / "out.mid").string(), "out.mid", reason);
      if (out && out->write("MThd", 4) && !fs::is_empty(dir)) raise(signal_number);
      _exit(3);  // the file was not made, or the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(fs::is_empty(dir));
  }
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace trovink::rebuild
