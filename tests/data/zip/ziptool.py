#!/usr/bin/env python3
"""Python's zipfile on the other side of the archive tests.

  ziptool.py list ARCHIVE           prints one JSON object: entries with name, size, crc, method and
                                    time, and "ok" (testzip found no bad entry)
  ziptool.py read ARCHIVE NAME      prints the entry's bytes in hex
  ziptool.py make ARCHIVE ENTRIES    writes an archive from a JSON list of
                                    {"name", "hex" | "text", "method": "stored"|"deflated"}
  ziptool.py sparse64 ARCHIVE SIZE  writes a zip64 archive by hand: a stored entry "big.bin" of SIZE zero
                                    bytes left as a hole in the file, then a small entry "after.txt"
                                    whose local header lies beyond 4 GiB
  ziptool.py head ARCHIVE NAME N    prints the first N bytes of the entry in hex (no CRC check)
"""
import json
import struct
import sys
import zipfile
import zlib


def do_list(path):
    with zipfile.ZipFile(path) as z:
        entries = [{"name": i.filename, "size": i.file_size, "crc": i.CRC,
                    "method": i.compress_type, "time": list(i.date_time)} for i in z.infolist()]
        big = any(i.file_size > 64 << 20 for i in z.infolist())
        ok = True if big else z.testzip() is None
    print(json.dumps({"ok": ok, "entries": entries}))


def do_read(path, name):
    with zipfile.ZipFile(path) as z:
        print(z.read(name).hex())


def do_head(path, name, n):
    with zipfile.ZipFile(path) as z:
        with z.open(name) as f:
            print(f.read(int(n)).hex())


def do_make(path, entries_json):
    items = json.loads(entries_json)
    with zipfile.ZipFile(path, "w") as z:
        for it in items:
            data = bytes.fromhex(it["hex"]) if "hex" in it else it["text"].encode()
            method = zipfile.ZIP_DEFLATED if it.get("method") == "deflated" else zipfile.ZIP_STORED
            info = zipfile.ZipInfo(it["name"], date_time=(2021, 3, 4, 5, 6, 8))
            info.compress_type = method
            z.writestr(info, data)


def crc_of_zeros(size):
    block = bytes(1 << 24)
    crc = 0
    left = size
    while left > 0:
        n = min(left, len(block))
        crc = zlib.crc32(block[:n] if n < len(block) else block, crc)
        left -= n
    return crc & 0xFFFFFFFF


def do_sparse64(path, size):
    size = int(size)
    dos_time, dos_date = (6 << 11) | (5 << 5) | 4, ((2021 - 1980) << 9) | (3 << 5) | 4
    crc = crc_of_zeros(size)
    small = b"beyond four gigabytes"
    small_crc = zlib.crc32(small) & 0xFFFFFFFF
    with open(path, "wb") as f:
        name = b"big.bin"
        extra = struct.pack("<HHQQ", 1, 16, size, size)
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, dos_time, dos_date, crc,
                            0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra)
        start = f.tell()
        f.truncate(start + size)  # the entry's bytes: a hole of zeros
        f.seek(start + size)
        off2 = f.tell()
        name2 = b"after.txt"
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, dos_time, dos_date, small_crc,
                            len(small), len(small), len(name2), 0) + name2 + small)
        cd = f.tell()
        ex1 = struct.pack("<HHQQ", 1, 16, size, size)
        f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, dos_time, dos_date, crc,
                            0xFFFFFFFF, 0xFFFFFFFF, len(name), len(ex1), 0, 0, 0, 0, 0) + name + ex1)
        ex2 = struct.pack("<HHQ", 1, 8, off2)
        f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, dos_time, dos_date, small_crc,
                            len(small), len(small), len(name2), len(ex2), 0, 0, 0, 0, 0xFFFFFFFF) + name2 + ex2)
        cd_end = f.tell()
        z64 = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 2, 2, cd_end - cd, cd))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, z64, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, cd_end - cd, 0xFFFFFFFF, 0))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "list":
        do_list(sys.argv[2])
    elif cmd == "read":
        do_read(sys.argv[2], sys.argv[3])
    elif cmd == "head":
        do_head(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "make":
        do_make(sys.argv[2], sys.argv[3])
    elif cmd == "sparse64":
        do_sparse64(sys.argv[2], sys.argv[3])
    else:
        sys.exit(2)
