// What the tests share: listing a file with either program in-process, building MIDI
// files from hexadecimal text or bytes, writing expected listings as UTF-8,
// and reading the project's own files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "trovink.h"

namespace trovink::test {

enum class Program { trovink, trovink16 };
inline void PrintTo(Program program, std::ostream* os) { *os << (program == Program::trovink ? "trovink" : "trovink16"); }

struct Listing {
  int code = -1;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error: what the program writes there (warnings())
  Outcome outcome;
};

// Lists `file` as "song.mid" through the library's face, with the switch
// `mode` ("", "/d" or "/t") as the time mode.
Listing list(Program program, const std::string& file, const std::string& mode = "");
// The same with the file's bytes arriving 1 to 7 at a time, as from a pipe:
// the input's buffer is refilled every few bytes.
Listing list_trickling(Program program, const std::string& file, const std::string& mode = "");
// Lists the bytes of `source` (nullptr: a file that could not be opened) as
// `name`.  With `output_fails` the listing's sink takes no byte, as on a full
// disk.
Listing list_source(Program program, Source* source, const std::string& name = "song.mid",
                    TimeMode time_mode = TimeMode::delta, bool output_fails = false);
// `file` as "song.mid", read as it should be but failing to close.
Listing list_failing_close(Program program, const std::string& file);

// The expected bytes of a listing written as UTF-8 with "\n" line ends: the
// Japanese texts become Shift_JIS and every line feed CR LF.
std::string sjis(std::string_view utf8);

// Bytes from hexadecimal text ("4d 54 68 64"); spaces and line feeds between
// the pairs are ignored.
std::string bytes(std::string_view hex);

// "%02x" of a byte, and every byte of `data` so, separated by spaces: for
// bytes() and the builders below.
std::string hex_byte(unsigned v);
std::string hex(std::string_view data);

// `v` as a variable-length quantity, in bytes.
std::string vlq(unsigned long v);
// The `n` low bytes of `v`, most significant first.
std::string big_endian(unsigned long v, int n);

// An "MThd" chunk of length 6.
std::string mthd(int format, int tracks, int division);
// An "MTrk" chunk holding the bytes that `hex` gives; its declared length is
// the data's own unless `length` is given.
std::string mtrk(std::string_view hex);
std::string mtrk(std::string_view hex, long length);
// The same from the bytes themselves.
std::string track_chunk(std::string_view data);
std::string track_chunk(std::string_view data, long length);
// A plain file: header and the tracks given as hexadecimal event data.
std::string smf(const std::vector<std::string>& tracks, int division = 480, int format = 1);
// A file of an "MThd" chunk announcing as many tracks as `chunks` holds,
// then `chunks` as they are.
std::string smf_file(const std::vector<std::string>& chunks, int division = 480, int format = 1);

// The header lines of a listing of "song.mid" in UTF-8, as written by a plain
// file with a header of length 6, up to and including the ten hyphens.
std::string head(int format, int tracks, int division, bool total_time = false);

// The listing of a plain file that holds `track_lines` (UTF-8), for both
// programs alike.
std::string expect_listing(int tracks, const std::string& track_lines, int division = 480, bool total_time = false);

// The listing of a plain file with one track whose data is `hex` (or the
// bytes `data`): the track's header line, `lines` (UTF-8) and the track's
// end line.
std::string one_track(std::string_view hex, const std::string& lines);
std::string one_track_listing(std::string_view data, const std::string& lines);

// -1 in hexadecimal: "ffffffff" in trovink, "ffff" in trovink16.
std::string ff(Program program);

// A file of the project's own (example, fixtures), by its path from the top.
std::string read_project_file(const std::string& path);
// The regular files of the project's folder `dir` whose names end in
// `suffix`, by path from the top, sorted; a README among them is left out.
// A folder that is missing throws: a test told to list it must not pass
// by listing nothing.
std::vector<std::string> project_files(const std::string& dir, const std::string& suffix = "");

std::string program_name(const testing::TestParamInfo<Program>& info);

}  // namespace trovink::test

// Runs the tests of a suite derived from testing::TestWithParam<Program>
// against both programs.
#define TROVINK_BOTH_PROGRAMS(suite)                                                                           \
  INSTANTIATE_TEST_SUITE_P(Both, suite,                                                                        \
                           testing::Values(trovink::test::Program::trovink, trovink::test::Program::trovink16), \
                           trovink::test::program_name)
