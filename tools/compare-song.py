#!/usr/bin/env python3
"""Two builds' trovink-utf8 with the song's options side by side: --summary,
--summary=json, --bars, --clock and the selections, on MIDI files named on
the command line and on standard input (a pipe), and on their listings the
same ways, in both time modes; output, messages and exit code compared.

    tools/compare-song.py OLD_BUILD NEW_BUILD [RANDOM] [MUTATED]

The inputs: the project's MIDI files (examples, the fixtures, the fuzzers'
seeds, the rebuild's findings, the tables' file), files from NEW_BUILD's
tools/genmidi, RANDOM (300 unless given) small files made here of every
sort of event (ports, key signatures, overlapping notes of one key, notes
left open, bank selects, texts over 1024 bytes, SMPTE divisions, format 0
and 2, system messages), and MUTATED (3000 unless given) copies of all of
them with a few random bytes changed or cut short.  The project's files and
the genmidi ones run under every combination below; the random and mutated
ones under a few picked at random.  A fixed seed: the same runs every time.
Prints the runs of each kind and how many differ; exits 1 when any differ.
"""
import concurrent.futures
import glob
import os
import random
import struct
import subprocess
import sys
import tempfile

old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
random_files = int(sys.argv[3]) if len(sys.argv) > 3 else 300
mutated = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
work = tempfile.mkdtemp()
rng = random.Random(11)

OPTIONS = [
    ['--summary'], ['--summary=json'], ['--summary', '--16'], ['--summary=json', '--16'],
    ['--summary=json', '--texts=western'], ['--summary', '--texts=utf-8'], ['--summary=json', '--texts=japanese'],
    ['--bars'], ['--clock'], ['--bars', '--clock'], ['--bars', '--clock', '--16'],
    ['--bars', '--clock', '--controls=pictures'], ['--clock', '--texts=western'], ['--bars', '--no-filename'],
    ['--channel=9'], ['--channel=0-3,9', '--bars'], ['--kind=note'], ['--kind=meta,exclusive', '--clock'],
    ['--kind=text'], ['--kind=tempo', '--bars', '--clock'], ['--kind=system'],
    ['--kind=program,control,pressure,bend'], ['--track=1'], ['--track=0,2-3', '--bars'], ['--bar=2-3'],
    ['--bar=1', '--bars', '--clock'], ['--bar=2', '--kind=note', '--channel=0-15', '--16'],
]
MODES = [[], ['/t']]


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def random_track(r, first, plain):
    """One track's events, of every kind, with running status now and then;
    `plain`: no system message and no text of two lines, which the summary
    and the first read of the time columns read from the file's bytes."""
    out = bytearray()
    running = None
    open_notes = []
    if r.random() < 0.7:
        name = bytes(r.choice([b'Piano', b'\x83s\x83A\x83m', b'Caf\xc3\xa9', b'x' * r.choice([3, 1023, 1024, 1500])]))
        out += b'\0\xff\x03' + vlq(len(name)) + name
    if r.random() < 0.4:
        out += b'\0\xff\x21\x01' + bytes([r.randrange(4)])
    if first and r.random() < 0.8:
        out += b'\0\xff\x51\x03' + bytes([0x07, 0xA1, 0x20])
    for _ in range(r.randrange(0, 400)):
        delta = r.choice([0, 0, 0, 1, 10, 120, 480, 5000, 200000, 0x0FFFFFFF])
        out += vlq(delta)
        k = r.random()
        c = r.choice([0, 0, 1, 9, r.randrange(16)])
        if k < 0.5:
            if open_notes and r.random() < 0.5:
                ch, key = open_notes.pop(r.randrange(len(open_notes)))
                status = r.choice([0x80 | ch, 0x90 | ch])
                data = bytes([key, 0 if status & 0xF0 == 0x90 else r.randrange(128)])
            else:
                key = r.choice([60, 60, 64, r.randrange(128)])
                status = 0x90 | c
                data = bytes([key, r.choice([0, 64, 100, 127])])
                if data[1]:
                    open_notes.append((c, key))
        elif k < 0.6:
            status = 0xB0 | c
            data = bytes([r.choice([0, 32, 7, 10, 64, 121, r.randrange(128)]), r.randrange(128)])
        elif k < 0.67:
            status = 0xC0 | c
            data = bytes([r.randrange(128)])
        elif k < 0.7:
            status = r.choice([0xA0, 0xD0, 0xE0]) | c
            data = bytes([r.randrange(128)] * (1 if status & 0xF0 == 0xD0 else 2))
        elif k < 0.8:
            t = r.choice([0x01, 0x03, 0x05, 0x06, 0x21, 0x51, 0x58, 0x59, 0x7F, 0x20])
            body = {
                0x51: bytes([r.randrange(4), r.randrange(256), r.randrange(256)]),
                0x58: bytes([r.choice([3, 4, 6, 0, 120]), r.choice([2, 3, 1, 9]), 24, 8]),
                0x59: bytes([r.randrange(256), r.randrange(2)]),
                0x21: bytes([r.randrange(5)]),
                0x20: bytes([c]),
            }.get(t, bytes(r.choice([b'la', b'\x82\xa0', b'text\0after', b'a\rb' if plain else b'a\nb', b'\r\n'[:2 - plain], b'{@LATIN}\xe9'])))
            out += b'\xff' + bytes([t]) + vlq(len(body)) + body
            running = None if r.random() < 0.1 else running
            continue
        elif k < 0.9:
            body = r.choice([bytes([0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7]),
                             bytes([0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]),
                             bytes([0x7E, 0x7F, 0x09, 0x01, 0xF7]), bytes(r.randrange(128) for _ in range(r.randrange(30)))])
            out += bytes([r.choice([0xF0, 0xF0, 0xF7])]) + vlq(len(body)) + body
            running = None
            continue
        elif k < 0.92 and not plain:
            out += bytes([r.choice([0xF1, 0xF2, 0xF3, 0xF6, 0xF8, 0xFA, 0xFE])]) + bytes(r.randrange(128) for _ in range(r.randrange(3)))
            continue
        else:
            continue
        if status == running and r.random() < 0.7:
            out += data
        else:
            if r.random() < 0.03:  # a data byte from 80 up after a status of its own, listed as data
                data = bytes([0x80 | r.randrange(128)]) + data[1:]
            out += bytes([status]) + data
        running = status
    out += vlq(r.choice([0, 0, 100])) + b'\xff\x2f\x00'
    return bytes(out)


