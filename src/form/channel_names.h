// The names of the channel messages: note names, the instrument rows of the
// program numbers and the drum names of channel 10 (constant data, which the
// lister prints and the rebuild reads back; form/names.h joins the rows and
// the drums into name_table).
#pragma once

#include <array>
#include <cstddef>

namespace trovink::form {

// By key mod 12; a natural note carries a trailing space.
inline constexpr std::array<const char*, 12> note_names = {
    "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B ",
};

// "%s%d" of a key, its note name and octave ("C 4", "F#-1"), at s: at most 5
// characters, returns their number.  A key of -1 (the end of input) has no
// name and the octave -1; keys from 0 to 255 have both.
constexpr std::size_t note_text(char* s, int key) {
  std::size_t n = 0;
  if (key >= 0) {
    const char* name = note_names[static_cast<std::size_t>(key % 12)];
    s[n++] = name[0];
    s[n++] = name[1];
  }
  int octave = key / 12 - 1;
  if (octave < 0) {
    s[n++] = '-';
    octave = -octave;
  }
  if (octave >= 10) s[n++] = static_cast<char>('0' + octave / 10);
  s[n++] = static_cast<char>('0' + octave % 10);
  return n;
}

// One row per program number, 51 characters each, three names in fixed
// columns: "GM " and the General MIDI name in 16 characters, a space, "LA " and
// the LA name in 12, a space, "PCM " and the PCM name in 11.  The trailing
// spaces are part of the rows.
inline constexpr std::array<const char*, 128> instrument_rows = {
    "GM pf grand piano   LA acou piano 1 PCM a piano 1  ",  // 0
    "GM pf bright piano  LA acou piano 2 PCM a piano 2  ",  // 1
    "GM pf electricGrand LA acou piano 3 PCM a piano 3  ",  // 2
    "GM pf honky-tonk p. LA elec piano 1 PCM a piano 4  ",  // 3
    "GM pf e-piano 1     LA elec piano 2 PCM a piano 5  ",  // 4
    "GM pf e-piano 2     LA elec piano 3 PCM a piano 7  ",  // 5
    "GM pf harpsichord   LA elec piano 4 PCM a piano 9  ",  // 6
    "GM pf clavichord    LA honkytonk p. PCM e piano 1  ",  // 7
    "GM cr celesta       LA elec organ 1 PCM e piano 3  ",  // 8
    "GM cr grockenspiel  LA elec organ 2 PCM e piano 5  ",  // 9
    "GM cr musix box     LA elec organ 3 PCM a guiter 1 ",  // 10
    "GM cr vibraphone    LA elec organ 4 PCM a guiter 3 ",  // 11
    "GM cr marimba       LA pipe organ 1 PCM a guiter 4 ",  // 12
    "GM cr xylophone     LA pipe organ 2 PCM e guiter 1 ",  // 13
    "GM cr tubuler bell  LA pipe organ 3 PCM e guiter 2 ",  // 14
    "GM cr dulcimer      LA accordion    PCM slap  3    ",  // 15
    "GM o drawbar organ  LA harpsichord1 PCM slap  4    ",  // 16
    "GM o electric organ LA harpsichord2 PCM slap  5    ",  // 17
    "GM o rock organ     LA harpsichord3 PCM slap  6    ",  // 18
    "GM o church organ   LA clavichord 1 PCM slap  9    ",  // 19
    "GM o reed organ     LA clavichord 2 PCM slap 10    ",  // 20
    "GM o accordion      LA clavichord 3 PCM slap 11    ",  // 21
    "GM o harmonica      LA celesta 1    PCM slap 12    ",  // 22
    "GM o bandneon       LA celesta 2    PCM fingered 1 ",  // 23
    "GM g nylon guiter   LA syn. brass 1 PCM fingered 2 ",  // 24
    "GM g steel guiter   LA syn. brass 2 PCM picked 1   ",  // 25
    "GM g jazz guiter    LA syn. brass 3 PCM picked 2   ",  // 26
    "GM g clean guiter   LA syn. brass 4 PCM fretless 1 ",  // 27
    "GM g muted guiter   LA synth bass 1 PCM ac bass 1  ",  // 28
    "GM g overdriven gt. LA synth bass 2 PCM choir 1    ",  // 29
    "GM g distortion gt. LA synth bass 3 PCM choir 2    ",  // 30
    "GM g gt. harmonics  LA synth bass 4 PCM choir 3    ",  // 31
    "GM bs acoustic bass LA fantasy      PCM choir 4    ",  // 32
    "GM bs fingered bass LA harmo pan    PCM strings 1  ",  // 33
    "GM bs picked bass   LA chorale      PCM strings 2  ",  // 34
    "GM bs fretless bass LA glasses      PCM strings 3  ",  // 35
    "GM bs slap bass 1   LA soundtrack   PCM strings 4  ",  // 36
    "GM bs slap bass 2   LA atmosphere   PCM e organ  2 ",  // 37
    "GM bs synth bass 1  LA warm bell    PCM e organ  4 ",  // 38
    "GM bs synth bass 2  LA funny vox    PCM e organ  6 ",  // 39
    "GM st violin        LA echo bell    PCM e organ  8 ",  // 40
    "GM st viola         LA ice rain     PCM e organ  9 ",  // 41
    "GM st cello         LA oboe 2001    PCM e organ 10 ",  // 42
    "GM st contrabass    LA echo pan     PCM e organ 11 ",  // 43
    "GM st tremolo str.  LA doctor solo  PCM e organ 12 ",  // 44
    "GM st pizzicato str LA school daze  PCM e organ 13 ",  // 45
    "GM st harp          LA bell singer  PCM soft tp 1  ",  // 46
    "GM st timpani       LA square wave  PCM soft tp 3  ",  // 47
    "GM en str ensemble  LA str section1 PCM tp/trb 1   ",  // 48
    "GM en slow str ens  LA str section2 PCM tp/trb 2   ",  // 49
    "GM en synth str 1   LA str section3 PCM tp/trb 3   ",  // 50
    "GM en synth str 2   LA pizzicate    PCM tp/trb 4   ",  // 51
    "GM en choir aahs    LA violin 1     PCM tp/trb 5   ",  // 52
    "GM en voice oohs    LA violin 2     PCM tp/trb 6   ",  // 53
    "GM en synth voice   LA cello 1      PCM sax 1      ",  // 54
    "GM en ohchestra hit LA cello 2      PCM sax 2      ",  // 55
    "GM Br trumpet       LA contrabass   PCM sax 3      ",  // 56
    "GM Br trombone      LA harp 1       PCM sax 5      ",  // 57
    "GM Br tuba          LA harp 2       PCM brass 1    ",  // 58
    "GM Br muted trumpet LA guiter 1     PCM brass 2    ",  // 59
    "GM Br french horn   LA guiter 2     PCM brass 3    ",  // 60
    "GM Br brass section LA elec guiter1 PCM brass 4    ",  // 61
    "GM Br synth brass 1 LA elec guiter2 PCM brass 5    ",  // 62
    "GM Br synth brass 2 LA sitar        PCM ohche hit  ",  // 63
    "GM lead soprano sax LA acou bass 1  PCM harpsichord",  // 64
    "GM lead alto sax    LA acou bass 2  PCM coupled hps",  // 65
    "GM lead tenor sax   LA elec bass 1  PCM church org1",  // 66
    "GM lead baritoneSax LA elec bass 2  PCM church org2",  // 67
    "GM lead oboe        LA slap bass 1  PCM tinkle bell",  // 68
    "GM lead englishHorn LA slap bass 2  PCM steel drums",  // 69
    "GM lead bassoon     LA fretless 1   PCM celesta    ",  // 70
    "GM lead clarinet    LA fretless 2   PCM sitar      ",  // 71
    "GM pipe piccolo     LA flute 1      PCM santur     ",  // 72
    "GM pipe flute       LA flute 2      PCM koto       ",  // 73
    "GM pipe recorder    LA piccolo 1    PCM pan flute  ",  // 74
    "GM pipe pan flute   LA piccolo 2    PCM piano 3    ",  // 75
    "GM pipe bottle blow LA recorder     PCM clav       ",  // 76
    "GM pipe shakuhachi  LA pan pipes    PCM violin 1   ",  // 77
    "GM pipe whistle     LA sax 1        PCM violin 2   ",  // 78
    "GM pipe ocarina     LA sax 2        PCM cello 1    ",  // 79
    "GM sl square wave   LA sax 3        PCM cello 2    ",  // 80
    "GM sl sawtooth wave LA sax 4        PCM contrabass ",  // 81
    "GM sl syn calliope  LA clarinet 1   PCM pizzicate  ",  // 82
    "GM sl chiffer lead  LA clarinet 2   PCM harp       ",  // 83
    "GM sl charang       LA oboe         PCM oboe 1     ",  // 84
    "GM sl solo vox      LA english horn PCM oboe 2     ",  // 85
    "GM sl 5th saw wave  LA bassoon      PCM bassoon 1  ",  // 86
    "GM sl bass & lead   LA harmonica    PCM bassoon 2  ",  // 87
    "GM sp fantasia pad  LA trumpet 1    PCM clarinet 1 ",  // 88
    "GM sp warm pad      LA trumpet 2    PCM clarinet 2 ",  // 89
    "GM sp polysynth pad LA trombone 1   PCM clarinet 3 ",  // 90
    "GM sp space voice   LA trombone 2   PCM fr horn 1  ",  // 91
    "GM sp bowed glass   LA french horn1 PCM fr horn 2  ",  // 92
    "GM sp metalic pad   LA french horn2 PCM fr horn 3  ",  // 93
    "GM sp halo pad      LA tuba         PCM tuba 1     ",  // 94
    "GM sp sweep pad     LA brass sect 1 PCM tuba 2     ",  // 95
    "GM s-fx1 ice rain   LA brass sect 2 PCM timpani    ",  // 96
    "GM s-fx2 soundtrack LA vibe 1       PCM jazz gt.   ",  // 97
    "GM s-fx3 crystal    LA vibe 2       PCM hawaiian gt",  // 98
    "GM s-fx4 atmosphere LA syn mallet   PCM muted gt.  ",  // 99
    "GM s-fx5 brightness LA windbell     PCM chorus gt. ",  // 100
    "GM s-fx6 goblins    LA glock        PCM overdrive g",  // 101
    "GM s-fx7 echo drops LA tube bell    PCM distortion ",  // 102
    "GM s-fx8 star theme LA xylophone    PCM feedback gt",  // 103
    "GM ethnic siter     LA marimba      PCM g harmonics",  // 104
    "GM ethnic banjo     LA koto         PCM fantasia   ",  // 105
    "GM ethnic shamisen  LA sho          PCM space voice",  // 106
    "GM ethnic koto      LA shakuhachi   PCM solo vox   ",  // 107
    "GM ethnic kalimba   LA whistle 1    PCM metal pad  ",  // 108
    "GM ethnic bag pipe  LA whistle 2    PCM syn brass 1",  // 109
    "GM ethnic fiddle    LA bottle blow  PCM synstrings1",  // 110
    "GM ethnic shannai   LA breathpipe   PCM synstrings2",  // 111
    "GM pr tinkle bell   LA timpani      PCM e.piano 2  ",  // 112
    "GM pr agogo         LA melodic tom  PCM detuned ep2",  // 113
    "GM pr steel drums   LA deep snare   PCM syn vox    ",  // 114
    "GM pr woodblock     LA elec perc 1  PCM syn bass 1 ",  // 115
    "GM pr taiko drum    LA elec perc 2  PCM syn bass 2 ",  // 116
    "GM pr melodic tom   LA taiko        PCM syn bass 3 ",  // 117
    "GM pr synth drum    LA taiko rim    PCM syn bass 4 ",  // 118
    "GM pr reverseCymbal LA cymbal       PCM syn brass 2",  // 119
    "GM sfx fret noize   LA castanets    PCM organ 3    ",  // 120
    "GM sfx breath noize LA triangle     PCM alto sax   ",  // 121
    "GM sfx sea-shore    LA orche hit    PCM tenor sax  ",  // 122
    "GM sfx bird tweet   LA telephone    PCM baritoneSax",  // 123
    "GM sfx telephone    LA bird tweet   PCM trombone   ",  // 124
    "GM sfx helicopter   LA one note jam PCM melo tom   ",  // 125
    "GM sfx applause     LA water bells  PCM synth drum ",  // 126
    "GM sfx gun shot     LA jungle tune  PCM 808 tom    ",  // 127
};

namespace detail {
constexpr bool every_row_is_51_characters() {
  for (const char* row : instrument_rows) {
    int n = 0;
    while (row[n] != '\0') ++n;
    if (n != 51) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::every_row_is_51_characters(), "an instrument row is not 51 characters wide");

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

}  // namespace trovink::form
