#include "view.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "listing/texts.h"
#include "rebuild/from_utf8.h"
#include "rebuild/like.h"
#include "song/line_selection.h"
#include "song/summary_text.h"
#include "shown_sink.h"

namespace trovink::web {

namespace {

// Takes no bytes: the listing's own cost, for measuring it.
class NullSink final : public trovink::Sink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

trovink::texts::Texts texts_of(int texts) {
  return texts >= 0 && texts <= 3 ? static_cast<trovink::texts::Texts>(texts) : trovink::texts::Texts::automatic;
}

// A made-up file of every common kind of event, some texts among them, for
// warming up: the browser compiles the module's hot code fully only once it
// has run for a while (the listing, the search, the picture's reading, the
// time columns).
std::string warm_up_file() {
  std::string track;
  const auto put = [&track](std::initializer_list<int> bytes) {
    for (int b : bytes) track += static_cast<char>(b);
  };
  put({0, 0xff, 3, 4, 'w', 'a', 'r', 'm'});
  for (int i = 0; i < 6000; ++i) {
    const int key = 36 + i % 48;
    put({i % 3, 0x90 | (i % 16), key, 100, 1, key, 0, 2, 0x80 | (i % 16), key, 64});
    put({0, 0xb0 | (i % 16), i % 128, i % 100, 0, 0xe0, i % 128, 64, 0, 0xc0, i % 128});
    if (i % 50 == 0) put({0, 0xf0, 9, 0x41, 0x10, 0x42, 0x12, 0x40, 0, 0x7f, 0, 0x41, 0xf7});
    if (i % 40 == 0) put({0, 0xff, 5, 6, 0x82, 0xb3, 0x82, 0xad, 0x82, 0xe7});  // さくら
    if (i % 40 == 20) put({0, 0xff, 1, 6, 'C', 'a', 'f', 0xe9, ' ', 'R'});
  }
  put({0, 0xff, 0x2f, 0});
  std::string file("MThd\0\0\0\6\0\1\0\1\1\xe0MTrk", 18);
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(track.size() >> shift);
  return file + track;
}

}  // namespace

char* View::file(std::size_t size) {
  bytes_.assign(size, '\0');
  return bytes_.data();
}

trovink::Outcome View::list(trovink::Sink& out) const {
  trovink::MemorySource file(bytes_);
  trovink::Options options;
  options.time_mode = choices_.total_time ? trovink::TimeMode::total : trovink::TimeMode::delta;
  options.widths = choices_.bits == 16 ? trovink::Widths::i16 : trovink::Widths::i32;
  return trovink::list(options, name_, &file, out);
}

void View::forget_shown() {
  shown_ = Shown();
  columns_.forget();
  converted_ = refused_ = false;
  messages_.clear();
  message_list_.clear();
  edits_.reset(0);
  found_.clear();
  needle_.clear();
  picture_.begin();
  picture_.finish();
}

std::string_view View::line(std::size_t row, std::string& scratch) const {
  const Edits::Row r = edits_.at(row);
  return r.typed != nullptr ? std::string_view(*r.typed) : shown_.line(r.line, scratch);
}

int View::show(std::string_view name, const Choices& choices, bool measure) {
  name_ = name;
  choices_ = choices;
  choices_.bits = choices.bits == 16 ? 16 : 32;
  forget_shown();
  trovink::Outcome o;
  if (measure) {
    NullSink none;
    o = list(none);
  } else {
    // A file gives about a line for every three or four of its bytes.
    shown_.reserve(bytes_.size() / 3 + 64);
    ShownSink shown(shown_, texts_of(choices_.texts), choices_.bits == 16, progress_);
    o = list(shown);
    shown.finish();
  }
  listing_ = false;
  sixteen_ = choices_.bits == 16;
  edits_.reset(shown_.lines());
  ending_ = {static_cast<double>(o.exit_code),
             o.reached_end && o.ends_inside_track ? 1.0 : 0.0,
             static_cast<double>(o.track),
             static_cast<double>(o.track_count),
             static_cast<double>(o.track_data_read),
             static_cast<double>(o.track_length),
             o.reached_end ? static_cast<double>(o.bytes_after_last_track) : 0.0};
  return o.exit_code;
}

void View::show_listing(int texts, bool sixteen, std::string_view name) {
  choices_.texts = texts;
  forget_shown();
  ending_ = Ending();
  // A listing that trovink-utf8 wrote: read as trovink-midi reads it, its
  // lines shown as they are.  (One that tells neither way is taken for one
  // where its line ends are trovink-utf8's.)
  trovink::rebuild::ReadAs as;
  {
    trovink::MemorySource source(bytes_);
    as = trovink::rebuild::read_as({}, source);
  }
  const std::size_t first_end = bytes_.find('\n');
  converted_ = as == trovink::rebuild::ReadAs::converted || as == trovink::rebuild::ReadAs::stopped ||
               (as == trovink::rebuild::ReadAs::undecided && first_end != std::string::npos &&
                (first_end == 0 || bytes_[first_end - 1] != '\r'));
  if (converted_) {
    std::string_view rest = bytes_;
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      std::string_view l = rest.substr(0, lf);
      if (lf != std::string_view::npos && l.ends_with('\r')) l.remove_suffix(1);
      shown_.add(l);
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    shown_.finish(bytes_.empty() || bytes_.back() == '\n');
  } else {
    ShownSink shown(shown_, texts_of(texts), sixteen, progress_);
    shown.write(bytes_.data(), bytes_.size());
    shown.finish();
  }
  // What trovink-midi says of a listing that trovink-utf8 wrote (that it
  // refuses a selection or time columns, that a character cannot go back,
  // that its texts are read as bytes): told as the listing opens.
  const std::string_view start(bytes_.data(), std::min<std::size_t>(bytes_.size(), 64));
  const std::size_t spaces = start.find_first_not_of(' ');
  if (converted_ || start.starts_with("selection=") ||
      (spaces != 0 && spaces != std::string_view::npos && start.substr(spaces).starts_with("filename="))) {
    NullSink none;
    trovink::StringSink diagnostics;
    trovink::rebuild::Options options;
    options.messages = &message_list_;
    trovink::MemorySource source(bytes_);
    refused_ = trovink::rebuild::rebuild_read(options, {}, name, source, none, diagnostics).exit_code != 0;
    messages_ = diagnostics.text;
  }
  listing_ = true;
  sixteen_ = sixteen;
  edits_.reset(shown_.lines());
}

void View::warm_up() {
  bytes_ = warm_up_file();
  for (int i = 0; i < 4; ++i) {
    show("warm.mid", Choices{(i & 1) != 0, 32, 0});
    shown_.find("roland", false);
    shown_.find("Roland", true);
    picture();
    frame(0, static_cast<double>(picture_.end_tick()), 1024, 64);
    set_columns(true, true);
    rows(lines() / 2, 256, false, false);
    set_columns(false, false);
  }
  *this = View(progress_);
}

int View::save(trovink::Sink& out) const { return list(out).exit_code; }

std::size_t View::tracks() {
  track_table_.clear();
  track_text_.clear();
  for (Track t : shown_.tracks()) {
    if (edits_.edited()) {
      const auto first = edits_.row_of(t.line);
      t.lines = static_cast<std::uint32_t>(edits_.row_of(std::size_t{t.line} + t.lines) - first);
      t.line = static_cast<std::uint32_t>(first);
    }
    const auto at = static_cast<std::uint32_t>(track_text_.size());
    track_text_ += t.number;
    track_text_ += t.name;
    track_table_.insert(track_table_.end(), {t.line, t.lines, at, static_cast<std::uint32_t>(t.number.size()),
                                             static_cast<std::uint32_t>(at + t.number.size()),
                                             static_cast<std::uint32_t>(t.name.size())});
  }
  return shown_.tracks().size();
}

std::vector<std::uint32_t> View::selected(const Picked& picked, std::string* line_of_selection) {
  trovink::song::Selection selection;
  std::string kinds, channels;
  static constexpr const char* kKinds[] = {"note", "control", "program", "pressure", "bend",
                                           "exclusive", "meta", "text", "tempo", "system"};
  const auto add = [](std::string& list, std::string_view item) {
    if (!list.empty()) list += ',';
    list += item;
  };
  for (std::size_t k = 0; k < std::size(kKinds); ++k)
    if (picked.kinds >> k & 1) add(kinds, kKinds[k]);
  for (int c = 0; c < 16; ++c)
    if (picked.channels >> c & 1) add(channels, std::to_string(c));
  bool bad = false;
  if (!kinds.empty()) selection.take("--kind=" + kinds, bad);
  if (!channels.empty()) selection.take("--channel=" + channels, bad);
  if (!picked.tracks.empty()) selection.take("--track=" + picked.tracks, bad);
  std::vector<std::uint32_t> kept;
  if (!selection.any()) return kept;
  if (line_of_selection != nullptr) *line_of_selection = selection.line();
  // The rows as trovink-utf8 shows them, read twice.
  trovink::song::SelectionFindings findings;
  std::string scratch;
  const auto bytes = [](std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); };
  {
    trovink::song::SelectionFirst first(selection, findings, false, trovink::song::QuickReader::Words::utf8);
    for (std::size_t row = 0; row < edits_.rows(); ++row) {
      const std::string_view text = line(row, scratch);
      first.line(bytes(text), text.size());
    }
  }
  trovink::song::QuickReader reader(trovink::song::QuickReader::Words::utf8);
  trovink::song::SelectionLines lines(selection, findings);
  trovink::song::EventLine e;
  for (std::size_t row = 0; row < edits_.rows(); ++row) {
    const std::string_view text = line(row, scratch);
    reader.read(bytes(text), text.size(), e);
    if (lines.keeps(e)) kept.push_back(static_cast<std::uint32_t>(row));
  }
  return kept;
}

