#!/usr/bin/env python3
"""The documentation's commands, run as a reader would run them.

    runnable_blocks.py run --build BUILD --source SOURCE --scratch DIR FILE.md
    runnable_blocks.py list FILE.md...
    runnable_blocks.py links FILE.md...

`run` takes every fenced block of FILE.md whose info string is `sh runnable`
(or `bash runnable`) and runs it with bash (-e -o pipefail), each block in a
shell of its own, in the order the file gives them, all in one fresh scratch
folder. The folder looks like a checkout: `build` points to BUILD and every
other top-level entry of SOURCE (presets/, scripts/, lv2/, docs/, ...) to the
source tree, so `build/aurelune` and `presets/transparent.ini` work as shown.
BUILD is first on the PATH, so `aurelune` is the build's; HOME and the XDG
folders are inside the scratch folder, so a block never reads or changes the
user's own settings file, caches or plug-ins. A block that fails (or runs
past its time limit) fails the file, with its line number, its text and what
it printed.

`links` checks that every relative link and image of the files names a file
that exists and, for a `#fragment`, a heading of the file it points to (as
GitHub makes anchors from headings).

`list` prints the runnable blocks found, for a look at what CI runs.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

FENCE = re.compile(r"^( *)(`{3,}|~{3,})(.*)$")
RUNNABLE_SHELLS = {"sh", "bash"}
BLOCK_TIME_LIMIT_S = 120


class Block:
    def __init__(self, path, line, info, text):
        self.path, self.line, self.info, self.text = path, line, info, text

    @property
    def runnable(self):
        words = self.info.split()
        return "runnable" in words

    def where(self):
        return f"{self.path}:{self.line}"


def fenced_blocks(path):
    """Every fenced code block of a Markdown file, indented ones (inside list
    items) included, with the line its opening fence is on."""
    blocks, problems = [], []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = len(m.group(1)), m.group(2), m.group(3).strip()
        start = i
        body = []
        i += 1
        while i < len(lines):
            close = FENCE.match(lines[i])
            if (close and close.group(2)[0] == fence[0] and len(close.group(2)) >= len(fence)
                    and not close.group(3).strip()):
                break
            line = lines[i]
            body.append(line[indent:] if line[:indent].strip() == "" else line)
            i += 1
        else:
            problems.append(f"{path}:{start + 1}: a code block that is never closed")
        blocks.append(Block(path, start + 1, info, "\n".join(body) + "\n"))
        i += 1
    for block in blocks:
        words = block.info.split()
        if block.runnable and (not words or words[0] not in RUNNABLE_SHELLS):
            problems.append(f"{block.where()}: 'runnable' on a block that is not sh or bash "
                            f"('{block.info}')")
    return blocks, problems


def ignored_entries(source, entries):
    """The entries of SOURCE that git ignores (what demo.sh or an earlier run
    left behind, aurelune-demo/ say): a fresh checkout has none of them, and
    a page's own commands must not meet them. None outside a git checkout."""
    try:
        found = subprocess.run(["git", "-C", source, "check-ignore", "--stdin"],
                               input="\n".join(entries), capture_output=True, text=True)
    except OSError:
        return set()
    return set(found.stdout.split("\n")) - {""}


def checkout_like_scratch(scratch, build, source):
    """A fresh scratch folder that looks like a checkout of SOURCE with its
    build in build/, and a home of its own inside it."""
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    entries = sorted(os.listdir(source))
    ignored = ignored_entries(source, entries)
    for entry in entries:
        if entry.startswith(".") or entry.startswith("build") or entry in ignored:
            continue
        os.symlink(os.path.join(source, entry), os.path.join(scratch, entry))
    os.symlink(build, os.path.join(scratch, "build"))
    home = os.path.join(scratch, ".home")
    for sub in (".config", ".cache", ".local/share", "runtime"):
        os.makedirs(os.path.join(home, sub))
    os.chmod(os.path.join(home, "runtime"), 0o700)
    env = dict(os.environ)
    for name in ("LV2_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "AURELUNE_KERNELS",
                 "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env.update({
        "PATH": build + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "LC_ALL": "C.UTF-8",
        "TERM": "dumb",
    })
    return env


