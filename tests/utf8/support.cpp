#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace trovink::utf8::test {

namespace {

class MemorySource final : public Source {
 public:
  explicit MemorySource(const Input& input) : input_(input) {}
  std::size_t read(unsigned char* dst, std::size_t size) override {
    // Here 0 does not mean the end of the input; failed() tells the two apart.
    if (!error_.empty()) return 0;
    std::size_t n = std::min({size, input_.chunk, input_.bytes.size() - pos_});
    // The error is set by the read that reaches the limit, not by the next one. With 8 bytes,
    // chunk 4 and fails_at 5, the first read gives 4 bytes, the second 1 and the error.
    if (input_.fails_at != std::string::npos && pos_ + n >= input_.fails_at) {
      n = input_.fails_at - pos_;
      error_ = "Input/output error";
    }
    std::memcpy(dst, input_.bytes.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool failed() const override { return !error_.empty(); }
  std::string error() const override { return error_; }
  bool close() override { return true; }

 private:
  const Input& input_;
  std::size_t pos_ = 0;
  std::string error_;
};

class MemoryFiles final : public Files {
 public:
  MemoryFiles(const std::map<std::string, Input>& inputs, std::vector<std::string>& opened)
      : inputs_(inputs), opened_(opened) {}
  std::unique_ptr<Source> open(const std::string& name, std::string& reason) override {
    opened_.push_back(name);
    const auto it = inputs_.find(name);
    if (it == inputs_.end()) {
      reason = "No such file or directory";
      return nullptr;
    }
    return std::make_unique<MemorySource>(it->second);
  }
  // Every input but standard input opens again to the same bytes.
  bool rereadable(const std::string& name) const override { return name != "-" && inputs_.count(name) != 0; }

 private:
  const std::map<std::string, Input>& inputs_;
  std::vector<std::string>& opened_;
};

class StringOutput final : public Sink {
 public:
  StringOutput(std::string& text, std::size_t room) : text_(text), room_(room) {}
  bool write(const char* data, std::size_t size) override {
    // What fits is kept before failing: with room for 5 bytes and 3 held, a write of 4 adds 2 and
    // returns false.
    if (size > room_ - std::min(room_, text_.size())) {
      text_.append(data, room_ - text_.size());
      return false;
    }
    text_.append(data, size);
    return true;
  }
  std::string error() const override { return "No space left on device"; }

 private:
  std::string& text_;
  std::size_t room_;
};

// Standard error, noting how much of standard output came before each message.
class ErrorOutput final : public Sink {
 public:
  ErrorOutput(Result& result) : result_(result) {}
  bool write(const char* data, std::size_t size) override {
    result_.out_at_err.push_back(result_.out.size());
    result_.err.append(data, size);
    return true;
  }
  std::string error() const override { return {}; }

 private:
  Result& result_;
};

}  // namespace

Result filter(const std::vector<std::string>& args, const std::map<std::string, Input>& inputs,
              const Options& options) {
  Result result;
  std::vector<const char*> argv{"trovink-utf8"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  MemoryFiles files(inputs, result.opened);
  StringOutput out(result.out, options.out_room);
  ErrorOutput err(result);
  Context context;
  context.terminal = options.terminal;
  context.buffer_size = options.buffer;
  result.code = run(static_cast<int>(argv.size()) - 1, argv.data(), files, out, err, context);
  return result;
}

std::string filter_bytes(const std::string& bytes, std::size_t buffer, std::size_t chunk) {
  const Result r = filter({}, {{"-", Input{bytes, chunk}}}, Options{buffer});
  // EXPECT, since a fatal ASSERT needs a function that returns void.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  return r.out;
}

}  // namespace trovink::utf8::test
