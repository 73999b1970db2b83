#include "io/platform/command_line.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstring>

#include "io/platform/output.h"

namespace trovink::platform {

CommandLine::CommandLine(int argc, char** argv, Shown) : shown_(argv, argv + argc) {
  // Taken only once shown_ is complete, since a string added later could move the others and leave
  // these pointers dangling.
  for (const std::string& s : shown_) pointers_.push_back(s.c_str());
  pointers_.push_back(nullptr);
}

std::string CommandLine::listed(int i) const { return shown_[static_cast<std::size_t>(i)]; }

std::FILE* CommandLine::open(int i) const { return std::fopen(shown_[static_cast<std::size_t>(i)].c_str(), "rb"); }

bool CommandLine::exists(int i) const {
  struct stat st;
  return stat(shown_[static_cast<std::size_t>(i)].c_str(), &st) == 0;
}

bool CommandLine::regular(int i) const {
  struct stat st;
  return stat(shown_[static_cast<std::size_t>(i)].c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE* open_utf8(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

void binary_streams(bool) {}

SystemName CommandLine::system_name(int i) const { return shown_[static_cast<std::size_t>(i)]; }

SystemName system_name_of_utf8(const std::string& name) { return name; }

// --- the output file -----------------------------------------------------------------

namespace {

// The name of the temporary file not yet renamed into place, for the
// handler of SIGINT, SIGTERM and SIGHUP to remove: the process's one piece
// of state, a plain buffer because a signal handler may touch nothing else.
// Written only while those signals are blocked; empty when none is pending
// (or when the name is too long for it, which only leaves the file behind).
char pending_temp[8192];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_pending(int signal_number) {
  if (pending_temp[0] != '\0') unlink(pending_temp);
  // The signal's own end of the process: blocked in here, it comes as the
  // handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The handler for the signals that end a run from outside (one ignored,
// as under nohup, stays ignored).
void catch_signals() {
  for (const int s : kSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_pending;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

// Those signals held back for the life of the object.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void set_pending(const std::string& name) {
  const bool fits = name.size() < sizeof pending_temp;
  std::memcpy(pending_temp, name.c_str(), fits ? name.size() + 1 : 1);
  if (!fits) pending_temp[0] = '\0';
}

std::string reason_of_errno(const char* otherwise) { return io::reason_of(errno, otherwise); }

// All of `data` to `fd`; false (errno set) when it takes not.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// `path`'s folder, with its final slash ("" for the current one).
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True when the symbolic link `path` is one of the system's links to an
// open file (/proc/self/fd/N, which /dev/stdout and /dev/fd/N lead to): the
// text it holds is no name to follow ("pipe:[1234]"), and the file is the
// descriptor's, to be written where it is.
bool is_descriptor_link(const std::string& path) {
#ifdef __linux__
  constexpr long kProcMagic = 0x9fa0;  // PROC_SUPER_MAGIC
  struct statfs fs {};
  const std::string folder = folder_of(path);
  return statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
#else
  (void)path;
  return false;
#endif
}

// Where `name` leads through its symbolic links.
struct Target {
  std::string path;         // the chain's last name: no link, or not there
  bool exists = false;      // with `st` its status
  struct stat st {};
  bool descriptor = false;  // a link of the chain is a descriptor's: `path` tells nothing
};

// False with errno set when the chain can't be followed.
bool follow(const std::string& name, Target& target) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      target.path = path;  // a new file, or the target of a dangling link
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      target.path = path;
      target.exists = true;
      target.st = st;
      return true;
    }
    if (is_descriptor_link(path)) {
      target.descriptor = true;
      return true;
    }
    if (links == 40) {  // Linux's own limit
      errno = ELOOP;
      return false;
    }
    std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) == text.size()) {  // grew since lstat
      errno = ENAMETOOLONG;
      return false;
    }
    text.resize(static_cast<std::size_t>(n));
    path = !text.empty() && text[0] == '/' ? text : folder_of(path) + text;
  }
}

// A temporary file beside the target, renamed over it when complete.
class RenamedFile final : public io::OutputFile {
 public:
  static std::unique_ptr<io::OutputFile> create(const Target& target, std::string& reason) {
    const std::string folder = folder_of(target.path);
    const std::string component = target.path.substr(folder.size());
    // The suffix must leave the name within the folder's limit: a name of
    // the longest length takes a short name of its own.
    long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    constexpr char kSuffix[] = ".XXXXXX";
    std::string temp = component.size() + sizeof kSuffix - 1 <= static_cast<std::size_t>(name_max)
                           ? target.path + kSuffix
                           : folder + ".trovink-midi.XXXXXX";
    catch_signals();
    int fd;
    {
      const SignalsBlocked blocked;
      fd = mkstemp(temp.data());
      if (fd >= 0) set_pending(temp);
    }
    if (fd < 0) {
      reason = reason_of_errno("can't create");
      return nullptr;
    }
    mode_t mode;
    if (target.exists) {
      // The owner where the user may give it (root may; others keep their
      // own), before the mode, which a change of owner may clear bits of.
      if (fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
        // EPERM: the file becomes the user's own, as any file they write.
      }
      mode = target.st.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    return std::unique_ptr<io::OutputFile>(new RenamedFile(fd, temp, target.path));
  }

  ~RenamedFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) {
      const SignalsBlocked blocked;
      unlink(temp_.c_str());
      pending_temp[0] = '\0';
    }
  }
  RenamedFile(const RenamedFile&) = delete;
  RenamedFile& operator=(const RenamedFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (write_all(fd_, data, size)) return true;
    error_ = reason_of_errno("can't write");
    return false;
  }
  std::string error() const override { return error_; }

  bool commit(std::string& reason) override {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) {
      reason = reason_of_errno("can't write");
      return false;
    }
    const SignalsBlocked blocked;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      reason = reason_of_errno("can't rename");
      return false;
    }
    temp_.clear();
    pending_temp[0] = '\0';
    return true;
  }

 private:
  RenamedFile(int fd, std::string temp, std::string path) : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}
  int fd_;
  std::string temp_;
  std::string path_;
  std::string error_;
};

