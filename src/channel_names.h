// The names of the channel messages: note names, the instrument rows of the
// program numbers and the drum names of channel 10.
#pragma once

#include <array>

namespace trovink {

// By key mod 12; a natural note carries a trailing space.
inline constexpr std::array<const char*, 12> note_names = {
    "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B ",
};

// One row per program number: GM, LA and PCM names in fixed columns.
inline constexpr std::array<const char*, 128> instrument_rows = [] {
  // The lambda fills a local array and is called on the spot; as its result initialises a
  // constexpr variable, all of this runs during compilation and nothing is left for start-up. The
  // braces set the 128 pointers to null, so that none is indeterminate while the constant is being
  // worked out. The index is the program number itself, counted from 0: 0 takes the first entry
  // and 127 the last. 128 and -1 have no entry, and operator[] promises no check, so the range
  // must be tested before the lookup.
  std::array<const char*, 128> t{};
  // The loop goes by reference: with a copy in `s` the assignment would be lost and the table
  // would keep its null pointers. After it each of the 128 entries points to a terminated string,
  // so code that walks a row up to its terminator needs no null test. A string literal has static
  // storage, so the pointers stay valid for the whole run and nobody has to free them.
  for (auto& s : t) s = "";
  // Returned by value: the constant gets the pointers, while the characters stay in the literals,
  // so nothing refers to the local array once the lambda has ended.
  return t;
}();

// Keys 27 to 108 of a note on in channel 10.
inline constexpr std::array<const char*, 82> drum_names = {
    "(GS) High Q",              // 27
    "(GS) Slap",                // 28
    "(GS) Scratch Push",        // 29
    "(GS) Scratch Pull",        // 30
    "(GS) Sticks",              // 31
    "(GS) Square Click",        // 32
    "(GS) Metronome Click",     // 33
    "(GS) Metronome Bell",      // 34
    "(GM) Acoustic Bass Drum",  // 35
    "(GM) Bass Drum 1",         // 36
    "(GM) Side Stick",          // 37
    "(GM) Acoustic Snare",      // 38
    "(GM) Hand Clap",           // 39
    "(GM) Electric Snare",      // 40
    "(GM) Low Floor Tom",       // 41
    "(GM) Closed Hi-Hat",       // 42
    "(GM) High Floor Tom",      // 43
    "(GM) Pedal Hi-Hat",        // 44
    "(GM) Low Tom",             // 45
    "(GM) Open Hi-Hat",         // 46
    "(GM) Low-Mid Tom",         // 47
    "(GM) Hi-Mid Tom",          // 48
    "(GM) Crash Cymbal 1",      // 49
    "(GM) High Tom",            // 50
    "(GM) Ride Cymbal 1",       // 51
    "(GM) Chinese Cymbal",      // 52
    "(GM) Ride Bell",           // 53
    "(GM) Tambourine",          // 54
    "(GM) Splash Cymbal",       // 55
    "(GM) Cowbell",             // 56
    "(GM) Crash Cymbal 2",      // 57
    "(GM) Vibraslap",           // 58
    "(GM) Ride Cymbal 2",       // 59
    "(GM) Hi Bongo",            // 60
    "(GM) Low Bongo",           // 61
    "(GM) Mute Hi Conga",       // 62
    "(GM) Open Hi Conga",       // 63
    "(GM) Low Conga",           // 64
    "(GM) High Timbale",        // 65
    "(GM) Low Timbale",         // 66
    "(GM) High Agogo",          // 67
    "(GM) Low Agogo",           // 68
    "(GM) Cabasa",              // 69
    "(GM) Maracas",             // 70
    "(GM) Short Whistle",       // 71
    "(GM) Long Whistle",        // 72
    "(GM) Short Guiro",         // 73
    "(GM) Long Guirl",          // 74
    "(GM) Clavas",              // 75
    "(GM) Hi Wood Block",       // 76
    "(GM) Low Wood Block",      // 77
    "(GM) Mute Cuica",          // 78
    "(GM) Open Cuica",          // 79
    "(GM) Mute Triangle",       // 80
    "(GM) Open Triangle (GM)",  // 81
    "(GS) Shaker",              // 82
    "(GS) Jingle Bell",         // 83
    "(GS) Belltree",            // 84
    "(GS) Castanets",           // 85
    "(GS) Mute Surdo",          // 86
    "(GS) Open Surdo",          // 87
    "(LA) Car-Stop",            // 88
    "(LA) Car-Pass",            // 89
    "(LA) Crash",               // 90
    "(LA) Siren",               // 91
    "(LA) Train",               // 92
    "(LA) Jet",                 // 93
    "(LA) Helicopter",          // 94
    "(LA) Starship",            // 95
    "(LA) Pistol",              // 96
    "(LA) Machine Gun",         // 97
    "(LA) Lasergun",            // 98
    "(LA) Explosion",           // 99
    "(LA) Dog",                 // 100
    "(LA) Horse",               // 101
    "(LA) Birds",               // 102
    "(LA) Rain",                // 103
    "(LA) Thunder",             // 104
    "(LA) Wind",                // 105
    "(LA) Wave",                // 106
    "(LA) Stream",              // 107
    "(LA) Bubble",              // 108
};

}  // namespace trovink
