// trovink-utf8 --summary and --summary=json: each input's figures (format,
// length, tempos, signatures, channels and their programs and notes, tracks,
// exclusive messages, warnings) in words, or as one JSON object a line.
#pragma once

#include <string>
#include <vector>

#include "trovink.h"
#include "utf8/filter.h"
#include "utf8/song_run.h"

namespace trovink::utf8 {

int run_summary(bool json, const ListingChoice& choice, const std::vector<std::string>& names, Files& files,
                Sink& out, Sink& err, std::size_t buffer_size);

}  // namespace trovink::utf8
