/*
 * Parses a PE executable held in memory and answers questions about it: its header fields, the
 * DLLs it imports, its resources, icon directories, icon image sizes and version resource.
 * ParseImage (or LoadImage, which reads a file first) fills an Image with the file's bytes,
 * machine, subsystem, image base, data directories and section table. ImportedDlls, Resources and
 * ImportsBeyondTheSystem then read that Image, mapping relative virtual addresses to file offsets
 * through its sections. The icon and version parsers work on raw resource bytes such as Resource
 * data. Reads go through bounds-checked little-endian helpers, and every step returns an error
 * string that is empty on success.
 */
#include "tests/wine/pe_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace pe {

namespace {

// ---------------------------------------------------------------------------
// Bounds-checked little-endian reads
// ---------------------------------------------------------------------------

bool Fits(const std::vector<std::uint8_t>& bytes, std::uint64_t offset,
          std::uint64_t length) {
  // The offset is checked first so that `bytes.size() - offset` cannot wrap, and the sum `offset +
  // length` is never formed, since it could overflow for huge values. Example: with 10 bytes,
  // offset 8 and length 2 fit, but length 3 does not.
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

std::optional<std::uint16_t> U16(const std::vector<std::uint8_t>& bytes,
                                 std::uint64_t offset) {
  if (!Fits(bytes, offset, 2)) return std::nullopt;
  // Little-endian: the bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::optional<std::uint32_t> U32(const std::vector<std::uint8_t>& bytes,
                                 std::uint64_t offset) {
  if (!Fits(bytes, offset, 4)) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Unlike U16 and U32 there is no bounds check here, so the caller must already have proved that
// four bytes fit at `offset`.
std::uint32_t U32BigEndian(const std::vector<std::uint8_t>& bytes,
                           std::uint64_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) << 24 |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 3]);
}

// The file offset of a relative virtual address, through the section that
// holds it.
std::optional<std::uint64_t> FileOffset(const Image& image, std::uint32_t rva) {
  // The first section whose file-backed range holds the RVA wins. Example: a section at virtual
  // 0x1000 with rawSize 0x200 and rawOffset 0x400 maps RVA 0x1010 to offset 0x410, but RVA 0x1200
  // falls outside it.
  for (const Image::Section& section : image.sections) {
    // Only what the file holds: the zero-filled tail beyond rawSize has
    // no bytes to read.
    if (rva >= section.virtualAddress &&
        rva - section.virtualAddress < section.rawSize) {
      // Widened to 64 bits before adding, so rawOffset plus the distance into the section cannot
      // wrap.
      return static_cast<std::uint64_t>(section.rawOffset) +
             (rva - section.virtualAddress);
    }
  }
  return std::nullopt;
}