def run(args):
    blocks, problems = fenced_blocks(args.file)
    if problems:
        print("\n".join(problems))
        return 1
    runnable = [b for b in blocks if b.runnable]
    build = os.path.abspath(args.build)
    source = os.path.abspath(args.source)
    scratch = os.path.abspath(args.scratch)
    env = checkout_like_scratch(scratch, build, source)
    started = time.monotonic()
    for block in runnable:
        block_started = time.monotonic()
        process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", block.text],
                                   cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            output, _ = process.communicate(timeout=BLOCK_TIME_LIMIT_S)
            status = process.returncode
        except subprocess.TimeoutExpired:
            status = f"still running after {BLOCK_TIME_LIMIT_S} s"
        finally:
            # Whatever the block left running (its own process group) stops with it.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            if status != process.returncode:
                output, _ = process.communicate()
        seconds = time.monotonic() - block_started
        if status != 0:
            print(f"FAIL {block.where()} (exit status {status}, {seconds:.1f} s):")
            print("".join("    " + line + "\n" for line in block.text.rstrip("\n").split("\n")))
            print("what it printed:")
            print(output.decode("utf-8", "replace").rstrip())
            return 1
        print(f"ok   {block.where()} ({seconds:.2f} s)")
    print(f"{len(runnable)} runnable blocks of {args.file} ran in "
          f"{time.monotonic() - started:.1f} s")
    shutil.rmtree(scratch)
    return 0


def list_blocks(args):
    status = 0
    for path in args.files:
        blocks, problems = fenced_blocks(path)
        if problems:
            print("\n".join(problems))
            status = 1
        for block in blocks:
            if block.runnable:
                print(f"--- {block.where()}")
                print(block.text, end="")
    return status


def github_anchor(heading, seen):
    """The anchor GitHub gives a heading: lower case, punctuation dropped
    (hyphens and underscores stay), spaces made hyphens, -1, -2, ... after
    repeats."""
    text = re.sub(r"`|\*\*|\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip()).lower()
    anchor = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
    count = seen.get(anchor, 0)
    seen[anchor] = count + 1
    return anchor if count == 0 else f"{anchor}-{count}"


def prose_lines(path):
    """The lines of a Markdown file outside its code blocks, with their numbers."""
    blocks, _ = fenced_blocks(path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_code = set()
    for block in blocks:
        length = block.text.count("\n")
        in_code.update(range(block.line - 1, block.line + length + 1))
    return [(n + 1, line) for n, line in enumerate(lines) if n not in in_code]


def anchors_of(path, cache={}):
    if path not in cache:
        seen, anchors = {}, set()
        for _, line in prose_lines(path):
            m = re.match(r"^#{1,6} +(.*?) *#* *$", line)
            if m:
                anchors.add(github_anchor(m.group(1), seen))
        cache[path] = anchors
    return cache[path]


LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?: \"[^\"]*\")?\)")


def links(args):
    problems = []
    for path in args.files:
        for number, line in prose_lines(path):
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # an address on the web or mail: not ours to check here
                file_part, _, fragment = target.partition("#")
                linked = (os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                          if file_part else path)
                if not os.path.exists(linked):
                    problems.append(f"{path}:{number}: {target}: no such file")
                elif fragment and linked.endswith(".md") and fragment not in anchors_of(linked):
                    problems.append(f"{path}:{number}: {target}: no heading with that anchor")
    print("\n".join(problems) if problems else f"every link of {len(args.files)} files resolves")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("run")
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--scratch", required=True)
    p.add_argument("file")
    p.set_defaults(handler=run)
    for mode, handler in (("list", list_blocks), ("links", links)):
        p = sub.add_parser(mode)
        p.add_argument("files", nargs="+")
        p.set_defaults(handler=handler)
    args = parser.parse_args()
    sys.exit(args.handler(args))


if __name__ == "__main__":
    main()