// A file written where it is: a device, a FIFO, a descriptor's file, or a
// regular file of several names.  The latter is cut when it is opened, so
// a write that fails leaves it so and says so (`cut`, the name shown).
class DirectFile final : public io::OutputFile {
 public:
  DirectFile(int fd, std::string cut) : fd_(fd), cut_(std::move(cut)), terminal_(isatty(fd) != 0) {}
  ~DirectFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (write_all(fd_, data, size)) return true;
    error_ = failure();
    return false;
  }
  std::string error() const override { return error_; }
  bool terminal() const override { return terminal_; }

  bool commit(std::string& reason) override {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (closed) return true;
    reason = failure();
    return false;
  }

 private:
  std::string failure() const {
    std::string r = "can't write: " + reason_of_errno("write error");
    if (!cut_.empty()) r += "; " + cut_ + " is left cut";
    return r;
  }
  int fd_;
  std::string cut_;
  bool terminal_;
  std::string error_;
};

}  // namespace

std::unique_ptr<io::OutputFile> create_output(const SystemName& name, const std::string& shown, std::string& reason) {
  Target target;
  if (!follow(name, target)) {
    reason = reason_of_errno("can't open");
    return nullptr;
  }
  // What the name leads to as the system opens it: where the chain as
  // read is not it, the name is a descriptor's file.
  struct stat st;
  const bool opened = stat(name.c_str(), &st) == 0;
  if (opened && !target.descriptor && (!target.exists || st.st_dev != target.st.st_dev || st.st_ino != target.st.st_ino)) {
    target.descriptor = true;
  }
  if (!target.descriptor && (!target.exists || (S_ISREG(target.st.st_mode) && target.st.st_nlink == 1))) {
    return RenamedFile::create(target, reason);
  }
  // Written where it is: cut first where it is a regular file, never a
  // device (O_TRUNC on one is not defined).
  const bool regular = opened && S_ISREG(st.st_mode);
  const std::string& path = target.descriptor ? name : target.path;
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
  } while (fd < 0 && errno == EINTR);  // a FIFO waits for its reader
  if (fd < 0) {
    reason = reason_of_errno("can't open");
    return nullptr;
  }
  // A regular file of several names, or a descriptor's regular file.
  return std::make_unique<DirectFile>(fd, regular ? shown : std::string());
}

}  // namespace trovink::platform
