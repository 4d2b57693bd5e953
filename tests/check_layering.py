#!/usr/bin/env python3
"""Checks that each folder includes only the folders below it, as the design draws them:
app -> download -> planning; app and download -> postprocess; everything -> platform (the
interface, never a back end); only the main() files pick a back end, and only the Qt back
end and the Qt main() include Qt; only platform's per-system implementations (posix/, win32/)
include an operating system's headers, so the rest builds for Linux and Windows alike. Within
the rooms: the download engine's inside (its driver, the split set and the finished-transfer
step) is included by download/ alone, and a product's radio button is named only in resources/
and app/ProductButtons, which every other place asks. Prints every include or name that breaks
the layering and fails. One door to the network: no file outside download/ includes libcurl, so
every byte from a server comes through download/'s transfers and their one judge (the raster
module only decodes what they bring, through mosaic/'s range-source interface)."""

import os
import re
import sys

# Which folders a folder's sources may include (besides its own).
ALLOWED = {
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt", "resources"},
    "platform/headless": {"platform", "platform/headless"},
    "platform/win32-window": {"platform", "platform/win32-window"},
    "resources": {"platform"},
    "planning": {"platform"},
    "settings": {"planning", "platform", "resources"},
    "postprocess": {"planning", "platform"},
    "mosaic": {"planning", "postprocess", "platform"},
    "download": {"planning", "postprocess", "platform"},
    "app": {"download", "planning", "postprocess", "settings", "resources", "platform", "mosaic"},
    "cli": {"app", "download", "planning", "postprocess", "settings", "resources", "platform",
            "platform/headless", "mosaic"},
}
# The files that pick a back end.
BACK_END_CHOOSERS = {"app/main_qt.cpp": {"platform/qt"},
                     "app/main_win32.cpp": {"platform/win32-window"}}
QT_ALLOWED = ("platform/qt/", "app/main_qt.cpp")
# The headers of an operating system's own services (POSIX, Linux, Win32), as opposed to the C
# and C++ libraries every system has.
OS_HEADER = re.compile(
    r"^(unistd|fcntl|dlfcn|signal|poll|pthread|spawn|dirent|pwd|grp|termios|pty|netdb|"
    r"windows|winsock2?|ws2tcpip|io|process|direct|shlobj|winbase)\.h$"
    r"|^csignal$|^(sys|arpa|netinet|linux)/")
OS_ALLOWED = ("platform/posix/", "platform/win32/")
# The network's one door.
CURL_HEADER = re.compile(r"^curl/")
CURL_ALLOWED = ("download/",)

# Headers private to their folder: the folder's public headers are its face.
PRIVATE_HEADERS = {
    "download/FetchRun.h": "download",
    "download/SplitSet.h": "download",
    "download/FinishedTransfer.h": "download",
}
# Names that only these places may spell; everything else asks them.
OWNED_NAMES = {
    re.compile(r"\bIDC_RADIO_[A-Z0-9_]+"): ("resources/", "app/ProductButtons.cpp"),
}

# The Win32 back end of the window-system layer lives beside the Win32 operating-system services
# in platform/win32; its files are told apart by name.
WIN32_WINDOW = re.compile(r"^platform/win32/Win32(Backend|Controls|Dialog|Map)")
# Where a folder's files are, when that is not the folder's own name.
ROOT_OF = {"platform/win32-window": "platform/win32"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    if WIN32_WINDOW.match(path):
        return "platform/win32-window"
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2 and parts[1] in ("qt", "headless"):
        return "platform/" + parts[1]
    return parts[0]


def main(top):
    problems = []
    for folder in ALLOWED:
        root = os.path.join(top, ROOT_OF.get(folder, folder))
        for directory, _, files in os.walk(root):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), top)
                if folder_of(path) != folder:
                    continue  # a back end's file is checked under its own folder
                allowed = ALLOWED[folder] | {folder} | BACK_END_CHOOSERS.get(path, set())
                with open(os.path.join(top, path), encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        for name, owners in OWNED_NAMES.items():
                            found = name.search(line)
                            if found and not path.startswith(owners):
                                problems.append(f"{path}:{number}: {found.group(0)} outside "
                                                f"{', '.join(owners)}")
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        kind, target = match.groups()
                        if kind == "<":
                            if re.match(r"Q[A-Za-z]|qt", target) and not path.startswith(QT_ALLOWED):
                                problems.append(f"{path}:{number}: Qt header <{target}>")
                            if CURL_HEADER.search(target) and not path.startswith(CURL_ALLOWED):
                                problems.append(f"{path}:{number}: libcurl header <{target}> "
                                                f"outside download/")
                            if OS_HEADER.search(target) and not path.startswith(OS_ALLOWED):
                                problems.append(f"{path}:{number}: operating-system header "
                                                f"<{target}> outside platform/posix and "
                                                f"platform/win32")
                            continue
                        if "/" not in target:
                            continue
                        owner = PRIVATE_HEADERS.get(target)
                        if owner and folder != owner:
                            problems.append(f"{path}:{number}: {target} is private to {owner}/")
                        included = folder_of(target)
                        if included not in ALLOWED and included != "platform":
                            continue
                        if included not in allowed:
                            problems.append(f"{path}:{number}: {folder}/ may not include {target}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
