// Opening and closing files, for every program: the reason of a failure as
// the system tells it, the input files (FileSource, declared in trovink.h),
// the output files that take their place only when complete (opened by
// io/platform/output.h), and the write-failure error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "trovink.h"

namespace trovink {

// A Sink could not take the bytes: thrown by a writer (text/writer.h, the
// filter of trovink-utf8), caught where the run ends, which tells it.
struct WriteFailed {};

namespace io {

// strerror's text of `error`, or `otherwise` where the system set none.
std::string reason_of(int error, const char* otherwise);

// `f`, just opened (nullptr when the open failed, with errno set), as an
// unbuffered source: its reader has a buffer of its own.  nullptr with the
// reason ("can't open" where the system tells none) when `f` is nullptr.
std::unique_ptr<Source> opened(std::FILE* f, std::string& reason);

// Standard input as a source, left open at the end.
std::unique_ptr<Source> standard_input();

// An output file that takes its place when complete (io/platform/output.h
// tells how each kind of file is written).
class OutputFile : public Sink {
 public:
  // Puts the file in place; false with the reason when that fails.
  virtual bool commit(std::string& reason) = 0;
  // True when the file is a terminal.
  virtual bool terminal() const { return false; }
};

// Standard output as an output file: commit() flushes it.
std::unique_ptr<OutputFile> standard_output();

}  // namespace io
}  // namespace trovink
