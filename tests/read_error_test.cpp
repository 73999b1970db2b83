// A read of the input that fails with an error: the listing goes on as at
// the end of the file, and the run ends with exit code 1 and one message.
#include <string>

#include "support.h"
#include "trovink.h"

namespace trovink::test {
namespace {

// Gives the first `good` bytes of a file, then fails, a few bytes a read so
// that the failure comes in the middle of the input's buffer too.
class FailingSource final : public Source {
 public:
  FailingSource(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
  std::size_t read(unsigned char* dst, std::size_t size) override {
    if (pos_ >= good_) {
      failed_ = true;
      return 0;
    }
    const std::size_t n = std::min({size, good_ - pos_, std::size_t{7}});
    bytes_.copy(reinterpret_cast<char*>(dst), n, pos_);
    pos_ += n;
    return n;
  }
  bool failed() const override { return failed_; }
  bool close() override { return true; }

 private:
  std::string bytes_;
  std::size_t good_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

Listing run_failing(Program program, const std::string& file, std::size_t good) {
  FailingSource source(file, good);
  return list_source(program, &source);
}

class ReadError : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(ReadError);

TEST_P(ReadError, ListsAsAFileCutThereThenFails) {
  // Two tracks: notes, an exclusive of 20 bytes and a text in the first.
  const std::string file = smf({"00 90 3c 64 60 3c 00 00 f0 14 41 10 42 12 40 00 7f 00 41 01 02 03 04 05 06 07 08 09 0a f7"
                                " 00 ff 01 05 68 65 6c 6c 6f 00 ff 2f 00",
                                "00 c0 05 00 ff 2f 00"});
  const std::string cant_read = sjis("trovink:can't read\n");
  // In the header, in a chunk header, in a note, in the exclusive, in the
  // text, at the first track's end, in the second track, and at the end.
  for (const std::size_t good : std::initializer_list<std::size_t>{0, 10, 16, 24, 36, 50, 60, 66, 78, file.size() - 1, file.size()}) {
    ASSERT_LE(good, file.size());
    const Listing cut = list(GetParam(), file.substr(0, good));
    const Listing r = run_failing(GetParam(), file, good);
    EXPECT_EQ(r.code, 1) << good << " bytes read";
    EXPECT_EQ(r.err, "") << good << " bytes read";
    EXPECT_EQ(r.outcome.message, "trovink:can't read") << good << " bytes read";
    EXPECT_FALSE(r.outcome.reached_end) << good << " bytes read";
    // A cut that ends in a message of its own says enough already.
    EXPECT_EQ(r.out, cut.code == 0 ? cut.out + cant_read : cut.out) << good << " bytes read";
  }
}

}  // namespace
}  // namespace trovink::test
