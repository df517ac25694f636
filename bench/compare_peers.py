#!/usr/bin/env python3
"""Whole-process comparison of flvsplit with FFmpeg and GStreamer on the same files.

Makes its corpus with FFmpeg (reused when present), then times each pair of commands
several times, alternating ours and the peer, and prints the medians of wall time and of CPU
time (user + system of the whole process), the ratios ours / peer against their targets, the
peak resident memory of every command, open and seek again with the file evicted from the
page cache before every run, ours on a 50 MB and a 5 GB file, and the instructions per
megabyte of full playback under callgrind.

Run on demand, never in CI. Installs nothing: it names what is missing and stops.
"""

import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
MIB = 1024 * 1024

# Tool -> Debian package.
TOOLS = {
    "ffmpeg": "ffmpeg",
    "ffprobe": "ffmpeg",
    "gst-launch-1.0": "gstreamer1.0-tools",
    "gst-inspect-1.0": "gstreamer1.0-tools",
    "valgrind": "valgrind",
    "cmake": "cmake",
    "ninja": "ninja-build",
    "/usr/bin/time": "time",
}


def fail(message):
    print(f"compare_peers: {message}", file=sys.stderr)
    sys.exit(2)


def check_tools(need_valgrind):
    missing = {}
    for tool, package in TOOLS.items():
        if tool == "valgrind" and not need_valgrind:
            continue
        if not shutil.which(tool):
            missing[tool] = package
    if "gst-inspect-1.0" not in missing:
        probe = subprocess.run(["gst-inspect-1.0", "flvdemux"], capture_output=True)
        if probe.returncode != 0:
            missing["GStreamer element flvdemux"] = "gstreamer1.0-plugins-good"
    if missing:
        for tool, package in missing.items():
            print(f"missing: {tool} (Debian package {package})", file=sys.stderr)
        packages = " ".join(sorted(set(missing.values())))
        fail(f"install them first: apt-get install {packages}")


def build(build_dir):
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(REPO), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", str(build_dir), "flvsplit", "VTFLVSplitter"], check=True,
                   stdout=subprocess.DEVNULL)
    flvsplit = build_dir / "bin" / "flvsplit"
    if not flvsplit.exists():
        fail(f"{flvsplit} was not built")
    return flvsplit


# ---------------------------------------------------------------------------------------
# Corpus


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args],
                   check=True)


def make(path, min_bytes, writer):
    """Writes `path` through a temporary name unless a big enough one is there already."""
    if path.exists() and path.stat().st_size >= min_bytes:
        return path
    part = path.with_name(path.name + ".part")
    print(f"making {path.name} ...", flush=True)
    writer(part)
    size = part.stat().st_size
    if size < min_bytes:
        fail(f"{part} has {size} bytes, fewer than the {min_bytes} wanted")
    part.rename(path)
    return path


