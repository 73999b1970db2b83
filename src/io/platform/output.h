// A program's output file, written as what its name really is.
//
//   - A regular file, or a name that is not there yet: the bytes go to a
//     temporary file in its folder, renamed over it by commit(), with the
//     old file's mode (and owner, where the user may give it).  Through a
//     symbolic link (a chain of them too) the temporary file is made beside
//     the final target and renamed over that: the link stays a link.
//   - A regular file of more than one name (a hard link): written in place,
//     so that every name keeps it.  A write that then fails leaves it cut,
//     and its error says so.
//   - Anything else (a device, a FIFO, a socket, a terminal, /dev/stdout and
//     /dev/fd/N; on Windows NUL and CON): opened and written directly.  No
//     device node, link or FIFO is ever replaced.
//
// On POSIX systems an interrupt (SIGINT, SIGTERM, SIGHUP) removes the
// pending temporary file before the program ends.
#pragma once

#include <memory>
#include <string>

#include "io/files.h"
#include "io/platform/command_line.h"

namespace trovink::platform {

// `name` for writing, as above; `shown` is the name as messages show it.
// nullptr with the system's reason when it can't be opened or created.
std::unique_ptr<io::OutputFile> create_output(const SystemName& name, const std::string& shown, std::string& reason);

}  // namespace trovink::platform
