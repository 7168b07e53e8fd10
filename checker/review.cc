#include "checker/review.h"

#include <algorithm>

#include "checker/shown.h"
#include "platform/utf8.h"
#include "textio/bounded_text.h"

namespace checker {

namespace {

// ---------------------------------------------------------------------------
// The loader's view of a file, in editor lines
// ---------------------------------------------------------------------------

constexpr std::uint8_t endOfData = 26;
constexpr int maxEntries = 999;
constexpr std::size_t textCapacity = ShortText::capacity;
// A menu line is the key, " para descargar " and the name.
constexpr std::size_t menuLineHead = 17;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

struct FileView {
  std::string_view bytes;
  std::vector<EditorLine> lines;
  // The first byte 26 ends the data: the loader reads lines [0, readLines),
  // the last of them cut where the 26 stood when it stood inside it.
  int readLines = 0;
  int endOfDataLine = -1;  // the line of that byte 26, or -1
  std::size_t endOfDataColumn = 0;
  bool endOfDataLoses = false;  // more than line ends follow it

  std::size_t Offset(int line) const {
    return static_cast<std::size_t>(lines[static_cast<std::size_t>(line)].text.data() -
                                    bytes.data());
  }

  // The text of `line` as the loader sees it.
  std::string_view Text(int line) const {
    std::string_view text = lines[static_cast<std::size_t>(line)].text;
    if (line == endOfDataLine) text = text.substr(0, endOfDataColumn);
    return text;
  }

  // Its line end, none for a line cut by the end of the data.
  LineEnd End(int line) const {
    return line == endOfDataLine ? LineEnd::none
                                 : lines[static_cast<std::size_t>(line)].end;
  }

  int Lines() const { return static_cast<int>(lines.size()); }
};

FileView ViewOf(std::string_view bytes) {
  FileView view;
  view.bytes = bytes;
  view.lines = SplitEditorLines(bytes);
  view.readLines = view.Lines();
  std::size_t stop = bytes.find(static_cast<char>(endOfData));
  if (stop == std::string_view::npos) return view;
  view.endOfDataLoses =
      bytes.find_first_not_of("\r\n\x1A", stop) != std::string_view::npos;
  for (int line = 0; line < view.Lines(); ++line) {
    std::size_t start = view.Offset(line);
    if (stop >= start &&
        stop < start + view.lines[static_cast<std::size_t>(line)].text.size()) {
      view.endOfDataLine = line;
      view.endOfDataColumn = stop - start;
      view.readLines = stop == start ? line : line + 1;
      break;
    }
  }
  return view;
}

// One pass of the loader over the keys file: the key it took and the
// editor line it took it from. An empty line ended by LF or a lone CR gives
// the first byte of its line end as the key, and the skip to the next line
// then consumes the whole line after it.
struct KeyPass {
  int line;
  std::uint8_t key;
  bool takesNextLine;
};

std::vector<KeyPass> KeyPasses(const FileView& view) {
  std::vector<KeyPass> passes;
  int line = 0;
  while (line < view.readLines && static_cast<int>(passes.size()) < maxEntries) {
    std::string_view text = view.Text(line);
    LineEnd end = view.End(line);
    KeyPass pass{line, 0, false};
    if (!text.empty()) {
      pass.key = static_cast<std::uint8_t>(text[0]);
    } else {
      pass.key = end == LineEnd::lf ? 10 : 13;
      pass.takesNextLine = end == LineEnd::lf || end == LineEnd::cr;
    }
    passes.push_back(pass);
    line += pass.takesNextLine ? 2 : 1;
  }
  return passes;
}

// The line after the last one the passes consumed.
int LineAfter(const std::vector<KeyPass>& passes, std::size_t count) {
  if (count == 0) return 0;
  const KeyPass& last = passes[count - 1];
  return last.line + (last.takesNextLine ? 2 : 1);
}

// The texts of a names or paths file: one per line read, at most 999.
std::vector<std::string_view> TextLines(const FileView& view) {
  std::vector<std::string_view> texts;
  for (int line = 0; line < view.readLines && line < maxEntries; ++line) {
    texts.push_back(view.Text(line));
  }
  return texts;
}

std::string_view Stored(std::string_view text) { return text.substr(0, textCapacity); }

// ---------------------------------------------------------------------------
// Words
// ---------------------------------------------------------------------------

std::string Number(std::size_t value) { return std::to_string(value); }

// "la entrada 5", "las entradas 5 y 6", "las entradas 5 a 9".
std::string EntryRange(std::size_t first, std::size_t last) {
  if (first == last) return "la entrada " + Number(first);
  if (last == first + 1) return "las entradas " + Number(first) + " y " + Number(last);
  return "las entradas " + Number(first) + " a " + Number(last);
}

// `singular` for one, else `plural`.
std::string Agreeing(std::size_t count, std::string_view singular,
                     std::string_view plural) {
  return std::string(count == 1 ? singular : plural);
}

std::string Entries(std::size_t count) {
  return Number(count) + Agreeing(count, " entrada", " entradas");
}

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) return "la línea " + Number(first);
  return "las líneas " + Number(first) + " a " + Number(last);
}

