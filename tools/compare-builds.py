#!/usr/bin/env python3
"""Two builds of trovink side by side: every program's output, messages and
exit code on the same inputs, counted.

    tools/compare-builds.py OLD_BUILD NEW_BUILD [MUTATED]

The inputs: the project's MIDI files (examples, the fixtures, the fuzzers'
seeds, the tables' file), 60 files from NEW_BUILD's tools/genmidi, and
MUTATED (2000 unless given) copies of them with a few random bytes changed
or cut short (a fixed seed: the same inputs on every run).  For each input:
trovink and trovink16 in delta and total time; trovink-utf8 on the file and
on trovink's listing (as it is, --texts=western, --controls=pictures);
trovink-midi on trovink's listing (the file written and the messages).
Prints the number of runs of each and how many differ; exits 1 when any
differ.  For a refactoring that must change no byte.
"""
import glob
import os
import random
import subprocess
import sys
import tempfile

old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
mutated = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
work = tempfile.mkdtemp()
files = []
for d in ['examples', 'tests/fixtures', 'tests/fixtures/fuzz', 'fuzz/seeds', 'tests/rebuild/fixtures', 'tests/tables']:
    files += sorted(f for f in glob.glob(os.path.join(root, d, '*')) if os.path.isfile(f) and not f.endswith('.txt'))
inputs = [open(f, 'rb').read() for f in files]
for n in range(60):
    p = os.path.join(work, 'g.mid')
    subprocess.run([os.path.join(new, 'tools/genmidi'), str(4000 + 97 * n), p], check=True, stdout=subprocess.DEVNULL)
    inputs.append(open(p, 'rb').read())
rng = random.Random(7)
base = list(inputs)
for _ in range(mutated):
    b = bytearray(rng.choice(base))
    for _ in range(rng.randint(1, 6)):
        if b:
            b[rng.randrange(len(b))] = rng.randrange(256)
    if rng.random() < 0.2:
        b = b[:rng.randrange(len(b) + 1)]
    inputs.append(bytes(b))


def run(build, prog, args):
    r = subprocess.run([os.path.join(build, prog)] + args, capture_output=True, cwd=work)
    return r.returncode, r.stdout, r.stderr


def written(name):
    p = os.path.join(work, name)
    if not os.path.exists(p):
        return None
    data = open(p, 'rb').read()
    os.remove(p)
    return data


runs, differ = {}, {}


def check(what, a, b):
    runs[what] = runs.get(what, 0) + 1
    if a != b:
        differ[what] = differ.get(what, 0) + 1


for data in inputs:
    open(os.path.join(work, 'in.mid'), 'wb').write(data)
    for prog in ['trovink', 'trovink16']:
        for mode in [[], ['/t']]:
            a, b = run(old, prog, mode + ['in.mid']), run(new, prog, mode + ['in.mid'])
            check(' '.join([prog] + mode), a, b)
            if prog != 'trovink':
                continue
            open(os.path.join(work, 'in.txt'), 'wb').write(b[1])
            for opt in [[], ['--texts=western'], ['--controls=pictures']]:
                check(' '.join(['trovink-utf8 (listing)'] + mode + opt),
                      run(old, 'trovink-utf8', opt + ['in.txt']), run(new, 'trovink-utf8', opt + ['in.txt']))
            check(' '.join(['trovink-utf8'] + mode), run(old, 'trovink-utf8', mode + ['in.mid']),
                  run(new, 'trovink-utf8', mode + ['in.mid']))
            a = (run(old, 'trovink-midi', ['in.txt', 'out.mid']), written('out.mid'))
            b = (run(new, 'trovink-midi', ['in.txt', 'out.mid']), written('out.mid'))
            check(' '.join(['trovink-midi'] + mode), a, b)
print(f'{len(inputs)} inputs')
for what in sorted(runs):
    print(f'{what}: {runs[what]} runs, {differ.get(what, 0)} differ')
sys.exit(1 if differ else 0)