// A zero-terminated name at a relative virtual address.
std::optional<std::string> NameAt(const Image& image, std::uint32_t rva) {
  std::optional<std::uint64_t> offset = FileOffset(image, rva);
  if (!offset) return std::nullopt;
  // Returns nothing if the file ends before the terminating zero or the name grows past 4096
  // bytes, so a name is always complete and bounded.
  std::string name;
  for (std::uint64_t at = *offset; at < image.bytes.size(); ++at) {
    if (image.bytes[at] == 0) return name;
    name.push_back(static_cast<char>(image.bytes[at]));
    if (name.size() > 4096) break;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers
// ---------------------------------------------------------------------------

std::string ParseImage(std::vector<std::uint8_t> bytes, Image* image) {
  *image = Image{};
  // The bytes are moved in before any check, so even a failed parse leaves them in the image with
  // every other field reset; `b` refers to that stored copy.
  image->bytes = std::move(bytes);
  const std::vector<std::uint8_t>& b = image->bytes;
  // Requiring 64 bytes covers the DOS header up to its PE offset at 0x3c, which is why the next
  // line dereferences without a check.
  if (!Fits(b, 0, 64) || b[0] != 'M' || b[1] != 'Z') return "no MZ header";
  std::uint32_t pe = *U32(b, 0x3c);
  // 24 bytes cover the 4-byte signature and the 20-byte COFF header, which guards the unchecked
  // reads of machine, section count and optional header size below.
  if (!Fits(b, pe, 24) || b[pe] != 'P' || b[pe + 1] != 'E' || b[pe + 2] != 0 ||
      b[pe + 3] != 0) {
    return "no PE signature";
  }
  std::uint64_t coff = pe + 4;
  image->machine = *U16(b, coff);
  std::uint16_t sectionCount = *U16(b, coff + 2);
  std::uint16_t optionalSize = *U16(b, coff + 16);
  std::uint64_t optional = coff + 20;
  std::optional<std::uint16_t> magic = U16(b, optional);
  if (!magic) return "truncated optional header";
  std::uint64_t countAt;
  std::uint64_t directoriesAt;
  std::optional<std::uint32_t> baseLow;
  // It starts at 0 so a PE32 image, which has only a 32-bit base, gets a zero high half and passes
  // the null check below.
  std::optional<std::uint32_t> baseHigh = 0;
  if (*magic == 0x20b) {  // PE32+: a 64-bit image base
    countAt = optional + 108;
    directoriesAt = optional + 112;
    baseLow = U32(b, optional + 24);
    baseHigh = U32(b, optional + 28);
  } else if (*magic == 0x10b) {  // PE32
    countAt = optional + 92;
    directoriesAt = optional + 96;
    baseLow = U32(b, optional + 28);
  } else {
    return "unknown optional header magic";
  }
  // The subsystem field sits at offset 68 in both PE32 and PE32+, so one read serves both.
  std::optional<std::uint16_t> subsystem = U16(b, optional + 68);
  std::optional<std::uint32_t> directoryCount = U32(b, countAt);
  if (!subsystem || !directoryCount || !baseLow || !baseHigh ||
      directoriesAt > optional + optionalSize) {
    return "truncated optional header";
  }
  image->subsystem = *subsystem;
  image->imageBase = static_cast<std::uint64_t>(*baseHigh) << 32 | *baseLow;
  // Only as many 8-byte entries as fit in the declared optional header are read, even if the
  // stated count is larger. Example: a PE32 header of 224 bytes leaves (224 - 96) / 8 = 16
  // entries.
  std::uint64_t room = (optional + optionalSize - directoriesAt) / 8;
  std::uint64_t count = *directoryCount < room ? *directoryCount : room;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::optional<std::uint32_t> rva = U32(b, directoriesAt + 8 * i);
    std::optional<std::uint32_t> size = U32(b, directoriesAt + 8 * i + 4);
    if (!rva || !size) return "truncated data directories";
    image->directories.push_back({*rva, *size});
  }
  // The section table starts right after the optional header at its declared size, not after its
  // fixed layout.
  std::uint64_t sectionAt = optional + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i, sectionAt += 40) {
    if (!Fits(b, sectionAt, 40)) return "truncated section table";
    Image::Section section;
    const char* name = reinterpret_cast<const char*>(&b[sectionAt]);
    section.name.assign(name, name + 8);
    // A section name fills 8 bytes and has no terminator when all 8 are used, so it is cut at the
    // first zero if there is one.
    section.name.resize(section.name.find('\0') == std::string::npos
                            ? 8
                            : section.name.find('\0'));
    section.virtualSize = *U32(b, sectionAt + 8);
    section.virtualAddress = *U32(b, sectionAt + 12);
    section.rawSize = *U32(b, sectionAt + 16);
    section.rawOffset = *U32(b, sectionAt + 20);
    image->sections.push_back(section);
  }
  return "";
}

std::string LoadImage(const std::string& path, Image* image) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot open " + path;
  // Reads the whole file as raw bytes; the extra parentheses keep the declaration from parsing as
  // a function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  std::string error = ParseImage(std::move(bytes), image);
  // Errors gain the path as a prefix, so callers can tell which file failed.
  return error.empty() ? "" : path + ": " + error;
}

// ---------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------

