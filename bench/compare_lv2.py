#!/usr/bin/python3
"""Times the LV2 plug-in hosted by ffmpeg against `aurelune process` on the
same generated 60-second 44.1 kHz stereo file, one after the other in one run,
and prints each one's real-time factor (seconds of audio per second of CPU,
user + system, one core) and their ratio. ffmpeg copying the file through
without a filter is shown too: that much of its time is the host's own.
Then the two plug-ins alone, in one process (lv2_speed): the CPU time inside
the LV2 plug-in's run() next to the player plug-in's modifySamples.

Usage: compare_lv2.py [BUILD_FOLDER] [SECONDS]
"""
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = 5
URI = "https://aurelune.example/lv2/stereo"


def cpu_seconds(command, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    # (lilv takes only absolute folders in LV2_PATH)
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    binary = os.path.join(build, "aurelune")
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, LV2_PATH=os.path.join(build, "lv2-bundles"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        demo = os.path.join(folder, "demo")
        subprocess.run([binary, "demo", demo], check=True, env=env, stdout=subprocess.DEVNULL)
        source = os.path.join(folder, "programme.wav")
        repeats = max(1, int(seconds / 8.0 + 0.999))
        subprocess.run(["sox", os.path.join(demo, "demo-input.wav"), source, "repeat", str(repeats - 1),
                        "trim", "0", str(seconds)], check=True)
        out = os.path.join(folder, "out.wav")
        ffmpeg = ["ffmpeg", "-nostdin", "-y", "-threads", "1", "-filter_threads", "1", "-i", source]
        lv2 = "lv2=p=" + URI.replace(":", "\\\\\\:")
        chains = [
            ("aurelune process --keep-delay", [binary, "process", "--keep-delay", "--overwrite", source, out]),
            # The stage the figures were measured in (the plug-in's default is float, unclipped).
            ("ffmpeg, lv2 filter (16-bit, dithered)", ffmpeg + ["-af", lv2 + ":c=output_stage=0", "-c:a", "pcm_s16le", out]),
            ("ffmpeg, lv2 filter, CPU usage 0", ffmpeg + ["-af", lv2 + ":c=output_stage=0|cpu_usage=0", "-c:a", "pcm_s16le", out]),
            ("ffmpeg, no filter (the host alone)", ffmpeg + ["-c:a", "pcm_s16le", out]),
        ]
        results = []
        for name, command in chains:
            command = ["taskset", "-c", "0"] + command
            best = min(cpu_seconds(command, env) for _ in range(RUNS))
            results.append((name, best))

        ours = results[0][1]
        print(f"{seconds:.0f} s of 44.1 kHz stereo, one core, best of {RUNS} runs, CPU time")
        print(f"{'':40s} {'CPU s':>7s} {'real-time factor':>17s} {'vs process':>11s}")
        for name, cpu in results:
            print(f"{name:40s} {cpu:7.3f} {seconds / cpu:16.1f}x {cpu / ours:10.3f}")

        speed = os.path.join(build, "tests", "lv2", "lv2_speed")
        if os.path.exists(speed):
            subprocess.run(["taskset", "-c", "0", speed,
                            os.path.join(build, "lv2-bundles", "aurelune.lv2", "aurelune.so"),
                            os.path.join(build, "dsp_aurelune.so"), str(seconds)], check=True, env=env)


if __name__ == "__main__":
    main()