def make_corpus(corpus, with_5gb):
    corpus.mkdir(parents=True, exist_ok=True)
    c = {}
    # One minute of 720p H.264 at 20 Mbit/s (noise keeps the rate up) with AAC.
    c["clip"] = make(corpus / "clip.flv", 100 * MIB, lambda out: ffmpeg(
        "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30,noise=alls=30:allf=t",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "60",
        "-c:v", "libx264", "-preset", "veryfast", "-b:v", "20M", "-maxrate", "20M",
        "-bufsize", "20M", "-g", "60", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k", "-ac", "2", "-f", "flv", str(out)))

    def loop(source, times, *extra):
        return lambda out: ffmpeg("-stream_loop", str(times - 1), "-i", str(source),
                                  "-map", "0", "-c", "copy", *extra, "-f", "flv", str(out))

    c["large"] = make(corpus / "large.flv", 500 * MIB, loop(c["clip"], 4))
    c["large-index"] = make(corpus / "large-index.flv", 500 * MIB,
                            loop(c["clip"], 4, "-flvflags", "add_keyframe_index"))
    # About a million small tags: AAC at 32 kbit/s, 47 frames a second.
    audio = make(corpus / "audio-clip.flv", 100 * 1024, lambda out: ffmpeg(
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "60",
        "-c:a", "aac", "-b:a", "32k", "-ac", "1", "-f", "flv", str(out)))
    c["small-tags"] = make(corpus / "small-tags.flv", 90 * MIB, loop(audio, 356))
    c["50mb"] = make(corpus / "memory-50mb.flv", 45 * MIB, lambda out: ffmpeg(
        "-i", str(c["clip"]), "-map", "0", "-c", "copy", "-t", "20", "-f", "flv", str(out)))
    if with_5gb:
        c["5gb"] = make(corpus / "memory-5gb.flv", 5000 * 1000 * 1000, loop(c["clip"], 34))
    return c


def duration_seconds(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "default=nw=1:nk=1", str(path)], capture_output=True,
                         text=True, check=True).stdout
    return float(out.strip())


# ---------------------------------------------------------------------------------------
# Measuring


@dataclass
class Runs:
    seconds: list = field(default_factory=list)
    cpu_seconds: list = field(default_factory=list)
    peak_kib: list = field(default_factory=list)

    def median_seconds(self):
        return statistics.median(self.seconds)

    def median_cpu(self):
        return statistics.median(self.cpu_seconds)

    def median_peak(self):
        return statistics.median(self.peak_kib)


def evict(path):
    """Drops the file's pages from the page cache, so that the next run reads the disk."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(cmd, env, runs, cold=None):
    """One whole process: wall time, CPU time, and its peak resident memory (ru_maxrss, as
    /usr/bin/time reports it). With `cold`, that file is evicted from the page cache first.

    The small /usr/bin/time starts the command: a child forked straight from this script
    would count the script's own resident memory as its peak. Its own CPU time, counted with
    the command's in the children's usage, is a millisecond or so.
    """
    if cold is not None:
        evict(cold)
    with tempfile.TemporaryDirectory() as tmp:
        peak_file = Path(tmp) / "peak"
        err_file = Path(tmp) / "stderr"
        with open(err_file, "wb") as err:
            cpu = children_cpu()
            start = time.perf_counter()
            code = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", str(peak_file), *cmd],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=err, env=env)
            elapsed = time.perf_counter() - start
            cpu = children_cpu() - cpu
        if code != 0:
            fail(f"{' '.join(map(str, cmd))} exited with {code}: "
                 f"{err_file.read_text(errors='replace').strip()}")
        runs.peak_kib.append(int(peak_file.read_text().split()[-1]))
    runs.seconds.append(elapsed)
    runs.cpu_seconds.append(cpu)


def alternate(ours, peer, count, env, cold=None):
    """Warm-up of each, then `count` runs of each, alternating which goes first."""
    a, b = Runs(), Runs()
    run_once(ours, env, Runs(), cold)
    run_once(peer, env, Runs(), cold)
    for i in range(count):
        pair = [(ours, a), (peer, b)]
        for cmd, runs in pair if i % 2 == 0 else reversed(pair):
            run_once(cmd, env, runs, cold)
    return a, b


def callgrind_instructions(cmd, env):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *cmd],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, check=True)
        for line in out.read_text().splitlines():
            match = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if match:
                return int(match.group(1))
    fail(f"no instruction total from callgrind for {cmd}")


# ---------------------------------------------------------------------------------------
# The comparison


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path,
                        default=Path(os.environ.get("VT_BENCH_CORPUS", "/tmp/vtflv-bench")),
                        help="corpus directory, reused when present "
                             "(default: $VT_BENCH_CORPUS, else /tmp/vtflv-bench)")
    parser.add_argument("--build", type=Path, default=REPO / "build-bench",
                        help="release build directory (default: build-bench)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--no-callgrind", action="store_true", help="skip the callgrind runs")
    parser.add_argument("--no-5gb", action="store_true",
                        help="skip the 5 GB memory check (and its file)")
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be at least 1")

    check_tools(not args.no_callgrind)
    flvsplit = str(build(args.build))
    corpus = make_corpus(args.corpus, not args.no_5gb)
    env = dict(os.environ, VT_REGISTRY_FILE=str(args.corpus / "registry.reg"))
    subprocess.run([flvsplit, "register"], env=env, check=True, stdout=subprocess.DEVNULL)

    def render(f):
        return [flvsplit, "render", str(f)]

    def ffmpeg_copy(f):
        return ["ffmpeg", "-nostdin", "-v", "error", "-i", str(f), "-map", "0", "-c", "copy",
                "-f", "null", "-"]

    def gst_play(f, streams=("video", "audio")):
        cmd = ["gst-launch-1.0", "-q", "filesrc", f"location={f}", "!", "flvdemux", "name=d"]
        for s in streams:
            cmd += [f"d.{s}", "!", "queue", "!", "fakesink"]
        return cmd

    def seek_ours(f, t):
        return [flvsplit, "packets", str(f), "--start", f"{t:.3f}", "--stop", f"{t + 1:.3f}"]

    def seek_ffmpeg(f, t):
        return ["ffmpeg", "-nostdin", "-v", "error", "-ss", f"{t:.3f}", "-i", str(f),
                "-frames:v", "1", "-c", "copy", "-f", "null", "-"]

    middle = duration_seconds(corpus["large"]) / 2
    # (what, ours, peer name, peer, target of the wall ratio, of the CPU ratio, file evicted
    # before every run or None)
    pairs = [
        ("playback, large", render(corpus["large"]), "ffmpeg", ffmpeg_copy(corpus["large"]),
         0.3, 0.5, None),
        ("playback, large", render(corpus["large"]), "gstreamer", gst_play(corpus["large"]),
         0.25, None, None),
        ("playback, small tags", render(corpus["small-tags"]), "ffmpeg",
         ffmpeg_copy(corpus["small-tags"]), 0.15, None, None),
        ("playback, small tags", render(corpus["small-tags"]), "gstreamer",
         gst_play(corpus["small-tags"], ("audio",)), None, None, None),
        ("open and describe", [flvsplit, "info", str(corpus["large"])], "ffprobe",
         ["ffprobe", "-v", "error", "-show_streams", "-show_format", str(corpus["large"])],
         0.05, None, None),
        ("seek + 1 s, no index", seek_ours(corpus["large"], middle), "ffmpeg",
         seek_ffmpeg(corpus["large"], middle), 0.05, None, None),
        ("seek + 1 s, index", seek_ours(corpus["large-index"], middle), "ffmpeg",
         seek_ffmpeg(corpus["large-index"], middle), 0.05, None, None),
        ("open, cold", [flvsplit, "info", str(corpus["large"])], "ffprobe",
         ["ffprobe", "-v", "error", "-show_streams", "-show_format", str(corpus["large"])],
         None, None, corpus["large"]),
        ("seek, no index, cold", seek_ours(corpus["large"], middle), "ffmpeg",
         seek_ffmpeg(corpus["large"], middle), 0.1, None, corpus["large"]),
        ("seek, index, cold", seek_ours(corpus["large-index"], middle), "ffmpeg",
         seek_ffmpeg(corpus["large-index"], middle), 0.1, None, corpus["large-index"]),
    ]

    print(f"\n{args.runs} runs each, medians; large file "
          f"{corpus['large'].stat().st_size / MIB:.0f} MiB, seek to {middle:.1f} s; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs\n")
    header = (f"{'measure':<22} {'peer':<9} {'ours s':>7} {'peer s':>7} {'ratio':>5} "
              f"{'target':>6}  {'ours cpu':>8} {'peer cpu':>8} {'ratio':>5} {'target':>6}  "
              f"{'ours MiB':>8} {'peer MiB':>8} {'ratio':>5}")
    print(header)
    print("-" * len(header))
    missed = []

    def verdict(what, ratio, target):
        if target is None:
            return ""
        if ratio > target:
            missed.append(what)
            return f"<={target} MISSED"
        return f"<={target}"

    for what, ours, peer_name, peer, target, cpu_target, cold in pairs:
        a, b = alternate(ours, peer, args.runs, env, cold)
        ratio = a.median_seconds() / b.median_seconds()
        cpu = a.median_cpu() / max(b.median_cpu(), 1e-6)
        memory = a.median_peak() / b.median_peak()
        wall_verdict = verdict(f"{what} vs {peer_name}", ratio, target)
        cpu_verdict = verdict(f"{what} vs {peer_name}, CPU", cpu, cpu_target)
        print(f"{what:<22} {peer_name:<9} {a.median_seconds():7.3f} {b.median_seconds():7.3f} "
              f"{ratio:5.2f} {wall_verdict:>6}  {a.median_cpu():8.3f} {b.median_cpu():8.3f} "
              f"{cpu:5.2f} {cpu_verdict:>6}  {a.median_peak() / 1024:8.1f} "
              f"{b.median_peak() / 1024:8.1f} {memory:5.2f}", flush=True)
        if what == "playback, large" and peer_name == "ffmpeg" and memory > 0.3:
            missed.append("peak memory vs ffmpeg")

    if not args.no_5gb:
        print("\nPeak resident memory of ours, full playback (must not grow with the file):")
        peaks = {}
        for key in ("50mb", "5gb"):
            runs = Runs()
            for _ in range(max(1, min(args.runs, 3))):
                run_once(render(corpus[key]), env, runs)
            peaks[key] = runs.median_peak()
            print(f"  {corpus[key].name:<20} {corpus[key].stat().st_size / MIB:9.0f} MiB  "
                  f"peak {peaks[key] / 1024:7.1f} MiB  ({runs.median_seconds():.2f} s)")
        growth = peaks["5gb"] / peaks["50mb"]
        print(f"  5 GB / 50 MB: {growth:.3f} (target within 1.10)")
        if not 1 / 1.1 <= growth <= 1.1:
            missed.append("memory flat in the file's size")

    if not args.no_callgrind:
        print("\nInstructions per MiB of full playback (callgrind, all threads):")
        for key in ("clip", "small-tags"):
            mib = corpus[key].stat().st_size / MIB
            ours = callgrind_instructions(render(corpus[key]), env) / mib
            peer = callgrind_instructions(ffmpeg_copy(corpus[key]), env) / mib
            print(f"  {corpus[key].name:<16} ours {ours / 1e6:8.2f} M/MiB   "
                  f"ffmpeg {peer / 1e6:8.2f} M/MiB   ratio {ours / peer:.2f}", flush=True)

    print("\ntargets missed: " + (", ".join(missed) if missed else "none"))


if __name__ == "__main__":
    main()
