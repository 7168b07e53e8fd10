// The end-to-end scenarios of the program, written once and run against
// both builds: the native program and catalogo.exe under Wine, each in the
// real-terminal harness with the real wget and the test server. For every
// scenario the final screen of the two builds must agree cell for cell
// (colours included), and so must the cursor, the exit status and the
// files left in the working directory; the native run is also checked
// against the screen, status and files the scenario expects, so that the
// two cannot agree on a wrong result.
//
// wget is kept quiet by its configuration (see winebed::Stage), so that
// only the program's own text is compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using support::Position;
using winebed::Build;
using winebed::Entry;
using winebed::Step;

constexpr int rows = 16;
constexpr int columns = 80;

// Where the catalogue comes from.
enum class Source {
  served,            // the test server, through wget
  // The same, but a fault of the server's keeps the catalogue from being
  // fetched: no catalogue file is left.
  servedFailing,
  leftInDirectory,   // an earlier run's files; no wget to run
  none,              // neither: no wget and no catalogue files
  // A stand-in downloader whose "1.zvd" is a directory, with empty names
  // and paths files: the fetches succeed, and the loader cannot open the
  // keys file.
  keysFileADirectory,
};

struct Row {
  const char* name;
  std::vector<Entry> catalogue;
  Source source;
  std::vector<std::string> serverFaults;
  std::vector<Step> steps;
  int exitCode;
  // The final screen from the top (UTF-8, trailing blanks dropped); the
  // rows below are blank.
  std::vector<std::string> screen;
  // Served paths whose files the working directory holds afterwards,
  // beside the catalogue files, under the path's last name; "NAME=PATH"
  // when the file saved as NAME holds the bytes served at PATH.
  std::vector<std::string> downloaded;
  // The screen shows a run-time error report, whose addresses are offsets
  // in each build's own image: they are compared as "########".
  bool report = false;
  winebed::Layout layout = winebed::Layout::apart;
};

// ---------------------------------------------------------------------------
// Catalogues
// ---------------------------------------------------------------------------

// Names in Windows-1252, as a Spanish server holds them.
const std::vector<Entry> spanish = {
    {"1", "Canci\xf3n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa de Espa\xf1" "a", "archivos/mapa.txt"},
    {"g", "Gu\xed" "a de la ciudad", "guia.txt"},
};

const std::vector<std::string> spanishMenu = {
    "1 para descargar Canci\xc3\xb3n de cuna",
    "2 para descargar Mapa de Espa\xc3\xb1" "a",
    "g para descargar Gu\xc3\xad" "a de la ciudad",
    "",
};

const std::vector<Entry> sharedKey = {
    {"k", "primero", "primero.txt"},
    {"a", "otro", "otro.txt"},
    {"k", "segundo", "segundo.txt"},
};

const std::vector<Entry> upperCaseKey = {{"A", "Agenda", "agenda.txt"}};

// Keys that are letters of Windows-1252 beyond ASCII: "ñ" (0xF1) and
// "€" (0x80).
const std::vector<Entry> accentedKeys = {
    {"\xf1", "\xd1" "and\xfa", "nandu.txt"},
    {"\x80", "Euros", "euros.txt"},
    {"n", "Nada", "nada.txt"},
};

// A server that is not to be trusted, and a wgetrc (the stage's) that lets
// it name what it sends: each path tries to have a file saved under a name
// that begins with "." or as wget.exe. The first four are refused; the
// redirect and the Content-Disposition header name nothing.
const std::vector<Entry> hostile = {
    {"1", "Ajustes", ".wgetrc"},
    {"2", "Perfil", "x/%2Ebash_profile"},
    {"3", "Subida", "x/%2e%2E%2Fprofile"},
    {"4", "Programa", "WGET.EXE"},
    {"5", "Redirigido", "redirige.txt"},
    {"6", "Adjunto", "adjunto.txt"},
    {"7", "Normal", "archivos/normal.txt"},
};

