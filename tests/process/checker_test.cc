// catalogo-revisar run on catalogues in a scratch directory: one defective
// catalogue per row, each with the exact report and exit status; a clean
// catalogue prints only the summary. And the catalogues it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Every test runs this program; the macro supplies its path.
const std::string checkerPath = CATALOGO_REVISAR_PATH;

// Three entries, each item present: nothing to report.
const std::string keys = "a\r\nb\r\nc\r\n";
// Names and paths run parallel to keys, all with CRLF ends, and items creates each path as a file,
// so this catalogue draws no warning.
const std::string names = "Uno\r\nDos\r\nTres\r\n";
const std::string paths = "uno.txt\r\ndos.txt\r\ntres.txt\r\n";
const std::vector<std::string> items = {"uno.txt", "dos.txt", "tres.txt"};

// One checker run: the three catalogue texts, the files to create beside them, extra arguments,
// and the exact standard output and exit status. Rows whose summary counts warnings expect status
// 1. Rows with none, including the --menu and --entradas runs, expect 0.
struct CheckCase {
  const char* name;
  std::string keys, names, paths;
  // Files to make (a name ending in "/" makes a directory).
  std::vector<std::string> items;
  // Appended after the program path, as in {"--menu", "24x4"}.
  std::vector<std::string> arguments;
  std::string report;  // the whole standard output
  int exitCode;
};

// Prints only the row name in failure messages.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// Repeats line count times, each copy followed by end: Lines(3, "a", "/") is "a/a/a/".
std::string Lines(int count, const std::string& line, const std::string& end) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + end;
  return out;
}

// Thirty entries with the keys a-z and A-D, a name and an item each.
CheckCase ThirtyEntries() {
  // Starts with empty texts and status 1; the loop fills the files, and the status becomes 0 once
  // the report is built.
  CheckCase c{"MenuTallerThanTheWindow", "", "", "", {}, {}, "", 1};
  // Entry N gets the name «Entrada N» and the path eN.txt, and eN.txt is created, so no item
  // warning arises.
  for (int i = 0; i < 30; ++i) {
    // i from 0 to 25 gives 'a' to 'z', and 26 to 29 gives 'A' to 'D'.
    char key = static_cast<char>(i < 26 ? 'a' + i : 'A' + i - 26);
    c.keys += std::string(1, key) + "\r\n";
    c.names += "Entrada " + std::to_string(i + 1) + "\r\n";
    c.paths += "e" + std::to_string(i + 1) + ".txt\r\n";
    c.items.push_back("e" + std::to_string(i + 1) + ".txt");
  }
  // A menu taller than the window is no fault: the user scrolls back to
  // the entries above it. In the default 80x25 window entries 8 to 30
  // stay in sight above the blank row and the prompt.
  c.arguments = {"--menu"};
  // 25 rows less the blank row and the prompt leave 23 for entries, so 30 − 23 = 7 entries scroll
  // off, and the loop starts at i = 7.
  c.report = "Menú en una consola de 80x25, tras borrar la pantalla:\n";
  for (int i = 7; i < 30; ++i) {
    char key = static_cast<char>(i < 26 ? 'a' + i : 'A' + i - 26);
    // i = 7 puts entry 8 on row 1, and i = 29 puts entry 30 on row 23. One-digit rows get a
    // leading space so the bars line up.
    std::string row = std::to_string(i - 6);
    c.report += (row.size() < 2 ? " " : "") + row + " |" + std::string(1, key) +
                " para descargar Entrada " + std::to_string(i + 1) + "\n";
  }
  // Rows 24 and 25 hold the blank row and the ">" prompt; the seven entries scrolled off are then
  // named.
  c.report +=
      "24 |\n"
      "25 |>\n"
      "Quedan por encima de la ventana (se ven desplazándose hacia arriba): las entradas "
      "1 a 7.\n"
      "Catálogo de 30 entradas: sin avisos.\n";
  // With no warning counted, the status is 0, replacing the 1 set at the start.
  c.exitCode = 0;
  return c;
}

