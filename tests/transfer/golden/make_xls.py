#!/usr/bin/env python3
"""Writes sheets.xls, the Excel 97-2003 workbook the worksheet tests
read: a compound file holding one BIFF8 "Workbook" stream with two sheets.

Sheet "Data": row 1 a title, row 3 the names, rows 4 to 6 values (an
integer, a fraction, a shared text with umlauts, a date, a date and time),
row 7 empty, row 8 one more value row. Sheet "Other": one long text.
Sheet "Kinds": row 1 true, false and an error cell (#DIV/0!); row 2
formulas with cached results: a number, a text (in the STRING record after
the formula), true, false, an empty text and an error; row 3 a formula
whose text result runs on in a CONTINUE record, and one whose number is
shown as a date.
Dates use the 1904 date system. Also writes small.xls, a workbook whose
stream is kept in the compound file's mini stream. Run it from this folder
to write the files again."""
import struct

def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data

def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 1996, 0, 6))

def xf(fmt):
    # font 0, the format, a cell record (parent 0); alignment and borders plain
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, 0, 0x20, 0, 0, 0, 0, 0, 0x20C0))

def ustr16(text):  # 16-bit length, uncompressed UTF-16
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")

def number(row, col, xfi, value):
    return rec(0x0203, struct.pack("<HHHd", row, col, xfi, value))

def labelsst(row, col, xfi, index):
    return rec(0x00FD, struct.pack("<HHHI", row, col, xfi, index))

def boolerr(row, col, value, is_error=False):
    return rec(0x0205, struct.pack("<HHHBB", row, col, 0, value, 1 if is_error else 0))

# A formula's parsed expression: one constant token (never evaluated here,
# the cached result is what a reader takes).
PTG_INT = struct.pack("<BH", 0x1E, 1)

def formula(row, col, result, xfi=0):
    head = struct.pack("<HHH", row, col, xfi)
    tail = struct.pack("<HI", 0, 0) + struct.pack("<H", len(PTG_INT)) + PTG_INT
    if isinstance(result, float):
        value = struct.pack("<d", result)
    else:  # (kind, byte): 0 text (a STRING record follows), 1 boolean, 2 error, 3 empty text
        kind, byte = result
        value = struct.pack("<BBBBHH", kind, 0, byte, 0, 0, 0xFFFF)
    return rec(0x0006, head + value + tail)

def string(text):  # the text result of the formula before it
    return rec(0x0207, struct.pack("<HB", len(text), 1) + text.encode("utf-16-le"))

strings = ["Title", "id", "amount", "name", "born", "seen", "Grüße 数据", "plain", "x" * 3000]
sst = rec(0x00FC, struct.pack("<II", len(strings), len(strings)) + b"".join(ustr16(s) for s in strings))

def sheet(cells, last_row, last_col):
    body = bof(0x0010) + rec(0x0200, struct.pack("<IIHHH", 0, last_row + 1, 0, last_col + 1, 0))
    return body + b"".join(cells) + rec(0x000A)

# 1904 system: serials count from 1904-01-01, 1,462 days after the 1900 system's.
D = 45296 - 1462  # 2024-01-05 (45296 in the 1900 system)
data_cells = [
    labelsst(0, 0, 0, 0),
    labelsst(2, 0, 0, 1), labelsst(2, 1, 0, 2), labelsst(2, 2, 0, 3), labelsst(2, 3, 0, 4), labelsst(2, 4, 0, 5),
    number(3, 0, 0, 1), number(3, 1, 0, 1.5), labelsst(3, 2, 0, 6), number(3, 3, 1, D), number(3, 4, 2, D + 0.5),
    number(4, 0, 0, 2), number(4, 1, 0, -0.1), labelsst(4, 2, 0, 7), number(4, 3, 1, D + 1),
    number(5, 0, 0, 3), number(5, 1, 0, 123456789012.5),
    number(7, 0, 0, 8), number(7, 1, 0, 8.25),
]
other_cells = [labelsst(0, 0, 0, 8)]
long_result = "Grüße " + "y" * 20
kinds_cells = [
    boolerr(0, 0, 1), boolerr(0, 1, 0), boolerr(0, 2, 0x07, True),
    formula(1, 0, 2.5), formula(1, 1, (0, 0)), string("Grüße 数据"),
    formula(1, 2, (1, 1)), formula(1, 3, (1, 0)), formula(1, 4, (3, 0)), formula(1, 5, (2, 0x07)),
    # A STRING record cut after ten characters, the rest in a CONTINUE record
    # (which starts with its own option byte).
    formula(2, 0, (0, 0)),
    rec(0x0207, struct.pack("<HB", len(long_result), 1) + long_result[:10].encode("utf-16-le")),
    rec(0x003C, struct.pack("<B", 1) + long_result[10:].encode("utf-16-le")),
    formula(2, 1, float(D), 1),
]