std::string ImportedDlls(const Image& image, std::vector<std::string>* dlls) {
  // Cleared first, so on return the list holds only names found in this call, including those read
  // before an error.
  dlls->clear();
  // IMAGE_IMPORT_DESCRIPTOR: 20 bytes, the name's RVA at 12; a zero entry
  // ends the table. IMAGE_DELAYLOAD_DESCRIPTOR: 32 bytes, the name's RVA
  // at 4.
  struct Table {
    std::size_t directory;
    std::uint32_t entrySize;
    std::uint32_t nameAt;
  };
  // Directory 1 is the import table and 13 the delay-load table; a DLL named in both appears twice
  // in the output.
  for (Table table : {Table{1, 20, 12}, Table{13, 32, 4}}) {
    if (image.directories.size() <= table.directory) continue;
    const Image::Directory& directory = image.directories[table.directory];
    // A zero RVA means the table is absent, which is not an error.
    if (directory.rva == 0) continue;
    std::optional<std::uint64_t> at = FileOffset(image, directory.rva);
    if (!at) return "import table outside every section";
    // Walks fixed-size entries until one is entirely zero; each entry must fit in the file before
    // it is read.
    for (;; *at += table.entrySize) {
      if (!Fits(image.bytes, *at, table.entrySize)) {
        return "import table runs past the end of the file";
      }
      bool allZero = true;
      for (std::uint32_t i = 0; i < table.entrySize; ++i) {
        if (image.bytes[*at + i] != 0) allZero = false;
      }
      if (allZero) break;
      std::optional<std::string> name =
          NameAt(image, *U32(image.bytes, *at + table.nameAt));
      if (!name) return "import name outside the file";
      dlls->push_back(*name);
    }
  }
  return "";
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

std::string ToString(const ResourceId& id) {
  // A numeric id prints with a leading '#', so 5 becomes "#5"; a named id prints as is.
  if (const std::uint16_t* number = std::get_if<std::uint16_t>(&id)) {
    return "#" + std::to_string(*number);
  }
  return std::get<std::string>(id);
}

namespace {

// Carries the image, the resource directory's file offset, the output list and a counter across
// the recursive Walk calls.
struct ResourceWalk {
  const Image& image;
  std::uint64_t base;  // file offset of the resource directory
  std::vector<Resource>* resources;
  // Counts directories over the whole walk, so subdirectory offsets that form a cycle end the walk
  // after 10000 visits instead of recursing forever.
  int directoriesSeen = 0;

  // An entry's name or number: a name's offset has the high bit set and
  // points at a length-prefixed UTF-16 string.
  std::optional<ResourceId> Id(std::uint32_t field) {
    // With the high bit clear, the field is a number, and only its low 16 bits are kept.
    if ((field & 0x80000000u) == 0) {
      return ResourceId(static_cast<std::uint16_t>(field));
    }
    // Name offsets are relative to the start of the resource directory, not to the file.
    std::uint64_t at = base + (field & 0x7fffffffu);
    std::optional<std::uint16_t> length = U16(image.bytes, at);
    if (!length || !Fits(image.bytes, at + 2, 2ull * *length)) {
      return std::nullopt;
    }
    std::string name;
    for (std::uint16_t i = 0; i < *length; ++i) {
      std::uint16_t unit = *U16(image.bytes, at + 2 + 2ull * i);
      // Each UTF-16 unit outside ASCII becomes '?', so names are plain ASCII strings.
      name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return ResourceId(name);
  }

  // IMAGE_RESOURCE_DIRECTORY: 16 bytes, the named and the numbered entry
  // counts at 12 and 14, then 8-byte entries (id, offset; a subdirectory's
  // offset has the high bit set). Level 0 is the type, 1 the name, 2 the
  // language.
  std::string Walk(std::uint64_t offset, int level, Resource resource) {
    if (++directoriesSeen > 10000) return "resource directory loops";
    std::optional<std::uint16_t> named = U16(image.bytes, base + offset + 12);
    std::optional<std::uint16_t> numbered = U16(image.bytes, base + offset + 14);
    if (!named || !numbered) return "resource directory outside the file";
    // The named entries come first and the numbered ones follow in one array, so both counts are
    // walked in one loop.
    for (int i = 0; i < *named + *numbered; ++i) {
      std::uint64_t entry = base + offset + 16 + 8ull * i;
      std::optional<std::uint32_t> idField = U32(image.bytes, entry);
      std::optional<std::uint32_t> target = U32(image.bytes, entry + 4);
      if (!idField || !target) return "resource entry outside the file";
      std::optional<ResourceId> id = Id(*idField);
      if (!id) return "resource name outside the file";
      bool subdirectory = (*target & 0x80000000u) != 0;
      // `resource` is a copy per call, so each branch carries its own type and name down, and a
      // later sibling simply overwrites them.
      if (level == 0) resource.type = *id;
      if (level == 1) resource.name = *id;
      if (level == 2) {
        if (subdirectory) return "resource tree deeper than three levels";
        // Only a numeric language id is kept; a named language entry gets language 0.
        resource.language = std::get_if<std::uint16_t>(&*id) != nullptr
                                ? std::get<std::uint16_t>(*id)
                                : 0;
        std::string error = Leaf(*target, resource);
        if (!error.empty()) return error;
        continue;
      }
      // At levels 0 and 1 every entry must lead to a subdirectory; leaves are accepted only at
      // level 2.
      if (!subdirectory) return "resource leaf above the language level";
      // The high bit only marks a subdirectory, so it is masked off to get the offset.
      std::string error = Walk(*target & 0x7fffffffu, level + 1, resource);
      if (!error.empty()) return error;
    }
    return "";
  }

  // IMAGE_RESOURCE_DATA_ENTRY: the data's RVA and size.
  std::string Leaf(std::uint32_t offset, Resource resource) {
    // The data entry's offset is relative to the resource base, but the data it names is found by
    // RVA through the sections.
    std::optional<std::uint32_t> rva = U32(image.bytes, base + offset);
    std::optional<std::uint32_t> size = U32(image.bytes, base + offset + 4);
    if (!rva || !size) return "resource data entry outside the file";
    std::optional<std::uint64_t> at = FileOffset(image, *rva);
    if (!at || !Fits(image.bytes, *at, *size)) {
      return "resource data outside the file";
    }
    resource.data.assign(image.bytes.begin() + *at,
                         image.bytes.begin() + *at + *size);
    resources->push_back(std::move(resource));
    return "";
  }
};

}  // namespace

std::string Resources(const Image& image, std::vector<Resource>* resources) {
  resources->clear();
  // Directory 2 is the resource table.
  if (image.directories.size() <= 2 || image.directories[2].rva == 0) {
    return "no resource directory";
  }
  std::optional<std::uint64_t> base = FileOffset(image, image.directories[2].rva);
  if (!base) return "resource directory outside every section";
  ResourceWalk walk{image, *base, resources};
  // The walk starts at offset 0 of the root directory at level 0; entries pushed before an error
  // stay in `resources`.
  return walk.Walk(0, 0, Resource{});
}

// ---------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------

namespace {

// GRPICONDIR and ICONDIR: reserved 0, type 1, count; then the entries,
// 14 bytes in a group (ending in a 16-bit id), 16 in a file (ending in a
// 32-bit offset).
std::string ParseIconDirectory(const std::vector<std::uint8_t>& data,
                               std::uint32_t entrySize,
                               std::vector<IconEntry>* entries) {
  entries->clear();
  std::optional<std::uint16_t> reserved = U16(data, 0);
  std::optional<std::uint16_t> type = U16(data, 2);
  std::optional<std::uint16_t> count = U16(data, 4);
  if (!reserved || !type || !count || *reserved != 0 || *type != 1) {
    return "not an icon directory";
  }
  // All entries are checked to fit before the loop, which is why the reads inside it are not
  // checked one by one.
  if (!Fits(data, 6, static_cast<std::uint64_t>(entrySize) * *count)) {
    return "icon directory truncated";
  }
  for (std::uint16_t i = 0; i < *count; ++i) {
    std::uint64_t at = 6 + static_cast<std::uint64_t>(entrySize) * i;
    IconEntry entry;
    // A stored width or height of 0 stands for 256, since one byte cannot hold 256.
    entry.width = data[at] == 0 ? 256 : data[at];
    entry.height = data[at + 1] == 0 ? 256 : data[at + 1];
    entry.bitCount = *U16(data, at + 6);
    entry.bytesInResource = *U32(data, at + 8);
    // A group entry ends in a 16-bit resource id at 12, a file entry in a 32-bit image offset at
    // the same place.
    entry.idOrOffset = entrySize == 14 ? *U16(data, at + 12) : *U32(data, at + 12);
    entries->push_back(entry);
  }
  return "";
}

}  // namespace

std::string ParseIconGroup(const std::vector<std::uint8_t>& data,
                           std::vector<IconEntry>* entries) {
  return ParseIconDirectory(data, 14, entries);
}

std::string ParseIconFile(const std::vector<std::uint8_t>& data,
                          std::vector<IconEntry>* entries) {
  return ParseIconDirectory(data, 16, entries);
}

std::string IconImageSize(const std::vector<std::uint8_t>& data,
                          ImageSize* size) {
  static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G',
                                               '\r', '\n', 0x1a, '\n'};
  // A PNG starts with its 8-byte signature, then the first chunk's length and its "IHDR" tag at
  // 12, then the width and height big-endian at 16 and 20, all within the 24 bytes checked.
  if (Fits(data, 0, 24) &&
      std::equal(pngSignature, pngSignature + 8, data.begin()) &&
      data[12] == 'I' && data[13] == 'H' && data[14] == 'D' && data[15] == 'R') {
    *size = {static_cast<int>(U32BigEndian(data, 16)),
             static_cast<int>(U32BigEndian(data, 20)), true};
    return "";
  }
  // BITMAPINFOHEADER: its size (40) first, then width and height.
  std::optional<std::uint32_t> headerSize = U32(data, 0);
  std::optional<std::uint32_t> width = U32(data, 4);
  std::optional<std::uint32_t> height = U32(data, 8);
  if (!headerSize || *headerSize != 40 || !width || !height) {
    return "neither a PNG nor a bitmap";
  }
  *size = {static_cast<int>(*width), static_cast<int>(*height / 2), false};
  return "";
}

// ---------------------------------------------------------------------------
// The version resource
// ---------------------------------------------------------------------------

namespace {

// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::vector<std::uint16_t>& units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    // A high surrogate followed by a low one forms one code point. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // Encodes by range in 1, 2, 3 or 4 bytes, with the top bits of the first byte giving the
    // length.
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | c >> 6));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | c >> 12));
      text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | c >> 18));
      text.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