void View::save_selection(const Picked& picked, void (*take)(const char* data, std::size_t size, void* to), void* to) {
  std::string piece;
  const std::vector<std::uint32_t> kept = selected(picked, &piece);
  if (piece.empty()) return;
  piece += '\n';
  if (columns_.on()) begin_columns();
  std::string scratch;
  for (const std::uint32_t row : kept) {
    if (columns_.on()) columns_.append(row, line_of(), piece);
    piece += line(row, scratch);
    piece += '\n';
    if (piece.size() >= (1u << 20)) {
      take(piece.data(), piece.size(), to);
      piece.clear();
    }
  }
  if (!piece.empty()) take(piece.data(), piece.size(), to);
}

std::size_t View::filter(std::string_view needle, bool exact, const Picked& picked) {
  exact_ = exact;
  found_ = shown_.find(needle, exact_);
  needle_ = search_form(needle, exact_);
  if (edits_.edited()) {
    // The lines found, at their rows now, and the lines typed that hold it.
    std::vector<std::uint32_t> lines;
    lines.swap(found_);
    edits_.each(
        [&](std::size_t row, std::size_t from, std::size_t count) {
          auto i = std::lower_bound(lines.begin(), lines.end(), from);
          for (; i != lines.end() && *i < from + count; ++i) found_.push_back(static_cast<std::uint32_t>(row + (*i - from)));
        },
        [&](std::size_t row, const std::string& text) {
          marks_.clear();
          if (!needle_.empty() && needle.find('\n') == std::string_view::npos) matches_in(text, needle_, exact_, marks_);
          if (!marks_.empty()) found_.push_back(static_cast<std::uint32_t>(row));
        });
  }
  if (picked.any()) {
    std::vector<std::uint32_t> kept = selected(picked);
    if (needle.empty()) {
      found_ = std::move(kept);
    } else {
      std::vector<std::uint32_t> both;
      std::set_intersection(found_.begin(), found_.end(), kept.begin(), kept.end(), std::back_inserter(both));
      found_ = std::move(both);
    }
  }
  return found_.size();
}