// A list of entry numbers as ranges: "1 a 7, 9 y 12".
std::string EntryList(const std::vector<int>& entries) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    if (j == i) {
      parts.push_back(Number(static_cast<std::size_t>(entries[i])));
    } else if (j == i + 1) {
      parts.push_back(Number(static_cast<std::size_t>(entries[i])));
      parts.push_back(Number(static_cast<std::size_t>(entries[j])));
    } else {
      parts.push_back(Number(static_cast<std::size_t>(entries[i])) + " a " +
                      Number(static_cast<std::size_t>(entries[j])));
    }
    i = j + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " y " : ", ";
    out += parts[i];
  }
  return out;
}

std::string Quoted(std::string_view bytes) { return "«" + ShownText(bytes) + "»"; }

// What a key is, in words, for a key the prompt cannot take.
bool KeyCanBeTyped(std::uint8_t key) { return key == 13 || (key >= 32 && key != 127); }

bool IsControlByte(std::uint8_t byte) { return byte < 32 || byte == 127; }

// The UTF-8 character at the front of `bytes`, when there is one of two or
// more bytes.
bool StartsWithUtf8Character(std::string_view bytes, int* length) {
  if (bytes.empty()) return false;
  auto decoded = platform::DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  if (decoded.kind != platform::Utf8Kind::character || decoded.length < 2) return false;
  *length = decoded.length;
  return true;
}

// True for text with bytes above 127 that all form UTF-8 characters: text
// written in UTF-8, which the console shows byte by byte as Windows-1252.
bool WrittenInUtf8(std::string_view bytes) {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    auto decoded =
        platform::DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data() + i),
                             static_cast<int>(bytes.size() - i));
    if (decoded.kind != platform::Utf8Kind::character) return false;
    if (decoded.length > 1) wide = true;
    i += static_cast<std::size_t>(decoded.length);
  }
  return wide;
}

// The UTF-8 text itself, for a message (control bytes escaped).
std::string AsUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    auto decoded =
        platform::DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data() + i),
                             static_cast<int>(bytes.size() - i));
    if (decoded.length == 1) {
      out += ShownText(bytes.substr(i, 1));
    } else {
      out.append(bytes.substr(i, static_cast<std::size_t>(decoded.length)));
    }
    i += static_cast<std::size_t>(decoded.length);
  }
  return out;
}

// The row the program shows for one menu line, in a window wide enough that
// nothing wraps: what its control bytes make of it.
std::string ShownMenuRow(std::uint8_t key, std::string_view name) {
  MenuPicture picture = DrawMenu({{key, std::string(name)}}, ConsoleSize{300, 4});
  std::string row = picture.rows[0];
  if (key == 10) row = picture.rows[1];
  row.erase(row.find_last_not_of(' ') + 1);
  std::string shown;
  for (char c : row) shown += CellGlyph(static_cast<std::uint8_t>(c));
  return "«" + shown + "»";
}

// ---------------------------------------------------------------------------
// The review
// ---------------------------------------------------------------------------

