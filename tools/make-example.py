#!/usr/bin/env python3
"""Writes examples/example.mid, the small file that the README lists.

A GS/XG song in two tracks: the resets and parameter messages of a GS and an
XG module, tempo, time signature, a Japanese lyric in Shift_JIS, program and
control changes with RPN and bank select, notes with running status, drums
in channel 10 and a pitch bend.
"""
import pathlib
import struct


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def sysex(data):
    return bytes([0xF0]) + vlq(len(data)) + data


def track(events):
    data = b"".join(vlq(delta) + event for delta, event in events)
    return b"MTrk" + struct.pack(">I", len(data)) + data


conductor = track([
    (0, meta(0x03, b"trovink example")),
    (0, meta(0x02, b"(c) trovink")),
    (0, sysex(bytes.fromhex("7e7f0901f7"))),                      # GM system on
    (0, sysex(bytes.fromhex("4110421240007f0041f7"))),  # GS reset
    (0, sysex(bytes.fromhex("43104c00007e00f7"))),                # XG system on
    (0, sysex(bytes.fromhex("7f7f04017f7ff7"))),                  # master volume
    (0, meta(0x51, bytes.fromhex("07a120"))),                     # 120 beats a minute
    (0, meta(0x58, bytes.fromhex("04021808"))),                   # 4/4
    (0, meta(0x06, "はじまり".encode("cp932"))),                  # marker
    (1920, meta(0x05, "さくら".encode("cp932"))),                 # lyric
    (0, meta(0x2F, b"")),
])

music = track([
    (0, meta(0x03, "ピアノとドラム".encode("cp932"))),
    (0, bytes.fromhex("b00000")),            # bank select MSB
    (0, bytes.fromhex("2000")),              # bank select LSB, running status
    (0, bytes.fromhex("c000")),              # grand piano
    (0, bytes.fromhex("b06500")),            # RPN MSB
    (0, bytes.fromhex("6400")),              # RPN LSB: pitch bend sensitivity
    (0, bytes.fromhex("0602")),              # data entry
    (0, bytes.fromhex("0764")),              # volume
    (0, sysex(bytes.fromhex("41104212401a1501f7"))),  # GS part mode
    (0, bytes.fromhex("903c64")),            # C 4
    (0, bytes.fromhex("4064")),              # E 4, running status
    (0, bytes.fromhex("4364")),              # G 4
    (0, bytes.fromhex("992464")),            # bass drum
    (0, bytes.fromhex("2a50")),              # closed hi-hat
    (240, bytes.fromhex("e00050")),          # pitch bend up
    (240, bytes.fromhex("e00040")),          # and back
    (0, bytes.fromhex("d040")),              # channel pressure
    (480, bytes.fromhex("803c40")),
    (0, bytes.fromhex("4040")),
    (0, bytes.fromhex("4340")),
    (0, bytes.fromhex("992400")),
    (0, bytes.fromhex("2a00")),
    (0, bytes.fromhex("b07b00")),            # all notes off
    (0, meta(0x2F, b"")),
])

header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480)
out = pathlib.Path(__file__).resolve().parent.parent / "examples" / "example.mid"
out.write_bytes(header + conductor + music)
print(out, out.stat().st_size, "bytes")
