/*
 * Compares a catalogue's three files, as read from disk, with what the program's loader loaded,
 * and turns what the user would notice into findings tied to a file and line. Reviewer builds
 * views of the three files once, along with the loader account: key passes and name and path
 * lines. Run then calls the checks in a fixed order, each adding to findings_. A stable sort at
 * the end orders findings by file, then line, and keeps the order the checks added them within a
 * line. Review, FormatFinding and Summary are what main calls.
 */
#include "checker/review.h"

#include <algorithm>

#include "app/rules.h"
#include "checker/download.h"
#include "checker/loader_account.h"
#include "checker/menu.h"
#include "checker/shown.h"
#include "checker/wording.h"

namespace checker {

namespace {

// The three bytes of the UTF-8 byte order mark, matched only at the start of a file.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view byteOrderMarkHead =
    "el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no enseña: ";

// file is 0, 1 or 2 and indexes catalogueFileNames, as keysFile, namesFile and pathsFile do.
std::string FileName(int file) { return catalogueFileNames[file]; }

bool StartsWithByteOrderMark(const FileView& view) {
  return view.bytes.substr(0, byteOrderMark.size()) == byteOrderMark;
}

// A key the prompt can take: the line editor gives the first byte typed,
// or CR for an empty line.
bool KeyCanBeTyped(std::uint8_t key) { return key == '\r' || !IsControlByte(key); }

// "1048576 bytes (1 MiB)"; the MiB only for a whole number of them.
std::string Bytes(std::uint64_t count) {
  // Example: a count of exactly two mebibytes gets " (2 MiB)" added, while 1000 gets nothing. Zero
  // never gets the MiB part.
  constexpr std::uint64_t mebibyte = 1024 * 1024;
  std::string out = Number(static_cast<std::size_t>(count)) + " bytes";
  if (count > 0 && count % mebibyte == 0) {
    out += " (" + Number(static_cast<std::size_t>(count / mebibyte)) + " MiB)";
  }
  return out;
}

bool HoldsControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return IsControlByte(static_cast<std::uint8_t>(c)); });
}

