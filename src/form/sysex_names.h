// The manufacturer sections of name_table: the names printed for the one-byte
// and three-byte manufacturer IDs of exclusive messages.  An empty text is an
// ID without a name; the frame around it is still printed.
#pragma once

#include <array>

namespace trovink::form {

// Entry n names the one-byte ID n (00 to 7F).
inline constexpr std::array<const char*, 128> one_byte_id_names = {
    "",                                          // 00 (a three-byte ID follows)
    "Sequential",                                // 01
    "IDP   ",                                    // 02
    "Voyetra/Octave-Plateau",                    // 03
    "MOOG  ",                                    // 04
    "Passport Design",                           // 05
    "Lexicon",                                   // 06
    "Kurzwail",                                  // 07
    "Fender",                                    // 08
    "Gulbransen",                                // 09
    "AKG Acoustic",                              // 0A
    "Voyce Music",                               // 0B
    "WaveFrame Corp",                            // 0C
    "ADA Signal Processors",                     // 0D
    "Garfield Electronics",                      // 0E
    "Ensoniq",                                   // 0F
    "Oberheim",                                  // 10
    "Apple computer",                            // 11
    "Gray Matter Response",                      // 12
    "Mimetics",                                  // 13
    "Palm Tree Instruments",                     // 14
    "JL Cooper",                                 // 15
    "Lowrey",                                    // 16
    "Adams-Smith",                               // 17
    "E-mu Systems",                              // 18
    "Harmony Systems",                           // 19
    "ART   ",                                    // 1A
    "Baldwin",                                   // 1B
    "Eventide",                                  // 1C
    "Inventronics",                              // 1D
    "Key Concepts",                              // 1E
    "Clarity",                                   // 1F
    "Passac",                                    // 20
    "SIEL  ",                                    // 21
    "Synthaxe",                                  // 22
    "Stepp ",                                    // 23
    "Hohner",                                    // 24
    "Twister",                                   // 25
    "Solton",                                    // 26
    "Jellinghaus MS",                            // 27
    "Southworth Music Systems",                  // 28
    "\x82\x6F\x82\x6F\x82\x66",                  // 29 ＰＰＧ
    "\x82\x69\x82\x64\x82\x6D",                  // 2A ＪＥＮ
    "SSL Limited",                               // 2B
    "Audio Vertriebe-Hanveld",                   // 2C
    "Neve  ",                                    // 2D
    "Soundtracs Ltd",                            // 2E
    "Elka  ",                                    // 2F
    "Dynacord",                                  // 30
    "Intercont Electronics",                     // 31
    "Drawmen",                                   // 32
    "Clavia Digital Inst",                       // 33
    "Ziklus Limited",                            // 34
    "General Electronics Music Corp.",           // 35
    "Chetah Marketing",                          // 36
    "C.T.M.",                                    // 37
    "Simmons UK",                                // 38
    "Soundcraft Electronics",                    // 39
    "Steinberg Digital Audio",                   // 3A
    "Wersi ",                                    // 3B
    "Aveb Electronik Ab",                        // 3C
    "Digigram",                                  // 3D
    "Waldorf",                                   // 3E
    "Quasimidi",                                 // 3F
    "Kawaii",                                    // 40
    "Roland",                                    // 41
    "Korg  ",                                    // 42
    "Yamaha",                                    // 43
    "Casio ",                                    // 44
    "?(Japan)",                                  // 45
    "Kamiya Studio",                             // 46
    "Akai  ",                                    // 47
    "Japan Victor",                              // 48
    "\x96\xBE\x91\x6E\x8E\xD0",                  // 49 明創社
    "\x90\xAF\x96\xEC\x8A\x79\x8A\xED",          // 4A 星野楽器
    "Fujitsu",                                   // 4B
    "Sony  ",                                    // 4C
    "\x93\xFA\x90\x4C\x89\xB9\x94\x67\x90\xBB\x8D\xEC\x8F\x8A" "(Maxon)",  // 4D 日伸音波製作所(Maxon)
    "TEAC  ",                                    // 4E
    "\xBC\xBD\xC3\xD1\xCC\xDF\xDB\xC0\xDE\xB8\xC4",  // 4F ｼｽﾃﾑﾌﾟﾛﾀﾞｸﾄ
    "Matusita electric",                         // 50
    "Fostex",                                    // 51
    "ZOOM",                                      // 52
    "Midori Erectronics",                        // 53
    "RAMSA(Matusita Communication Industrial)",  // 54
    "Suzuki Musical Inst Mfg",                   // 55
    "",                                          // 56
    "",                                          // 57
    "",                                          // 58
    "",                                          // 59
    "",                                          // 5A
    "",                                          // 5B
    "",                                          // 5C
    "",                                          // 5D
    "",                                          // 5E
    "",                                          // 5F
    "",                                          // 60
    "",                                          // 61
    "",                                          // 62
    "",                                          // 63
    "",                                          // 64
    "",                                          // 65
    "",                                          // 66
    "",                                          // 67
    "",                                          // 68
    "",                                          // 69
    "",                                          // 6A
    "",                                          // 6B
    "",                                          // 6C
    "",                                          // 6D
    "",                                          // 6E
    "",                                          // 6F
    "",                                          // 70
    "",                                          // 71
    "",                                          // 72
    "",                                          // 73
    "",                                          // 74
    "",                                          // 75
    "",                                          // 76
    "",                                          // 77
    "",                                          // 78
    "",                                          // 79
    "",                                          // 7A
    "",                                          // 7B
    "",                                          // 7C
    "univ:academic",                             // 7D
    "univ:non-realtime",                         // 7E
    "univ:realtime",                             // 7F
};

// Entry n names the three-byte ID 00 00 n (n from 00 to 64).
inline constexpr std::array<const char*, 101> three_byte_00_names = {
    "",                                // 00 00 00
    "Symetric",                        // 00 00 01
    "Music Logic Systems",             // 00 00 02
    "PAIA",                            // 00 00 03
    "Othertech",                       // 00 00 04
    "K-Muse",                          // 00 00 05
    "Stypher",                         // 00 00 06
    "Digital Music Corp",              // 00 00 07
    "IOTA Systems",                    // 00 00 08
    "New England Digitals",            // 00 00 09
    "Artisyn",                         // 00 00 0A
    "IVL Technologies",                // 00 00 0B
    "Southern Music Systems",          // 00 00 0C
    "Lake Butler Sound",               // 00 00 0D
    "Alesis",                          // 00 00 0E
    "Sound Creation",                  // 00 00 0F
    "DOD Electronics",                 // 00 00 10
    "Integrated Media Systems",        // 00 00 11
    "Sonus",                           // 00 00 12
    "Temporal Acuity Products",        // 00 00 13
    "Morvane/Perfect Fretworks",       // 00 00 14
    "KAT",                             // 00 00 15
    "Opcode",                          // 00 00 16
    "Rane Corp",                       // 00 00 17
    "Spatial Sound/Anadi inc.",        // 00 00 18
    "KMX(Daskol)",                     // 00 00 19
    "Allen & Heath Brenell",           // 00 00 1A
    "Peavy Electronics",               // 00 00 1B
    "360 Systems",                     // 00 00 1C
    "Wenger Corp",                     // 00 00 1D
    "Marquis Music",                   // 00 00 1E
    "Zeta Systems",                    // 00 00 1F
    "Axxes(Wilgaro)",                  // 00 00 20
    "Orban",                           // 00 00 21
    "Indian Valley Mnfg",              // 00 00 22
    "Triton",                          // 00 00 23
    "KTI",                             // 00 00 24
    "Breakaway Technologies",          // 00 00 25
    "CAE",                             // 00 00 26
    "Harrison Systems Inc",            // 00 00 27
    "Future Lab/Solvene",              // 00 00 28
    "Rocktron Corp",                   // 00 00 29
    "PianoDisc",                       // 00 00 2A
    "Cannon Research Group",           // 00 00 2B
    "",                                // 00 00 2C
    "Rodgers Instrument Corp",         // 00 00 2D
    "Blue Sky Logic",                  // 00 00 2E
    "Encore Erectronics",              // 00 00 2F
    "Uptown",                          // 00 00 30
    "Voce",                            // 00 00 31
    "",                                // 00 00 32
    "S&S Research",                    // 00 00 33
    "Broderbund Software Inc",         // 00 00 34
    "Allen Organ Co",                  // 00 00 35
    "",                                // 00 00 36
    "",                                // 00 00 37
    "APHEX",                           // 00 00 38
    "Gallien Krueger",                 // 00 00 39
    "IBM",                             // 00 00 3A
    "",                                // 00 00 3B
    "Hotz Instruments Technologies",   // 00 00 3C
    "ETA Lighting",                    // 00 00 3D
    "NSI Corp",                        // 00 00 3E
    "Ad Lib Inc",                      // 00 00 3F
    "Richmond Sound Design",           // 00 00 40
    "Microsoft",                       // 00 00 41
    "The Software Toolworks(Pirolt)",  // 00 00 42
    "RJMG/Niche",                      // 00 00 43
    "Intone",                          // 00 00 44
    "",                                // 00 00 45
    "",                                // 00 00 46
    "GT Electronics/Groove Tubes",     // 00 00 47
    "",                                // 00 00 48
    "",                                // 00 00 49
    "",                                // 00 00 4A
    "",                                // 00 00 4B
    "",                                // 00 00 4C
    "",                                // 00 00 4D
    "",                                // 00 00 4E
    "Mackie",                          // 00 00 4F
    "",                                // 00 00 50
    "",                                // 00 00 51
    "",                                // 00 00 52
    "",                                // 00 00 53
    "",                                // 00 00 54
    "Lone Worf",                       // 00 00 55
    "",                                // 00 00 56
    "",                                // 00 00 57
    "",                                // 00 00 58
    "",                                // 00 00 59
    "",                                // 00 00 5A
    "",                                // 00 00 5B
    "",                                // 00 00 5C
    "",                                // 00 00 5D
    "",                                // 00 00 5E
    "",                                // 00 00 5F
    "",                                // 00 00 60
    "",                                // 00 00 61
    "",                                // 00 00 62
    "",                                // 00 00 63
    "Musonix",                         // 00 00 64
};

// Entry n names the three-byte ID 00 20 n (n from 00 to 0F).
inline constexpr std::array<const char*, 16> three_byte_20_names = {
    "Dream",                          // 00 20 00
    "Strand Lighting",                // 00 20 01
    "Amek Systems Ltd",               // 00 20 02
    "",                               // 00 20 03
    "Dr Bohm/Musican International",  // 00 20 04
    "",                               // 00 20 05
    "Trident Audio",                  // 00 20 06
    "Real World Studio",              // 00 20 07
    "",                               // 00 20 08
    "",                               // 00 20 09
    "Audiomatica",                    // 00 20 0A
    "",                               // 00 20 0B
    "",                               // 00 20 0C
    "",                               // 00 20 0D
    "",                               // 00 20 0E
    "Bontempi/Farfisa",               // 00 20 0F
};

}  // namespace trovink::form