class Reviewer {
 public:
  explicit Reviewer(const ReviewInput& input)
      : input_(input),
        keysView_(ViewOf(input.files[keysFile])),
        namesView_(ViewOf(input.files[namesFile])),
        pathsView_(ViewOf(input.files[pathsFile])),
        passes_(KeyPasses(keysView_)),
        names_(TextLines(namesView_)),
        paths_(TextLines(pathsView_)),
        count_(input.entries.size()) {}

  std::vector<Finding> Run() {
    CompareWithLoader();
    ReviewEndsOfData();
    ReviewKeys();
    ReviewNames();
    ReviewPaths();
    ReviewDuplicateKeys();
    ReviewMenuHeight();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
    return findings_;
  }

 private:
  void Add(int file, std::size_t line, std::string message) {
    findings_.push_back(Finding{file, static_cast<int>(line), std::move(message)});
  }

  void AddUnexplained(int file, std::size_t line, std::string message) {
    Add(file, line, std::move(message));
    findings_.back().unexplained = true;
  }

  // The key line of entry `entry` (1-based), or the line after the last
  // one read for an entry the keys ran out before.
  std::size_t KeyLine(std::size_t entry) const {
    if (entry <= passes_.size())
      return static_cast<std::size_t>(passes_[entry - 1].line) + 1;
    return static_cast<std::size_t>(LineAfter(passes_, passes_.size())) + 1;
  }

  std::uint8_t ExpectedKey(std::size_t i) const {
    return i < passes_.size() ? passes_[i].key : 0;
  }

  // The loader is the truth; the rules above only explain it. Where they
  // do not give what it loaded, that is said, and the loaded values stand.
  void CompareWithLoader() {
    if (paths_.size() != count_) {
      AddUnexplained(pathsFile, 1,
                     "el programa carga " + Entries(count_) +
                         ", pero las líneas de 3.zvd dan " + Number(paths_.size()) +
                         "; el revisor no sabe por qué");
    }
    for (std::size_t i = 0; i < count_; ++i) {
      const LoadedEntry& loaded = input_.entries[i];
      std::string entry = "la entrada " + Number(i + 1);
      if (loaded.key != ExpectedKey(i)) {
        AddUnexplained(keysFile, KeyLine(i + 1),
                       entry + ": el programa lee la tecla " + ShownKey(loaded.key) +
                           ", donde el revisor esperaba " + ShownKey(ExpectedKey(i)));
      }
      std::string_view name = i < names_.size() ? Stored(names_[i]) : std::string_view();
      if (loaded.name != name) {
        AddUnexplained(namesFile, i + 1,
                       entry + ": el programa lee el nombre " + Quoted(loaded.name) +
                           ", donde el revisor esperaba " + Quoted(name));
      }
      std::string_view path = i < paths_.size() ? Stored(paths_[i]) : std::string_view();
      if (loaded.path != path) {
        AddUnexplained(pathsFile, i + 1,
                       entry + ": el programa lee la ruta " + Quoted(loaded.path) +
                           ", donde el revisor esperaba " + Quoted(path));
      }
    }
  }

  void ReviewEndsOfData() {
    const FileView* views[3] = {&keysView_, &namesView_, &pathsView_};
    for (int file = 0; file < 3; ++file) {
      const FileView& view = *views[file];
      if (view.endOfDataLine < 0 || !view.endOfDataLoses) continue;
      std::string message =
          "un byte 26 (Ctrl-Z) termina aquí el archivo para el programa, que no lee "
          "nada de lo que le sigue";
      std::string_view kept = view.Text(view.endOfDataLine);
      if (!kept.empty()) message += " (de esta línea sólo cuenta " + Quoted(kept) + ")";
      Add(file, static_cast<std::size_t>(view.endOfDataLine) + 1, message);
    }
  }

  // --- 1.zvd --------------------------------------------------------------

