#include "checker/download.h"

#include <algorithm>

#include "app/rules.h"
#include "app/saved_name.h"
#include "checker/shown.h"

namespace checker {

namespace {

// The download's address is the base address and the path; the name the
// file is saved under comes from the path alone, since the base address
// ends in "/", so any base address gives it.
constexpr std::string_view standInBase = "http://servidor/";

// "su nombre de archivo, «name»": the start of a reason that names the file.
std::string ItsName(const DownloadRefusal &refusal) {
  return "su nombre de archivo, «" + ShownText(refusal.name.View()) + "»";
}

// The first byte of `path` that the naming rules take as a control byte.
std::string FirstControlByte(std::string_view path) {
  for (char c : path) {
    if (IsControlByte(static_cast<unsigned char>(c))) {
      return ShownText(std::string_view(&c, 1));
    }
  }
  return "";
}

// The rule's reason, in words a catalogue's author can act on.
std::string ReasonOf(const DownloadRefusal &refusal, std::string_view path) {
  switch (refusal.reason) {
    case NameRefusal::none:
      return "";
    case NameRefusal::controlByte:
      return "la ruta lleva un byte de control, «" + FirstControlByte(path) +
             "», que cambiaría la dirección que recibe wget";
    case NameRefusal::tooLong:
      return "wget acortaría " + ItsName(refusal) + " (" +
             std::to_string(refusal.name.length) + " bytes; como mucho " +
             std::to_string(longestSavedName) +
             "), y lo que quedaría de él no se puede juzgar de antemano";
    case NameRefusal::dotName:
      return ItsName(refusal) +
             ", empieza por punto, como los archivos de configuración que "
             "otros programas leen al arrancar";
    case NameRefusal::downloaderProgram:
      return ItsName(refusal) +
             ", es el de wget.exe, que Windows arrancaría en la siguiente "
             "ejecución";
    case NameRefusal::downloaderSettings:
      return ItsName(refusal) +
             ", es el de wget.ini, la configuración que wget lee en Windows";
    case NameRefusal::deviceName:
      return ItsName(refusal) +
             ", es el de un dispositivo de Windows (CON, PRN, AUX, NUL, "
             "COM1, LPT1...), que Windows abre en lugar de guardar un archivo";
    case NameRefusal::loadedBesidePrograms:
      return ItsName(refusal) +
             ", es el de una biblioteca o un archivo de activación (.dll, "
             ".local, .manifest) que Windows cargaría en esos programas";
    case NameRefusal::downloaderCertificates:
      return ItsName(refusal) +
             ", es el del archivo de certificados que catalogo.exe da al "
             "wget.exe de su carpeta: con uno del servidor, wget.exe se "
             "fiaría de los servidores que este eligiera";
  }
  return "";
}

}  // namespace

// The one place where a refusal of the naming rules gets its words. The
// message the program shows is the same for every rule.
Refusal RefusalOf(std::string_view path) {
  LongText address{};
  Append(address, standInBase);
  Append(address, path);
  const std::string shown =
      " (el programa muestra «" + std::string(unsafeNameMessage) + "»)";
  Refusal refusal;
  DownloadRefusal anywhere = RefusalOfDownload(address.View(), false);
  if (anywhere.reason != NameRefusal::none) {
    refusal.always = ReasonOf(anywhere, path) + shown;
    return refusal;
  }
  DownloadRefusal beside = RefusalOfDownload(address.View(), true);
  if (beside.reason != NameRefusal::none)
    refusal.besidePrograms = ReasonOf(beside, path) + shown;
  return refusal;
}

std::string ItemPathOf(std::string_view path) {
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  // The server takes "base//x" as "base/x".
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  std::string decoded;
  // Unlike the naming rules, which keep "%00" as written in a file name,
  // the server decodes it too: the item then holds a zero byte, which no
  // file's name holds, and the checker reports it missing.
  DecodePercentEscapes(path, EscapedZero::decoded,
                       [&](std::uint8_t byte) { decoded += static_cast<char>(byte); });
  return decoded;
}

}  // namespace checker