// A path of 261 bytes whose first 255 name a directory.
const std::string deepPath = Lines(128, "a", "/") + "x.txt";
// deepPath is 128 "a/" pairs (256 bytes) plus "x.txt". The first 255 bytes are 127 pairs and one
// more "a", the 128th directory, which is made as a parent of deepPath.
const std::string cutDeepPath = deepPath.substr(0, 255);

// 300 bytes. The menu line is "b para descargar " (17 bytes) plus the name, cut at 255, so 255 −
// 17 = 238 name bytes show, and the report names all 62 'b' as lost.
const std::string longName = std::string(238, 'a') + std::string(62, 'b');
// 240 bytes fit the 255-byte store, but with the 17-byte prefix the menu line is 257 bytes, so the
// last two 'b' are cut.
const std::string menuWideName = std::string(238, 'a') + "bb";

std::vector<CheckCase> CheckCases() {
  // 3.zvd sets the entry count, and the other files are measured against it. A byte 26 after the
  // last line end loses nothing; inside a name it cuts the line, leaving «Do».
  // EscapedPathWithQuery draws no warning though only "mi archivo.txt" exists, so the lookup
  // decodes %20 and drops ?v=2. The always-refused names under x/ get no file, and only the
  // refusal is reported. ZeroKey passes length 9 to keep its byte 0. In EntriesListed, --entradas
  // prints tab-separated rows with no summary, writing the space, 0xF1 and the backslash as \x20,
  // \xF1 and \x5C.
  return {
      {"Clean", keys, names, paths, items, {}, "Catálogo de 3 entradas: sin avisos.\n", 0},
      {"CtrlZAtTheEndLosesNothing", keys, names, paths + "\x1a", items, {},
       "Catálogo de 3 entradas: sin avisos.\n", 0},
      {"EscapedPathWithQuery", keys, names, "uno.txt\r\nmi%20archivo.txt?v=2\r\ntres.txt\r\n",
       {"uno.txt", "mi archivo.txt", "tres.txt"}, {}, "Catálogo de 3 entradas: sin avisos.\n", 0},
      {"NamesOneLineShort", keys, "Uno\r\nDos\r\n", paths, items, {},
       "2.zvd:3: faltan nombres: 2.zvd da 2 y 3.zvd tiene 3 entradas: la entrada 3 sale "
       "sin nombre en el menú\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"NamesOneLineLong", keys, names + "Cuatro\r\n", paths, items, {},
       "2.zvd:4: sobran líneas: 3.zvd tiene 3 entradas y la línea 4 de 2.zvd no sale "
       "nunca en el menú\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"KeysOneLineShort", "a\r\nb\r\n", names, paths, items, {},
       "1.zvd:3: faltan teclas: 1.zvd da 2 y 3.zvd tiene 3 entradas: la entrada 3 sale "
       "sin tecla en el menú y no se puede elegir\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"KeysTwoLinesLong", keys + "d\r\ne\r\n", names, paths, items, {},
       "1.zvd:4: sobran líneas: 3.zvd tiene 3 entradas y las líneas 4 a 5 de 1.zvd no "
       "salen nunca en el menú\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"EmptyKeyLineEndedByLf", "a\n\nb\nc\n", names, paths, items, {},
       "1.zvd:2: línea vacía terminada en LF: la entrada 2 toma el salto de línea (LF) "
       "como tecla, que no se escribe en el indicador; la línea 3 (tecla 'b') se pierde "
       "con ella, y de la entrada 3 en adelante cada tecla es la de una línea más abajo: "
       "'c', escrita en la línea 4, elige la entrada 3 («Tres»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"EmptyKeyLineEndedByLoneCr", "a\r\rb\rc\r", names, paths, items, {},
       "1.zvd:2: línea vacía terminada en CR sin LF: la entrada 2 toma el retorno de "
       "carro (CR) como tecla: el menú la muestra sin tecla y sólo se elige pulsando "
       "ENTER sin escribir nada; la línea 3 (tecla 'b') se pierde con ella, y de la "
       "entrada 3 en adelante cada tecla es la de una línea más abajo: 'c', escrita en "
       "la línea 4, elige la entrada 3 («Tres»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"EmptyKeyLineEndedByCrLf", "a\r\n\r\nc\r\n", names, paths, items, {},
       "1.zvd:2: línea vacía: la tecla de la entrada 2 es el retorno de carro (CR); el "
       "menú la muestra sin tecla y sólo se elige pulsando ENTER sin escribir nada\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"DuplicateKey", "a\r\nb\r\na\r\n", names, paths, items, {},
       "1.zvd:1: la entrada 1 no se puede elegir: la tecla 'a' es también de la entrada "
       "3, que es la que se descarga\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ControlByteKey", "a\r\n\x02\r\nc\r\n", names, paths, items, {},
       "1.zvd:2: la entrada 2 no se puede elegir: su tecla '\\x02' es un byte de "
       "control, que no se escribe en el indicador (el menú muestra «☻»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ZeroKey", std::string("a\r\n\0\r\nc\r\n", 9), names, paths, items, {},
       "1.zvd:2: la entrada 2 no se puede elegir: su tecla es el byte 0, que no se "
       "escribe\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"KeyLineLongerThanOneByte", "ab\r\nb\r\nc\r\n", names, paths, items, {},
       "1.zvd:1: la línea dice «ab», pero la tecla de la entrada 1 es sólo su primer "
       "byte, 'a'; el resto no cuenta\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"KeyInUtf8", "\xc3\xb1\r\nb\r\nc\r\n", names, paths, items, {},
       "1.zvd:1: la tecla de la entrada 1 está escrita en UTF-8 («ñ»): el programa toma "
       "sólo su primer byte, que el menú muestra como 'Ã' y que esa tecla no escribe\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ByteOrderMarkBeforeKeys", "\xef\xbb\xbf" + keys, names, paths, items, {},
       "1.zvd:1: el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
       "enseña: la tecla de la entrada 1 es 'ï', no 'a'\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ByteOrderMarkBeforeNames", keys, "\xef\xbb\xbf" + names, paths, items, {},
       "2.zvd:1: el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
       "enseña: el nombre de la entrada 1 empieza en el menú por «ï»¿»\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ByteOrderMarkBeforePaths", keys, names, "\xef\xbb\xbf" + paths, items, {},
       "3.zvd:1: el archivo empieza con la marca de UTF-8 (EF BB BF), que un editor no "
       "enseña: la ruta de la entrada 1 empieza por esos tres bytes y se pide otra "
       "dirección\n"
       "3.zvd:1: la entrada 1 pide «ï»¿uno.txt», que no está en «.»: su descarga "
       "fallará\n"
       "Catálogo de 3 entradas: 2 avisos.\n", 1},
      {"NameLongerThan255Bytes", keys, "Uno\r\n" + longName + "\r\nTres\r\n", paths, items, {},
       "2.zvd:2: el nombre de la entrada 2 tiene 300 bytes y el programa guarda sólo los "
       "255 primeros; el menú, que corta cada línea a 255 bytes, muestra sólo los 238 "
       "primeros, hasta «aaaaaaaaaaaa», y se pierde «" + std::string(62, 'b') + "»\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"NameLongerThanTheMenuLine", keys, "Uno\r\n" + menuWideName + "\r\nTres\r\n", paths,
       items, {},
       "2.zvd:2: el nombre de la entrada 2 tiene 240 bytes y la línea del menú pasa de "
       "255 bytes y se corta: se ven sólo los 238 primeros, hasta «aaaaaaaaaaaa», y se "
       "pierde «bb»\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"NameInUtf8", keys, "Uno\r\nEspa\xc3\xb1" "a\r\nTres\r\n", paths, items, {},
       "2.zvd:2: el nombre de la entrada 2 está escrito en UTF-8: el menú muestra "
       "«EspaÃ±a» y no «España»\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"NameWithControlBytes", keys, "Uno\r\nDos\x07\x08X\r\nTres\r\n", paths, items, {},
       "2.zvd:2: el nombre de la entrada 2 lleva bytes de control («Dos\\x07\\x08X»), "
       "que la consola no muestra como el archivo: el menú enseña «b para descargar "
       "DoX»\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"EmptyName", keys, "Uno\r\n\r\nTres\r\n", paths, items, {},
       "2.zvd:2: la entrada 2 no tiene nombre: el menú muestra «b para descargar »\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"EmptyPath", keys, names, "uno.txt\r\n\r\ntres.txt\r\n", items, {},
       "3.zvd:2: la entrada 2 no tiene ruta: se descargaría la dirección base misma\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"PathLongerThan255Bytes", keys, names, "uno.txt\r\n" + deepPath + "\r\ntres.txt\r\n",
       {"uno.txt", deepPath, "tres.txt"}, {},
       "3.zvd:2: la ruta de la entrada 2 tiene 261 bytes y el programa usa sólo los 255 "
       "primeros: pide «" + cutDeepPath + "», otra dirección\n"
       "3.zvd:2: la entrada 2 pide «" + cutDeepPath + "», que en «.» es una carpeta y "
       "no un archivo\n"
       "Catálogo de 3 entradas: 2 avisos.\n", 1},
      // One row per rule of the program's naming of downloads.
      {"RefusedDotName", keys, names, "uno.txt\r\nx/.bashrc\r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: su nombre de archivo, «.bashrc», empieza "
       "por punto, como los archivos de configuración que otros programas leen al "
       "arrancar"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"RefusedDownloaderName", keys, names, "uno.txt\r\nx/WGET.EXE.\r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: su nombre de archivo, «WGET.EXE.», es "
       "el de wget.exe, que Windows arrancaría en la siguiente ejecución"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"RefusedDownloaderSettings", keys, names, "uno.txt\r\nx/Wget.ini \r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: su nombre de archivo, «Wget.ini », es "
       "el de wget.ini, la configuración que wget lee en Windows"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"RefusedDeviceName", keys, names, "uno.txt\r\nx/com1.zip\r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: su nombre de archivo, «com1.zip», es el "
       "de un dispositivo de Windows (CON, PRN, AUX, NUL, COM1, LPT1...), que Windows "
       "abre en lugar de guardar un archivo"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"RefusedControlByte", keys, names, "uno.txt\r\nx/a\tb.txt\r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: la ruta lleva un byte de control, "
       "«\\x09», que cambiaría la dirección que recibe wget"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"RefusedNameTooLong", keys, names, "uno.txt\r\nx/" + std::string(237, 'a') + "\r\ntres.txt\r\n",
       items, {},
       "3.zvd:2: la entrada 2 no se puede descargar: wget acortaría su nombre de archivo, «" +
       std::string(237, 'a') + "» (237 bytes; como mucho 236), y lo que quedaría de él "
       "no se puede juzgar de antemano"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"LibraryRefusedBesideThePrograms", keys, names, "uno.txt\r\nx/biblioteca.dll\r\ntres.txt\r\n",
       {"uno.txt", "x/biblioteca.dll", "tres.txt"}, {},
       "3.zvd:2: la entrada 2 no se puede descargar cuando la carpeta de descargas es la "
       "del programa o la de wget (como al abrir catalogo.exe con doble clic): su nombre "
       "de archivo, «biblioteca.dll», es el de una biblioteca o un archivo de activación "
       "(.dll, .local, .manifest) que Windows cargaría en esos programas"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"CertificatesRefusedBesideThePrograms", keys, names,
       "uno.txt\r\nx/CA-Certificates.crt\r\ntres.txt\r\n",
       {"uno.txt", "x/CA-Certificates.crt", "tres.txt"}, {},
       "3.zvd:2: la entrada 2 no se puede descargar cuando la carpeta de descargas es la "
       "del programa o la de wget (como al abrir catalogo.exe con doble clic): su nombre "
       "de archivo, «CA-Certificates.crt», es el del archivo de certificados que "
       "catalogo.exe da al wget.exe de su carpeta: con uno del servidor, wget.exe se "
       "fiaría de los servidores que este eligiera"
       " (el programa muestra «Esa entrada no se puede descargar: su nombre de archivo no "
       "es seguro.»)\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ItemMissing", keys, names, "uno.txt\r\nfalta.txt\r\ntres.txt\r\n", items, {},
       "3.zvd:2: la entrada 2 pide «falta.txt», que no está en «.»: su descarga "
       "fallará\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"ItemIsADirectory", keys, names, "uno.txt\r\ncarpeta\r\ntres.txt\r\n",
       {"uno.txt", "carpeta/", "tres.txt"}, {},
       "3.zvd:2: la entrada 2 pide «carpeta», que en «.» es una carpeta y no un "
       "archivo\n"
       "Catálogo de 3 entradas: 1 aviso.\n", 1},
      {"CtrlZEndsPathsEarly", keys, names, "uno.txt\r\n\x1a\r\ntres.txt\r\n", items, {},
       "1.zvd:2: sobran líneas: 3.zvd tiene 1 entrada y las líneas 2 a 3 de 1.zvd no "
       "salen nunca en el menú\n"
       "2.zvd:2: sobran líneas: 3.zvd tiene 1 entrada y las líneas 2 a 3 de 2.zvd no "
       "salen nunca en el menú\n"
       "3.zvd:2: un byte 26 (Ctrl-Z) termina aquí el archivo para el programa, que no "
       "lee nada de lo que le sigue\n"
       "Catálogo de 1 entrada: 3 avisos.\n", 1},
      {"CtrlZInsideAName", keys, "Uno\r\nDo\x1as\r\nTres\r\n", paths, items, {},
       "2.zvd:2: un byte 26 (Ctrl-Z) termina aquí el archivo para el programa, que no "
       "lee nada de lo que le sigue (de esta línea sólo cuenta «Do»)\n"
       "2.zvd:3: faltan nombres: 2.zvd da 2 y 3.zvd tiene 3 entradas: la entrada 3 sale "
       "sin nombre en el menú\n"
       "Catálogo de 3 entradas: 2 avisos.\n", 1},
      // Three paths, then a byte 26 and padding to 1.2 MB: the loader stops
      // at the 26, but the fetch of the file fails past 1 MiB.
      {"PathsFileOverTheSizeLimit", keys, names,
       paths + "\x1a" + std::string(1200000 - paths.size() - 1, 'x'), items, {},
       "3.zvd:4: el archivo tiene 1200000 bytes y en esta línea pasa de 1048576 bytes "
       "(1 MiB), lo más que el programa acepta en un archivo del catálogo: rechaza el "
       "catálogo entero y termina (el programa muestra «No se pudo descargar la lista "
       "de entradas.»)\n"
       "3.zvd:4: un byte 26 (Ctrl-Z) termina aquí el archivo para el programa, que no "
       "lee nada de lo que le sigue\n"
       "Catálogo de 3 entradas: 2 avisos.\n", 1},
      {"EmptyCatalogue", "", "", "", {}, {},
       "3.zvd:1: el catálogo no tiene entradas: el menú sale vacío\n"
       "Catálogo de 0 entradas: 1 aviso.\n", 1},
      {"MoreThan999Lines", "", "", Lines(1001, "uno.txt", "\n"), {"uno.txt"}, {},
       "1.zvd:1: faltan teclas: 1.zvd da 0 y 3.zvd tiene 999 entradas: las entradas 1 a "
       "999 salen sin tecla en el menú y no se pueden elegir\n"
       "2.zvd:1: faltan nombres: 2.zvd da 0 y 3.zvd tiene 999 entradas: las entradas 1 "
       "a 999 salen sin nombre en el menú\n"
       "3.zvd:1000: el archivo tiene 1001 líneas y el programa lee sólo las 999 "
       "primeras: las líneas 1000 a 1001 no salen en el menú\n"
       "Catálogo de 999 entradas: 3 avisos.\n", 1},
      ThirtyEntries(),
      {"MenuPictureOfASmallWindow", keys, names, paths, items, {"--menu", "24x4"},
       "Menú en una consola de 24x4, tras borrar la pantalla:\n"
       "1 |b para descargar Dos\n"
       "2 |c para descargar Tres\n"
       "3 |\n"
       "4 |>\n"
       "Quedan por encima de la ventana (se ven desplazándose hacia arriba): la entrada "
       "1.\n"
       "Catálogo de 3 entradas: sin avisos.\n", 0},
      {"EntriesListed", "a\r\n\x01\r\n", "Uno dos\r\nEspa\xf1" "a\\\r\n", "uno.txt\r\n%2E\r\n",
       {}, {"--entradas"},
       "1\ta\tUno\\x20dos\tuno.txt\n"
       "2\t\\x01\tEspa\\xF1a\\x5C\t%2E\n", 0},
  };
}