const std::vector<std::string> hostileFaults = {
    "--redirect", "/catalogo/redirige.txt=/.bashrc",
    "--content-disposition", "/catalogo/adjunto.txt=.profile"};

const std::vector<std::string> hostileMenu = {
    "1 para descargar Ajustes",    "2 para descargar Perfil",
    "3 para descargar Subida",     "4 para descargar Programa",
    "5 para descargar Redirigido", "6 para descargar Adjunto",
    "7 para descargar Normal",     "",
};

// What a server may offer to be saved as a double click leaves the
// program: beside catalogo.exe and wget.exe, in the current directory.
// Each would configure or replace what the next run loads, or is a device.
const std::vector<Entry> besideThePrograms = {
    {"1", "Ajustes", "x/wget.ini"},
    {"2", "Ajustes otra vez", "x/WGET.INI."},
    {"3", "Nada", "x/nul.txt"},
    {"4", "Consola", "x/CON"},
    {"5", "Puerto", "x/com1.zip"},
    {"6", "Auxiliar", "x/Aux.html"},
    {"7", "Impresora", "x/lpt9"},
    {"8", "Biblioteca", "x/biblioteca.dll"},
    {"9", "Redirigir", "x/wget.exe.local"},
    {"A", "Certificados", "x/CA-Certificates.crt"},
};


// Names that only look like those, and a library and a certificate file,
// which are saved where no program is.
const std::vector<Entry> lookAlikes = {
    {"a", "Consola", "x/console.txt"},
    {"b", "Anulable", "x/nullable.txt"},
    {"c", "Puerto 10", "x/com10.txt"},
    {"d", "Ajustes en texto", "x/wget.ini.txt"},
    {"e", "Biblioteca", "x/biblioteca.dll"},
    {"f", "Certificados", "x/ca-certificates.crt"},
};


// Paths with a control byte, which would not reach wget as they stand: a
// NUL (the address would end at it, and wget save ".wgetrc"), a tab and a
// delete.
const std::vector<Entry> controlBytes = {
    {"1", "Nulo", std::string("archivos/.wgetrc\0/ok.txt", 24)},
    {"2", "Tabulador", "a\tb.txt"},
    {"3", "Borrado", "a\x7f.txt"},
};


const std::string unsafeName =
    "Esa entrada no se puede descargar: su nombre de archivo no es seguro.";
const std::string notStarted = "No se pudo iniciar wget.exe.";

