#!/usr/bin/env python3
"""What a command reads from disk with its file evicted from the page cache.

    python3 bench/cold_reads.py [--runs N] [--cpus LIST] FILE -- NAME CMD... [-- NAME CMD...]

Before every run the file is evicted (posix_fadvise(POSIX_FADV_DONTNEED), as
compare_peers.py does); the commands run in turn, alternating which goes first, `{}` in a
command standing for FILE. Printed per command, medians of the runs: wall time, the read
requests and MiB the file's disk completed meanwhile (/proc/diskstats: other readers of the
disk count too, so run it on a quiet disk), and the MiB of the file in the page cache after
the run with the number of separate stretches they form (mincore).
"""
import argparse
import ctypes
import mmap
import os
import statistics
import subprocess
import sys
import time

from compare_peers import evict


def disk_of(path):
    dev = os.stat(path).st_dev
    name = os.path.basename(os.path.realpath(f"/sys/dev/block/{os.major(dev)}:{os.minor(dev)}"))
    parent = os.path.realpath(f"/sys/class/block/{name}/..")
    return name if not os.path.exists(f"{parent}/dev") else os.path.basename(parent)


def disk_reads(disk):
    with open("/proc/diskstats") as stats:
        for line in stats:
            fields = line.split()
            if fields[2] == disk:
                return int(fields[3]), int(fields[5]) * 512
    sys.exit(f"cold_reads: no disk {disk} in /proc/diskstats")


def resident(path):
    """Bytes of the file in the page cache, and the stretches they form."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                          ctypes.c_int, ctypes.c_long]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
    size = os.path.getsize(path)
    page = mmap.PAGESIZE
    fd = os.open(path, os.O_RDONLY)
    try:
        addr = libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, fd, 0)
        pages = (size + page - 1) // page
        vec = (ctypes.c_ubyte * pages)()
        libc.mincore(ctypes.c_void_p(addr), size, vec)
        libc.munmap(ctypes.c_void_p(addr), size)
    finally:
        os.close(fd)
    flags = [v & 1 for v in vec]
    stretches = sum(1 for i, f in enumerate(flags) if f and (i == 0 or not flags[i - 1]))
    return sum(flags) * page, stretches


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.exit(__doc__)
    cut = argv.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cpus", help="taskset CPU list for the commands")
    parser.add_argument("file")
    args = parser.parse_args(argv[:cut])
    commands, current = [], None
    for word in argv[cut:]:
        if word == "--":
            current = None
        elif current is None:
            current = (word, [])
            commands.append(current)
        else:
            current[1].append(word)
    disk = disk_of(args.file)
    results = {name: [] for name, _ in commands}
    for i in range(args.runs + 1):  # the first round warms the binaries
        order = commands if i % 2 == 0 else list(reversed(commands))
        for name, cmd in order:
            cmd = [args.file if w == "{}" else w for w in cmd]
            if args.cpus:
                cmd = ["taskset", "-c", args.cpus, *cmd]
            evict(args.file)
            before = disk_reads(disk)
            start = time.perf_counter()
            subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            wall = time.perf_counter() - start
            after = disk_reads(disk)
            cached, stretches = resident(args.file)
            if i > 0:
                results[name].append((wall, after[0] - before[0], after[1] - before[1],
                                      cached, stretches))
    mib = 1024 * 1024
    print(f"{'command':<24} {'wall s':>8} {'requests':>9} {'read MiB':>9} {'cached MiB':>11} "
          f"{'stretches':>9}")
    for name, runs in results.items():
        med = [statistics.median(r[k] for r in runs) for k in range(5)]
        print(f"{name:<24} {med[0]:8.4f} {med[1]:9.0f} {med[2] / mib:9.2f} {med[3] / mib:11.2f} "
              f"{med[4]:9.0f}")


if __name__ == "__main__":
    main()