// Each CheckCase runs the checker once in its own scratch directory.
class CheckerReport : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckerReport, PrintsEachFindingAndTheSummary) {
  const CheckCase& c = GetParam();
  support::ScratchDirectory scratch("catalogo-revisar");
  // Stops the test if the directory could not be made, before any file is written.
  ASSERT_TRUE(scratch.Made());
  const fs::path& dir = scratch.Path();
  // The three texts go into 1.zvd, 2.zvd and 3.zvd at the top of the scratch directory, where the
  // checker looks when given no directory.
  support::WriteBytes(dir / "1.zvd", c.keys);
  support::WriteBytes(dir / "2.zvd", c.names);
  support::WriteBytes(dir / "3.zvd", c.paths);
  for (const std::string& item : c.items) {
    // A trailing '/' marks a directory, as in "carpeta/"; items are never empty, so back() has a
    // character to read.
    if (item.back() == '/') {
      fs::create_directories(dir / item);
    } else {
      // Parents first, so nested items such as "x/biblioteca.dll" or the 128-level deepPath can be
      // written.
      fs::create_directories((dir / item).parent_path());
      support::WriteBytes(dir / item, "contenido\r\n");
    }
  }
  support::ProcessOptions options;
  options.argv = {checkerPath};
  // The program path is argv[0], and the row's arguments follow in order.
  options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
  // Runs inside the scratch directory, so with no DIRECTORIO argument the checker reads ".", the
  // folder the reports name as «.».
  options.workingDirectory = dir.string();
  support::ProcessResult result = support::RunProcess(options);
  // A non-empty startError means the program never ran; it becomes the failure message.
  ASSERT_TRUE(result.startError.empty()) << result.startError;
  // Output and status are only meaningful once the process has finished.
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.output, c.report);
  // Report runs write nothing to standard error, unlike the failures below.
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_EQ(result.exitCode, c.exitCode);
}

