#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/ (run once; the results are committed).

Seeds are small valid files: the test fixtures, and files put together here by hand so that every reader
starts from each of its main paths (bitmap depths and compressions, PNG colour types, icons holding a
bitmap or a PNG, cursors with bare or icon frames, metafile records of each family). Python's standard
library only, so the corpus can be made again anywhere; where libjpeg-turbo's cjpeg and jpegtran are
installed, JPEG files they write join them (arithmetic coding, restart intervals, scan scripts), as the
tools people use write them. fuzz_load seeds carry one leading byte: the
index of the format (in the registered order bmp ico wmf emf jpeg jpg gif ani png) whose extension the
rest is read under.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
FORMATS = ["bmp", "ico", "wmf", "emf", "jpeg", "jpg", "gif", "ani", "png"]

RED, WHITE, GREEN, BLUE, BLACK = (255, 0, 0), (255, 255, 255), (0, 255, 0), (0, 0, 255), (0, 0, 0)
DOTS = [[RED, WHITE, RED, WHITE], [WHITE, GREEN, WHITE, BLUE], [BLACK, WHITE, WHITE, WHITE]]


# ---- bitmaps ----
def dib_header(width, height, bits, compression=0, colours=0, image_size=0, size=40):
    return struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_size, 2835, 2835,
                       colours, 0)


def rows_padded(rows):
    return b"".join(r + b"\0" * (-len(r) % 4) for r in rows)


def bmp_file(dib, pixels_at_offset_in_dib):
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + pixels_at_offset_in_dib) + dib


def bmp24(pixels, top_down=False):
    h, w = len(pixels), len(pixels[0])
    order = pixels if top_down else pixels[::-1]
    rows = [b"".join(bytes((b, g, r)) for r, g, b in row) for row in order]
    dib = dib_header(w, -h if top_down else h, 24) + rows_padded(rows)
    return bmp_file(dib, 40)


def palette_of(pixels):
    colours = []
    for row in pixels:
        for p in row:
            if p not in colours:
                colours.append(p)
    return colours


def bmp_indexed(pixels, bits):
    h, w = len(pixels), len(pixels[0])
    colours = palette_of(pixels)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    rows = []
    for row in pixels[::-1]:
        value, nbits, out = 0, 0, bytearray()
        for p in row:
            value = (value << bits) | colours.index(p)
            nbits += bits
            while nbits >= 8:
                nbits -= 8
                out.append((value >> nbits) & 0xFF)
        if nbits:
            out.append((value << (8 - nbits)) & 0xFF)
        rows.append(bytes(out))
    dib = dib_header(w, h, bits, colours=len(colours)) + table + rows_padded(rows)
    return bmp_file(dib, 40 + len(table))


def bmp_rle8(pixels):
    h, w = len(pixels), len(pixels[0])
    colours = palette_of(pixels)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    data = bytearray()
    for row in pixels[::-1]:
        for p in row:
            data += bytes((1, colours.index(p)))
        data += b"\0\0"  # end of line
    data += b"\0\1"  # end of bitmap
    dib = dib_header(w, h, 8, compression=1, colours=len(colours), image_size=len(data)) + table + data
    return bmp_file(dib, 40 + len(table))


def bmp_rle4(pixels):
    h, w = len(pixels), len(pixels[0])
    colours = palette_of(pixels)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    data = bytearray()
    for row in pixels[::-1]:
        for p in row:
            i = colours.index(p)
            data += bytes((1, (i << 4) | i))
        data += b"\0\0"
    data += b"\0\2\1\0"  # a delta, then end of bitmap
    data += b"\0\1"
    dib = dib_header(w, h, 4, compression=2, colours=len(colours), image_size=len(data)) + table + data
    return bmp_file(dib, 40 + len(table))


def bmp_rle_absolute(pixels, bits):
    """Rows in absolute mode (indexes as they are, padded to 16 bits), a jump over one row, and the bitmap
    ended early, so that some pixels are left out."""
    h, w = len(pixels), len(pixels[0])
    colours = palette_of(pixels)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    data = bytearray()
    for row in pixels[::-1][:1]:
        indexes = [colours.index(p) for p in row] + [0] * max(0, 3 - w)
        if bits == 8:
            coded = bytes(indexes)
        else:
            coded = bytes((indexes[i] << 4) | (indexes[i + 1] if i + 1 < len(indexes) else 0)
                          for i in range(0, len(indexes), 2))
        data += bytes((0, len(indexes))) + coded + (b"\0" if len(coded) % 2 else b"")
        data += b"\0\0"  # end of line
    data += b"\0\2\1\1"  # a jump: one right, one row on
    data += bytes((1, 1 if bits == 8 else 0x11))
    data += b"\0\1"  # end of bitmap
    dib = dib_header(w, h, bits, compression=1 if bits == 8 else 2, colours=len(colours),
                     image_size=len(data)) + table
    return bmp_file(dib + bytes(data), 40 + len(table))


