#!/usr/bin/env python3
"""Runs of swapster-batch back to back over 300 files while other programs
write them, as in a shared or synced folder: appenders (open with O_APPEND,
one line, close), replacers that save by rename, and truncaters (cut to
half in place, add a marker). Each writer, before its next write to a file,
looks for its last one there: one that is gone was lost. Prints, per kind
of writer, the writes made and lost, and the files the runs reported.

  python3 bench/writers.py [--runs N] [--batch PATH]
"""
import argparse, os, random, subprocess, sys, tempfile, threading

FILES_PER_KIND = 100
LINES = ''.join('line %d needle\r\n' % i for i in range(20))


def name(i):
    return 'f%03d.txt' % i


class Writer(threading.Thread):
    def __init__(self, kind, folder, first):
        super().__init__(daemon=True)
        self.kind, self.folder = kind, folder
        self.files = [os.path.join(folder, name(first + i)) for i in range(FILES_PER_KIND)]
        self.last = {}
        self.writes = self.lost = 0
        self.lost_files = set()
        self.stop = False

    def check(self, path):
        marker = self.last.get(path)
        if marker is None:
            return
        try:
            with open(path, 'rb') as f:
                held = f.read()
        except OSError:
            held = b''
        if marker not in held:
            self.lost += 1
            self.lost_files.add(os.path.basename(path))

    def write(self, path, n):
        marker = ('%s %d\r\n' % (self.kind.upper(), n)).encode()
        if self.kind == 'append':
            fd = os.open(path, os.O_WRONLY | os.O_APPEND)
            os.write(fd, marker)
            os.close(fd)
        elif self.kind == 'rename':
            with open(path, 'rb') as f:
                held = f.read()
            temp = path + '.part'
            with open(temp, 'wb') as f:
                f.write(held + marker)
            os.rename(temp, path)
        else:
            with open(path, 'rb') as f:
                held = f.read()
            lines = held.split(b'\r\n')
            kept = b'\r\n'.join(lines[:max(10, len(lines) // 2)])
            fd = os.open(path, os.O_WRONLY)
            os.ftruncate(fd, 0)
            os.write(fd, kept + b'\r\n' + marker + LINES.encode()[:60] + b'\r\n')
            os.close(fd)
        self.last[path] = marker
        self.writes += 1

    def run(self):
        n = 0
        while not self.stop:
            path = random.choice(self.files)
            self.check(path)
            n += 1
            self.write(path, n)

    def finish(self):
        for path in self.files:
            self.check(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=150)
    parser.add_argument('--batch', default=os.path.join(os.path.dirname(__file__), '..', 'build', 'cli',
                                                          'swapster-batch'))
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix='swapster-writers-')
    for i in range(3 * FILES_PER_KIND):
        with open(os.path.join(folder, name(i)), 'w', newline='') as f:
            f.write(LINES)
    writers = [Writer(kind, folder, k * FILES_PER_KIND) for k, kind in enumerate(['append', 'rename', 'truncate'])]
    for writer in writers:
        writer.start()
    reported = {}
    for run in range(args.runs):
        search, replace = ('needle', 'pin') if run % 2 == 0 else ('pin', 'needle')
        done = subprocess.run([args.batch, '-q', folder, 'f*.txt', search, replace], capture_output=True, text=True)
        for line in done.stderr.splitlines():
            if line.startswith('Cannot write file') and 'changed since it was read' in line:
                file = line.split('"')[1]
                reported[file] = reported.get(file, 0) + 1
    for writer in writers:
        writer.stop = True
    for writer in writers:
        writer.join()
        writer.finish()
    for k, writer in enumerate(writers):
        mine = {name(k * FILES_PER_KIND + i) for i in range(FILES_PER_KIND)}
        count = sum(n for f, n in reported.items() if f in mine)
        unreported = sorted(f for f in writer.lost_files if f not in reported)
        print('%-8s writes %6d  lost %3d  reported %4d  lost in files never reported: %s' %
              (writer.kind, writer.writes, writer.lost, count, ' '.join(unreported) or 'none'))
    subprocess.run(['rm', '-rf', folder])


if __name__ == '__main__':
    sys.exit(main())