// Row names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogues, CheckerReport, ::testing::ValuesIn(CheckCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What keeps the checker from reading a catalogue: exit status 2 -------

struct FailureCase {
  // One run the checker cannot complete: its arguments and the exact standard error. Every row
  // also expects status 2 and empty standard output.
  const char* name;
  std::vector<std::string> arguments;
  std::string error;  // the whole standard error
};

// Prints only the row name.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Printed after argument errors (unknown option, extra argument, bad size) but not after errors
// reading a catalogue. It is also the first line of the help.
const std::string usageLine =
    "uso: catalogo-revisar [--menu [COLUMNASxFILAS]] [--entradas] [DIRECTORIO]\n";

// Run in a directory with "servidor/" (1.zvd missing, 2.zvd a directory) and
// a plain file "nota.txt".
std::vector<FailureCase> FailureCases() {
  // Traced against the tree the test builds: "servidor" holds 2.zvd and 3.zvd but no 1.zvd, and
  // "completo" holds 1.zvd and 3.zvd with 2.zvd a directory. "nada" does not exist, and "nota.txt"
  // is a file. Only one directory is accepted, so "completo" is the extra argument. "80x0" fails
  // because each side must be from 1 to 9999.
  return {
      {"KeysFileMissing", {"servidor"},
       "catalogo-revisar: no se pudo leer 1.zvd: no existe\n"},
      {"DirectoryMissing", {"nada"},
       "catalogo-revisar: no se pudo entrar en nada: no existe\n"},
      {"DirectoryIsAFile", {"nota.txt"},
       "catalogo-revisar: no se pudo entrar en nota.txt: no es una carpeta\n"},
      {"NamesFileIsADirectory", {"completo"},
       "catalogo-revisar: no se pudo leer 2.zvd: es una carpeta\n"},
      {"UnknownOption", {"--x"}, "catalogo-revisar: opción desconocida: --x\n" + usageLine},
      {"TwoDirectories", {"servidor", "completo"},
       "catalogo-revisar: sobra un argumento: completo\n" + usageLine},
      {"BadMenuSize", {"--menu", "80x0"},
       "catalogo-revisar: tamaño de consola no válido (de 1x1 a 9999x9999): 80x0\n" +
           usageLine},
  };
}