  void ReviewKeys() {
    bool bom = keysView_.bytes.substr(0, 3) == byteOrderMark;
    std::size_t shown = std::min(passes_.size(), count_);
    for (std::size_t i = 0; i < shown; ++i) {
      const KeyPass& pass = passes_[i];
      std::size_t entry = i + 1;
      std::size_t line = static_cast<std::size_t>(pass.line) + 1;
      std::string_view text = keysView_.Text(pass.line);
      if (text.empty()) {
        ReviewEmptyKeyLine(entry, pass);
        continue;
      }
      if (i == 0 && bom) {
        std::string message =
            "el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
            "enseña: la tecla de la entrada 1 es 'ï'";
        if (text.size() > 3) {
          message += ", no " + ShownKey(static_cast<std::uint8_t>(text[3]));
        }
        Add(keysFile, line, message);
        continue;
      }
      int length = 0;
      if (StartsWithUtf8Character(text, &length)) {
        Add(keysFile, line,
            "la tecla de la entrada " + Number(entry) + " está escrita en UTF-8 (" + "«" +
                std::string(text.substr(0, static_cast<std::size_t>(length))) +
                "»): el programa toma sólo su primer byte, que el menú muestra como " +
                ShownKey(pass.key) + " y que esa tecla no escribe");
        continue;
      }
      if (text.size() > 1) {
        Add(keysFile, line,
            "la línea dice " + Quoted(text) + ", pero la tecla de la entrada " +
                Number(entry) + " es sólo su primer byte, " + ShownKey(pass.key) +
                "; el resto no cuenta");
      }
      if (pass.key == 0) {
        Add(keysFile, line,
            "la entrada " + Number(entry) +
                " no se puede elegir: su tecla es el byte 0, que no se escribe");
      } else if (IsControlByte(pass.key)) {
        Add(keysFile, line,
            "la entrada " + Number(entry) + " no se puede elegir: su tecla " +
                ShownKey(pass.key) +
                " es un byte de control, que no se escribe en el indicador (el menú "
                "muestra «" +
                CellGlyph(pass.key) + "»)");
      }
    }

    std::size_t lineAfter = static_cast<std::size_t>(LineAfter(passes_, shown));
    if (passes_.size() < count_) {
      Add(keysFile, lineAfter + 1,
          "faltan teclas: 1.zvd da " + Number(passes_.size()) + " y 3.zvd tiene " +
              Entries(count_) + ": " + EntryRange(passes_.size() + 1, count_) +
              Agreeing(count_ - passes_.size(),
                       " sale sin tecla en el menú y no se puede elegir",
                       " salen sin tecla en el menú y no se pueden elegir"));
    }
    ReviewExtraLines(keysFile, keysView_, lineAfter);
  }

  void ReviewEmptyKeyLine(std::size_t entry, const KeyPass& pass) {
    std::size_t line = static_cast<std::size_t>(pass.line) + 1;
    if (!pass.takesNextLine) {
      Add(keysFile, line,
          "línea vacía: la tecla de la entrada " + Number(entry) +
              " es el retorno de carro (CR); el menú la muestra sin tecla y sólo se "
              "elige pulsando ENTER sin escribir nada");
      return;
    }
    bool lf = keysView_.End(pass.line) == LineEnd::lf;
    std::string message = std::string("línea vacía terminada en ") +
                          (lf ? "LF" : "CR sin LF") + ": la entrada " + Number(entry);
    message +=
        lf ? " toma el salto de línea (LF) como tecla, que no se escribe en el indicador"
           : " toma el retorno de carro (CR) como tecla: el menú la muestra sin "
             "tecla y sólo se elige pulsando ENTER sin escribir nada";
    int next = pass.line + 1;
    if (next < keysView_.readLines) {
      std::string_view lost = keysView_.Text(next);
      message += "; la línea " + Number(static_cast<std::size_t>(next) + 1);
      if (!lost.empty()) {
        message += " (tecla " + ShownKey(static_cast<std::uint8_t>(lost[0])) + ")";
      }
      message += " se pierde con ella";
    }
    if (entry < count_ && entry < passes_.size()) {
      const KeyPass& after = passes_[entry];
      message +=
          ", y de la entrada " + Number(entry + 1) +
          " en adelante cada tecla es la de una línea más abajo: " + ShownKey(after.key) +
          ", escrita en la línea " + Number(static_cast<std::size_t>(after.line) + 1) +
          ", elige la entrada " + Number(entry + 1);
      if (entry < input_.entries.size()) {
        message += " (" + Quoted(input_.entries[entry].name) + ")";
      }
    }
    Add(keysFile, line, message);
  }

