// The listing's form: every fixed word that trovink prints and its readers
// read back (the listing reader, the rebuild, the page), by its role, in
// one place.  A bottom layer: it includes nothing of ours, and each word is
// a constant array, so that the lister's writer takes it as a checked
// constant text (Lit) and a reader as a string_view.  The Shift_JIS words
// are kept as escaped bytes, the readable text beside them.
#pragma once

#include <cstddef>
#include <string_view>

namespace trovink::form {

// The track's chunk header and end lines: "track N data length=L",
// "---------- track N end".
inline constexpr char kTrack[] = "track ";
inline constexpr char kDataLength[] = " data length=";
inline constexpr char kTrackEnd[] = "---------- track ";
inline constexpr char kEnd[] = " end";

// The kind words of the channel messages, by high nibble 8 to E, and the
// running status's.
inline constexpr char kNoteOff[] = "n_off";
inline constexpr char kNoteOn[] = "nt_on";
inline constexpr char kKeyPressure[] = "after";
inline constexpr char kControl[] = "contc";
inline constexpr char kProgram[] = "progc";
inline constexpr char kChannelPressure[] = "c_prs";
inline constexpr char kBend[] = "pitch";
inline constexpr char kRunning[] = "-----";
inline constexpr std::string_view kChannelKinds[7] = {kNoteOff, kNoteOn, kKeyPressure, kControl,
                                                      kProgram, kChannelPressure, kBend};

// The words of the system messages, which follow the time column.
inline constexpr char kExclusive[] = "F0_sts";
inline constexpr char kEscape[] = "F7_sts";
inline constexpr char kQuarterFrame[] = "\xB8\xB5\xB0\xC0\xB0\xCC\xDA\xB0\xD1\xD2\xAF\xBE\xB0\xBC\xDE";  // ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ
inline constexpr char kSongPosition[] =
    "\xBF\xDD\xB8\xDE\xCE\xDF\xBC\xDE\xBC\xAE\xDD\xCE\xDF\xB2\xDD\xC0";          // ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ
inline constexpr char kSongSelect[] = "\xBF\xDD\xB8\xDE\xBE\xDA\xB8\xC4";      // ｿﾝｸﾞｾﾚｸﾄ
inline constexpr char kUndefined[] = "\x96\xA2\x92\xE8\x8B\x60";               // 未定義 (F4, F9, FD)
inline constexpr char kPartch[] = "partch";                                    // F5
inline constexpr char kTuneRequest[] = "\xC1\xAD\xB0\xDD\xD8\xB8\xB4\xBD\xC4";  // ﾁｭｰﾝﾘｸｴｽﾄ
inline constexpr char kTimingClock[] = "\xC0\xB2\xD0\xDD\xB8\xDE\xB8\xDB\xAF\xB8";  // ﾀｲﾐﾝｸﾞｸﾛｯｸ
inline constexpr char kStart[] = "start";
inline constexpr char kContinue[] = "continue";
inline constexpr char kStop[] = "stop";
inline constexpr char kActiveSensing[] = "\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)";  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)
inline constexpr char kMeta[] = "meta ";
inline constexpr std::string_view kSystemWords[] = {
    kExclusive,  kEscape,       kQuarterFrame, kSongPosition, kSongSelect, kUndefined,      kPartch,
    kTuneRequest, kTimingClock, kStart,        kContinue,     kStop,       kActiveSensing,
};