std::size_t View::rows(std::size_t first, std::size_t count, bool filtered, bool marked) {
  row_table_.clear();
  row_text_.clear();
  row_marks_.clear();
  const std::size_t total = filtered ? found_.size() : edits_.rows();
  if (columns_.on()) begin_columns();
  std::size_t n = 0;
  for (std::size_t i = first; i < total && i - first < count; ++i, ++n) {
    const std::size_t line = filtered ? found_[i] : i;
    const std::string_view text = this->line(line, scratch_);
    marks_.clear();
    if (marked) matches_in(text, needle_, exact_, marks_);
    const auto columns = static_cast<std::uint32_t>(row_text_.size());
    if (columns_.on()) columns_.append(line, line_of(), row_text_);
    const auto at = static_cast<std::uint32_t>(row_text_.size());
    row_table_.insert(row_table_.end(),
                      {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(line), at,
                       static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(row_marks_.size()),
                       static_cast<std::uint32_t>(marks_.size()), columns, at - columns});
    row_text_ += text;
    row_marks_.insert(row_marks_.end(), marks_.begin(), marks_.end());
  }
  return n;
}

bool View::edit(int kind, std::size_t row, std::string_view text) {
  const bool changed = edit_lines(kind, row, text);
  if (changed) lines_changed();
  return changed;
}