  // Lines from `firstUnused` (0-based) on that the loader read but no entry
  // shows.
  void ReviewExtraLines(int file, const FileView& view, std::size_t firstUnused) {
    std::size_t lines = static_cast<std::size_t>(view.readLines);
    if (lines <= firstUnused) return;
    std::string message = "sobran líneas: 3.zvd tiene " + Entries(count_) + " y " +
                          LineRange(firstUnused + 1, lines) + " de " + fileNames[file] +
                          Agreeing(lines - firstUnused, " no sale", " no salen") +
                          " nunca en el menú";
    if (lines > static_cast<std::size_t>(maxEntries) && file != keysFile) {
      message += " (el programa lee como mucho 999)";
    }
    Add(file, firstUnused + 1, message);
  }

  // --- 2.zvd --------------------------------------------------------------

  void ReviewNames() {
    bool bom = namesView_.bytes.substr(0, 3) == byteOrderMark;
    std::size_t shown = std::min(names_.size(), count_);
    for (std::size_t i = 0; i < shown; ++i) {
      std::size_t entry = i + 1;
      std::string_view full = names_[i];
      std::string_view name = Stored(full);
      std::uint8_t key = input_.entries[i].key;
      std::string intro = "la entrada " + Number(entry);
      if (i == 0 && bom) {
        Add(namesFile, 1,
            "el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
            "enseña: el nombre de la entrada 1 empieza en el menú por «ï»¿»");
      }
      if (name.empty()) {
        Add(namesFile, entry,
            intro + " no tiene nombre: el menú muestra " + Quoted(MenuLine(key, name)));
        continue;
      }
      std::size_t visible = MenuLine(key, name).size() - menuLineHead;
      if (full.size() > visible) {
        std::string message =
            "el nombre de " + intro + " tiene " + Number(full.size()) + " bytes y ";
        message +=
            full.size() > textCapacity
                ? "el programa guarda sólo los 255 primeros; el menú, que corta cada "
                  "línea a 255 bytes, muestra "
                : "la línea del menú pasa de 255 bytes y se corta: se ven ";
        message += "sólo los " + Number(visible) + " primeros, hasta " +
                   Quoted(full.substr(visible > 12 ? visible - 12 : 0,
                                      visible > 12 ? 12 : visible)) +
                   ", y se pierde " + Quoted(full.substr(visible));
        Add(namesFile, entry, message);
      }
      std::string_view written = i == 0 && bom ? name.substr(3) : name;
      if (WrittenInUtf8(written)) {
        Add(namesFile, entry,
            "el nombre de " + intro + " está escrito en UTF-8: el menú muestra " +
                Quoted(name) + " y no «" + AsUtf8(written) + "»");
      }
      if (std::any_of(name.begin(), name.end(), [](char c) {
            return IsControlByte(static_cast<std::uint8_t>(c));
          })) {
        Add(namesFile, entry,
            "el nombre de " + intro + " lleva bytes de control (" + Quoted(name) +
                "), que la consola no muestra como el archivo: el menú enseña " +
                ShownMenuRow(key, name));
      }
    }
    if (names_.size() < count_) {
      Add(namesFile, names_.size() + 1,
          "faltan nombres: 2.zvd da " + Number(names_.size()) + " y 3.zvd tiene " +
              Entries(count_) + ": " + EntryRange(names_.size() + 1, count_) +
              Agreeing(count_ - names_.size(), " sale", " salen") +
              " sin nombre en el menú");
    }
    ReviewExtraLines(namesFile, namesView_, shown);
  }

  // --- 3.zvd --------------------------------------------------------------

