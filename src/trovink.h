// The listing as a function: trovink's and trovink16's runs, in-process.
#pragma once

#include "input.h"
#include "output.h"

namespace trovink {

// One run of the program: `argv[0]` is the program's name and argv[1] to
// argv[argc - 1] its arguments.  The listing goes to `out`; the one message
// that cannot go there ("can't write") goes to `err`.  Returns the exit code.
namespace i32 {
int run(int argc, const char* const* argv, Opener& files, Sink& out, Sink& err);
}
namespace i16 {
int run(int argc, const char* const* argv, Opener& files, Sink& out, Sink& err);
}

}  // namespace trovink
