#include "checker/refusal.h"

#include "app/saved_name.h"
#include "checker/shown.h"

namespace checker {

namespace {

// The download's address is the base address and the path; the name the
// file is saved under comes from the path's last segment alone, since the
// base address ends in "/", so any base address gives it.
constexpr std::string_view standInBase = "http://servidor/";

}  // namespace

// The one place where a refusal gets its reason: the rule that refused the
// name, once the naming rules tell which, goes here.
std::string RefusalReason(std::string_view path) {
  LongText address{};
  Append(address, standInBase);
  Append(address, path);
  LongText name = SavedFileName(address.View());
  if (IsSafeFileName(name.View())) return "";
  return "el programa no guarda un archivo de nombre «" + ShownText(name.View()) +
         "» (muestra «Esa entrada no se puede descargar: su nombre de archivo no es "
         "seguro.»)";
}

}  // namespace checker
