#!/usr/bin/env python3
"""zipfile_check.py GAMEDIR: the check as a player with some scripting would write it,
with Python's zipfile module, for the benchmark to time against tarnwick-check.

It learns the stock top-level names from the six stock archives in data, then judges every
file and folder directly inside data, UserMODs, Maps and UserCampaigns, printing the same
report lines as tarnwick-check (after its banner) and the same exit status: 0 nothing found,
1 something found. Letter case is ignored with str.lower(); names are decoded the way
zipfile decodes them. Only ever reads.
"""

import os
import sys
import zipfile

STOCK_ARCHIVES = ("a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak",
                  "soundsfx.pak", "texts.pak")
EXCLUDED = ("maps", "test", "campaigns")
ARCHIVE_EXTENSIONS = (".pak", ".vxm", ".vxc", ".vxu")
FOLDERS = ("data", "UserMODs", "Maps", "UserCampaigns")


def entry_names(path):
    """The entry names of the archive at path; raises for anything that is no archive."""
    with zipfile.ZipFile(path) as archive:
        return archive.namelist()


def reference_set(data_dir):
    names = set()
    for stock in STOCK_ARCHIVES:
        path = os.path.join(data_dir, stock)
        print(" . сканирование " + path)
        if not os.path.isfile(path):
            continue
        try:
            for name in entry_names(path):
                if name and not name.endswith("/"):
                    names.add(name.split("/", 1)[0].lower())
        except (OSError, zipfile.BadZipFile, ValueError, NotImplementedError):
            pass
    names.difference_update(EXCLUDED)
    print()
    return names


def touches(path, names):
    try:
        for name in entry_names(path):
            if not name.endswith("/"):
                if name.replace("/", "\\").split("\\", 1)[0].lower() in names:
                    return True
    except (OSError, zipfile.BadZipFile, ValueError, NotImplementedError):
        pass
    return False


def scan(folder, names, found):
    try:
        entries = sorted(os.scandir(folder), key=lambda e: (e.name.upper(), e.name))
    except OSError:
        return
    files = [e for e in entries if not e.is_dir()]
    folders = [e for e in entries if e.is_dir()]
    for entry in files:
        path = os.path.join(folder, entry.name)
        lowered = entry.name.lower()
        if lowered.endswith(ARCHIVE_EXTENSIONS):
            if os.path.basename(folder).lower() == "data" and lowered in STOCK_ARCHIVES:
                continue
            if touches(path, names):
                print("[!!!]  " + path)
                found.append(path)
                continue
        print("[???]  " + path)
    for entry in folders:
        name = entry.name.strip("".join(chr(c) for c in range(33)))
        path = os.path.join(folder, name) + os.sep
        if name.split("\\", 1)[0].lower() in names:
            print("[!!!]  " + path)
            found.append(path)
        else:
            print("[???]  " + path)


def main(argv):
    if len(argv) != 2:
        print("Usage: zipfile_check.py GAMEDIR", file=sys.stderr)
        return 2
    game = argv[1].rstrip("/")
    names = reference_set(os.path.join(game, "data"))
    found = []
    for folder in FOLDERS:
        scan(os.path.join(game, folder), names, found)
    print()
    print()
    if found:
        print(" Файли/папки модифицирующие Torvane:")
        for path in found:
            print("   " + path)
        return 1
    print(" Файли/папки модифицирующие Torvane не найдены")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