// Each FailureCase runs against the same directory tree.
class CheckerCannotRead : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CheckerCannotRead, SaysWhyAndExitsWith2) {
  const FailureCase& c = GetParam();
  support::ScratchDirectory scratch("catalogo-revisar");
  ASSERT_TRUE(scratch.Made());
  const fs::path& dir = scratch.Path();
  // The catalogue files in "servidor" and "completo" are empty, so only the absent or wrong-kind
  // file can stop the read.
  fs::create_directories(dir / "servidor");
  support::WriteBytes(dir / "servidor" / "2.zvd", "");
  support::WriteBytes(dir / "servidor" / "3.zvd", "");
  // create_directories makes 2.zvd itself a directory, so reading it fails with «es una carpeta».
  fs::create_directories(dir / "completo" / "2.zvd");
  support::WriteBytes(dir / "completo" / "1.zvd", "");
  support::WriteBytes(dir / "completo" / "3.zvd", "");
  support::WriteBytes(dir / "nota.txt", "");
  // Empty catalogue files sit at the top too, so rows without a directory argument (UnknownOption,
  // BadMenuSize) fail on their arguments, not on absent files.
  support::WriteBytes(dir / "1.zvd", "");
  support::WriteBytes(dir / "2.zvd", "");
  support::WriteBytes(dir / "3.zvd", "");

