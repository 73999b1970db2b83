// trovink-midi's command line: trovink-midi [options] [LISTING [OUT]].
#pragma once

#include <memory>
#include <string>

#include "io/files.h"
#include "io/input.h"
#include "trovink.h"

namespace trovink::rebuild {

// The file written (io::OutputFile): a regular file's bytes go to a
// temporary file beside it, which takes its name only when commit() is
// called, and destroyed uncommitted it leaves nothing behind; a device, a
// FIFO or a hard link is written where it is (io/platform/output.h).
// Standard output has nothing to commit.
using io::OutputFile;

// What the program needs of its system.
class System {
 public:
  virtual ~System() = default;
  // The listing: a file, or standard input for "-"; nullptr with the reason.
  virtual std::unique_ptr<Source> open(const std::string& name, std::string& reason) = 0;
  // The output: a file, or standard output for "-"; nullptr with the reason.
  virtual std::unique_ptr<OutputFile> create(const std::string& name, std::string& reason) = 0;
  // True when standard output is a terminal.
  virtual bool stdout_is_terminal() = 0;
};

// One run; messages go to `err`.  Returns the exit code: 0, or 1 after any
// error.
int run(int argc, const char* const* argv, System& system, Sink& err);

}  // namespace trovink::rebuild
