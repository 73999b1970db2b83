// The module's functions for the worker's script (web/CMakeLists.txt
// exports them by name), each a View's own: what a call gives back is in
// the View's buffers, read by the worker from the module's memory.
#include <cstddef>
#include <cstdint>

#include "bridge.h"
#include "view.h"

using trovink::web::View;

extern "C" {

View* trovink_view() { return new View(trovink::web::bridge::progress); }
void trovink_view_free(View* v) { delete v; }
char* trovink_file(View* v, std::size_t size) { return v->file(size); }
int trovink_show(View* v, const char* name, int total, int bits, int texts, int measure) { return v->show(name, {total != 0, bits, texts}, measure != 0); }
const double* trovink_ending(View* v) { return &v->ending().exit; }
int trovink_is_listing(View* v) { return v->is_listing() ? 1 : 0; }
void trovink_show_listing(View* v, int texts, int sixteen, const char* name) { v->show_listing(texts, sixteen != 0, name); }
int trovink_converted(View* v) { return (v->converted() ? 1 : 0) | (v->refused() ? 2 : 0); }
void trovink_warm_up(View* v) { v->warm_up(); }
int trovink_save(View* v) { return trovink::web::bridge::save(*v); }
void trovink_save_shown(View* v) { trovink::web::bridge::save_shown(*v); }
void trovink_save_selection(View* v, unsigned kinds, unsigned channels, const char* tracks) { trovink::web::bridge::save_selection(*v, {kinds, channels, tracks}); }
void trovink_columns(View* v, int bars, int clock) { v->set_columns(bars != 0, clock != 0); }
std::size_t trovink_lines(View* v) { return v->lines(); }
std::size_t trovink_tracks(View* v) { return v->tracks(); }
const std::uint32_t* trovink_track_table(View* v) { return v->track_table(); }
const char* trovink_track_text(View* v) { return v->track_text(); }
std::size_t trovink_filter(View* v, const char* needle, int exact, unsigned kinds, unsigned channels, const char* tracks) { return v->filter(needle, exact != 0, {kinds, channels, tracks}); }
const std::uint32_t* trovink_found(View* v) { return v->found().data(); }
std::size_t trovink_rows(View* v, std::size_t first, std::size_t count, int filtered, int marked) { return v->rows(first, count, filtered != 0, marked != 0); }
const std::uint32_t* trovink_row_table(View* v) { return v->row_table(); }
const char* trovink_row_text(View* v) { return v->row_text(); }
const std::uint32_t* trovink_row_marks(View* v) { return v->row_marks(); }

int trovink_edit(View* v, int kind, std::size_t row, const char* text) { return v->edit(kind, row, text) ? 1 : 0; }
int trovink_edited(View* v) { return (v->edits().edited() ? 1 : 0) | (v->edits().can_undo() ? 2 : 0) | (v->edits().can_redo() ? 4 : 0); }
int trovink_save_midi(View* v, const char* listing_name) { return trovink::web::bridge::save_midi(*v, listing_name); }
const char* trovink_messages(View* v, int japanese) { return v->messages(japanese != 0 ? trovink::rebuild::Language::japanese : trovink::rebuild::Language::english).c_str(); }
const char* trovink_summary(View* v, const char* listing_name) { return v->summary(listing_name).c_str(); }

std::size_t trovink_picture(View* v) { return v->picture(); }
const double* trovink_picture_table(View* v) { return v->picture_table(); }
const char* trovink_picture_text(View* v) { return v->picture_text(); }
const std::uint32_t* trovink_frame(View* v, double from, double to, unsigned width, unsigned spacing, unsigned rows, unsigned ruler) { return v->frame(from, to, width, spacing, rows, ruler); }
const std::uint8_t* trovink_frame_grid(View* v) { return v->drawn().grid().data(); }
const std::uint32_t* trovink_frame_points(View* v) { return v->drawn().drawn_points().data(); }
const char* trovink_frame_text(View* v) { return v->drawn().text().data(); }
const float* trovink_frame_tempo(View* v) { return v->drawn().tempo().data(); }
const double* trovink_frame_marks(View* v) { return v->drawn().marks().data(); }
const double* trovink_place(View* v, std::size_t row) { return &v->place(row).tick; }
const double* trovink_note(View* v, unsigned track, double from, double to, double at, int low, int high, int key) { return v->note(track, from, to, at, low, high, key); }
const char* trovink_note_text(View* v) { return v->note_text(); }
double trovink_pick(View* v, unsigned track, double from, double to, double at, int low, int high, int key) { return static_cast<double>(v->pick(track, from, to, at, low, high, key)); }

}  // extern "C"
