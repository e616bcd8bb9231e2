#!/usr/bin/env python3
"""Times the app's getDatabases against the command-line peers doing the same job on the same files.

usage: compare.py APP CONTAINER PEERDIR ROUNDS

Ours: the app (tallyfold) on CONTAINER, whose script calls Migration.getDatabases once (the container's
Documents/ holds Quotewright.sqlite and app.realm; it writes backup.sqlite and backup.zip there). Peers: sqlite3 SRC ".backup DST" followed by zip -6 of the copy and
app.realm into PEERDIR. Each round runs both, in alternating order, from the same state (earlier outputs
removed, outside the timing), under /usr/bin/time -v for the peak resident memory.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command):
    with tempfile.NamedTemporaryFile('r') as report:
        start = time.perf_counter()
        done = subprocess.run(['/usr/bin/time', '-v', '-o', report.name] + command,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        peak_kib = 0
        for line in report.read().splitlines():
            if 'Maximum resident set size' in line:
                peak_kib = int(line.rsplit(':', 1)[1])
    if done.returncode != 0:
        sys.exit(f'failed ({done.returncode}): {" ".join(command)}\n{done.stderr}')
    return seconds, peak_kib, done.stdout


def remove(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


def main():
    app, container, peerdir, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    documents = os.path.join(container, 'Documents')
    ours_outputs = [os.path.join(documents, 'backup.sqlite'), os.path.join(documents, 'backup.zip')]
    peer_copy, peer_zip = os.path.join(peerdir, 'backup.sqlite'), os.path.join(peerdir, 'backup.zip')
    os.makedirs(peerdir, exist_ok=True)
    script = os.path.join(peerdir, 'get-databases.txt')
    with open(script, 'w') as commands:
        commands.write('call Migration getDatabases\n')
    ours = [app, '--container', container, '--script', script]
    peers = ['sh', '-c', f'sqlite3 "$1" ".backup $2" && zip -q -6 -j "$3" "$2" "$4"', 'peers',
             os.path.join(documents, 'Quotewright.sqlite'), peer_copy, peer_zip, os.path.join(documents, 'app.realm')]

    def ours_round():
        remove(*ours_outputs)
        seconds, kib, trace = run(ours)
        answers = [json.loads(line) for line in trace.splitlines() if '"op":"resolve"' in line]
        if len(answers) != 1 or answers[0]['value'] != os.path.abspath(ours_outputs[1]):
            sys.exit(f'getDatabases did not answer the archive path: {answers}')
        return seconds, kib

    def peers_round():
        remove(peer_copy, peer_zip)
        seconds, kib, _ = run(peers)
        return seconds, kib

    ours_round(), peers_round()  # warm-up: page cache and first-run effects
    ratios, ours_times, peer_times, ours_peak, peer_peak = [], [], [], 0, 0
    for r in range(rounds):
        if r % 2 == 0:
            (a, a_kib), (b, b_kib) = ours_round(), peers_round()
        else:
            (b, b_kib), (a, a_kib) = peers_round(), ours_round()
        ratios.append(a / b)
        ours_times.append(a)
        peer_times.append(b)
        ours_peak, peer_peak = max(ours_peak, a_kib), max(peer_peak, b_kib)
        print(f'round {r + 1}: ours/peers {a / b:.3f}')
    mib = 1024 * 1024
    print(f'sources: Quotewright.sqlite {os.path.getsize(os.path.join(documents, "Quotewright.sqlite")) / mib:.0f} MiB, '
          f'app.realm {os.path.getsize(os.path.join(documents, "app.realm")) / mib:.0f} MiB')
    print(f'archives: ours {os.path.getsize(ours_outputs[1]) / mib:.1f} MiB, '
          f'peers {os.path.getsize(peer_zip) / mib:.1f} MiB')
    print(f'median ratio ours/peers: {statistics.median(ratios):.3f} '
          f'(min {min(ratios):.3f}, max {max(ratios):.3f}, {rounds} rounds)')
    print(f'peak memory: ours {ours_peak / 1024:.1f} MiB, peers {peer_peak / 1024:.1f} MiB')


if __name__ == '__main__':
    main()