def random_file(r):
    fmt = r.choice([0, 1, 1, 1, 2])
    tracks = 1 if fmt == 0 else r.randrange(1, 6)
    division = r.choice([96, 480, 480, 0, 1, 0xE728, 0xE250, 0x8001])
    plain = r.random() < 0.6
    out = b'MThd' + struct.pack('>IHHH', 6, fmt, tracks, division)
    for i in range(tracks):
        t = random_track(r, i == 0, plain)
        out += b'MTrk' + struct.pack('>I', len(t)) + t
    return out


def run(build, args, data=None):
    r = subprocess.run([os.path.join(build, 'trovink-utf8')] + args, input=data, capture_output=True, cwd=work)
    return r.returncode, r.stdout, r.stderr


def case(what, args, data=None):
    """A run of both builds: (what, equal)."""
    return what, run(old, args, data) == run(new, args, data)


def listings(path, name):
    """The listings of the file: trovink's in both time modes, trovink16's."""
    out = []
    for prog, mode in [('trovink', []), ('trovink', ['/t']), ('trovink16', [])]:
        text = subprocess.run([os.path.join(new, prog)] + mode + [path], capture_output=True).stdout
        p = os.path.join(work, f'{name}.{prog}{"".join(mode).replace("/", "")}.txt')
        open(p, 'wb').write(text)
        out.append((f'{prog}{" /t" if mode else ""} listing', p))
    return out


def cases_for(path, name, combos):
    """The runs of one input under `combos` ((options, mode) pairs): the MIDI
    file by name and on standard input, its listings the same ways."""
    data = open(path, 'rb').read()
    forms = [('midi', path, data)] + [(w, p, open(p, 'rb').read()) for w, p in listings(path, name)]
    out = []
    for options, mode in combos:
        for form, p, d in forms:
            if form.startswith('trovink16') != ('--16' in options) and form != 'midi':
                continue
            label = f'{" ".join(options + mode)} [{form}'
            out.append((label + ' named]', options + mode + [p], None))
            out.append((label + ' stdin]', options + mode + ['-'], d))
    return out


inputs = []  # (name, bytes, every combination)
for d in ['examples', 'tests/fixtures', 'fuzz/seeds', 'tests/rebuild/fixtures', 'tests/tables']:
    for f in sorted(glob.glob(os.path.join(root, d, '*.mid'))):
        inputs.append((os.path.basename(f), open(f, 'rb').read(), True))
for n, size in enumerate([4000, 20000, 150000]):
    p = os.path.join(work, 'g.mid')
    subprocess.run([os.path.join(new, 'tools/genmidi'), str(size), p], check=True, stdout=subprocess.DEVNULL)
    inputs.append((f'genmidi-{size}.mid', open(p, 'rb').read(), True))
for n in range(random_files):
    inputs.append((f'random-{n}.mid', random_file(rng), False))
base = [data for _, data, _ in inputs]
for n in range(mutated):
    b = bytearray(rng.choice(base))
    for _ in range(rng.randint(1, 6)):
        if b:
            b[rng.randrange(len(b))] = rng.randrange(256)
    if rng.random() < 0.2:
        b = b[:rng.randrange(len(b) + 1)]
    inputs.append((f'mutated-{n}.mid', bytes(b), False))

every = [(o, m) for o in OPTIONS for m in MODES]
jobs = []
for i, (name, data, full) in enumerate(inputs):
    path = os.path.join(work, f'in-{i}.mid')
    open(path, 'wb').write(data)
    combos = every if full else rng.sample(every, 3)
    for what, args, d in cases_for(path, f'in-{i}', combos):
        jobs.append((what.split(' [')[0] if not full else what, args, d, name))
# A few runs of several inputs at once, a MIDI file on standard input among them.
two = [os.path.join(work, f'in-{i}.mid') for i in range(min(3, len(inputs)))]
for options in [['--summary=json'], ['--summary'], ['--bars', '--clock'], ['--kind=note', '--bars']]:
    jobs.append((' '.join(options) + ' [several]', options + [two[0], '-', two[-1]], open(two[1], 'rb').read(), 'several'))

runs, differ, named = {}, {}, {}
with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get('JOBS', '4'))) as pool:
    futures = {pool.submit(case, what, args, d): (what, name, args) for what, args, d, name in jobs}
    for f in concurrent.futures.as_completed(futures):
        what, same = f.result()
        runs[what] = runs.get(what, 0) + 1
        if not same:
            differ[what] = differ.get(what, 0) + 1
            named.setdefault(what, futures[f][1:])
print(f'{len(inputs)} inputs, {len(jobs)} runs of each build')
for what in sorted(differ):
    print(f'DIFFER {what}: {differ[what]} of {runs[what]} (first: {named[what][0]} {named[what][1]})')
print(f'{sum(differ.values())} runs differ')
sys.exit(1 if differ else 0)