// input_ is a reference, so a Reviewer must not outlive its ReviewInput. Review builds and runs
// one within a single expression.
class Reviewer {
 public:
  // The three views are declared before passes_, names_ and paths_. They are therefore built
  // first, and those members can be computed from them.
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
    ReviewFileSizes();
    ReviewEndsOfData();
    ReviewKeys();
    ReviewNames();
    ReviewPaths();
    ReviewDuplicateKeys();
    // The sort is stable, so findings on the same line keep the order of the checks above. For
    // example, a loader disagreement stays ahead of a key finding on the same line.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
    return findings_;
  }

 private:
  // Lines are 1-based here; callers add 1 to the 0-based lines of the views.
  void Add(int file, std::size_t line, std::string message) {
    findings_.push_back(Finding{file, static_cast<int>(line), std::move(message)});
  }

  void AddUnexplained(int file, std::size_t line, std::string message) {
    Add(file, line, std::move(message));
    // Marks a point where the account does not match the loader, as opposed to a plain finding
    // about the catalogue.
    findings_.back().unexplained = true;
  }

  // The key line of entry `entry` (1-based), or the line after the last
  // one read for an entry the keys ran out before.
  std::size_t KeyLine(std::size_t entry) const {
    // A key pass holds a 0-based line, hence the + 1. Example: with 2 passes, entry 3 gets the
    // line after pass 2's line. entry must be at least 1.
    if (entry <= passes_.size())
      return static_cast<std::size_t>(passes_[entry - 1].line) + 1;
    return static_cast<std::size_t>(LineAfter(passes_, passes_.size())) + 1;
  }

  std::uint8_t ExpectedKey(std::size_t i) const {
    // Entries past the last key pass expect key 0. A loaded key of 0 for such an entry raises no
    // disagreement.
    return i < passes_.size() ? passes_[i].key : 0;
  }

  // --- The loader against its account --------------------------------------

  // The loader is the truth; the account only explains it. Where it does
  // not give what the loader loaded, that is said, and the loaded values
  // stand.
  void CompareWithLoader() {
    if (paths_.size() != count_) {
      AddUnexplained(pathsFile, 1,
                     "el programa carga " + Entries(count_) + ", pero las líneas de " +
                         FileName(pathsFile) + " dan " + Number(paths_.size()) +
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
      // A name line the account lacks is expected to be empty, so a loaded non-empty name for it
      // is reported.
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

  // A file over catalogueFileLimit: the program's fetch of it fails, and
  // with it the whole catalogue. Said at the line where the file passes
  // the limit.
  void ReviewFileSizes() {
    const FileView* views[3] = {&keysView_, &namesView_, &pathsView_};
    for (int file = 0; file < 3; ++file) {
      const FileView& view = *views[file];
      // The limit itself is allowed. LineOf is asked for the byte at offset catalogueFileLimit,
      // the first byte past it.
      if (view.bytes.size() <= catalogueFileLimit) continue;
      int line = view.LineOf(static_cast<std::size_t>(catalogueFileLimit));
      Add(file, static_cast<std::size_t>(line) + 1,
          "el archivo tiene " + Number(view.bytes.size()) + " bytes y en esta línea " +
              "pasa de " + Bytes(catalogueFileLimit) +
              ", lo más que el programa acepta en un archivo del catálogo: rechaza "
              "el catálogo entero y termina (el programa muestra «" +
              std::string(catalogueFailedMessage) + "»)");
    }
  }

  void ReviewEndsOfData() {
    const FileView* views[3] = {&keysView_, &namesView_, &pathsView_};
    for (int file = 0; file < 3; ++file) {
      const FileView& view = *views[file];
      // A negative endOfDataLine means the file has no such byte. endOfDataLoses false means the
      // byte cuts nothing off, and neither case is reported.
      if (view.endOfDataLine < 0 || !view.endOfDataLoses) continue;
      std::string message =
          "un byte " + Number(endOfDataByte) +
          " (Ctrl-Z) termina aquí el archivo para el programa, que no lee nada de "
          "lo que le sigue";
      std::string_view kept = view.Text(view.endOfDataLine);
      // Only the part of the line before the byte is quoted. It is left out when that part is
      // empty.
      if (!kept.empty()) message += " (de esta línea sólo cuenta " + Quoted(kept) + ")";
      Add(file, static_cast<std::size_t>(view.endOfDataLine) + 1, message);
    }
  }

  // Lines from `firstUnused` (0-based) on that the loader read but no entry
  // shows.
  void ReviewExtraLines(int file, const FileView& view, std::size_t firstUnused) {
    auto lines = static_cast<std::size_t>(view.readLines);
    if (lines <= firstUnused) return;
    std::string message = "sobran líneas: " + FileName(pathsFile) + " tiene " +
                          Entries(count_) + " y " + LineRange(firstUnused + 1, lines) +
                          " de " + FileName(file) +
                          Agreeing(lines - firstUnused, " no sale", " no salen") +
                          " nunca en el menú";
    // The loader's read limit is noted only for the names and paths files.
    if (lines > static_cast<std::size_t>(catalogueEntryLimit) && file != keysFile) {
      message += " (el programa lee como mucho " +
                 Number(static_cast<std::size_t>(catalogueEntryLimit)) + ")";
    }
    Add(file, firstUnused + 1, message);
  }

  // --- 1.zvd ---------------------------------------------------------------

  void ReviewKeys() {
    std::size_t shown = std::min(passes_.size(), count_);
    for (std::size_t i = 0; i < shown; ++i) ReviewKey(i + 1, passes_[i]);
    // An empty key line may also take the next line, so the lines used are not simply shown. The
    // line after the last pass used is where the unused key lines begin.
    auto lineAfter = static_cast<std::size_t>(LineAfter(passes_, shown));
    if (passes_.size() < count_) {
      Add(keysFile, lineAfter + 1,
          "faltan teclas: " + FileName(keysFile) + " da " + Number(passes_.size()) +
              " y " + FileName(pathsFile) + " tiene " + Entries(count_) + ": " +
              EntryRange(passes_.size() + 1, count_) +
              Agreeing(count_ - passes_.size(),
                       " sale sin tecla en el menú y no se puede elegir",
                       " salen sin tecla en el menú y no se pueden elegir"));
    }
    ReviewExtraLines(keysFile, keysView_, lineAfter);
  }

  // The key line of entry `entry` (1-based), which the loader took in
  // `pass`.
  void ReviewKey(std::size_t entry, const KeyPass& pass) {
    auto line = static_cast<std::size_t>(pass.line) + 1;
    std::string_view text = keysView_.Text(pass.line);
    // An empty line is judged by its own rules, since its key is a line-end byte.
    if (text.empty()) {
      ReviewEmptyKeyLine(entry, pass);
      return;
    }
    // The mark can only be at the start of the file, so only entry 1 is affected; the key becomes
    // the mark's first byte.
    if (entry == 1 && StartsWithByteOrderMark(keysView_)) {
      std::string message =
          std::string(byteOrderMarkHead) + "la tecla de la entrada 1 es 'ï'";
      // A byte after the mark is what the writer meant as the key, so it is named.
      if (text.size() > byteOrderMark.size()) {
        auto written = static_cast<std::uint8_t>(text[byteOrderMark.size()]);
        message += ", no " + ShownKey(written);
      }
      Add(keysFile, line, message);
      return;
    }
    // length is the size of a UTF-8 character at the front, or 0 when there is none. The loader
    // keeps only the first of its bytes.
    if (int length = Utf8CharacterAtFront(text); length > 0) {
      Add(keysFile, line,
          "la tecla de la entrada " + Number(entry) + " está escrita en UTF-8 («" +
              std::string(text.substr(0, static_cast<std::size_t>(length))) +
              "»): el programa toma sólo su primer byte, que el menú muestra como " +
              ShownKey(pass.key) + " y que esa tecla no escribe");
      return;
    }
    // More than one byte on the line: only the first is the key.
    if (text.size() > 1) {
      Add(keysFile, line,
          "la línea dice " + Quoted(text) + ", pero la tecla de la entrada " +
              Number(entry) + " es sólo su primer byte, " + ShownKey(pass.key) +
              "; el resto no cuenta");
    }
    ReviewUntypableKey(entry, line, pass.key);
  }

  // A key byte that no key of the keyboard writes at the prompt.
  void ReviewUntypableKey(std::size_t entry, std::size_t line, std::uint8_t key) {
    std::string intro = "la entrada " + Number(entry) + " no se puede elegir: su tecla ";
    // Key 0 gets its own wording. Other control bytes name the cell glyph the menu shows, and
    // printable keys add nothing here.
    if (key == 0) {
      Add(keysFile, line, intro + "es el byte 0, que no se escribe");
    } else if (IsControlByte(key)) {
      Add(keysFile, line,
          intro + ShownKey(key) +
              " es un byte de control, que no se escribe en el indicador (el menú "
              "muestra «" +
              CellGlyph(key) + "»)");
    }
  }

  void ReviewEmptyKeyLine(std::size_t entry, const KeyPass& pass) {
    auto line = static_cast<std::size_t>(pass.line) + 1;
    // When the pass did not take the next line, the key is CR.
    if (!pass.takesNextLine) {
      Add(keysFile, line,
          "línea vacía: la tecla de la entrada " + Number(entry) +
              " es el retorno de carro (CR); el menú la muestra sin tecla y sólo se "
              "elige pulsando ENTER sin escribir nada");
      return;
    }
    // What ended the empty line decides the key: LF, or a CR with no LF after it.
    bool lf = keysView_.End(pass.line) == LineEnd::lf;
    std::string message = std::string("línea vacía terminada en ") +
                          (lf ? "LF" : "CR sin LF") + ": la entrada " + Number(entry);
    message +=
        lf ? " toma el salto de línea (LF) como tecla, que no se escribe en el indicador"
           : " toma el retorno de carro (CR) como tecla: el menú la muestra sin "
             "tecla y sólo se elige pulsando ENTER sin escribir nada";
    int next = pass.line + 1;
    // The line taken along is named when the loader read it. Its first byte is shown as the key it
    // would have given.
    if (next < keysView_.readLines) {
      std::string_view lost = keysView_.Text(next);
      message += "; la línea " + Number(static_cast<std::size_t>(next) + 1);
      if (!lost.empty()) {
        message += " (tecla " + ShownKey(static_cast<std::uint8_t>(lost[0])) + ")";
      }
      message += " se pierde con ella";
    }
    Add(keysFile, line, message + KeysShiftedAfter(entry));
  }

  // After an empty key line that took the next line along, each later
  // entry's key is written a line further down than its entry: said from
  // the entry after `entry` on, or empty when there is none.
  std::string KeysShiftedAfter(std::size_t entry) const {
    // entry is 1-based, so passes_[entry] is the pass of the next entry. The guard returns empty
    // when there is no next entry or no pass for it.
    if (entry >= count_ || entry >= passes_.size()) return "";
    const KeyPass& after = passes_[entry];
    std::string clause =
        ", y de la entrada " + Number(entry + 1) +
        " en adelante cada tecla es la de una línea más abajo: " + ShownKey(after.key) +
        ", escrita en la línea " + Number(static_cast<std::size_t>(after.line) + 1) +
        ", elige la entrada " + Number(entry + 1);
    if (entry < input_.entries.size()) {
      clause += " (" + Quoted(input_.entries[entry].name) + ")";
    }
    return clause;
  }

  // --- 2.zvd ---------------------------------------------------------------

  void ReviewNames() {
    std::size_t shown = std::min(names_.size(), count_);
    for (std::size_t i = 0; i < shown; ++i) ReviewName(i + 1, names_[i]);
    if (names_.size() < count_) {
      Add(namesFile, names_.size() + 1,
          "faltan nombres: " + FileName(namesFile) + " da " + Number(names_.size()) +
              " y " + FileName(pathsFile) + " tiene " + Entries(count_) + ": " +
              EntryRange(names_.size() + 1, count_) +
              Agreeing(count_ - names_.size(), " sale", " salen") +
              " sin nombre en el menú");
    }
    ReviewExtraLines(namesFile, namesView_, shown);
  }

  // The name line of entry `entry` (1-based), `full` as the file has it.
  void ReviewName(std::size_t entry, std::string_view full) {
    // A byte order mark can only start the file, so only entry 1's name can hold one.
    bool bom = entry == 1 && StartsWithByteOrderMark(namesView_);
    std::string_view name = Stored(full);
    std::uint8_t key = input_.entries[entry - 1].key;
    std::string intro = "la entrada " + Number(entry);
    if (bom) {
      Add(namesFile, 1,
          std::string(byteOrderMarkHead) +
              "el nombre de la entrada 1 empieza en el menú por «ï»¿»");
    }
    // Nothing else is checked for an empty name. The finding quotes the bare menu line.
    if (name.empty()) {
      Add(namesFile, entry,
          intro + " no tiene nombre: el menú muestra " + Quoted(MenuLine(key, name)));
      return;
    }
    ReviewNameWidth(entry, key, full);
    // The mark is left out of the UTF-8 test, so a file that only starts with a mark is not taken
    // as UTF-8 names.
    std::string_view written = bom ? name.substr(byteOrderMark.size()) : name;
    if (WrittenInUtf8(written)) {
      Add(namesFile, entry,
          "el nombre de " + intro + " está escrito en UTF-8: el menú muestra " +
              Quoted(name) + " y no «" + AsUtf8(written) + "»");
    }
    if (HoldsControlBytes(name)) {
      Add(namesFile, entry,
          "el nombre de " + intro + " lleva bytes de control (" + Quoted(name) +
              "), que la consola no muestra como el archivo: el menú enseña «" +
              ShownMenuRow(key, name) + "»");
    }
  }

  // A name that the loader or the menu line cuts.
  void ReviewNameWidth(std::size_t entry, std::uint8_t key, std::string_view full) {
    // visible is the number of name bytes that fit on the menu line once its head is taken off. It
    // counts what the loader kept and the menu line did not cut.
    std::size_t visible = MenuLine(key, Stored(full)).size() - menuLineHead;
    // Nothing is cut, so there is nothing to report.
    if (full.size() <= visible) return;
    std::string message = "el nombre de la entrada " + Number(entry) + " tiene " +
                          Number(full.size()) + " bytes y ";
    message += full.size() > catalogueTextLimit
                   ? "el programa guarda sólo los " + Number(catalogueTextLimit) +
                         " primeros; el menú, que corta cada línea a " +
                         Number(menuLineLimit) + " bytes, muestra "
                   : "la línea del menú pasa de " + Number(menuLineLimit) +
                         " bytes y se corta: se ven ";
    // Shows up to the last 12 visible bytes as the place where the cut falls, or all of them when
    // fewer than 12 are visible.
    message += "sólo los " + Number(visible) + " primeros, hasta " +
               Quoted(full.substr(visible > 12 ? visible - 12 : 0,
                                  visible > 12 ? 12 : visible)) +
               ", y se pierde " + Quoted(full.substr(visible));
    Add(namesFile, entry, message);
  }

  // --- 3.zvd ---------------------------------------------------------------

  void ReviewPaths() {
    // With no entries the path checks below find nothing to loop over. Only the entry-limit check
    // can still report.
    if (count_ == 0) {
      Add(pathsFile, 1, "el catálogo no tiene entradas: el menú sale vacío");
    }
    if (count_ > 0 && StartsWithByteOrderMark(pathsView_)) {
      Add(pathsFile, 1,
          std::string(byteOrderMarkHead) +
              "la ruta de la entrada 1 empieza por esos tres bytes y se pide otra "
              "dirección");
    }
    // Also bounded by paths_, since the path count can differ from count_, which CompareWithLoader
    // has already reported.
    for (std::size_t i = 0; i < count_ && i < paths_.size(); ++i) {
      ReviewPath(i + 1, paths_[i]);
    }
    auto lines = static_cast<std::size_t>(pathsView_.readLines);
    auto limit = static_cast<std::size_t>(catalogueEntryLimit);
    // Reported at the first line past the limit: lines limit + 1 to lines.
    if (lines > limit) {
      Add(pathsFile, limit + 1,
          "el archivo tiene " + Number(lines) + " líneas y el programa lee sólo las " +
              Number(limit) + " primeras: " + LineRange(limit + 1, lines) +
              Agreeing(lines - limit, " no sale", " no salen") + " en el menú");
    }
  }

  // The path line of entry `entry` (1-based), `full` as the file has it.
  void ReviewPath(std::size_t entry, std::string_view full) {
    std::string_view path = Stored(full);
    std::string intro = "la entrada " + Number(entry);
    // An empty path gets no other check.
    if (path.empty()) {
      Add(pathsFile, entry,
          intro + " no tiene ruta: se descargaría la dirección base misma");
      return;
    }
    if (full.size() > catalogueTextLimit) {
      Add(pathsFile, entry,
          "la ruta de " + intro + " tiene " + Number(full.size()) +
              " bytes y el programa usa sólo los " + Number(catalogueTextLimit) +
              " primeros: pide " + Quoted(path) + ", otra dirección");
    }
    const EntryChecks& checks = input_.checks[entry - 1];
    // A refused entry is never downloaded, so its item is not looked at. main did not look it up
    // either.
    if (!checks.refusal.empty()) {
      Add(pathsFile, entry, intro + " no se puede descargar: " + checks.refusal);
      return;
    }
    // This refusal applies only in some download folders, so the item checks below still run.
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

  // --- Across entries ------------------------------------------------------

  // Of entries with the same key, the scan keeps the last match.
  void ReviewDuplicateKeys() {
    // Each entry is compared with every later one, and the last match wins the key. Example:
    // entries 2, 5 and 7 share 'a'. Entries 2 and 5 are each reported, both naming entry 7.
    for (std::size_t i = 0; i < count_; ++i) {
      std::uint8_t key = input_.entries[i].key;
      // Keys the prompt cannot take are reported by the key checks and skipped here.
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

// Builds a Reviewer over input and runs it in one expression, so the reviewer never outlives
// input.
std::vector<Finding> Review(const ReviewInput& input) { return Reviewer(input).Run(); }

std::string FormatFinding(const Finding& finding) {
  // Gives "FILE:LINE: message", the line format that the help text describes.
  return FileName(finding.file) + ":" + std::to_string(finding.line) + ": " +
         finding.message;
}

std::string Summary(std::size_t findings, std::size_t entries) {
  // Uses the singular for exactly 1 and the plural otherwise, so 0 entries reads "0 entradas".
  std::string out = "Catálogo de " + std::to_string(entries) +
                    (entries == 1 ? " entrada: " : " entradas: ");
  if (findings == 0) return out + "sin avisos.";
  return out + std::to_string(findings) + (findings == 1 ? " aviso." : " avisos.");
}

}  // namespace checker
