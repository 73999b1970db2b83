// The entry point of trovink and trovink16: the listing on standard output,
// the write failure and the warnings on standard error.
#include <cstdio>

#include "io/platform/argument_source.h"
#include "trovink.h"
#include "text/widths.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  const trovink::platform::CommandLine command_line(argc, argv, trovink::platform::Shown::ansi);
  // The listing is bytes with its own CR LF line ends: no translation, and
  // the writer's buffer is the only one.
  trovink::platform::binary_streams();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  trovink::FileSink out(stdout);
  trovink::FileSink err(stderr);
  constexpr bool narrow = trovink::TROVINK_NS::int_bits == 16;
  const char* const program = narrow ? "trovink16" : "trovink";
#ifdef _WIN32
  constexpr bool slash_question = true;
#else
  constexpr bool slash_question = false;
#endif
  // --help and --version alone, where no file of that name exists.
  const auto exists = [&command_line](std::string_view) { return command_line.exists(1); };
  auto command = trovink::parse_command_line(command_line.argc(), command_line.argv(), exists, slash_question);
  if (!command) return trovink::report(trovink::print_usage(out), program, "", err);
  if (command->request == trovink::Request::help) return trovink::report(trovink::print_help(out), program, "", err);
  if (command->request == trovink::Request::version) {
    return trovink::report(trovink::print_version(out, program), program, "", err);
  }
  if (narrow) command->options.widths = trovink::Widths::i16;
  const auto file = trovink::platform::open_argument(command_line, command_line.argc() - 1);
  // The listing of this program's width alone: the other is not linked in.
  const auto outcome = trovink::TROVINK_NS::list(command->options, command->name, file.get(), out);
  return trovink::report(outcome, program, command->name, err);
}