bool View::edit_lines(int kind, std::size_t row, std::string_view text) {
  switch (kind) {
    case kReplace: {
      if (row >= edits_.rows() || line(row, scratch_) == text) return false;
      return edits_.replace(row, text);
    }
    case kInsert:
      return edits_.insert(row, text);
    case kErase:
      return edits_.erase(row);
    case kUndo:
      return edits_.undo();
    case kRedo:
      return edits_.redo();
    default:
      return false;
  }
}

const std::string& View::messages(trovink::rebuild::Language language) {
  rendered_messages_.clear();
  for (const trovink::rebuild::Message& m : message_list_) rendered_messages_ += trovink::rebuild::render(m, language);
  return rendered_messages_;
}

int View::rebuild(trovink::Sink& out, std::string_view listing_name, std::string& messages,
                  std::vector<trovink::rebuild::Message>* entries) {
  trovink::StringSink file, diagnostics;
  trovink::rebuild::Outcome o;
  trovink::rebuild::Options options;
  options.messages = entries;
  if (listing_ && !edits_.edited()) {
    // The listing opened, as trovink-midi reads it.
    trovink::MemorySource source(bytes_);
    o = trovink::rebuild::rebuild_read(options, {}, listing_name, source, file, diagnostics);
  } else {
    // The listing: the lines shown as edited, or with none edited trovink's
    // own listing of the file, which gives back the file itself.
    trovink::StringSink text;
    if (edits_.edited()) {
      auto take = [&text](const char* data, std::size_t size) { text.write(data, size); };
      each_shown(take, false);
    } else {
      Choices plain;
      std::swap(plain, choices_);
      list(text);
      std::swap(plain, choices_);
    }
    trovink::MemorySource source(text.text);
    // (The lines shown as edited, UTF-8, are read as trovink-midi reads the
    // text that "Save as shown" saves.)
    o = listing_ ? trovink::rebuild::rebuild_read(options, {}, listing_name, source, file, diagnostics)
                 : trovink::rebuild::rebuild_like(options, listing_name, source, bytes_, file, diagnostics);
  }
  messages = diagnostics.text;
  if (o.exit_code == 0) out.write(file.text.data(), file.text.size());
  return o.exit_code;
}

int View::save_midi(trovink::Sink& out, std::string_view listing_name) {
  messages_.clear();
  message_list_.clear();
  return rebuild(out, listing_name, messages_, &message_list_);
}

