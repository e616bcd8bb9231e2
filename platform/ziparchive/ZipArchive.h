// ZipArchive: writes a new zip archive from a list of files, streaming each file through deflate.
//
// createZipArchive(archivePath, filePaths) creates the archive at `archivePath` in place, from empty (an
// existing file there is truncated; no temporary file), and packs the files in list order:
//   - each entry is named by the file's last path component, the name flagged as UTF-8 (bit 11);
//   - deflate (method 8) at zlib's default level; no password, no archive or entry comment;
//   - every entry carries the Zip64 extended-information field, whatever its size;
//   - modification time (local time, DOS resolution of two seconds) and Unix permissions come from the
//     file; "version made by" names Unix, for entries of 4 GiB and more or placed past 4 GiB too.
// A file that cannot be opened for reading as a regular file (missing, unreadable, a directory, FIFO,
// socket or device) gets no entry, without blocking on it; the remaining files are still packed. A read
// error after an entry was begun ends that entry with what was read so far (it stays a well-formed entry
// with that content and CRC), the remaining files are still packed, and the packing fails: an archive
// that silently lacks part of a file is not a backup.
//
// Returns true only when the archive was created, every file was opened and its entry begun and written
// whole, and the archive was closed, with no write, seek or close error on the archive file along the
// way. On false the archive stays on disk as far as it was written (nothing at all when it could not be
// created).
//
// Memory does not grow with file size: each file is read and deflated in bounded chunks in one pass.
// The archive is written through our own file-function table, so every write and close error is seen
// whichever zip.h implementation sits underneath (some drop errors at close).
//
// Not modelled: reading or appending to archives, directories as entries, encryption, comments, data
// descriptors (the archive file is seekable, so sizes are written into the local headers).
// Thread-safe: calls share no state.
#pragma once

#include <string>
#include <vector>

bool createZipArchive(const std::string& archivePath, const std::vector<std::string>& filePaths);
