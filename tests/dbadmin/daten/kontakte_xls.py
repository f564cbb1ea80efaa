# Writes kontakte.xls: a BIFF8 workbook (one sheet, shared strings, a number) in a compound file,
# the smallest form Excel 97 to 2003 and libfreexl read. Run with python3 in this folder.
import struct, sys
def rec(t, data): return struct.pack('<HH', t, len(data)) + data
def bof(dt): return rec(0x0809, struct.pack('<HHHHII', 0x0600, dt, 0x0DBB, 0x07CC, 0, 0x0006))
strings = ["Nachname", "Ort", "Müller", "Köln", "Ähren"]
def xlstr(s, wide_len=True):
    try:
        b = s.encode('latin-1'); flag = 0
    except UnicodeEncodeError:
        b = s.encode('utf-16-le'); flag = 1
    return struct.pack('<HB', len(s), flag) + b
sst = struct.pack('<II', 5, len(strings)) + b''.join(xlstr(s) for s in strings)
cells = [(0,0,'s',0),(0,1,'s',1),(1,0,'s',2),(1,1,'s',3),(2,0,'s',4),(2,1,'n',4711.5)]
def sheet():
    out = bof(0x0010) + rec(0x0200, struct.pack('<IIHHH', 0, 3, 0, 2, 0))
    for r,c,k,v in cells:
        if k == 's': out += rec(0x00FD, struct.pack('<HHHI', r, c, 15, v))
        else: out += rec(0x0203, struct.pack('<HHHd', r, c, 15, v))
    return out + rec(0x000A, b'')
# XF records: 16 style XFs + 1 cell XF (index 15 used by cells)
xf = rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0))
xfcell = rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
font = rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack('<BB', 5, 0) + b'Arial')
def globals_(sheetpos, pad):
    name = b'Tabelle1'
    g = bof(0x0005) + rec(0x0042, struct.pack('<H', 1200)) + pad + font*5 + xf*15 + xfcell
    g += rec(0x0085, struct.pack('<IBB', sheetpos, 0, 0) + struct.pack('<BB', len(name), 0) + name)
    g += rec(0x00FC, sst) + rec(0x000A, b'')
    return g
padlen = int(sys.argv[1]) if len(sys.argv) > 1 else 0
pad = rec(0x005C, b' ' * 112) if padlen else b''

g = globals_(0, pad)
g = globals_(len(g), pad)
stream = g + sheet()
# pad stream to 4096 with a WRITEACCESS-like filler? use records of type 0x0087 (unknown)? keep as is, use extra filler records
filler = b''
while len(stream) + len(filler) < 4096:
    filler += rec(0x00E1, b'')  # INTERFACEHDR, empty
g = bof(0x0005) + filler
g = globals_(0, pad + filler)
g = globals_(len(g), pad + filler)
stream = g + sheet()
assert len(stream) >= 4096, len(stream)
SEC = 512
nsec = (len(stream) + SEC - 1) // SEC
stream_p = stream + b'\0' * (nsec*SEC - len(stream))
# sectors: 0 FAT, 1 dir, 2.. stream
fat = [0xFFFFFFFD, 0xFFFFFFFE] + [3 + i for i in range(nsec-1)] + [0xFFFFFFFE]
fat += [0xFFFFFFFF] * (128 - len(fat))
fatb = struct.pack('<128I', *fat)
def dirent(name, typ, color, left, right, child, start, size):
    n = (name + '\0').encode('utf-16-le')
    return n + b'\0'*(64-len(n)) + struct.pack('<HBBIII', len(n), typ, color, left, right, child) + b'\0'*16 + struct.pack('<I', 0) + b'\0'*16 + struct.pack('<IQ', start, size)
NOS = 0xFFFFFFFF
d = dirent('Root Entry', 5, 1, NOS, NOS, 1, 0xFFFFFFFE, 0) + dirent('Workbook', 2, 1, NOS, NOS, NOS, 2, len(stream))
d += b'\0' * (SEC - len(d))
# empty dir entries must have type 0 and ids NOSTREAM
emp = dirent('', 0, 0, NOS, NOS, NOS, 0, 0)
d = d[:256] + emp + emp
hdr = bytes.fromhex('D0CF11E0A1B11AE1') + b'\0'*16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0'*6
hdr += struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
hdr += struct.pack('<I', 0) + struct.pack('<108I', *([0xFFFFFFFF]*108))
assert len(hdr) == 512, len(hdr)
open('kontakte.xls','wb').write(hdr + fatb + d + stream_p)
print(len(hdr + fatb + d + stream_p))