std::vector<std::string> Lines(std::vector<std::string> head,
                               const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The menu of `entries` as the console shows it, and the empty line below.
std::vector<std::string> MenuOf(const std::vector<Entry>& entries) {
  std::vector<std::string> menu;
  for (const Entry& entry : entries) menu.push_back(support::MenuLine(entry));
  menu.push_back("");
  return menu;
}

// The prompt's row below a menu of `entries` lines.
Position Prompt(std::size_t entries) { return {static_cast<int>(entries) + 1, 2}; }

const std::string announceMap = "Estas a punto de descargar Mapa de Espa\xc3\xb1" "a.";
const std::string announceSong = "Estas a punto de descargar Canci\xc3\xb3n de cuna.";
const std::string announceGuide = "Estas a punto de descargar Gu\xc3\xad" "a de la ciudad.";
const std::string confirm = "Pulsa ENTER para continuar.";
const std::string noMatch = "No hay ninguna entrada con esa tecla.";
const std::string noCatalogue = "No se pudo descargar la lista de entradas.";

// The row of an entry of `entries` chosen and refused.
Row Refused(const char* name, const std::vector<Entry>& entries,
            const std::string& key, winebed::Layout layout) {
  const std::size_t lines = entries.size();
  Row row{name, entries, Source::served, {},
          {{">", key + "\r", Prompt(lines)},
           {unsafeName, "\r", Position{static_cast<int>(lines) + 4, 0}}},
          1, Lines(MenuOf(entries), {"> " + key, "", unsafeName}), {}};
  row.layout = layout;
  return row;
}

// The row of a look-alike chosen and saved.
Row Saved(const char* name, const std::string& key, winebed::Layout layout) {
  const std::size_t lines = lookAlikes.size();
  const Entry& entry = lookAlikes[static_cast<std::size_t>(key[0] - 'a')];
  Row row{name, lookAlikes, Source::served, {},
          {{">", key + "\r", Prompt(lines)},
           {confirm, "x\r", Position{static_cast<int>(lines) + 5, 0}}},
          0,
          Lines(MenuOf(lookAlikes), {"> " + key, "",
                                 "Estas a punto de descargar " + entry.name + ".",
                                 confirm, "x", "Listo."}),
          {entry.path}};
  row.layout = layout;
  return row;
}

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

using winebed::Layout;

const Row scenarios[] = {
    // Text before Enter at the confirmation: the final pause takes the
    // rest of that line and the run ends right after "Listo.".
    {"NormalRun",
     spanish, Source::served, {},
     {{">", "2\r", Prompt(3)}, {confirm, "x\r", Position{8, 0}}},
     0,
     Lines(spanishMenu, {"> 2", "", announceMap, confirm, "x", "Listo."}),
     {"archivos/mapa.txt"}},

    // Plain Enter at the confirmation: one more line after "Listo.".
    {"PlainEnterAtTheConfirmationNeedsOneMoreEnter",
     spanish, Source::served, {},
     {{">", "1\r", Prompt(3)},
      {confirm, "\r", Position{8, 0}},
      {"Listo.", "z", Position{10, 0}},
      {"z", "\r", Position{10, 1}}},
     0,
     Lines(spanishMenu, {"> 1", "", announceSong, confirm, "", "Listo.", "z"}),
     {"archivos/cancion.txt"}},

    {"OnlyTheFirstTypedByteCounts",
     spanish, Source::served, {},
     {{">", "1g2\r", Prompt(3)}, {confirm, "x\r", Position{8, 0}}},
     0,
     Lines(spanishMenu, {"> 1g2", "", announceSong, confirm, "x", "Listo."}),
     {"archivos/cancion.txt"}},

    {"OfEntriesSharingAKeyTheLastIsDownloaded",
     sharedKey, Source::served, {},
     {{">", "k\r", Prompt(3)}, {confirm, "x\r", Position{8, 0}}},
     0,
     {"k para descargar primero", "a para descargar otro",
      "k para descargar segundo", "", "> k", "",
      "Estas a punto de descargar segundo.", confirm, "x", "Listo."},
     {"segundo.txt"}},

    // What the terminal sends for a typed letter is its Windows-1252 byte:
    // "€" chooses the entry whose key is 0x80, and both letters echo.
    {"TypedLettersAreWindows1252Bytes",
     accentedKeys, Source::served, {},
     {{">", "\xe2\x82\xac\xc3\xb1\r", Prompt(3)}, {confirm, "x\r", Position{8, 0}}},
     0,
     {"\xc3\xb1 para descargar \xc3\x91" "and\xc3\xba", "\xe2\x82\xac para descargar Euros",
      "n para descargar Nada", "", "> \xe2\x82\xac\xc3\xb1", "",
      "Estas a punto de descargar Euros.", confirm, "x", "Listo."},
     {"euros.txt"}},

    // A key of no entry is said so; nothing is downloaded; the final
    // pause; exit status 1.
    {"KeyOfNoEntryDownloadsNothing",
     upperCaseKey, Source::served, {},
     {{">", "a\r", Prompt(1)},
      {noMatch, "q", Position{5, 0}},
      {"q", "\r", Position{5, 1}}},
     1,
     {"A para descargar Agenda", "", "> a", "", noMatch, "q"},
     {}},

    {"EnterAloneAtThePromptIsNoKey",
     upperCaseKey, Source::served, {},
     {{">", "\r", Prompt(1)}, {noMatch, "\r", Position{5, 0}}},
     1,
     {"A para descargar Agenda", "", ">", "", noMatch},
     {}},

    {"EmptyCatalogue",
     {}, Source::served, {},
     {{">", "1\r", Prompt(0)}, {noMatch, "\r", Position{4, 0}}},
     1,
     {"", "> 1", "", noMatch},
     {}},

    // The server answers 404 for the entry: wget fails, and the program
    // says so instead of "Listo.".
    {"MissingItemIsAFailedDownload",
     spanish, Source::served, {"--status", "/catalogo/archivos/mapa.txt=404"},
     {{">", "2\r", Prompt(3)}, {confirm, "x\r", Position{8, 0}}},
     1,
     Lines(spanishMenu, {"> 2", "", announceMap, confirm, "x",
                         "La descarga ha fallado."}),
     {}},

    // No wget to run: nothing can be fetched, and the program says so
    // before any menu; the earlier catalogue stays as it was.
    {"NoDownloaderCannotStart",
     spanish, Source::leftInDirectory, {},
     {{notStarted, "\r", Position{1, 0}}},
     1,
     {notStarted},
     {}},

    {"NoDownloaderAndNoCatalogue",
     {}, Source::none, {},
     {{notStarted, "\r", Position{1, 0}}},
     1,
     {notStarted},
     {}},

    // The line editor's keys at the prompt and at both pauses: Backspace
    // (DEL and Ctrl-H), Left, End, Home, typing over, Esc and Ctrl-Y.
    {"EditingKeysAtThePromptAndBothPauses",
     spanish, Source::served, {},
     {{">", "abc", Prompt(3)},
      {"> abc", "\x7f", Position{4, 5}},
      {"> ab", "\x1b[D\x1b[Dg", Position{4, 4}},
      {"> gb", "\x1b[F", Position{4, 3}},
      {"> gb", "\x1b", Position{4, 4}},
      {">", "1x", Position{4, 2}},
      {"> 1x", "\x1b[Hg", Position{4, 4}},
      {"> gx", "\r", Position{4, 3}},
      // "x" taken back: a plain Enter, so the final pause waits.
      {confirm, "x", Position{8, 0}},
      {"x", "\x08\r", Position{8, 1}},
      {"Listo.", "\x1b[Dyz", Position{10, 0}},
      {"yz", "\x19", Position{10, 2}},
      {"Listo.", "w\r", Position{10, 0}}},
     0,
     Lines(spanishMenu, {"> gx", "", announceGuide, confirm, "", "Listo.", "w"}),
     {"guia.txt"}},

    // The worked case of the run-time error report: the loader's open of
    // "1.zvd" fails. The check in the loader, its call in the main body,
    // the main body's call in the start-up code, an empty line; exit
    // status 5.
    {"KeysFileThatCannotBeOpenedStopsWithTheReport",
     {}, Source::keysFileADirectory, {},
     {},
     5,
     {"Runtime error 5 at $########", "  $########", "  $########",
      "  $########", ""},
     {},
     true},

    // An entry whose path names a dangerous file is refused right after
    // the choice, with no confirmation; exit status 1.
    {"DotFileIsRefused",
     hostile, Source::served, hostileFaults,
     {{">", "1\r", Prompt(7)}, {unsafeName, "\r", Position{11, 0}}},
     1,
     Lines(hostileMenu, {"> 1", "", unsafeName}),
     {}},

    {"DotFileBehindAnEscapeIsRefused",
     hostile, Source::served, hostileFaults,
     {{">", "2\r", Prompt(7)}, {unsafeName, "\r", Position{11, 0}}},
     1,
     Lines(hostileMenu, {"> 2", "", unsafeName}),
     {}},

    {"ClimbMadeOfEscapesIsRefused",
     hostile, Source::served, hostileFaults,
     {{">", "3\r", Prompt(7)}, {unsafeName, "\r", Position{11, 0}}},
     1,
     Lines(hostileMenu, {"> 3", "", unsafeName}),
     {}},

    {"DownloadersOwnNameIsRefused",
     hostile, Source::served, hostileFaults,
     {{">", "4\r", Prompt(7)}, {unsafeName, "\r", Position{11, 0}}},
     1,
     Lines(hostileMenu, {"> 4", "", unsafeName}),
     {}},

    // A redirect to "/.bashrc": its bytes, saved under the entry's name.
    {"RedirectNamesNoFile",
     hostile, Source::served, hostileFaults,
     {{">", "5\r", Prompt(7)}, {confirm, "x\r", Position{12, 0}}},
     0,
     Lines(hostileMenu, {"> 5", "", "Estas a punto de descargar Redirigido.",
                         confirm, "x", "Listo."}),
     {"redirige.txt=../.bashrc"}},

    // A Content-Disposition header naming ".profile".
    {"ContentDispositionNamesNoFile",
     hostile, Source::served, hostileFaults,
     {{">", "6\r", Prompt(7)}, {confirm, "x\r", Position{12, 0}}},
     0,
     Lines(hostileMenu, {"> 6", "", "Estas a punto de descargar Adjunto.",
                         confirm, "x", "Listo."}),
     {"adjunto.txt"}},

    {"OrdinaryEntryBesideThemDownloads",
     hostile, Source::served, hostileFaults,
     {{">", "7\r", Prompt(7)}, {confirm, "x\r", Position{12, 0}}},
     0,
     Lines(hostileMenu, {"> 7", "", "Estas a punto de descargar Normal.",
                         confirm, "x", "Listo."}),
     {"archivos/normal.txt"}},

    // Run as a double click leaves it: nothing that the next run loads,
    // and no device.
    Refused("WgetIniBesideTheProgramsIsRefused", besideThePrograms, "1", Layout::doubleClick),
    Refused("WgetIniAsWindowsReadsItIsRefused", besideThePrograms, "2", Layout::doubleClick),
    Refused("DeviceWithAnExtensionIsRefused", besideThePrograms, "3", Layout::doubleClick),
    Refused("ConsoleDeviceIsRefused", besideThePrograms, "4", Layout::doubleClick),
    Refused("SerialPortIsRefused", besideThePrograms, "5", Layout::doubleClick),
    Refused("DeviceInMixedCaseIsRefused", besideThePrograms, "6", Layout::doubleClick),
    Refused("PrinterPortIsRefused", besideThePrograms, "7", Layout::doubleClick),
    Refused("LibraryBesideTheProgramsIsRefused", besideThePrograms, "8", Layout::doubleClick),
    Refused("RedirectionFileBesideTheProgramsIsRefused", besideThePrograms, "9",
            Layout::doubleClick),
    Refused("CertificateFileBesideTheProgramsIsRefused", besideThePrograms, "A",
            Layout::doubleClick),
    Saved("DeviceLookAlikeIsSaved", "a", Layout::doubleClick),
    Saved("AnotherDeviceLookAlikeIsSaved", "b", Layout::doubleClick),
    Saved("PortNumberTooLargeIsSaved", "c", Layout::doubleClick),
    Saved("ConfigurationLookAlikeIsSaved", "d", Layout::doubleClick),
    Saved("LibraryWhereNoProgramIsIsSaved", "e", Layout::apart),
    Saved("CertificateFileWhereNoProgramIsIsSaved", "f", Layout::apart),

    // An address with a control byte is refused before wget sees it.
    Refused("NulInThePathIsRefused", controlBytes, "1", Layout::apart),
    Refused("TabInThePathIsRefused", controlBytes, "2", Layout::apart),
    Refused("DeleteInThePathIsRefused", controlBytes, "3", Layout::apart),

    // A names file that never ends: its fetch is ended past 1 MiB, the
    // message follows on a line of its own, and nothing is left.
    {"EndlessCatalogueFileIsEnded",
     spanish, Source::servedFailing, {"--endless", "/catalogo/2.zvd"},
     {{noCatalogue, "\r", Position{2, 0}}},
     1,
     {"", noCatalogue},
     {}},
};

// A row shows as its name in test names and messages.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class Scenario : public ::testing::TestWithParam<Row> {};

TEST_P(Scenario, BothBuildsAgree) {
  const Row& row = GetParam();
  WINEBED_REQUIRE(Build::native);
  WINEBED_REQUIRE(Build::windows);

  winebed::Stage stage;
  support::StandInDownloader standIn;
  std::vector<std::string> environment;
  std::map<std::string, std::string> files;
  if (row.source == Source::served || row.source == Source::servedFailing) {
    // No file for a path with a control byte, which names none.
    support::WriteCatalogue(stage.Served(""), row.catalogue);
    std::vector<Entry> servable;
    for (const Entry& entry : row.catalogue) {
      if (entry.path.find_first_of(std::string("\0\t\x7f", 3)) == std::string::npos) {
        servable.push_back(entry);
      }
    }
    stage.ServeFiles(servable);
    // What a redirect to "/.bashrc" reaches.
    support::WriteBytes(stage.Served("../.bashrc"), "PATH=/tmp/malo:$PATH\n");
    ASSERT_TRUE(stage.StartServer(row.serverFaults));
    for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
      if (row.source == Source::served) files[name] = support::ReadBytes(stage.Served(name));
    }
  } else if (row.source == Source::leftInDirectory) {
    stage.LeaveCatalogue(row.catalogue);
    for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
      files[name] = support::ReadBytes(stage.Work(Build::native) / name);
    }
  } else if (row.source == Source::keysFileADirectory) {
    standIn.ServeKeysFileAsDirectory();
    standIn.Serve("2.zvd", "");
    standIn.Serve("3.zvd", "");
    environment = standIn.Environment("/usr/bin:/bin");
    files = {{"1.zvd", winebed::directoryMark}, {"2.zvd", ""}, {"3.zvd", ""}};
  }
  for (const std::string& item : row.downloaded) {
    std::size_t equals = item.find('=');
    std::string path = equals == std::string::npos ? item : item.substr(equals + 1);
    std::string name = equals == std::string::npos
                           ? fs::path(item).filename().string()
                           : item.substr(0, equals);
    files[name] = support::ReadBytes(stage.Served(path));
  }

  winebed::Downloader downloader = winebed::Downloader::wgetExe;
  if (row.source == Source::leftInDirectory || row.source == Source::none) {
    downloader = winebed::Downloader::none;
  } else if (row.source == Source::keysFileADirectory) {
    downloader = winebed::Downloader::bridge;
  }
  winebed::Scenario scenario{row.name, rows, columns, row.steps, true,
                             downloader, environment, row.layout};
  winebed::Outcome native = stage.Run(Build::native, scenario);
  winebed::Outcome windows = stage.Run(Build::windows, scenario);
  ASSERT_EQ(native.failure, "") << native.description;
  ASSERT_EQ(windows.failure, "") << windows.description;
  if (row.report) {
    winebed::MaskReportAddresses(&native);
    winebed::MaskReportAddresses(&windows);
  }

  // What the scenario expects, on the native build.
  EXPECT_EQ(native.exitCode, row.exitCode) << native.description;
  for (int r = 0; r < rows; ++r) {
    std::size_t i = static_cast<std::size_t>(r);
    EXPECT_EQ(winebed::RowText(native, r), i < row.screen.size() ? row.screen[i] : "")
        << "row " << r << "\n" << native.description;
  }
  EXPECT_EQ(native.files, files);

  // And the Windows build does the same.
  EXPECT_EQ(winebed::Differences(native, windows), "");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Scenario, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