def bmp16_bitfields(pixels):
    h, w = len(pixels), len(pixels[0])
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    rows = [b"".join(struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)) for r, g, b in row)
            for row in pixels[::-1]]
    dib = dib_header(w, h, 16, compression=3) + masks + rows_padded(rows)
    return bmp_file(dib, 40 + 12)


def bmp32_v5(pixels):
    h, w = len(pixels), len(pixels[0])
    rows = [b"".join(bytes((b, g, r, 255)) for r, g, b in row) for row in pixels[::-1]]
    head = dib_header(w, h, 32, compression=3, size=124)
    head += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + b"BGRs" + b"\0" * 48
    head += struct.pack("<IIII", 4, 0, 0, 0)
    return bmp_file(head + rows_padded(rows), 124)


def bmp_os2(pixels):
    h, w = len(pixels), len(pixels[0])
    rows = [b"".join(bytes((b, g, r)) for r, g, b in row) for row in pixels[::-1]]
    dib = struct.pack("<IHHHH", 12, w, h, 1, 24) + rows_padded(rows)
    return bmp_file(dib, 12)


# ---- PNG ----
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(pixels, colour_type=2, interlace=0, extra=b""):
    h, w = len(pixels), len(pixels[0])
    colours = palette_of(pixels)
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b in row:
            if colour_type == 2:
                raw += bytes((r, g, b))
            elif colour_type == 6:
                raw += bytes((r, g, b, 0 if (r, g, b) == WHITE else 255))
            elif colour_type == 0:
                raw.append((r * 30 + g * 59 + b * 11) // 100)
            elif colour_type == 3:
                raw.append(colours.index((r, g, b)))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, interlace)
    body = png_chunk(b"IHDR", ihdr)
    if colour_type == 3:
        body += png_chunk(b"PLTE", b"".join(bytes(c) for c in colours))
    body += extra
    if interlace:  # Adam7 of a tiny picture: every pass row filtered alone
        raw = adam7(pixels, colour_type)
    body += png_chunk(b"IDAT", zlib.compress(bytes(raw)))
    return b"\x89PNG\r\n\x1a\n" + body + png_chunk(b"IEND", b"")


def adam7(pixels, colour_type):
    h, w = len(pixels), len(pixels[0])
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = bytearray()
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            xs = list(range(x0, w, dx))
            if not xs:
                continue
            out.append(0)
            for x in xs:
                out += bytes(pixels[y][x]) if colour_type == 2 else bytes((pixels[y][x][0],))
    return out


# ---- icons and cursors ----
def ico(images, kind=1):
    """images: list of (width, height, bits, payload) where payload is a bare DIB or a PNG stream."""
    head = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    directory, blobs = b"", b""
    for w, h, bits, payload in images:
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1 if kind == 1 else 0, bits if kind == 1 else 0,
                                 len(payload), offset + len(blobs))
        blobs += payload
    return head + directory + blobs


