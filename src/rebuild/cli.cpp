#include "rebuild/cli.h"

#include <string>
#include <string_view>

#include "rebuild/from_utf8.h"
#include "rebuild/like.h"
#include "rebuild/rebuild.h"
#include "trovink.h"

namespace trovink::rebuild {

namespace {

constexpr std::string_view kUsage =
    "usage: trovink-midi [--check] [--strict] [--fix-checksums] [--like ORIGINAL] [--texts=WHICH] [LISTING [OUT]]\n"
    "Reads a listing that trovink wrote (LISTING, or standard input for - or none)\n"
    "and writes the MIDI file it describes (OUT, or standard output for - or none).\n"
    "  --like ORIGINAL  the file the listing was made from: it is written with the\n"
    "                   listing's edits, and nothing else changed\n"
    "  --check          read the listing and report, write nothing\n"
    "  --strict         the notes on bytes the listing does not carry are errors\n"
    "  --fix-checksums  give edited Roland exclusive messages the checksum they need\n"
    "  --texts=WHICH    a listing that trovink-utf8 converted: its texts go back to\n"
    "                   japanese (CP932), western (Windows-1252) or utf-8; auto (as\n"
    "                   without it, where the listing shows it was converted): the\n"
    "                   first of those that holds each text\n"
    "  --help, -h       show this text\n"
    "  --version        show the version\n";

// The write's result is dropped, so a lost message does not change the exit code.
void say(Sink& err, std::string_view text) { err.write(text.data(), text.size()); }

// The help text or the version, on standard output; exit code 0, or 1 when
// it could not be written.
int show(System& system, std::string_view text, Sink& err) {
  std::string reason;
  const std::unique_ptr<OutputFile> out = system.create("-", reason);
  if (out && out->write(text.data(), text.size()) && out->commit(reason)) return 0;
  say(err, "trovink-midi: can't write\n");
  return 1;
}

constexpr std::string_view kTerminal = "refusing to write a MIDI file to a terminal";

// A sink that hands its bytes on to an output opened at the first write, so
// that a run that writes nothing creates nothing.  The rebuild writes only
// once the whole file is built, so a file written in place (a hard link) is
// not cut while the listing may still fail.  A terminal is refused as it is
// opened, whatever name led to it.
class LazyOutput final : public Sink {
 public:
  LazyOutput(System& system, std::string name) : system_(system), name_(std::move(name)) {}
  bool write(const char* data, std::size_t size) override {
    if (!open()) return false;
    if (!file_->write(data, size)) {
      reason_ = file_->error().empty() ? "can't write" : file_->error();
      return false;
    }
    return true;
  }
  // After a run that wrote the whole file (or nothing: an empty file).
  bool commit() { return open() && file_->commit(reason_); }
  const std::string& reason() const { return reason_; }

 private:
  bool open() {
    if (file_) return true;
    file_ = system_.create(name_, reason_);
    if (file_ && file_->terminal()) {
      file_.reset();
      reason_ = kTerminal;
    }
    return file_ != nullptr;
  }

  System& system_;
  std::string name_;
  std::string reason_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace

int run(int argc, const char* const* argv, System& system, Sink& err) {
  Options options;
  std::string names[2] = {"-", "-"};
  std::string like;  // the original, with --like
  bool has_like = false;
  TextsRead texts;
  int count = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
#ifdef _WIN32
    if (!options_end && a == "/?") return show(system, kUsage, err);
#endif
    if (!options_end && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        options_end = true;
      } else if (a == "--check") {
        options.check = true;
      } else if (a == "--strict") {
        options.strict = true;
      } else if (a == "--fix-checksums") {
        options.fix_checksums = true;
      } else if (a == "--like" || a.starts_with("--like=")) {
        if (a == "--like") {
          if (i + 1 >= argc) {
            say(err, "trovink-midi: --like needs the original MIDI file\n");
            say(err, kUsage);
            return 1;
          }
          like = argv[++i];
        } else {
          like = std::string(a.substr(7));
        }
        has_like = true;
      } else if (a.starts_with("--texts=")) {
        const std::string_view which = a.substr(8);
        if (which == "auto") {
          texts.texts = texts::Texts::automatic;
        } else if (which == "japanese") {
          texts.texts = texts::Texts::japanese;
        } else if (which == "western") {
          texts.texts = texts::Texts::western;
        } else if (which == "utf-8") {
          texts.texts = texts::Texts::utf8;
        } else {
          say(err, "trovink-midi: --texts takes auto, japanese, western or utf-8, not ");
          say(err, which);
          say(err, "\n");
          say(err, kUsage);
          return 1;
        }
        texts.given = true;
      } else if (a == "--help" || a == "-h") {
        return show(system, kUsage, err);
      } else if (a == "--version") {
        return show(system, "trovink-midi " + std::string(version()) + "\n", err);
      } else {
        say(err, "trovink-midi: unknown option ");
        say(err, a);
        say(err, "\n");
        say(err, kUsage);
        return 1;
      }
      continue;
    }
    if (count == 2) {
      say(err, "trovink-midi: too many arguments\n");
      say(err, kUsage);
      return 1;
    }
    names[count++] = std::string(a);
  }
  if (has_like && texts.given) {
    say(err, "trovink-midi: --texts is not for --like, which writes each text back in the encoding of the text it replaced\n");
    say(err, kUsage);
    return 1;
  }
  const std::string& listing_name = names[0];
  const std::string& out_name = names[1];
  if (!options.check && out_name == "-" && system.stdout_is_terminal()) {
    say(err, "trovink-midi: " + std::string(kTerminal) + ": name the output file, or redirect standard output\n");
    return 1;
  }
  std::string reason;
  std::unique_ptr<Source> listing = system.open(listing_name, reason);
  if (!listing) {
    say(err, "trovink-midi: " + listing_name + ": " + reason + "\n");
    return 1;
  }
  // The original, read whole before anything is written (OUT may be it).
  std::string original;
  if (has_like) {
    std::unique_ptr<Source> file = system.open(like, reason);
    if (!file) {
      say(err, "trovink-midi: " + like + ": " + reason + "\n");
      return 1;
    }
    unsigned char buf[65536];
    for (std::size_t n; (n = file->read(buf, sizeof buf)) != 0;) original.append(reinterpret_cast<const char*>(buf), n);
    if (file->failed()) {
      say(err, "trovink-midi: " + like + ": " + file->error() + "\n");
      return 1;
    }
  }
  LazyOutput out(system, out_name);
  const Outcome outcome = has_like ? rebuild_like(options, listing_name, *listing, original, out, err)
                                   : rebuild_read(options, texts, listing_name, *listing, out, err);
  if (outcome.exit_code != 0) {
    if (!out.reason().empty()) say(err, "trovink-midi: " + out_name + ": " + out.reason() + "\n");
    return 1;
  }
  if (!options.check && !out.commit()) {
    say(err, "trovink-midi: " + out_name + ": " + out.reason() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace trovink::rebuild