// The labels of the meta events, eight characters each, by type; every type
// not named here is kOtherLabel's.  A text label's data is the file's text;
// the others' are bytes.
inline constexpr char kSeqPtn[] = "seq_ptn=";
inline constexpr char kTextLabel[] = "txt_dat=";
inline constexpr char kCopyright[] = "cpright=";
inline constexpr char kTrackName[] = "track_n=";
inline constexpr char kInstrument[] = "inst_nm=";
inline constexpr char kLyric[] = "lyric  =";
inline constexpr char kMarker[] = "marker =";
inline constexpr char kCuePoint[] = "cue_pnt=";
inline constexpr char kUndefinedText[] = "undefin=";
inline constexpr char kChannelPrefix[] = "channel=";
inline constexpr char kPort[] = "port_No=";
inline constexpr char kEndOfTrack[] = "endtrack";
inline constexpr char kTempo[] = "tempo  =";
inline constexpr char kSmpte[] = "smpte  =";
inline constexpr char kBeat[] = "beat   =";
inline constexpr char kScale[] = "scale  =";
inline constexpr char kOriginal[] = "original";
inline constexpr char kOtherLabel[] = "other  =";
struct MetaLabel {
  int type;
  std::string_view label;
  bool text;
};
inline constexpr MetaLabel kMetaLabels[] = {
    {0x00, kSeqPtn, false},       {0x01, kTextLabel, true},   {0x02, kCopyright, true},   {0x03, kTrackName, true},
    {0x04, kInstrument, true},    {0x05, kLyric, true},       {0x06, kMarker, true},      {0x07, kCuePoint, true},
    {0x08, kUndefinedText, true}, {0x20, kChannelPrefix, false}, {0x21, kPort, false},    {0x2F, kEndOfTrack, false},
    {0x51, kTempo, false},        {0x54, kSmpte, false},      {0x58, kBeat, false},       {0x59, kScale, false},
    {0x7F, kOriginal, false},
};
inline constexpr std::size_t kLabelSize = 8;
// The label of a meta type (kOtherLabel for the types not named).
constexpr std::string_view meta_label(long type) {
  for (const MetaLabel& m : kMetaLabels)
    if (m.type == type) return m.label;
  return kOtherLabel;
}

// The program's own Shift_JIS words as trovink-utf8 shows them, in UTF-8:
// one of them in a listing tells that it was converted.
inline constexpr std::string_view kUndefinedUtf8 = "\xE6\x9C\xAA\xE5\xAE\x9A\xE7\xBE\xA9";  // 未定義
// The names that trovink prints after the fields, among them.
inline constexpr std::string_view kOwnWordsUtf8[] = {
    kUndefinedUtf8,
    "\xE6\xB1\x8E\xE7\x94\xA8\xE6\x93\x8D\xE4\xBD\x9C",  // 汎用操作
    "\xEF\xBE\x8E\xEF\xBE\x9E\xEF\xBD\xB2\xEF\xBD\xBD\xEF\xBE\x98\xEF\xBD\xBB\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x8C\xEF\xBE\x9E",  // ﾎﾞｲｽﾘｻﾞｰﾌﾞ
    "\xE6\xB6\xB2\xE6\x99\xB6\xE8\xA1\xA8\xE7\xA4\xBA",  // 液晶表示
    "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x80\xE8\xA6\x81\xE6\xB1\x82",  // ﾃﾞｰﾀ要求
    "\xEF\xBC\xB0\xEF\xBC\xB0\xEF\xBC\xA7",  // ＰＰＧ
    "\xEF\xBC\xAA\xEF\xBC\xA5\xEF\xBC\xAE",  // ＪＥＮ
    "\xE6\x98\x8E\xE5\x89\xB5\xE7\xA4\xBE",  // 明創社
    "\xE6\x98\x9F\xE9\x87\x8E\xE6\xA5\xBD\xE5\x99\xA8",  // 星野楽器
    "\xE6\x97\xA5\xE4\xBC\xB8\xE9\x9F\xB3\xE6\xB3\xA2\xE8\xA3\xBD\xE4\xBD\x9C\xE6\x89\x80",  // 日伸音波製作所
    "\xEF\xBD\xBC\xEF\xBD\xBD\xEF\xBE\x83\xEF\xBE\x91\xEF\xBE\x8C\xEF\xBE\x9F\xEF\xBE\x9B\xEF\xBE\x80\xEF\xBE\x9E\xEF\xBD\xB8\xEF\xBE\x84",  // ｼｽﾃﾑﾌﾟﾛﾀﾞｸﾄ
};

// The most data bytes that a meta event's line shows.
inline constexpr std::size_t kMetaShown = 1023;

}  // namespace trovink::form
