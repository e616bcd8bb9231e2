#!/usr/bin/env python3
"""Reads a zip archive with Python's own zipfile module (independent of the library that wrote it).

usage: zip_inspect.py ARCHIVE OUTDIR

Prints one JSON object describing the archive and its entries, central directory and local headers both,
and extracts entry i's content to OUTDIR/i (zipfile checks each entry's CRC while reading). Exits 1 with
{"error": ...} when the archive cannot be read.
"""
import json
import os
import struct
import sys
import zipfile


def extra_ids(extra):
    ids, at = [], 0
    while at + 4 <= len(extra):
        header_id, size = struct.unpack_from('<HH', extra, at)
        ids.append(header_id)
        at += 4 + size
    return ids


def local_header(raw, offset):
    fields = struct.unpack_from('<4sHHHHHIIIHH', raw, offset)
    signature, _version, flags, method, _time, _date, _crc, _csize, _usize, name_len, extra_len = fields
    start = offset + 30
    return {
        'signature_ok': signature == b'PK\x03\x04',
        'flags': flags,
        'method': method,
        'name': raw[start:start + name_len].decode('utf-8', 'replace'),
        'extra_ids': extra_ids(raw[start + name_len:start + name_len + extra_len]),
    }


def main():
    archive, outdir = sys.argv[1], sys.argv[2]
    with open(archive, 'rb') as f:
        raw = f.read()
    try:
        with zipfile.ZipFile(archive) as z:
            entries = []
            for i, info in enumerate(z.infolist()):
                with z.open(info) as member, open(os.path.join(outdir, str(i)), 'wb') as out:
                    while True:
                        chunk = member.read(1 << 20)
                        if not chunk:
                            break
                        out.write(chunk)
                entries.append({
                    'name': info.filename,
                    'method': info.compress_type,
                    'flags': info.flag_bits,
                    'create_system': info.create_system,
                    'external_attr': info.external_attr,
                    'date_time': list(info.date_time),
                    'comment': info.comment.decode('utf-8', 'replace'),
                    'encrypted': bool(info.flag_bits & 1),
                    'file_size': info.file_size,
                    'header_offset': info.header_offset,
                    'central_extra_ids': extra_ids(info.extra),
                    'local': local_header(raw, info.header_offset),
                })
            result = {
                'file_size': len(raw),
                'eocd_offset': raw.rfind(b'PK\x05\x06'),
                'comment': z.comment.decode('utf-8', 'replace'),
                'entries': entries,
            }
    except (zipfile.BadZipFile, OSError, struct.error) as e:
        print(json.dumps({'error': str(e)}))
        return 1
    print(json.dumps(result))
    return 0


if __name__ == '__main__':
    sys.exit(main())
