// trovink-midi's system: its files, opened by the names the command line
// gave the system (on Windows UTF-16), the output written as what OUT is
// (io/platform/output.h), and its terminal.
#pragma once

#include "io/platform/command_line.h"
#include "rebuild/cli.h"

namespace trovink::rebuild {

class StdioSystem final : public System {
 public:
  explicit StdioSystem(const platform::CommandLine* command_line = nullptr) : command_line_(command_line) {}
  std::unique_ptr<Source> open(const std::string& name, std::string& reason) override;
  std::unique_ptr<OutputFile> create(const std::string& name, std::string& reason) override;
  bool stdout_is_terminal() override;

 private:
  // The system's name of the argument whose text is `name`: the listing
  // is looked for from the first argument on, OUT from the last back, so
  // that two names of one text (two '?' where the code page holds neither
  // character) stay apart.  A name of no argument is UTF-8.
  platform::SystemName system_name(const std::string& name, bool from_last) const;
  const platform::CommandLine* command_line_;
};

// Standard error, unbuffered.
class StderrSink final : public Sink {
 public:
  bool write(const char* data, std::size_t size) override;
};

}  // namespace trovink::rebuild