const std::string& View::summary(std::string_view listing_name) {
  trovink::song::SummaryGather gather(sixteen_, texts_of(choices_.texts));
  trovink::song::SummaryTold told;
  told.file = name_;
  if (edits_.edited() || converted_) {
    // The song as edited (or as trovink-midi reads a listing that
    // trovink-utf8 wrote): the MIDI file that "Save MIDI file" writes.
    trovink::StringSink midi;
    std::string messages;
    if (rebuild(midi, listing_name, messages, nullptr) != 0) {
      told.error = messages.substr(0, messages.find('\n'));
    } else {
      trovink::MemorySource file(midi.text);
      trovink::song::gather_midi(file, name_, name_, sixteen_, gather, told);
    }
  } else if (listing_) {
    gather.bytes(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  } else {
    trovink::MemorySource file(bytes_);
    trovink::song::gather_midi(file, name_, name_, sixteen_, gather, told);
  }
  gather.end();
  summary_ = trovink::song::summary_text(true, told, gather);
  return summary_;
}

std::size_t View::picture() {
  picture_.read(shown_, edits_);
  picture_table_.assign(kPictureFields, 0);
  picture_text_.clear();
  const auto& tracks = picture_.tracks();
  picture_table_[kPictureTracks] = static_cast<double>(tracks.size());
  picture_table_[kPictureLastTick] = static_cast<double>(picture_.last_tick());
  picture_table_[kPictureEndTick] = static_cast<double>(picture_.end_tick());
  picture_table_[kPictureDivision] = picture_.division();
  picture_table_[kPictureSmpte] = picture_.smpte() ? 1 : 0;
  picture_table_[kPictureLowestBpm] = picture_.lowest_bpm();
  picture_table_[kPictureHighestBpm] = picture_.highest_bpm();
  picture_table_[kPicturePerTrack] = picture_.per_track() ? 1 : 0;
  for (std::uint32_t lane = 0; lane < Picture::kPointLanes; ++lane)
    picture_table_[kPicturePoints + lane] = static_cast<double>(picture_.points(static_cast<Picture::PointLane>(lane)).size());
  for (const Picture::Track& t : tracks) {
    const auto at = static_cast<double>(picture_text_.size());
    picture_text_ += t.number;
    picture_text_ += t.name;
    picture_table_.insert(picture_table_.end(),
                          {static_cast<double>(t.notes.size()), static_cast<double>(t.lowest), static_cast<double>(t.highest),
                           static_cast<double>(t.row), at, static_cast<double>(t.number.size()),
                           at + static_cast<double>(t.number.size()), static_cast<double>(t.name.size())});
  }
  return tracks.size();
}

const std::uint32_t* View::frame(double from, double to, std::uint32_t width, std::uint32_t spacing, std::uint32_t rows,
                                 std::size_t ruler) {
  picture_.frame(from, to, width, spacing, rows, [this](std::size_t row, std::string& scratch) { return line(row, scratch); }, ruler);
  frame_table_.assign(kFrameFields, 0);
  frame_table_[kFrameWidth] = picture_.width();
  frame_table_[kFrameGridSize] = static_cast<std::uint32_t>(picture_.grid().size());
  frame_table_[kFramePoints] = static_cast<std::uint32_t>(picture_.drawn_points().size() / Picture::kPointFields);
  frame_table_[kFrameTextSize] = static_cast<std::uint32_t>(picture_.text().size());
  frame_table_[kFrameMarks] = static_cast<std::uint32_t>(picture_.marks().size() / Picture::kMarkFields);
  for (std::size_t i = 0; i < picture_.tracks().size(); ++i) frame_table_.push_back(static_cast<std::uint32_t>(picture_.grid_at(i)));
  for (std::size_t i = 0; i < picture_.tracks().size(); ++i) frame_table_.push_back(static_cast<std::uint32_t>(picture_.grid_rows(i)));
  return frame_table_.data();
}

const double* View::note(std::size_t track, double from, double to, double at, int low, int high, int key) {
  std::fill(std::begin(note_table_), std::end(note_table_), -1.0);
  note_text_.clear();
  const std::int64_t i = picture_.pick_note(track, from, to, at, low, high, key);
  if (i < 0) return note_table_;
  const Picture::Note& n = picture_.tracks()[track].notes[static_cast<std::size_t>(i)];
  std::int64_t ms = -1;
  note_text_ = picture_.note_text(track, static_cast<std::size_t>(i), ms);
  note_table_[kNoteRow] = n.row;
  note_table_[kNoteKey] = n.key;
  note_table_[kNoteChannel] = n.channel;
  note_table_[kNoteVelocity] = n.velocity;
  note_table_[kNoteStart] = n.start;
  note_table_[kNoteEnd] = n.end;
  note_table_[kNoteMs] = static_cast<double>(ms);
  return note_table_;
}

const Picture::Place& View::place(std::size_t row) {
  return picture_.place(row, [this](std::size_t r, std::string& scratch) { return line(r, scratch); });
}

}  // namespace trovink::web
