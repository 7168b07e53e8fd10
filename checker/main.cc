// catalogo-revisar: what the program will make of a catalogue, for the
// people who write one. The shell around the checker's core (review.h): it
// reads the arguments and the three files, has the program's own loader
// load them, looks for each entry's item, and prints the findings.
//
//   catalogo-revisar [--menu [COLUMNASxFILAS]] [--entradas] [DIRECTORIO]
//
// Exit status: 0 nothing to report, 1 findings, 2 bad arguments or a
// catalogue that could not be read.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "checker/download.h"
#include "checker/menu.h"
#include "checker/review.h"
#include "checker/shown.h"
#include "platform/platform.h"
#include "runtime/run.h"
#include "textio/text_stream.h"

namespace {

using checker::ConsoleSize;

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

struct Arguments {
  // The argc and argv that main receives. They are kept here because CheckerBody, the function
  // StartRun runs, takes no parameters.
  int count;
  char** values;
};

// Filled by main before StartRun and read only by CheckerBody.
Arguments arguments;

// The outcome of ParseArguments. CheckerBody checks error before help, so a wrong argument wins
// even when --ayuda is also given.
struct Request {
  bool help = false;
  bool showMenu = false;
  bool listEntries = false;
  ConsoleSize console = checker::defaultConsole;
  std::string directory;  // empty: the current one
  std::string error;      // non-empty: the arguments are wrong
};

constexpr std::string_view usage =
    "uso: catalogo-revisar [--menu [COLUMNASxFILAS]] [--entradas] [DIRECTORIO]\n";

constexpr std::string_view help =
    "Dice qué hará catalogo con el catálogo de DIRECTORIO (por omisión, la carpeta\n"
    "actual): 1.zvd (teclas), 2.zvd (nombres), 3.zvd (rutas) y los archivos a los\n"
    "que apuntan las rutas, tal como los sirve el servidor. Escribe un aviso por\n"
    "línea, «ARCHIVO:LÍNEA: mensaje», y un resumen.\n"
    "\n"
    "  --menu [COLUMNASxFILAS]  muestra además el menú tal como sale en una consola\n"
    "                           de ese tamaño (por omisión, 80x25)\n"
    "  --entradas               escribe sólo las entradas que carga el programa, una\n"
    "                           por línea: número, tecla, nombre y ruta, separados\n"
    "                           por tabuladores, con los bytes escapados (\\xNN)\n"
    "  --ayuda, --help          muestra esta ayuda\n"
    "\n"
    "Estado de salida: 0 sin avisos, 1 con avisos, 2 si no se pudo leer el catálogo\n"
    "o los argumentos no son válidos.\n";

// Empty text counts as not all digits, so "x25" and "80x" fail LooksLikeSize.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "80x25" and the like: digits, "x", digits.
bool LooksLikeSize(std::string_view text) {
  // Only the first 'x' splits the text. "80x25x3" leaves "25x3" on the right, which is not all
  // digits, so it is not a size; ParseArguments then takes it as the directory.
  std::size_t x = text.find('x');
  return x != std::string_view::npos && AllDigits(text.substr(0, x)) &&
         AllDigits(text.substr(x + 1));
}

// Columns and rows of such a text, each from 1 to 9999.
bool ParseSize(std::string_view text, ConsoleSize* size) {
  // Its caller has already checked LooksLikeSize, so both sides are digits and x is found.
  std::size_t x = text.find('x');
  auto number = [](std::string_view digits, int* value) {
    // More than four digits is refused before the sum, so the int cannot overflow. "0" passes the
    // digit check but gives 0, which result >= 1 refuses. Example: "80x25" gives 80 and 25, while
    // "12345x10" fails.
    if (digits.size() > 4) return false;
    int result = 0;
    for (char c : digits) result = result * 10 + (c - '0');
    *value = result;
    return result >= 1;
  };
  return number(text.substr(0, x), &size->columns) &&
         number(text.substr(x + 1), &size->rows);
}

// Each later error overwrites an earlier one, so only the last is reported. A lone "-" fails the
// size > 1 test and becomes the directory.
Request ParseArguments(int count, char** values) {
  Request request;
  bool directoryGiven = false;
  for (int i = 1; i < count; ++i) {
    std::string_view argument = values[i];
    if (argument == "--ayuda" || argument == "--help") {
      request.help = true;
    } else if (argument == "--entradas") {
      request.listEntries = true;
    } else if (argument == "--menu") {
      request.showMenu = true;
      // The i + 1 < count test keeps the look-ahead inside argv. A following word that is not a
      // size is left alone, so "--menu docs" keeps docs as the directory.
      if (i + 1 < count && LooksLikeSize(values[i + 1])) {
        ++i;
        if (!ParseSize(values[i], &request.console)) {
          request.error = "tamaño de consola no válido (de 1x1 a 9999x9999): " +
                          std::string(values[i]);
        }
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      request.error = "opción desconocida: " + std::string(argument);
    } else if (directoryGiven) {
      request.error = "sobra un argumento: " + std::string(argument);
    } else {
      request.directory = std::string(argument);
      directoryGiven = true;
    }
  }
  return request;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void Write(TextStream& stream, std::string_view text) {
  // Cuts the text into pieces of at most ShortText::capacity bytes, one MakeText and WriteText
  // each. A text 2.5 capacities long goes out in three calls, and CheckIo runs after each one.
  while (!text.empty()) {
    std::size_t piece = std::min<std::size_t>(text.size(), ShortText::capacity);
    WriteText(stream, MakeText(text.substr(0, piece)), 0);
    CheckIo();
    text.remove_prefix(piece);
  }
}

void WriteLineOf(TextStream& stream, std::string_view text) {
  Write(stream, text);
  Write(stream, "\n");
}

// A console shows the report's UTF-8 only in its UTF-8 code page, which
// it is given while the report is written and loses after.
constexpr std::uint32_t utf8CodePage = 65001;
// Set only by BeginOutput and read only by EndWith. As a global it starts at 0, and
// codePageChanged starts false, so nothing is restored when output is not a console.
std::uint32_t savedCodePage;
bool codePageChanged;

void BeginOutput() {
  platform::Handle out = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
  // Only a character device is taken as a console. Output sent to a file or a pipe gets the bytes
  // unchanged and keeps its code page.
  if (platform::GetFileType(out) != platform::FILE_TYPE_CHAR) return;
  savedCodePage = platform::GetConsoleOutputCP();
  // A saved code page of 0 is treated as a failed query, and no change is tried. That way EndWith
  // never sets the code page back to 0.
  codePageChanged = savedCodePage != 0 && platform::SetConsoleOutputCP(utf8CodePage);
}

// Every exit from CheckerBody passes through here. Both streams are flushed and checked before the
// code page is restored, so buffered UTF-8 is still written under the UTF-8 code page. Then the
// status goes into stopRecord and EndRun ends the run.
[[noreturn]] void EndWith(std::uint32_t status) {
  FlushStream(StandardOutput);
  CheckIo();
  FlushStream(StandardError);
  CheckIo();
  if (codePageChanged) platform::SetConsoleOutputCP(savedCodePage);
  stopRecord.exitStatus = status;
  EndRun();
}

// Prints the message under the program's name on standard error and exits with status 2.
[[noreturn]] void Fail(std::string_view message) {
  Write(StandardError, "catalogo-revisar: ");
  WriteLineOf(StandardError, message);
  EndWith(2);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Why a file or directory could not be used, from its Windows error code.
std::string Reason(std::uint32_t error) {
  // Known codes get words; any other code n reads "error n del sistema".
  switch (error) {
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_PATH_NOT_FOUND:
      return "no existe";
    case platform::ERROR_ACCESS_DENIED:
      return "permiso denegado";
    case platform::ERROR_SHARING_VIOLATION:
      return "otro programa lo tiene abierto";
    case platform::ERROR_DIRECTORY:
      return "no es una carpeta";
    case platform::ERROR_FILENAME_EXCED_RANGE:
      return "el nombre es demasiado largo";
    default:
      return "error " + std::to_string(error) + " del sistema";
  }
}

// A catalogue file longer than this is not one.
constexpr std::size_t maxFileBytes = 64u << 20;

// The whole of `name`, or the reason it could not be read.
bool ReadWholeFile(const char* name, std::string* bytes, std::string* reason) {
  // A directory is caught before opening, so it gets its own reason. When the attributes cannot be
  // read, the open below reports why through GetLastError.
  std::uint32_t attributes = platform::GetFileAttributesA(name);
  if (attributes != platform::INVALID_FILE_ATTRIBUTES &&
      (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *reason = "es una carpeta";
    return false;
  }
  platform::Handle file = platform::CreateFileA(name, platform::GENERIC_READ, 0, nullptr,
                                                platform::OPEN_EXISTING,
                                                platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == platform::INVALID_HANDLE_VALUE) {
    *reason = Reason(platform::GetLastError());
    return false;
  }
  bool ok = true;
  // Static, so the 64 KiB buffer is not on the stack. ReadWholeFile runs once per file, one call
  // after another, so the calls do not share it at the same time.
  static char block[64 * 1024];
  for (;;) {
    std::uint32_t got = 0;
    if (!platform::ReadFile(file, block, sizeof block, &got)) {
      *reason = Reason(platform::GetLastError());
      ok = false;
      break;
    }
    // A successful read that returns 0 bytes marks the end of the file.
    if (got == 0) break;
    bytes->append(block, got);
    // The size is checked after each block, so reading stops at most one block past 64 MiB rather
    // than reading a huge file to its end.
    if (bytes->size() > maxFileBytes) {
      *reason = "pasa de 64 MB: no es un catálogo";
      ok = false;
      break;
    }
  }
  // Reached on every way out of the loop, so the handle is closed after success and after failure.
  platform::CloseHandle(file);
  return ok;
}

// What stands at an entry's item, by its path relative to the directory.
checker::ItemState ItemAt(std::string_view path) {
  // Paths resolve against the current directory, which CheckerBody has already moved into. An item
  // holding a NUL is reported missing without asking the system, since c_str would cut the name at
  // the NUL. An empty item means the directory itself and is tested as ".". A name ending in "/"
  // counts as a folder whenever something exists there.
  std::string item = checker::ItemPathOf(path);
  if (item.find('\0') != std::string::npos) return checker::ItemState::missing;
  bool folder = item.empty() || item.back() == '/';
  std::uint32_t attributes =
      platform::GetFileAttributesA(item.empty() ? "." : item.c_str());
  if (attributes == platform::INVALID_FILE_ATTRIBUTES) return checker::ItemState::missing;
  if (folder || (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return checker::ItemState::directory;
  }
  return checker::ItemState::file;
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

void CheckerBody() {
  // The streams are bound and the console switched before the first write, so even argument errors
  // reach the console as UTF-8.
  BindStandardStreams();
  BeginOutput();

  Request request = ParseArguments(arguments.count, arguments.values);
  if (!request.error.empty()) {
    Write(StandardError, "catalogo-revisar: ");
    WriteLineOf(StandardError, request.error);
    Write(StandardError, usage);
    EndWith(2);
  }
  if (request.help) {
    Write(StandardOutput, usage);
    Write(StandardOutput, help);
    EndWith(0);
  }

  checker::ReviewInput input;
  // Entering the directory makes the relative catalogue file names and item paths resolve inside
  // it. input.directory stays empty when the current directory is used.
  if (!request.directory.empty()) {
    input.directory = request.directory;
    if (!platform::SetCurrentDirectoryA(request.directory.c_str())) {
      Fail("no se pudo entrar en " + request.directory + ": " +
           Reason(platform::GetLastError()));
    }
  }

  // Each file is read here first, so that one the loader could not open
  // is reported in words rather than by a run-time error.
  for (int file = 0; file < 3; ++file) {
    std::string reason;
    // The raw bytes go into input.files. The reviewer compares them with what LoadCatalogue reads
    // on its own.
    if (!ReadWholeFile(catalogueFileNames[file], &input.files[file], &reason)) {
      Fail("no se pudo leer " + std::string(catalogueFileNames[file]) + ": " + reason);
    }
  }

  // LoadCatalogue fills the global catalogue. Entries start at index 1 and run up to nextIndex, so
  // k entries give nextIndex k + 1.
  LoadCatalogue();
  for (int i = 1; i < catalogue.nextIndex; ++i) {
    checker::LoadedEntry entry{catalogue.keys[i], std::string(catalogue.names[i]),
                               std::string(catalogue.paths[i])};
    checker::EntryChecks checks;
    // The item is looked up only for a non-empty path that is not always refused. A refusal that
    // applies only beside the programs still allows the lookup.
    checker::Refusal refusal = checker::RefusalOf(entry.path);
    checks.refusal = std::move(refusal.always);
    checks.refusalBesidePrograms = std::move(refusal.besidePrograms);
    if (!entry.path.empty() && checks.refusal.empty()) checks.item = ItemAt(entry.path);
    input.entries.push_back(std::move(entry));
    input.checks.push_back(std::move(checks));
  }

  // --entradas lists the entries and exits 0 before any review runs, so findings never set the
  // status in this mode.
  if (request.listEntries) {
    for (std::size_t i = 0; i < input.entries.size(); ++i) {
      const checker::LoadedEntry& e = input.entries[i];
      // The key goes in as a view of exactly one byte, so a key of 0 still prints as one escaped
      // byte instead of an empty text.
      char key = static_cast<char>(e.key);
      WriteLineOf(StandardOutput, std::to_string(i + 1) + "\t" +
                                      checker::EscapedAscii(std::string_view(&key, 1)) +
                                      "\t" + checker::EscapedAscii(e.name) + "\t" +
                                      checker::EscapedAscii(e.path));
    }
    EndWith(0);
  }

  std::vector<checker::Finding> findings = checker::Review(input);
  for (const checker::Finding& finding : findings) {
    WriteLineOf(StandardOutput, checker::FormatFinding(finding));
  }
  if (request.showMenu) {
    std::vector<checker::MenuEntryText> menu;
    // The menu is drawn from the loaded entries, not from the files' lines.
    for (const checker::LoadedEntry& e : input.entries) menu.push_back({e.key, e.name});
    for (const std::string& line :
         checker::DescribeMenu(checker::DrawMenu(menu, request.console))) {
      WriteLineOf(StandardOutput, line);
    }
  }
  // The summary comes after the findings and the menu. Any finding at all makes the status 1.
  WriteLineOf(StandardOutput, checker::Summary(findings.size(), input.entries.size()));
  EndWith(findings.empty() ? 0 : 1);
}

}  // namespace

// Stores the command line for CheckerBody and hands control to StartRun.
int main(int argc, char** argv) {
  arguments = Arguments{argc, argv};
  StartRun(CheckerBody);
}