  void ReviewPaths() {
    if (count_ == 0) {
      Add(pathsFile, 1, "el catálogo no tiene entradas: el menú sale vacío");
    }
    if (count_ > 0 && pathsView_.bytes.substr(0, 3) == byteOrderMark) {
      Add(pathsFile, 1,
          "el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
          "enseña: la ruta de la entrada 1 empieza por esos tres bytes y se pide otra "
          "dirección");
    }
    for (std::size_t i = 0; i < count_ && i < paths_.size(); ++i) {
      std::size_t entry = i + 1;
      std::string_view full = paths_[i];
      std::string_view path = Stored(full);
      std::string intro = "la entrada " + Number(entry);
      if (path.empty()) {
        Add(pathsFile, entry,
            intro + " no tiene ruta: se descargaría la dirección base misma");
        continue;
      }
      if (full.size() > textCapacity) {
        Add(pathsFile, entry,
            "la ruta de " + intro + " tiene " + Number(full.size()) +
                " bytes y el programa usa sólo los 255 primeros: pide " + Quoted(path) +
                ", otra dirección");
      }
      const EntryChecks& checks = input_.checks[i];
      if (!checks.refusal.empty()) {
        Add(pathsFile, entry, intro + " no se puede descargar: " + checks.refusal);
        continue;
      }
      if (!checks.refusalBesidePrograms.empty()) {
        Add(pathsFile, entry,
            intro +
                " no se puede descargar cuando la carpeta de descargas es la del "
                "programa o la de wget (como al abrir catalogo.exe con doble clic): " +
                checks.refusalBesidePrograms);
      }
      std::string item = ItemPathOf(path);
      if (checks.item == ItemState::missing) {
        Add(pathsFile, entry,
            intro + " pide " + Quoted(item) + ", que no está en " +
                Quoted(input_.directory) + ": su descarga fallará");
      } else if (checks.item == ItemState::directory) {
        Add(pathsFile, entry,
            intro + " pide " + Quoted(item) + ", que en " + Quoted(input_.directory) +
                " es una carpeta y no un archivo");
      }
    }
    std::size_t lines = static_cast<std::size_t>(pathsView_.readLines);
    if (lines > static_cast<std::size_t>(maxEntries)) {
      Add(pathsFile, maxEntries + 1,
          "el archivo tiene " + Number(lines) +
              " líneas y el programa lee sólo las 999 primeras: " +
              LineRange(maxEntries + 1, lines) +
              Agreeing(lines - maxEntries, " no sale", " no salen") + " en el menú");
    }
  }

  // --- Across entries -----------------------------------------------------

  // Of entries with the same key, the scan keeps the last match.
  void ReviewDuplicateKeys() {
    for (std::size_t i = 0; i < count_; ++i) {
      std::uint8_t key = input_.entries[i].key;
      if (!KeyCanBeTyped(key)) continue;
      std::size_t chosen = i;
      for (std::size_t j = i + 1; j < count_; ++j) {
        if (input_.entries[j].key == key) chosen = j;
      }
      if (chosen == i) continue;
      Add(keysFile, KeyLine(i + 1),
          "la entrada " + Number(i + 1) + " no se puede elegir: la tecla " +
              ShownKey(key) + " es también de la entrada " + Number(chosen + 1) +
              ", que es la que se descarga");
    }
  }

  void ReviewMenuHeight() {
    std::vector<MenuEntryText> menu;
    for (const LoadedEntry& e : input_.entries) menu.push_back({e.key, e.name});
    MenuPicture picture = DrawMenu(menu, input_.console);
    MenuSight sight = SightOf(picture);
    if (sight.hidden.empty() && sight.partlyHidden.empty()) return;
    int first = !sight.hidden.empty() ? sight.hidden.front() : sight.partlyHidden.front();
    std::string size = Number(static_cast<std::size_t>(input_.console.columns)) + "x" +
                       Number(static_cast<std::size_t>(input_.console.rows));
    std::string message =
        "el menú no cabe en una consola de " + size + ": ocupa " +
        Number(static_cast<std::size_t>(picture.scrolledRows + picture.cursorRow + 1)) +
        " filas con el indicador, y ";
    if (!sight.hidden.empty()) {
      message += (sight.hidden.size() == 1 ? "la entrada " : "las entradas ") +
                 EntryList(sight.hidden) +
                 Agreeing(sight.hidden.size(), " se sale por arriba sin que se vea nunca",
                          " se salen por arriba sin que se vean nunca");
      if (!sight.partlyHidden.empty()) {
        message += ", y de " +
                   std::string(sight.partlyHidden.size() == 1 ? "la " : "las ") +
                   EntryList(sight.partlyHidden) + " sólo se ve el final";
      }
    } else {
      message +=
          "de " +
          std::string(sight.partlyHidden.size() == 1 ? "la entrada " : "las entradas ") +
          EntryList(sight.partlyHidden) + " sólo se ve el final";
    }
    Add(pathsFile, static_cast<std::size_t>(first), message);
  }