def globals_(offsets):
    g = bof(0x0005) + rec(0x0042, struct.pack("<H", 1200)) + rec(0x0022, struct.pack("<H", 1))
    g += rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x190, 0, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 1) + "Arial".encode("utf-16-le"))
    g += xf(0) + xf(14) + xf(22)
    for name, off in zip(["Data", "Other", "Kinds"], offsets):
        g += rec(0x0085, struct.pack("<IBB", off, 0, 0) + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))
    return g + sst + rec(0x000A)

sheets = [sheet(data_cells, 7, 4), sheet(other_cells, 0, 0), sheet(kinds_cells, 2, 5)]
size = len(globals_([0, 0, 0]))
offsets = [size, size + len(sheets[0]), size + len(sheets[0]) + len(sheets[1])]
stream = globals_(offsets) + b"".join(sheets)
assert len(stream) >= 4096, len(stream)  # a regular stream, not in the mini stream

SECTOR = 512
END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD

def entry(name, kind, child, start, length):
    n = name.encode("utf-16-le") + b"\0\0" if name else b""
    return (n.ljust(64, b"\0") + struct.pack("<HBB", len(n), kind, 1) + struct.pack("<III", FREE, FREE, child)
            + b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16 + struct.pack("<IQ", start, length))

def header(first_mini_fat, mini_fat_sectors):
    h = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
    h += b"\0" * 6 + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, first_mini_fat, mini_fat_sectors, END, 0)
    h += struct.pack("<I", 0) + struct.pack("<I", FREE) * 108
    assert len(h) == 512
    return h

def compound(stream, path):
    """A compound file: sector 0 the FAT, 1 the directory, then the stream;
    a stream under 4,096 bytes goes in the mini stream (sector 2 its FAT,
    sectors 3 on the mini stream)."""
    if len(stream) >= 4096:
        nsec = (len(stream) + SECTOR - 1) // SECTOR
        fat = [FATSECT, END] + [3 + i if i + 1 < nsec else END for i in range(nsec)]
        directory = entry("Root Entry", 5, 1, END, 0) + entry("Workbook", 2, FREE, 2, len(stream))
        data, head = stream.ljust(nsec * SECTOR, b"\0"), header(END, 0)
    else:
        mini = stream.ljust((len(stream) + 63) // 64 * 64, b"\0")
        nmini = len(mini) // 64
        mini_fat = [i + 1 if i + 1 < nmini else END for i in range(nmini)]
        nsec = (len(mini) + SECTOR - 1) // SECTOR
        fat = [FATSECT, END, END] + [4 + i if i + 1 < nsec else END for i in range(nsec)]
        directory = entry("Root Entry", 5, 1, 3, len(mini)) + entry("Workbook", 2, FREE, 0, len(stream))
        data = struct.pack("<128I", *(mini_fat + [FREE] * (128 - nmini))) + mini.ljust(nsec * SECTOR, b"\0")
        head = header(2, 1)
    fat += [FREE] * (128 - len(fat))
    directory += entry("", 0, FREE, 0, 0) * 2
    with open(path, "wb") as f:
        f.write(head + struct.pack("<128I", *fat) + directory + data)

compound(stream, "sheets.xls")

# small.xls: one sheet "Small" whose stream is small enough for the mini
# stream: row 1 a number, true and a formula's text; row 2 a formula's number.
small_globals = (bof(0x0005) + rec(0x0042, struct.pack("<H", 1200))
                 + rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x190, 0, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 1)
                       + "Arial".encode("utf-16-le"))
                 + xf(0))
small_cells = [number(0, 0, 0, 7), boolerr(0, 1, 1), formula(0, 2, (0, 0)), string("hi"), formula(1, 0, 3.25)]
small_sheet = sheet(small_cells, 1, 2)
def small_globals_with(offset):
    name = "Small"
    return (small_globals + rec(0x0085, struct.pack("<IBB", offset, 0, 0) + struct.pack("<BB", len(name), 0)
                                + name.encode("latin-1"))
            + rec(0x00FC, struct.pack("<II", 0, 0)) + rec(0x000A))
small_stream = small_globals_with(len(small_globals_with(0))) + small_sheet
assert len(small_stream) < 4096, len(small_stream)
compound(small_stream, "small.xls")
