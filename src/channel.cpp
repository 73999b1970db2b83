// The channel messages: notes, control change, program change, pressure and bend.
#include "smf.h"

namespace trovink::TROVINK_NS {

Int print_note(Int, Run& run) { return read_byte(run); }

Int print_control_change(Int, Run& run) { return read_byte(run); }

Int print_program_change(Int program, Run&) { return program; }

Int print_channel_pressure(Int value, Run&) { return value; }

Int print_pitch_bend(Int, Run& run) { return read_byte(run); }

}  // namespace trovink::TROVINK_NS
