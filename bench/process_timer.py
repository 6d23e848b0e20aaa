#!/usr/bin/env python3
"""Times whole processes: one command, or two in turn (A B A B ...).

    bench/process_timer.py [-n RUNS] [--vs 'COMMAND B'] -- COMMAND A...

Each command runs once first, uncounted, then RUNS times (default 9). The
operating system's accounting of each finished child gives its CPU time
(user + system), and GNU time(1), which the command runs under, its peak
resident size (a child of this script would start from the script's own);
the wall time is measured around it. The output gives the minimum, median and maximum of each
figure and, with --vs, of the ratios A/B taken pair by pair, so that a
comparison holds while the machine's speed drifts.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    with tempfile.NamedTemporaryFile('r') as peak:
        start = time.monotonic()
        proc = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', peak.name]
                                + argv, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        kib = peak.read().split()
    cpu = usage.ru_utime + usage.ru_stime
    return {'wall': wall, 'cpu': cpu,
            'peak': float(kib[-1]) / 1024.0 if kib else 0.0}


def row(name, values, fmt):
    values = sorted(values)
    median = statistics.median(values)
    cells = ' '.join((fmt % v).rjust(11) for v in (values[0], median, values[-1]))
    print('%-16s %s' % (name, cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('-n', type=int, default=9, dest='runs')
    parser.add_argument('--vs', help='the second command, split as a shell would')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    a = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not a or args.runs < 1:
        parser.error('a command and at least one run are needed')
    b = shlex.split(args.vs) if args.vs else None
    print('A = %s' % shlex.join(a))
    if b:
        print('B = %s' % shlex.join(b))
    print('%-16s %11s %11s %11s' % ('', 'min', 'median', 'max'))
    commands = [a] + ([b] if b else [])
    for c in commands:
        run(c)
    results = [[] for _ in commands]
    for _ in range(args.runs):
        for i, c in enumerate(commands):
            results[i].append(run(c))
    for label, res in zip('AB', results):
        row(label + ' cpu s', [r['cpu'] for r in res], '%.3f')
        row(label + ' wall s', [r['wall'] for r in res], '%.3f')
        row(label + ' peak MiB', [r['peak'] for r in res], '%.1f')
    if b:
        for key in ('cpu', 'wall'):
            ratios = [x[key] / y[key] for x, y in zip(results[0], results[1])
                      if y[key] > 0]
            if ratios:
                row('A/B ' + key, ratios, '%.4f')
    return 0


if __name__ == '__main__':
    sys.exit(main())