  support::ProcessOptions options;
  options.argv = {checkerPath};
  options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
  options.workingDirectory = dir.string();
  // Run as in the report test, but here standard output must stay empty.
  support::ProcessResult result = support::RunProcess(options);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.errorOutput, c.error);
  EXPECT_EQ(result.output, "");
  // Every reason for not reading ends with status 2.
  EXPECT_EQ(result.exitCode, 2);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, CheckerCannotRead, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --ayuda and --help: the usage line first, then the help; nothing read.
TEST(CheckerHelp, PrintsTheUsageAndExitsWith0) {
  // The directory argument does not exist, so exit 0 and an empty standard error show the help is
  // printed without reading any catalogue.
  for (const char* option : {"--ayuda", "--help"}) {
    support::ProcessOptions options;
    // No working directory is set here, unlike the other tests.
    options.argv = {checkerPath, option, "/no/such/directory"};
    support::ProcessResult result = support::RunProcess(options);
    EXPECT_EQ(result.exitCode, 0) << option;
    // rfind at position 0 matches only at the start, so the output must begin with the usage line.
    EXPECT_EQ(result.output.rfind(usageLine, 0), 0u) << result.output;
    EXPECT_NE(result.output.find("--entradas"), std::string::npos) << result.output;
    EXPECT_EQ(result.errorOutput, "") << option;
  }
}

}  // namespace