  const ReviewInput& input_;
  FileView keysView_;
  FileView namesView_;
  FileView pathsView_;
  std::vector<KeyPass> passes_;
  std::vector<std::string_view> names_;
  std::vector<std::string_view> paths_;
  std::size_t count_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<EditorLine> SplitEditorLines(std::string_view bytes) {
  std::vector<EditorLine> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    std::string_view text = bytes.substr(start, i - start);
    if (c == '\n') {
      lines.push_back({text, LineEnd::lf});
      i += 1;
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back({text, LineEnd::crlf});
      i += 2;
    } else {
      lines.push_back({text, LineEnd::cr});
      i += 1;
    }
    start = i;
  }
  if (start < bytes.size()) lines.push_back({bytes.substr(start), LineEnd::none});
  return lines;
}

std::string ItemPathOf(std::string_view path) {
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  // The server takes "base//x" as "base/x".
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && HexDigitValue(path[i + 1]) >= 0 &&
        HexDigitValue(path[i + 2]) >= 0) {
      decoded +=
          static_cast<char>(HexDigitValue(path[i + 1]) * 16 + HexDigitValue(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return decoded;
}

std::vector<Finding> Review(const ReviewInput& input) { return Reviewer(input).Run(); }

std::vector<std::string> DescribeMenu(const MenuPicture& picture) {
  std::string size = Number(static_cast<std::size_t>(picture.size.columns)) + "x" +
                     Number(static_cast<std::size_t>(picture.size.rows));
  std::vector<std::string> lines;
  lines.push_back("Menú en una consola de " + size + ", tras borrar la pantalla:");
  std::size_t width = Number(picture.rows.size()).size();
  for (std::size_t r = 0; r < picture.rows.size(); ++r) {
    std::string number = Number(r + 1);
    std::string line(width - number.size(), ' ');
    line += number + " |";
    std::string_view row = picture.rows[r];
    row = row.substr(0, row.find_last_not_of(' ') + 1);
    for (char c : row) line += CellGlyph(static_cast<std::uint8_t>(c));
    lines.push_back(line);
  }
  MenuSight sight = SightOf(picture);
  if (sight.hidden.empty() && sight.partlyHidden.empty()) {
    lines.push_back("Se ven todas las entradas.");
    return lines;
  }
  std::string out = "Se salen por arriba y no se ven:";
  if (!sight.hidden.empty()) {
    out += std::string(sight.hidden.size() == 1 ? " la entrada " : " las entradas ") +
           EntryList(sight.hidden);
  }
  if (!sight.partlyHidden.empty()) {
    out +=
        std::string(sight.hidden.empty() ? " el principio de " : "; el principio de ") +
        (sight.partlyHidden.size() == 1 ? "la entrada " : "las entradas ") +
        EntryList(sight.partlyHidden);
  }
  lines.push_back(out + ".");
  return lines;
}

std::string FormatFinding(const Finding& finding) {
  return std::string(fileNames[finding.file]) + ":" + std::to_string(finding.line) +
         ": " + finding.message;
}

std::string Summary(std::size_t findings, std::size_t entries) {
  std::string out = "Catálogo de " + std::to_string(entries) +
                    (entries == 1 ? " entrada: " : " entradas: ");
  if (findings == 0) return out + "sin avisos.";
  return out + std::to_string(findings) + (findings == 1 ? " aviso." : " avisos.");
}

}  // namespace checker
