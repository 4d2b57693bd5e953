#!/usr/bin/env python3
"""Writes apt source lists that ask the Debian archives this machine already uses for source
packages instead of binary ones, into a folder of their own (for apt-get -o Dir::Etc::...):
  scripts/source-lists.py FOLDER   ->  FOLDER/sources.list and FOLDER/parts/debian.sources"""

import glob
import os
import sys

folder = sys.argv[1]
deb822, one_line = [], []
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    with open(name, encoding="utf-8") as sources:
        for stanza in sources.read().split("\n\n"):
            if "debian-archive-keyring" in stanza:
                deb822.append("\n".join("Types: deb-src" if line.startswith("Types:") else line
                                        for line in stanza.strip().splitlines()))
if os.path.exists("/etc/apt/sources.list"):
    with open("/etc/apt/sources.list", encoding="utf-8") as sources:
        for line in sources:
            words = line.split()
            if words[:1] == ["deb"]:
                one_line.append(" ".join(["deb-src"] + words[1:]))
os.makedirs(os.path.join(folder, "parts"), exist_ok=True)
with open(os.path.join(folder, "parts", "debian.sources"), "w", encoding="utf-8") as out:
    out.write("\n\n".join(deb822) + "\n")
with open(os.path.join(folder, "sources.list"), "w", encoding="utf-8") as out:
    out.write("\n".join(one_line) + "\n")
