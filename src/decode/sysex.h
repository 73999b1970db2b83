// The naming of exclusive messages.  print_exclusive runs one of the
// decode_ functions after the manufacturer's name, chosen by the message's
// first byte.  Each looks at bytes 0 to 9 of capture_buffer only, as they
// stand after the event has been read (bytes the event did not reach are
// those earlier data left there), and prints its texts right behind the name.
#pragma once

#include <cstddef>

#include "decode/run.h"

namespace trovink::TROVINK_NS {

void decode_kawai_exclusive(Run& run);         // 40
void decode_roland_exclusive(Run& run);        // 41
void decode_korg_exclusive(Run& run);          // 42
void decode_yamaha_exclusive(Run& run);        // 43
void decode_universal_non_realtime(Run& run);  // 7E
void decode_universal_realtime(Run& run);      // 7F

// The text for `value` from a table of texts for the values first,
// first + 1, ...; nothing for a value outside the table.
template <std::size_t N>
void print_by(Writer& out, const Lit (&texts)[N], unsigned first, unsigned value) {
  if (value >= first && value - first < N) out.lit(texts[value - first]);
}

}  // namespace trovink::TROVINK_NS
