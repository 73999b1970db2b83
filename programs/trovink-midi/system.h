// trovink-midi's system: its files (io/files.h: the output through a
// temporary file renamed into place) and its terminal.
#pragma once

#include "rebuild/cli.h"

namespace trovink::rebuild {

class StdioSystem final : public System {
 public:
  std::unique_ptr<Source> open(const std::string& name, std::string& reason) override;
  std::unique_ptr<OutputFile> create(const std::string& name, std::string& reason) override;
  bool stdout_is_terminal() override;
};

// Standard error, unbuffered.
class StderrSink final : public Sink {
 public:
  bool write(const char* data, std::size_t size) override;
};

}  // namespace trovink::rebuild
