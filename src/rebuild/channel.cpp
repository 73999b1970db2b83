// The channel messages, and the running-status lines.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::running(std::uint64_t line, std::uint64_t column, int ch) {
  // Its kind by its first field.
  int kinds = 0;  // the high nibbles its fields fit
  if (in_.looking_at(" k=x")) kinds = 1 << 0x8 | 1 << 0x9 | 1 << 0xA;
  else if (in_.looking_at(" p=")) kinds = 1 << 0xB | 1 << 0xC;
  else if (in_.looking_at(" v=")) kinds = 1 << 0xD;
  else if (in_.looking_at(" l=x")) kinds = 1 << 0xE;
  else fail(expected(Text::channel_fields));
  int status = running_status_;
  if (!(status >= 0x80 && status < 0xF0)) status = channel_status_;
  if (status == 0)
    fail_at(line, column, Text::running_without_status);
  if ((kinds >> (status >> 4) & 1) == 0) {
    // The kind word its fields are those of, to write in place of -----.
    const char* word = kinds == 1 << 0xD ? form::kChannelPressure : kinds == 1 << 0xE ? form::kBend : form::kNoteOn;
    if (kinds == (1 << 0xB | 1 << 0xC)) {
      const std::size_t n = in_.window(40);
      const std::string_view rest(reinterpret_cast<const char*>(in_.data()), n);
      const std::size_t eol = rest.find('\n');
      word = rest.substr(0, eol).find(" v=") != std::string_view::npos ? form::kControl : form::kProgram;
    }
    fail_at(line, column,
            Phrase(Text::running_fields, {Slot::verbatim(kind_name(status >> 4)), Slot::verbatim(word)}));
  }
  const int wanted = (status & 0xF0) | ch;
  if (wanted != running_status_) {
    note(line, column,
         Phrase(Text::status_not_in_force,
                {Slot::verbatim(kind_name(status >> 4)), Slot::hex(static_cast<std::uint32_t>(ch))}));
    put_status(wanted);
    ++reads_;  // a byte the listing did not show as read
  }
  channel_data(status >> 4, true);
}

const char* Rebuild::kind_name(int nibble) {
  return nibble >= 8 && nibble <= 14 ? form::kChannelKinds[nibble - 8].data() : "?";
}

void Rebuild::channel_data(int nibble, bool running) {
  auto first = [&](std::int64_t v, std::uint64_t l, std::uint64_t c) {
    if (v == kNoValue) {
      end_of_input();
      return;
    }
    if (running && v >= 0x80)
      fail_at(l, c, Phrase(Text::running_first_byte, {Slot::hex(static_cast<std::uint32_t>(v))}));
    if (!end_of_input_) {
      data_byte_note(l, c, v, Text::in_channel_message);
      file_.put(static_cast<unsigned char>(v));
    }
  };
  auto second = [&](std::int64_t v, std::uint64_t l, std::uint64_t c) {
    if (v == kNoValue) end_of_input();
    if (!end_of_input_) {
      data_byte_note(l, c, v, Text::in_channel_message);
      file_.put(static_cast<unsigned char>(v));
    }
  };
  switch (nibble) {
    case 0x8:
    case 0x9:
    case 0xA: {
      if (note_fields(nibble)) return;
      if (in_.looking_at(" k=") && is_digit(in_.peek(3))) decimal_for_hex(" k=", Text::key);
      expect(" k=x", Text::k_and_key);
      const std::uint64_t l = in_.line(), c = in_.column();
      key_ = hex_byte(Text::key);
      first(key_, l, c);
      read1();
      if (in_.looking_at(" v=") && is_digit(in_.peek(3))) decimal_for_hex(" v=", Text::velocity);
      expect(" v=x", Text::v_and_second_byte);
      const std::uint64_t vl = in_.line(), vc = in_.column();
      second(hex_byte(Text::velocity), vl, vc);
      return check_rest(note_rest(nibble, key_));
    }
    case 0xB: {
      expect(" p=", Text::p_and_controller);
      const std::uint64_t l = in_.line(), c = in_.column();
      first(decimal(Text::controller, -1, 255), l, c);
      read1();
      expect(" v=", Text::v_and_value);
      const std::uint64_t vl = in_.line(), vc = in_.column();
      second(decimal(Text::value, -1, 255), vl, vc);
      return skip_rest();
    }
    case 0xC: {
      expect(" p=", Text::p_and_program);
      const std::uint64_t l = in_.line(), c = in_.column();
      const std::int64_t program = decimal(Text::program, -1, 255);
      first(program, l, c);
      expected_.clear();  // (not assign(" "): g++ 12 warns of an overlap that is not there)
      expected_.push_back(' ');
      if (program >= 0 && program < form::kNameTableSize)
        expected_.append(form::name_table[static_cast<std::size_t>(program)], form::name_sizes[static_cast<std::size_t>(program)]);
      trailing_spaces(expected_);
      return check_rest(expected_);
    }
    case 0xD: {
      expect(" v=", Text::v_and_pressure);
      const std::uint64_t l = in_.line(), c = in_.column();
      first(decimal(Text::pressure, -1, 255), l, c);
      return expect_eol();
    }
    default: {
      if (in_.looking_at(" l=") && is_digit(in_.peek(3))) decimal_for_hex(" l=", Text::bend_byte);
      expect(" l=x", Text::l_and_least_byte);
      const std::uint64_t l = in_.line(), c = in_.column();
      const std::int64_t least = hex_byte(Text::byte);
      first(least, l, c);
      read1();
      if (in_.looking_at(" m=") && is_digit(in_.peek(3))) decimal_for_hex(" m=", Text::bend_byte);
      expect(" m=x", Text::m_and_most_byte);
      const std::uint64_t ml = in_.line(), mc = in_.column();
      const std::int64_t most = hex_byte(Text::byte);
      second(most, ml, mc);
      expected_.assign(" ;bend=");
      append_decimal(expected_, least + most * 128 - 8192);
      return check_rest(expected_);
    }
  }
}

