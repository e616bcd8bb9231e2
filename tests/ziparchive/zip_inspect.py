#!/usr/bin/env python3
"""Reads a zip archive with Python's own zipfile module (independent of the library that wrote it).

usage: zip_inspect.py ARCHIVE [OUTDIR]

Prints one JSON object describing the archive and its entries, central directory and local headers both.
Every entry's content is read whole, and zipfile checks its CRC while reading; with OUTDIR, entry i's
content is also kept in OUTDIR/i. Exits 1 with {"error": ...} when the archive cannot be read.
"""
import json
import os
import struct
import sys
import zipfile

ZIP64_EXTRA = 0x0001
UNKNOWN_32 = 0xFFFFFFFF


def extras(extra):
    fields, at = [], 0
    while at + 4 <= len(extra):
        header_id, size = struct.unpack_from('<HH', extra, at)
        fields.append((header_id, extra[at + 4:at + 4 + size]))
        at += 4 + size
    return fields


def local_header(f, offset):
    f.seek(offset)
    fixed = f.read(30)
    fields = struct.unpack('<4sHHHHHIIIHH', fixed)
    signature, version, flags, method, _time, _date, crc, csize, usize, name_len, extra_len = fields
    name = f.read(name_len)
    extra = extras(f.read(extra_len))
    # The sizes that are 0xFFFFFFFF here are in the Zip64 field, original size first.
    for header_id, data in extra:
        if header_id == ZIP64_EXTRA:
            at = 0
            if usize == UNKNOWN_32:
                usize = struct.unpack_from('<Q', data, at)[0]
                at += 8
            if csize == UNKNOWN_32:
                csize = struct.unpack_from('<Q', data, at)[0]
    return {
        'signature_ok': signature == b'PK\x03\x04',
        'version_needed': version,
        'flags': flags,
        'method': method,
        'name': name.decode('utf-8', 'replace'),
        'extra_ids': [header_id for header_id, _ in extra],
        'crc': crc,
        'compress_size': csize,
        'file_size': usize,
    }


def read_entry(z, info, out):
    size = 0
    with z.open(info) as member:
        while True:
            chunk = member.read(1 << 16)  # zipfile is some three times slower at 1 MiB here
            if not chunk:
                return size
            size += len(chunk)
            if out:
                out.write(chunk)


def main():
    archive = sys.argv[1]
    outdir = sys.argv[2] if len(sys.argv) > 2 else None
    try:
        with zipfile.ZipFile(archive) as z, open(archive, 'rb') as f:
            entries = []
            for i, info in enumerate(z.infolist()):
                if outdir:
                    with open(os.path.join(outdir, str(i)), 'wb') as out:
                        read_size = read_entry(z, info, out)
                else:
                    read_size = read_entry(z, info, None)
                entries.append({
                    'name': info.filename,
                    'method': info.compress_type,
                    'flags': info.flag_bits,
                    'create_system': info.create_system,
                    'create_version': info.create_version,
                    'external_attr': info.external_attr,
                    'date_time': list(info.date_time),
                    'comment': info.comment.decode('utf-8', 'replace'),
                    'encrypted': bool(info.flag_bits & 1),
                    'crc': info.CRC,
                    'compress_size': info.compress_size,
                    'file_size': info.file_size,
                    'read_size': read_size,
                    'header_offset': info.header_offset,
                    'central_extra_ids': [header_id for header_id, _ in extras(info.extra)],
                    'local': local_header(f, info.header_offset),
                })
            # The end record sits in the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
            file_size = f.seek(0, os.SEEK_END)
            tail_start = max(0, file_size - (65535 + 22))
            f.seek(tail_start)
            tail = f.read()
            eocd = tail.rfind(b'PK\x05\x06')
            result = {
                'file_size': file_size,
                'eocd_offset': tail_start + eocd if eocd >= 0 else -1,
                'comment': z.comment.decode('utf-8', 'replace'),
                'entries': entries,
            }
    except (zipfile.BadZipFile, OSError, struct.error, EOFError) as e:
        print(json.dumps({'error': str(e)}))
        return 1
    print(json.dumps(result))
    return 0


if __name__ == '__main__':
    sys.exit(main())