def icon_dib(pixels, bits=32):
    h, w = len(pixels), len(pixels[0])
    if bits == 32:
        rows = [b"".join(bytes((b, g, r, 255)) for r, g, b in row) for row in pixels[::-1]]
        table = b""
    else:
        colours = palette_of(pixels) + [BLACK] * 16
        colours = colours[:16]
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
        rows = []
        for row in pixels[::-1]:
            out, value, n = bytearray(), 0, 0
            for p in row:
                value = (value << 4) | colours.index(p)
                n += 4
                if n == 8:
                    out.append(value)
                    value, n = 0, 0
            if n:
                out.append(value << 4)
            rows.append(bytes(out))
    mask = [b"\0" * ((w + 7) // 8)] * h
    return dib_header(w, 2 * h, bits, colours=len(table) // 4) + table + rows_padded(rows) + rows_padded(mask)


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def ani(frames, sequence, flags=3, rate=None, info=False):
    anih = struct.pack("<9I", 36, len(frames), len(sequence) or len(frames), 0, 0, 0, 0, 10, flags)
    body = b"ACON"
    if info:
        body += chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Dots\0") + chunk(b"IART", b"Murivo\0"))
    body += chunk(b"anih", anih)
    if rate is not None:
        body += chunk(b"rate", struct.pack(f"<{len(rate)}I", *rate))
    if sequence:
        body += chunk(b"seq ", struct.pack(f"<{len(sequence)}I", *sequence))
    body += chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", f) for f in frames))
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ---- Windows metafiles ----
def colorref(rgb):
    r, g, b = rgb
    return struct.pack("<BBBB", r, g, b, 0)


def wrec(function, params=b""):
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def words(*values):
    return struct.pack(f"<{len(values)}h", *values)


def wmf(records, objects, placeable=True, bbox=(0, 0, 40, 30), inch=96):
    records = records + [wrec(0x0000)]
    body = b"".join(records)
    largest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, objects, largest, 0)
    out = header + body
    if placeable:
        head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *bbox, inch, 0)
        checksum = 0
        for (word,) in struct.iter_unpack("<H", head):
            checksum ^= word
        out = head + struct.pack("<H", checksum) + out
    return out


def wmf_dib(pixels):
    return bmp24(pixels)[14:]


def wmf_shapes():
    return wmf([
        wrec(0x0103, words(8)),                          # SETMAPMODE anisotropic
        wrec(0x020B, words(0, 0)),                       # SETWINDOWORG y, x
        wrec(0x020C, words(30, 40)),                     # SETWINDOWEXT y, x
        wrec(0x02FC, struct.pack("<H", 0) + colorref(RED) + struct.pack("<H", 0)),  # CREATEBRUSHINDIRECT
        wrec(0x012D, words(0)),                          # SELECTOBJECT 0
        wrec(0x02FA, struct.pack("<Hhh", 0, 1, 0) + colorref(BLUE)),  # CREATEPENINDIRECT
        wrec(0x012D, words(1)),
        wrec(0x041B, words(20, 30, 2, 2)),               # RECTANGLE bottom right top left
        wrec(0x0418, words(28, 38, 22, 24)),             # ELLIPSE
        wrec(0x061C, words(4, 4, 14, 38, 4, 32)),        # ROUNDRECT
        wrec(0x0324, words(3, 1, 1, 10, 1, 5, 9)),       # POLYGON
        wrec(0x0325, words(3, 0, 29, 20, 20, 39, 29)),   # POLYLINE
        wrec(0x0538, words(2, 3, 3, 0, 0, 5, 0, 0, 5, 10, 10, 15, 10, 10, 15)),  # POLYPOLYGON
        wrec(0x0214, words(25, 1)),                      # MOVETO y, x
        wrec(0x0213, words(29, 39)),                     # LINETO y, x
        wrec(0x081A, words(0, 20, 0, 40, 30, 40, 10, 20)),  # PIE
        wrec(0x0817, words(10, 0, 0, 10, 30, 20, 0, 0)),   # ARC
        wrec(0x041F, colorref(GREEN) + words(5, 5)),     # SETPIXEL colour, y, x
        wrec(0x001E),                                    # SAVEDC
        wrec(0x0416, words(20, 20, 0, 0)),               # INTERSECTCLIPRECT
        wrec(0x061D, struct.pack("<I", 0x00F00021) + words(5, 5, 1, 1)),  # PATBLT
        wrec(0x0127, words(-1)),                         # RESTOREDC
        wrec(0x01F0, words(0)),                          # DELETEOBJECT
        wrec(0x01F0, words(1)),
    ], objects=2)


def wmf_text():
    face = b"Arial".ljust(32, b"\0")
    font = struct.pack("<hhhhhBBBBBBBB", -12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + face
    text = b"Hi"
    return wmf([
        wrec(0x02FB, font),                              # CREATEFONTINDIRECT
        wrec(0x012D, words(0)),
        wrec(0x0209, colorref(BLACK)),                   # SETTEXTCOLOR
        wrec(0x0201, colorref(WHITE)),                   # SETBKCOLOR
        wrec(0x0102, words(1)),                          # SETBKMODE transparent
        wrec(0x012E, words(0)),                          # SETTEXTALIGN
        wrec(0x0521, words(len(text)) + text + words(12, 2)),  # TEXTOUT
        wrec(0x0A32, words(20, 2, len(text), 0) + text + words(6, 6)),  # EXTTEXTOUT with widths
        wrec(0x01F0, words(0)),
    ], objects=1)


def wmf_bitmaps():
    dib = wmf_dib(DOTS)
    return wmf([
        wrec(0x020B, words(0, 0)),                       # SETWINDOWORG: without a placeable header the
        wrec(0x020C, words(30, 40)),                     # SETWINDOWEXT  window gives the size
        wrec(0x0F43, struct.pack("<IH", 0x00CC0020, 0) + words(3, 4, 0, 0, 3, 4, 2, 2) + dib),   # STRETCHDIB
        wrec(0x0B41, struct.pack("<I", 0x00CC0020) + words(3, 4, 0, 0, 6, 8, 10, 10) + dib),     # DIBSTRETCHBLT
        wrec(0x0940, struct.pack("<I", 0x00CC0020) + words(0, 0, 3, 4, 20, 20) + dib),           # DIBBITBLT
        wrec(0x0142, words(5, 0) + wmf_dib([[RED, BLUE], [BLUE, RED]])),  # DIBCREATEPATTERNBRUSH
        wrec(0x012D, words(0)),
        wrec(0x041B, words(29, 39, 25, 30)),
        wrec(0x00F7, words(0x0300, 2) + colorref(RED) + colorref(BLUE)),  # CREATEPALETTE (takes a slot)
        wrec(0x0234, words(1)),                          # SELECTPALETTE
        wrec(0x0035),                                    # REALIZEPALETTE
        wrec(0x01F0, words(1)),
        wrec(0x01F0, words(0)),
    ], objects=2, placeable=False)


# ---- enhanced metafiles ----
def erec(kind, params=b""):
    params += b"\0" * (-len(params) % 4)
    return struct.pack("<II", kind, 8 + len(params)) + params


def rectl(left, top, right, bottom):
    return struct.pack("<iiii", left, top, right, bottom)


def emf(records, handles, bounds=(0, 0, 39, 29)):
    records = records + [erec(14, struct.pack("<III", 0, 16, 20))]
    body = b"".join(records)
    description = "Murivo\0dots\0\0\0".encode("utf-16-le")  # a whole number of 32-bit words
    header_size = 108
    total = header_size + len(description) + len(body)
    frame = (0, 0, (bounds[2] + 1) * 2646 // 100, (bounds[3] + 1) * 2646 // 100)  # 96 dpi in 0.01 mm
    header = struct.pack("<II", 1, header_size + len(description)) + rectl(*bounds) + rectl(*frame)
    header += struct.pack("<IIIIHHIIIiiii", 0x464D4520, 0x10000, total, len(records) + 1, handles, 0,
                          len(description) // 2, header_size, 0, 1024, 768, 271, 203)
    header += struct.pack("<III", 0, 0, 0) + struct.pack("<II", 270933, 203200)
    assert len(header) == header_size
    return header + description + body


def emf_shapes():
    pts16 = lambda pts: struct.pack(f"<{2 * len(pts)}h", *[c for p in pts for c in p])
    return emf([
        erec(17, struct.pack("<I", 1)),                                  # SETMAPMODE text
        erec(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)),               # CREATEBRUSHINDIRECT 1: red
        erec(37, struct.pack("<I", 1)),                                  # SELECTOBJECT
        erec(38, struct.pack("<IIiiI", 2, 0, 1, 0, 0xFF0000)),           # CREATEPEN 2: blue
        erec(37, struct.pack("<I", 2)),
        erec(43, rectl(2, 2, 30, 20)),                                   # RECTANGLE
        erec(42, rectl(24, 22, 38, 28)),                                 # ELLIPSE
        erec(44, rectl(32, 4, 38, 14) + struct.pack("<ii", 4, 4)),       # ROUNDRECT
        erec(86, rectl(1, 1, 10, 9) + struct.pack("<I", 3) + pts16([(1, 1), (10, 1), (5, 9)])),   # POLYGON16
        erec(87, rectl(0, 20, 39, 29) + struct.pack("<I", 3) + pts16([(0, 29), (20, 20), (39, 29)])),  # POLYLINE16
        erec(85, rectl(0, 0, 20, 20) + struct.pack("<I", 4) + pts16([(0, 0), (5, 20), (15, 0), (20, 20)])),  # POLYBEZIER16
        erec(3, rectl(0, 0, 5, 5) + struct.pack("<I", 3) + struct.pack("<6i", 0, 0, 5, 0, 0, 5)),  # POLYGON
        erec(91, rectl(0, 0, 15, 15) + struct.pack("<II", 2, 6) + struct.pack("<II", 3, 3)
             + pts16([(0, 0), (5, 0), (0, 5), (10, 10), (15, 10), (10, 15)])),  # POLYPOLYGON16
        erec(27, struct.pack("<ii", 1, 25)),                             # MOVETOEX
        erec(54, struct.pack("<ii", 39, 29)),                            # LINETO
        erec(47, rectl(20, 0, 40, 20) + struct.pack("<iiii", 40, 10, 20, 0)),  # PIE
        erec(15, struct.pack("<ii", 5, 5) + struct.pack("<I", 0x00FF00)),  # SETPIXELV
        erec(33),                                                        # SAVEDC
        erec(30, rectl(0, 0, 20, 20)),                                   # INTERSECTCLIPRECT
        erec(35, struct.pack("<6f", 1.0, 0.0, 0.0, 1.0, 2.0, 1.0)),      # SETWORLDTRANSFORM
        erec(59),                                                        # BEGINPATH
        erec(27, struct.pack("<ii", 2, 2)),
        erec(54, struct.pack("<ii", 12, 2)),
        erec(54, struct.pack("<ii", 7, 10)),
        erec(61),                                                        # CLOSEFIGURE
        erec(60),                                                        # ENDPATH
        erec(62, rectl(2, 2, 12, 10)),                                   # FILLPATH
        erec(34, struct.pack("<i", -1)),                                 # RESTOREDC
        erec(37, struct.pack("<I", 0x80000000 | 4)),                     # SELECTOBJECT stock black brush
        erec(40, struct.pack("<I", 1)),                                  # DELETEOBJECT
        erec(40, struct.pack("<I", 2)),
        erec(70, struct.pack("<I", 8) + b"EMF+\0\0\0\0"),               # GDICOMMENT (EMF+, skipped)
    ], handles=3)


def emf_text_and_bitmap():
    face = "Arial".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<iiiiiBBBBBBBB", -12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + face
    text = "Hi".encode("utf-16-le")
    fixed = 76
    exttext = (rectl(0, 0, 20, 14) + struct.pack("<Iff", 1, 1.0, 1.0) + struct.pack("<ii", 2, 12)
               + struct.pack("<III", 2, fixed, 0) + rectl(0, 0, 0, 0) + struct.pack("<I", fixed + len(text))
               + text + struct.pack("<ii", 6, 6))
    dib_header_and_bits = bmp24(DOTS)[14:]
    bmi, bits = dib_header_and_bits[:40], dib_header_and_bits[40:]
    stretch_fixed = 80
    stretch = (rectl(20, 20, 27, 25) + struct.pack("<iiiiii", 20, 20, 0, 0, 4, 3)
               + struct.pack("<IIII", stretch_fixed, len(bmi), stretch_fixed + len(bmi), len(bits))
               + struct.pack("<II", 0, 0x00CC0020) + struct.pack("<ii", 8, 6) + bmi + bits)
    return emf([
        erec(82, struct.pack("<I", 1) + logfont),        # EXTCREATEFONTINDIRECTW
        erec(37, struct.pack("<I", 1)),
        erec(24, struct.pack("<I", 0)),                  # SETTEXTCOLOR
        erec(18, struct.pack("<I", 1)),                  # SETBKMODE
        erec(22, struct.pack("<I", 0)),                  # SETTEXTALIGN
        erec(84, exttext),                               # EXTTEXTOUTW
        erec(81, stretch),                               # STRETCHDIBITS
        erec(9, struct.pack("<ii", 40, 30)),             # SETWINDOWEXTEX
        erec(10, struct.pack("<ii", 0, 0)),              # SETWINDOWORGEX
        erec(11, struct.pack("<ii", 40, 30)),            # SETVIEWPORTEXTEX
        erec(12, struct.pack("<ii", 0, 0)),              # SETVIEWPORTORGEX
        erec(40, struct.pack("<I", 1)),
    ], handles=2)


# ---- writing ----
# ---- the shapes other writers leave files in, which decoders read whole ----
def jpeg_shapes():
    """JPEG files as cjpeg and jpegtran write them, and as other writers leave them: no end marker, zeros
    after the last scan, stray bytes between segments, motion-JPEG frames without Huffman tables."""
    shapes = {}
    progressive = fixture("progressive.jpg")
    shapes["progressive-no-end-marker.jpg"] = progressive[:-2]
    shapes["progressive-zeros-after-last-scan.jpg"] = progressive[:-2] + bytes(32)
    shapes["progressive-last-refinement-left-out.jpg"] = progressive[:progressive.rfind(b"\xff\xda")] + b"\xff\xd9"
    restarts = fixture("restarts.jpg")
    second = 2 + 2 + struct.unpack(">H", restarts[4:6])[0]  # after SOI and the first segment
    shapes["restarts-stray-bytes.jpg"] = restarts[:second] + b"\x00\x7f" + restarts[second:]
    if not (shutil.which("cjpeg") and shutil.which("jpegtran")):
        print("cjpeg or jpegtran not installed: no tool-made JPEG seeds", file=sys.stderr)
        return shapes
    w, h = 24, 16
    ppm = b"P6 %d %d 255\n" % (w, h) + b"".join(bytes((x * 10 % 256, y * 16 % 256, (x + y) * 5 % 256))
                                                for y in range(h) for x in range(w))
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source.ppm")
        with open(source, "wb") as f:
            f.write(ppm)
        dc_only = os.path.join(work, "dc-only.txt")
        with open(dc_only, "w") as f:
            f.write("0,1,2: 0-0, 0, 0;\n")
        run = lambda *args: subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout
        standard = run("cjpeg", source)
        shapes["cjpeg-arithmetic-restart-1B.jpg"] = run("cjpeg", "-arithmetic", "-restart", "1B", source)
        shapes["cjpeg-arithmetic-progressive.jpg"] = run("cjpeg", "-arithmetic", "-progressive", source)
        shapes["cjpeg-restart-1B-422.jpg"] = run("cjpeg", "-restart", "1B", "-sample", "2x1", source)
        with open(os.path.join(work, "standard.jpg"), "wb") as f:
            f.write(standard)
        shapes["jpegtran-scans-dc-only.jpg"] = run("jpegtran", "-scans", dc_only, os.path.join(work, "standard.jpg"))
        # A motion-JPEG frame: cjpeg's standard tables left out, which the decoder knows.
        frame, at = bytearray(shapes["cjpeg-restart-1B-422.jpg"]), 2
        while frame[at + 1] != 0xDA:
            length = struct.unpack(">H", frame[at + 2:at + 4])[0]
            if frame[at + 1] == 0xC4:
                del frame[at:at + 2 + length]
            else:
                at += 2 + length
        shapes["restart-1B-no-huffman-tables.jpg"] = bytes(frame)
    return shapes


def other_shapes():
    """Bitmaps, GIF and PNG files as other writers leave them, and a text that begins like a bitmap."""
    shapes = {}
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in (BLACK, RED, GREEN, BLUE, WHITE))
    def rle(width, height, bits, codes):
        dib = dib_header(width, height, bits, compression=1 if bits == 8 else 2, colours=5, image_size=len(codes))
        return bmp_file(dib + colours + codes, 40 + len(colours))
    # ImageMagick codes a row's padding with it; GIMP ends an odd RLE4 row in a run of two.
    shapes["rle8-runs-into-padding.bmp"] = rle(3, 2, 8, bytes.fromhex("0004 01020300 0000 0401 0000 0001"))
    shapes["rle4-odd-row-run-of-two.bmp"] = rle(3, 2, 4, bytes.fromhex("0212 0230 0000 0234 0240 0000 0001"))
    shapes["text-beginning-bm.bmp"] = b"BMagic words, and then some text that no bitmap header holds.\n" * 2
    dots = fixture("dots.gif")
    shapes["gif-no-block-end-nor-trailer.gif"] = dots[:-2]
    shapes["gif-no-trailer.gif"] = dots[:-1]
    # Whole chunks whose compressed pixels end early: the PNG library would fill in the rest.
    whole = png(DOTS)
    at = whole.find(b"IDAT") - 4
    length = struct.unpack(">I", whole[at:at + 4])[0]
    cut = whole[at + 8:at + 8 + length][:length // 2]
    shapes["png-compressed-pixels-end-early.png"] = whole[:at] + png_chunk(b"IDAT", cut) + png_chunk(b"IEND", b"")
    return shapes


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def fixtures_with(ext):
    names = [n for n in sorted(os.listdir(FIXTURES)) if n.lower().endswith("." + ext) and ".reference." not in n]
    return {n: fixture(n) for n in names}


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    small = [[RED, BLUE], [WHITE, GREEN]]
    ico_dots = fixture("dots.ico")
    frames_ico = [ico_dots, ico([(2, 2, 32, icon_dib(small))])]
    anis = {
        "dots.ani": fixture("dots.ani"),
        "two-icon-frames-sequenced.ani": ani(frames_ico, [1, 0], rate=[10, 20], info=True),
        "bare-dib-frames.ani": ani([icon_dib(DOTS), icon_dib(small, bits=4)], [], flags=0),
        "png-frame.ani": ani([ico([(4, 3, 32, png(DOTS, colour_type=6))])], [0]),
        "cursor-frame.ani": ani([ico([(4, 3, 32, icon_dib(DOTS))], kind=2)], []),
    }
    bitmaps = {
        "24bit.bmp": bmp24(DOTS), "24bit-top-down.bmp": bmp24(DOTS, top_down=True),
        "1bit.bmp": bmp_indexed([[BLACK, WHITE, BLACK], [WHITE, BLACK, WHITE]], 1),
        "4bit.bmp": bmp_indexed(DOTS, 4), "8bit.bmp": bmp_indexed(DOTS, 8),
        "rle8.bmp": bmp_rle8(DOTS), "rle4.bmp": bmp_rle4(DOTS),
        "rle8-absolute.bmp": bmp_rle_absolute(DOTS, 8), "rle4-absolute.bmp": bmp_rle_absolute(DOTS, 4),
        "16bit-bitfields.bmp": bmp16_bitfields(DOTS), "32bit-v5.bmp": bmp32_v5(DOTS), "os2.bmp": bmp_os2(DOTS),
    }
    pngs = {
        "rgb.png": png(DOTS), "rgba.png": png(DOTS, 6), "grey.png": png(DOTS, 0), "palette.png": png(DOTS, 3),
        "interlaced.png": png(DOTS, 2, interlace=1),
        "text-chunk.png": png(DOTS, extra=png_chunk(b"tEXt", b"Comment\0dots")),
    }
    icons = {
        "32bit.ico": ico([(4, 3, 32, icon_dib(DOTS))]), "4bit.ico": ico([(4, 3, 4, icon_dib(DOTS, 4))]),
        "png-inside.ico": ico([(4, 3, 32, png(DOTS, 6))]),
        "two-sizes.ico": ico([(2, 2, 32, icon_dib(small)), (4, 3, 32, icon_dib(DOTS))]),
        "cursor.ico": ico([(4, 3, 32, icon_dib(DOTS))], kind=2),
    }
    wmfs = {"shapes.wmf": wmf_shapes(), "text.wmf": wmf_text(), "bitmaps-no-placeable-header.wmf": wmf_bitmaps()}
    emfs = {"shapes.emf": emf_shapes(), "text-and-bitmap.emf": emf_text_and_bitmap()}
    wmfs.update({"fixture-" + n: d for n, d in fixtures_with("wmf").items()})
    emfs.update({"fixture-" + n: d for n, d in fixtures_with("emf").items()})

    for name, data in anis.items():
        write("fuzz_ani", name, data)
    for name, data in wmfs.items():
        write("fuzz_wmf", name, data)
    for name, data in emfs.items():
        write("fuzz_emf", name, data)

    load = {}
    for group in (bitmaps, pngs, icons, anis, wmfs, emfs):
        load.update(group)
    for ext in ("bmp", "gif", "png", "ico", "jpg", "jpeg"):
        load.update({"fixture-" + n: d for n, d in fixtures_with(ext).items()})
    load.update(jpeg_shapes())
    load.update(other_shapes())
    for name, data in sorted(load.items()):
        ext = name.rsplit(".", 1)[1].lower()
        write("fuzz_load", name, bytes([FORMATS.index(ext)]) + data)

    # Field texts: the first byte 0 reads the rest as Latin-1 (see fuzz_field_integer.cpp).
    texts = ["0", "255", "16777215", "   12", "+5", "-200", "$FF", "xff", "XfF", "0x1F", "0X1f", "-$10",
             "  +0x10", "2147483647", "-2147483648", "$7FFFFFFF", "-$80000000", "2147483648", "12 ", "1.5",
             "0x", "", "4294967295"]
    for i, text in enumerate(texts):
        write("fuzz_field_integer", f"text-{i:02d}", b"\0" + text.encode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