bool Rebuild::note_fields(int nibble) {
  if (in_.window(80) < 16) return false;
  const unsigned char* p = in_.data();
  if (!(p[0] == ' ' && p[1] == 'k' && p[2] == '=' && p[6] == ' ' && p[7] == 'v' && p[8] == '=' && !is_hex(p[12])))
    return false;
  const int key = form::x_hex2<form::HexCase::either>(p + 3),
            second = form::x_hex2<form::HexCase::either>(p + 9);
  if (key < 0 || second < 0 || key >= 0x80 || second >= 0x80) return false;  // the general path tells of these
  file_.put(static_cast<unsigned char>(key));
  ++reads_;  // the second byte's read
  file_.put(static_cast<unsigned char>(second));
  in_.skip(12);
  // The name: "  %s%d" and, for a note on in channel 10, the drum.
  char name[96];
  std::size_t n = 0;
  name[n++] = ' ';
  name[n++] = ' ';
  name[n++] = form::note_names[static_cast<std::size_t>(key % 12)][0];
  name[n++] = form::note_names[static_cast<std::size_t>(key % 12)][1];
  const int octave = key / 12 - 1;
  if (octave < 0) {
    name[n++] = '-';
    name[n++] = '1';
  } else {
    if (octave >= 10) name[n++] = static_cast<char>('0' + octave / 10);
    name[n++] = static_cast<char>('0' + octave % 10);
  }
  if (nibble == 0x9 && (running_status_ & 0x0F) == 9 && key >= form::kFirstDrumKey && key <= form::kLastDrumKey) {
    const auto i = static_cast<std::size_t>(key + form::kDrumKeyOffset);
    name[n++] = ' ';
    std::memcpy(name + n, form::name_table[i], form::name_sizes[i]);
    n += form::name_sizes[i];
  }
  const std::size_t have = in_.window(n + 2);
  if (have >= n && std::memcmp(in_.data(), name, n) == 0) {
    if (const std::size_t e = in_.eol_at(n); e != 0) {
      in_.skip(n);
      in_.take_eol(e);
      return true;
    }
    if (have == n) {  // the last line, without its line end
      in_.skip(n);
      return true;
    }
  }
  expected_.assign(name, n);
  check_rest(expected_);
  return true;
}

const std::string& Rebuild::note_rest(int nibble, std::int64_t key) {
  expected_.assign("  ");
  if (key < 0) {
    expected_ += "-1";
    return expected_;
  }
  expected_.append(form::note_names[static_cast<std::size_t>(key % 12)], 2);
  append_decimal(expected_, key / 12 - 1);
  if (nibble == 0x9 && (running_status_ & 0x0F) == 9 && key >= form::kFirstDrumKey && key <= form::kLastDrumKey) {
    const auto i = static_cast<std::size_t>(key + form::kDrumKeyOffset);
    expected_ += ' ';
    expected_.append(form::name_table[i], form::name_sizes[i]);
  }
  return expected_;
}

// A field given in decimal where the listing writes hexadecimal: the form
// it takes.
void Rebuild::decimal_for_hex(const char* label, Text what) {
  const std::size_t at = std::strlen(label);
  const std::uint64_t line = in_.line(), column = in_.column() + at;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 9 && is_digit(in_.peek(i)); ++i) v = v * 10 + static_cast<std::uint32_t>(in_.peek(i) - '0');
  const std::string name(label + 1, at - 1);
  fail_at(line, column, Phrase(Text::written_in_hex, {what, Slot::verbatim(name), Slot::hex(v), v}));
}

// A line that trovink ends with spaces (a program's names): whether it kept
// them, or an editor trimmed them.
void Rebuild::trailing_spaces(const std::string& expected) {
  if (expected.empty() || expected.back() != ' ') return;
  std::size_t n = expected.size();
  while (n > 0 && expected[n - 1] == ' ') --n;
  const std::size_t have = in_.window(expected.size() + 2);
  const std::string_view rest(reinterpret_cast<const char*>(in_.data()), have);
  if (rest.starts_with(expected)) {
    ++spaces_kept_;
  } else if (rest.substr(0, n) == std::string_view(expected).substr(0, n) && (in_.eol_at(n) != 0 || in_.peek(n) < 0)) {
    ++spaces_trimmed_;
  }
}

}  // namespace trovink::rebuild::detail
