"""Prints one preset of presets.ttl as the control list of ffmpeg's lv2
filter (symbol=value|symbol=value...), read from the N-Triples that sordi
makes of the file, so a test can run a host with exactly the preset's values.

usage: sordi presets.ttl | preset_controls.py PRESET-URI
"""
import re
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
PSET = "http://lv2plug.in/ns/ext/presets#"
TRIPLE = re.compile(r'^(\S+) <([^>]*)> (.*) \.$')


def literal(term):
    match = re.match(r'^"((?:[^"\\]|\\.)*)"', term)
    return match.group(1) if match else None


def main():
    preset = "<" + sys.argv[1] + ">"
    ports, symbol, value = [], {}, {}
    for line in sys.stdin:
        match = TRIPLE.match(line.strip())
        if not match:
            continue
        subject, predicate, obj = match.groups()
        if subject == preset and predicate == LV2 + "port":
            ports.append(obj)
        elif predicate == LV2 + "symbol":
            symbol[subject] = literal(obj)
        elif predicate == PSET + "value":
            value[subject] = literal(obj)
    if not ports:
        sys.exit(f"no preset {sys.argv[1]}")
    print("|".join(f"{symbol[p]}={value[p]}" for p in ports))


if __name__ == "__main__":
    main()