// One node of the version resource's tree; every node has this form:
//
//   WORD  length        bytes of the node, its children included
//   WORD  valueLength   of the value: UTF-16 units for text, else bytes
//   WORD  type          1 text, 0 binary
//   WCHAR key[]         zero-terminated
//   ...   to a multiple of 4 bytes (from the resource's start)
//   ...   the value
//   ...   to a multiple of 4 bytes
//   ...   the children, each a node, up to `length`
struct VersionNode {
  std::string key;
  bool text = false;
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8. Offsets count from the start of
// `data`, so the data must begin at the resource's start.
std::uint64_t Aligned(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

std::string ParseVersionNode(const std::vector<std::uint8_t>& data, std::uint64_t at,
                             std::uint64_t limit, int depth, VersionNode* node,
                             std::uint64_t* end) {
  // Caps recursion at 8 levels, so deeply nested input cannot exhaust the stack.
  if (depth > 8) return "version resource nested too deep";
  std::optional<std::uint16_t> length = U16(data, at);
  std::optional<std::uint16_t> valueLength = U16(data, at + 2);
  std::optional<std::uint16_t> type = U16(data, at + 4);
  // A node needs at least its three header words and must end within its parent, which `limit`
  // marks.
  if (!length || !valueLength || !type || *length < 6 || at + *length > limit) {
    return "version resource node outside its parent";
  }
  std::uint64_t nodeEnd = at + *length;
  std::vector<std::uint16_t> key;
  std::uint64_t p = at + 6;
  for (;; p += 2) {
    // Every key unit must lie inside this node, so a key with no terminator fails instead of
    // reading into a sibling.
    std::optional<std::uint16_t> unit = p + 2 <= nodeEnd ? U16(data, p) : std::nullopt;
    if (!unit) return "version resource key runs past its node";
    if (*unit == 0) break;
    key.push_back(*unit);
  }
  node->key = Utf8(key);
  node->text = *type == 1;
  // Skips the terminating zero, then aligns to the value.
  p = Aligned(p + 2);
  // A text value's length counts UTF-16 units, so 5 units take 10 bytes; a binary value's length
  // counts bytes.
  std::uint64_t valueBytes = node->text ? 2ull * *valueLength : *valueLength;
  if (valueBytes > 0) {
    if (p + valueBytes > nodeEnd) return "version resource value runs past its node";
    node->value.assign(data.begin() + p, data.begin() + p + valueBytes);
    p = Aligned(p + valueBytes);
  }
  // Children are read while at least a node header still fits before the node's end; any shorter
  // tail is ignored.
  while (p + 6 <= nodeEnd) {
    VersionNode child;
    std::uint64_t childEnd;
    std::string error = ParseVersionNode(data, p, nodeEnd, depth + 1, &child, &childEnd);
    if (!error.empty()) return error;
    node->children.push_back(std::move(child));
    // Each child is aligned to 4 bytes before the next begins.
    p = Aligned(childEnd);
  }
  *end = nodeEnd;
  return "";
}

// A text value, up to its terminating zero.
std::string TextValue(const VersionNode& node) {
  std::vector<std::uint16_t> units;
  // Reads little-endian pairs up to the first zero unit; an odd trailing byte is ignored.
  for (std::size_t i = 0; i + 1 < node.value.size(); i += 2) {
    std::uint16_t unit = static_cast<std::uint16_t>(node.value[i] | node.value[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return Utf8(units);
}

}  // namespace

std::string ParseVersionInfo(const std::vector<std::uint8_t>& data, VersionInfo* info) {
  *info = VersionInfo{};
  VersionNode root;
  std::uint64_t end;
  // The root node may span the whole resource data.
  std::string error = ParseVersionNode(data, 0, data.size(), 0, &root, &end);
  if (!error.empty()) return error;
  if (root.key != "VS_VERSION_INFO") return "no VS_VERSION_INFO";
  // VS_FIXEDFILEINFO: signature, structure version, file version (MS, LS),
  // product version (MS, LS), flags mask, flags, OS, type, ...
  const std::vector<std::uint8_t>& fixed = root.value;
  // 52 bytes is the size of VS_FIXEDFILEINFO, which must open with its signature.
  if (fixed.size() < 52 || *U32(fixed, 0) != 0xFEEF04BDu) return "no VS_FIXEDFILEINFO";
  // Half 0 reads the high words at 8 and 16, half 1 the low words at 12 and 20. Example:
  // 0x00010002 at 8 gives fileVersion[0] = 1 and [1] = 2.
  for (int half = 0; half < 2; ++half) {
    std::uint32_t file = *U32(fixed, 8 + 4 * half);
    std::uint32_t product = *U32(fixed, 16 + 4 * half);
    info->fileVersion[2 * half] = static_cast<std::uint16_t>(file >> 16);
    info->fileVersion[2 * half + 1] = static_cast<std::uint16_t>(file);
    info->productVersion[2 * half] = static_cast<std::uint16_t>(product >> 16);
    info->productVersion[2 * half + 1] = static_cast<std::uint16_t>(product);
  }
  info->fileFlags = *U32(fixed, 28);
  info->fileOs = *U32(fixed, 32);
  info->fileType = *U32(fixed, 36);
  for (const VersionNode& block : root.children) {
    if (block.key == "StringFileInfo") {
      for (const VersionNode& table : block.children) {
        // Each string table is filed under its own key; a repeated table key merges into the same
        // map, and a repeated string key keeps the last value.
        std::map<std::string, std::string>& strings = info->strings[table.key];
        for (const VersionNode& string : table.children) {
          strings[string.key] = TextValue(string);
        }
      }
    } else if (block.key == "VarFileInfo") {
      for (const VersionNode& var : block.children) {
        if (var.key != "Translation") continue;
        // Each translation is one 32-bit value; a trailing part shorter than 4 bytes is ignored.
        for (std::size_t i = 0; i + 4 <= var.value.size(); i += 4) {
          info->translations.push_back(*U32(var.value, i));
        }
      }
    }
  }
  return "";
}

bool IsSystemDll(const std::string& dll) {
  static const std::set<std::string> systemDlls = {
      "kernel32.dll", "user32.dll",  "gdi32.dll",  "advapi32.dll",
      "shell32.dll",  "ole32.dll",   "ntdll.dll",  "msvcrt.dll",
      "ws2_32.dll",   "version.dll", "bcrypt.dll", "ucrtbase.dll",
      "crypt32.dll",
  };
  // Lowercases only ASCII letters, so "KERNEL32.DLL" matches while other bytes stay as they are.
  std::string name = dll;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // `rfind` from position 0 tests only for a prefix, so every API set name beginning with
  // "api-ms-win-" counts as a system DLL.
  return systemDlls.count(name) == 1 || name.rfind("api-ms-win-", 0) == 0;
}

std::string ImportsBeyondTheSystem(const Image& image) {
  std::vector<std::string> dlls;
  // An import-table error is returned as it is, in place of the list.
  if (std::string error = ImportedDlls(image, &dlls); !error.empty()) return error;
  if (dlls.empty()) return "no DLL imported";
  std::string beyond;
  for (const std::string& dll : dlls) {
    // Each DLL outside the system list adds one line, repeated if the DLL is imported twice; an
    // empty result means all imports are system DLLs.
    if (!IsSystemDll(dll)) beyond += dll + " is not a DLL of the system's\n";
  }
  return beyond;
}

}  // namespace pe
