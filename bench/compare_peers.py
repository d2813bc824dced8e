#!/usr/bin/python3
"""Times `aurelune process` against comparable open processing chains on the
same generated 60-second 44.1 kHz stereo file, one after the other, and prints
each chain's real-time factor (seconds of audio per second of CPU, user + system,
single-threaded) and its ratio to ours.

Usage: compare_peers.py [AURELUNE_BINARY] [SECONDS]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = 5

# An eight-band crossover with a compressor per band, a wide-band compressor,
# stereo tools and a limiter: the nearest ffmpeg equivalent of our chain.
SPLITS = "100 200 400 800 1600 3200 6400"
BANDS = "".join(f"[b{i}]" for i in range(8))
FFMPEG_FILTER = (
    f"acrossover=split={SPLITS}{BANDS};"
    + "".join(f"[b{i}]acompressor=threshold=0.1:ratio=4:attack=5:release=100[c{i}];" for i in range(8))
    + "".join(f"[c{i}]" for i in range(8))
    + "amix=inputs=8:normalize=0,acompressor=threshold=0.3:ratio=3,stereotools=mlev=1,alimiter=limit=0.95"
)

# sox's multi-band compander over the same eight bands, then a wide-band compander.
SOX_BAND = "0.005,0.1 -47,-40,-34,-34,-17,-33 0 -90"
SOX_EFFECTS = ["mcompand"] + sum(([SOX_BAND, f] for f in SPLITS.split()), []) + [SOX_BAND] + \
    ["compand", "0.01,0.2", "-60,-60,-30,-15,0,-6", "0", "-90", "0.05"]


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "aurelune")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    with tempfile.TemporaryDirectory() as folder:
        demo = os.path.join(folder, "demo")
        subprocess.run([binary, "demo", demo], check=True, stdout=subprocess.DEVNULL)
        source = os.path.join(folder, "programme.wav")
        repeats = max(1, int(seconds / 8.0 + 0.999))
        subprocess.run(["sox", os.path.join(demo, "demo-input.wav"), source, "repeat", str(repeats - 1),
                        "trim", "0", str(seconds)], check=True)
        out = os.path.join(folder, "out.wav")

        chains = [("aurelune (ours)", [binary, "process", "-y", source, out])]
        if shutil.which("ffmpeg"):
            chains.append(("ffmpeg 8-band + compressors + stereotools + limiter",
                           ["taskset", "-c", "0", "ffmpeg", "-nostdin", "-y", "-threads", "1", "-filter_threads", "1",
                            "-i", source, "-filter_complex", FFMPEG_FILTER, out]))
        if shutil.which("sox"):
            chains.append(("sox 8-band mcompand + compand", ["sox", source, out] + SOX_EFFECTS))

        results = []
        for name, command in chains:
            if command[0] == binary:
                command = ["taskset", "-c", "0"] + command
            elif command[0] == "sox":
                command = ["taskset", "-c", "0"] + command
            # Best of five: on a shared machine a run now and then loses time to others.
            best = min(cpu_seconds(command) for _ in range(RUNS))
            results.append((name, seconds / best))

        ours = results[0][1]
        print(f"{seconds:.0f} s of 44.1 kHz stereo, single core, best of {RUNS} runs")
        print(f"{'chain':55s} {'real-time factor':>17s} {'ours is':>9s}")
        for name, factor in results:
            print(f"{name:55s} {factor:16.1f}x {ours / factor:8.2f}x")


if __name__ == "__main__":
    main()
