#!/usr/bin/python3
"""Tables with memo fields, made and read by tools independent of this project.

    memo_tables.py make DIR    writes dbase3.dbf, dbase4.dbf, foxpro.dbf, vfp.dbf and
                               their memo files into DIR
    memo_tables.py nullable DIR writes nullable.dbf and its memo file into DIR: a
                               Visual FoxPro table with a field that may be null,
                               so that python3-dbf adds its null-flags column
    memo_tables.py seeds DIR   writes the memo fuzz target's seeds into DIR, made of
                               the tables above (tests/fuzz/memo_fuzz.cpp tells
                               their layout)
    memo_tables.py read DBF    prints what python3-dbfread reads from each memo field
                               of each record of DBF, one line each:
                               record number, field name, the field's bytes in hex,
                               the memo's text in hex

python3-dbf writes the dBASE III, FoxPro and Visual FoxPro tables. It cannot write
dBASE IV memos, so the dBASE IV table is laid out here byte by byte from the format:
a 512-byte header with the block size at bytes 20..21, and each memo led by
FF FF 08 00 and its length, the 8 leading bytes included.
"""
import os
import struct
import sys

# The texts the tables hold, one per record: short, empty, block-sized edges,
# several blocks, CP437 letters, lines, and one beyond the reader's 64 KiB bound.
TEXTS = [
    b"Calls back after six.",
    b"",
    b"x" * 510,
    b"y" * 511,
    b"z" * 512,
    b"".join(b"line %d of a longer note\r\n" % i for i in range(60)),
    b"M\x81ller, Stra\xe1e 5 \x84",
    b"w" * 70000,
]


def make_with_dbf(path, kind):
    import dbf
    table = dbf.Table(path, "NAME C(10); NOTES M", dbf_type=kind, codepage="cp437")
    table.open(dbf.READ_WRITE)
    for i, text in enumerate(TEXTS):
        table.append(("R%d" % (i + 1), text.decode("cp437")))
    table.close()


def make_dbase4(path):
    block = 512
    memo = bytearray(block)
    fields = []
    next_block = 1
    for text in TEXTS:
        if not text:
            fields.append(b" " * 10)
            continue
        body = b"\xff\xff\x08\x00" + struct.pack("<L", 8 + len(text)) + text + b"\x1f"
        body += b"\x00" * (-len(body) % block)
        memo += body
        fields.append(b"%10d" % next_block)
        next_block += len(body) // block
    memo[0:4] = struct.pack("<L", next_block)
    memo[8:16] = b"DBASE4\x00\x00"
    memo[20:22] = struct.pack("<H", block)
    with open(os.path.splitext(path)[0] + ".dbt", "wb") as f:
        f.write(memo)

    descriptors = b""
    for name, kind, length in ((b"NAME", b"C", 10), (b"NOTES", b"M", 10)):
        descriptors += name.ljust(11, b"\x00") + kind + b"\x00" * 4 + bytes([length, 0]) + b"\x00" * 14
    header_length = 32 + len(descriptors) + 1
    record_length = 1 + 10 + 10
    header = struct.pack("<BBBBLHH", 0x8B, 124, 12, 24, len(TEXTS), header_length, record_length)
    header += b"\x00" * 20
    records = b"".join(b" " + (b"R%d" % (i + 1)).ljust(10) + fields[i] for i in range(len(TEXTS)))
    with open(path, "wb") as f:
        f.write(header + descriptors + b"\r" + records + b"\x1a")


def make(directory):
    make_with_dbf(os.path.join(directory, "dbase3.dbf"), "db3")
    make_dbase4(os.path.join(directory, "dbase4.dbf"))
    make_with_dbf(os.path.join(directory, "foxpro.dbf"), "fp")
    make_with_dbf(os.path.join(directory, "vfp.dbf"), "vfp")


def make_nullable(directory):
    import dbf
    table = dbf.Table(os.path.join(directory, "nullable.dbf"), "NAME C(10) NULL; NOTES M",
                      dbf_type="vfp", codepage="cp437")
    table.open(dbf.READ_WRITE)
    table.append(("Alice", "first note"))
    table.append((None, ""))
    table.close()


def read(path):
    import dbfread
    raw = dbfread.DBF(path, encoding="latin-1", raw=True)
    memo_fields = [f.name for f in raw.fields if f.type == "M"]
    texts = dbfread.DBF(path, encoding="latin-1", char_decode_errors="strict")
    for number, (fields, values) in enumerate(zip(raw, texts), 1):
        for name in memo_fields:
            text = values[name]
            if text is None:
                text = b""
            elif isinstance(text, str):
                text = text.encode("latin-1")
            print("%d\t%s\t%s\t%s" % (number, name, fields[name].hex(), bytes(text).hex()))


def seeds(directory):
    import tempfile
    import dbfread
    with tempfile.TemporaryDirectory() as work:
        make(work)
        for selector, kind, memo_name in ((0, "dbase3", "dbase3.dbt"), (1, "dbase4", "dbase4.dbt"),
                                          (2, "foxpro", "foxpro.fpt"), (3, "vfp", "vfp.fpt")):
            with open(os.path.join(work, memo_name), "rb") as f:
                memo = f.read()[:6144]  # the first few memos, kept small
            raw = list(dbfread.DBF(os.path.join(work, kind + ".dbf"), raw=True))
            for number in (1, 2, 6):
                field = raw[number - 1]["NOTES"].ljust(10, b" ")
                for size in (0, 40):
                    name = "%s-record%d%s" % (kind, number, "-small-buffer" if size else "")
                    with open(os.path.join(directory, name), "wb") as f:
                        f.write(bytes([selector, size]) + field + memo)


if __name__ == "__main__":
    modes = {"make": make, "nullable": make_nullable, "read": read, "seeds": seeds}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](sys.argv[2])
