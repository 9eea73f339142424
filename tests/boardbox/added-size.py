#!/usr/bin/env python3
"""What a package adds to the box's system: the installed packages that it needs (its Depends,
followed through the installed packages) and that nothing of the base system needs, with their
Installed-Size. The base system is every package of priority required or important and the
ones named on the command line, with everything they need.

usage: added-size.py PACKAGE [BASE_PACKAGE...]
"""
import re
import subprocess
import sys


def installed():
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package}\t${Priority}\t${Installed-Size}\t${Depends},${Pre-Depends}\t${Provides}\n"],
        check=True, capture_output=True, text=True).stdout
    packages, provided = {}, {}
    for line in out.splitlines():
        name, priority, size, depends, provides = line.split("\t")
        packages[name] = (priority, int(size or 0), depends)
        for p in provides.split(","):
            p = re.sub(r"\(.*\)", "", p).strip()
            if p:
                provided.setdefault(p, name)
    return packages, provided


def needs(name, packages, provided):
    """The installed packages a package's Depends and Pre-Depends are met by."""
    for group in packages[name][2].split(","):
        for alternative in group.split("|"):
            dep = re.sub(r"\(.*\)|:any", "", alternative).strip()
            dep = dep if dep in packages else provided.get(dep)
            if dep:
                yield dep
                break


def closure(roots, packages, provided):
    seen, todo = set(), [r for r in roots if r in packages]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(needs(name, packages, provided))
    return seen


def main():
    packages, provided = installed()
    base_roots = [n for n, (prio, _, _) in packages.items() if prio in ("required", "important")]
    base = closure(base_roots + sys.argv[2:], packages, provided)
    added = closure([sys.argv[1]], packages, provided) - base
    kib = sum(packages[n][1] for n in added)
    print("%s adds %d packages, %.1f MiB installed" % (sys.argv[1], len(added), kib / 1024))


if __name__ == "__main__":
    main()
