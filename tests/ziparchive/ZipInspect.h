// Test support: what an independent zip reader (Python's zipfile, through zip_inspect.py) sees in an
// archive, with every entry's content read whole and CRC-checked by that reader, and kept unless asked not
// to (an entry of gigabytes).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Holds one entry as the reader reports it. Fields without the local prefix come from the central
// directory; local* fields come from the entry's local header. inspectZip sets every field from
// the reader's JSON, so a -1 default would only show a value that was never filled.
struct ZipEntryView {
  std::string name;
  int method = -1;
  unsigned flags = 0;
  int createSystem = -1;
  int createVersion = -1;
  uint32_t externalAttr = 0;
  std::vector<int> dateTime;  // year, month, day, hour, minute, second
  std::string comment;
  bool encrypted = false;
  uint32_t crc = 0;
  uint64_t compressSize = 0;
  uint64_t fileSize = 0;
  uint64_t readSize = 0;  // bytes the reader got out of the entry
  uint64_t headerOffset = 0;
  // Extra-field header IDs in order, such as 0x0001 for the Zip64 extended information field.
  std::vector<int> centralExtraIds;
  bool localSignatureOk = false;
  std::string localName;
  int localVersionNeeded = -1;
  int localMethod = -1;
  unsigned localFlags = 0;
  std::vector<int> localExtraIds;
  uint32_t localCrc = 0;
  uint64_t localCompressSize = 0;  // sizes from the Zip64 field where the header defers to it
  uint64_t localFileSize = 0;
  std::string content;  // empty when not kept

  // Searches only the local header's IDs; centralExtraIds is not consulted.
  bool localHasExtra(int id) const {
    for (int i : localExtraIds)
      if (i == id) return true;
    return false;
  }
};

// When readable is false, error says why and the other fields keep their defaults.
struct ZipView {
  bool readable = false;
  std::string error;
  size_t fileSize = 0;
  // Offset of the end-of-central-directory record; expectWholeFile requires it plus the record's
  // fixed 22 bytes to equal fileSize.
  long eocdOffset = -1;
  std::string comment;
  std::vector<ZipEntryView> entries;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }
};

// A file that cannot be opened yields an empty string.
inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

enum class EntryContent { kKept, kOnlyChecked };

// Runs the reader through the shell with popen, with the paths single-quoted, and parses its
// stdout as JSON. TF_PYTHON and TF_ZIP_INSPECT are macros supplied by the build. With kKept, a
// directory named after the archive plus ".inspect" is passed as well, and entry i's content is
// read from the file named i.
inline ZipView inspectZip(const std::filesystem::path& archive, EntryContent keep = EntryContent::kKept) {
  namespace fs = std::filesystem;
  ZipView view;
  fs::path outdir = archive.parent_path() / (archive.filename().string() + ".inspect");
  // Removed first, so content left by an earlier inspection of the same archive is never read
  // back.
  fs::remove_all(outdir);
  std::string command = std::string(TF_PYTHON) + " " + TF_ZIP_INSPECT + " '" + archive.string() + "'";
  if (keep == EntryContent::kKept) {
    fs::create_directories(outdir);
    command += " '" + outdir.string() + "'";
  }
  std::string output;
  // If popen fails, the output stays empty and becomes the "no answer" error below.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    ::pclose(pipe);
  }
  // The false argument makes a parse failure return a discarded value instead of throwing.
  nlohmann::json json = nlohmann::json::parse(output, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    view.error = "no answer from the reader: " + output;
    return view;
  }
  // The reader reports an archive it cannot read as an error object, so readable stays false.
  if (json.contains("error")) {
    view.error = json["error"].get<std::string>();
    return view;
  }
  view.readable = true;
  view.fileSize = json["file_size"].get<size_t>();
  view.eocdOffset = json["eocd_offset"].get<long>();
  view.comment = json["comment"].get<std::string>();
  // index follows the reader's entry order, which matches the names of the content files 0, 1, 2
  // and so on.
  size_t index = 0;
  for (const auto& e : json["entries"]) {
    ZipEntryView entry;
    entry.name = e["name"].get<std::string>();
    entry.method = e["method"].get<int>();
    entry.flags = e["flags"].get<unsigned>();
    entry.createSystem = e["create_system"].get<int>();
    entry.createVersion = e["create_version"].get<int>();
    entry.externalAttr = e["external_attr"].get<uint32_t>();
    entry.dateTime = e["date_time"].get<std::vector<int>>();
    entry.comment = e["comment"].get<std::string>();
    entry.encrypted = e["encrypted"].get<bool>();
    entry.crc = e["crc"].get<uint32_t>();
    entry.compressSize = e["compress_size"].get<uint64_t>();
    entry.fileSize = e["file_size"].get<uint64_t>();
    entry.readSize = e["read_size"].get<uint64_t>();
    entry.headerOffset = e["header_offset"].get<uint64_t>();
    entry.centralExtraIds = e["central_extra_ids"].get<std::vector<int>>();
    const auto& local = e["local"];
    entry.localSignatureOk = local["signature_ok"].get<bool>();
    entry.localName = local["name"].get<std::string>();
    entry.localVersionNeeded = local["version_needed"].get<int>();
    entry.localMethod = local["method"].get<int>();
    entry.localFlags = local["flags"].get<unsigned>();
    entry.localExtraIds = local["extra_ids"].get<std::vector<int>>();
    entry.localCrc = local["crc"].get<uint32_t>();
    entry.localCompressSize = local["compress_size"].get<uint64_t>();
    entry.localFileSize = local["file_size"].get<uint64_t>();
    // Under kOnlyChecked the content is left empty and the reader's CRC check is the only check of
    // the bytes.
    if (keep == EntryContent::kKept) entry.content = readWholeFile(outdir / std::to_string(index));
    ++index;
    view.entries.push_back(std::move(entry));
  }
  return view;
}
