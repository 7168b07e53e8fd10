#include "app/program.h"

#include "app/catalogue.h"
#include "app/catalogue_fetch.h"
#include "app/download_folder.h"
#include "app/rules.h"
#include "app/saved_name.h"
#include "platform/platform.h"
#include "runtime/run.h"
#include "textio/console_start.h"
#include "textio/window_writer.h"
#include "textio/text_stream.h"

Flow flow;

namespace {

// ---------------------------------------------------------------------------
// Fixed values
// ---------------------------------------------------------------------------

// Set at build time (CMake cache variable CATALOGUE_BASE_ADDRESS), which
// checks that it holds no byte that would split an argument. Kept whole in
// the image even where the compiler copies it by immediate stores, so that
// a look at an executable tells which server it was built for.
[[gnu::used]] constexpr char baseAddressBytes[] = CATALOGUE_BASE_ADDRESS;
constexpr std::string_view CatalogueBaseAddress(baseAddressBytes,
                                                sizeof baseAddressBytes - 1);

constexpr std::string_view announcementHead = "Estas a punto de descargar ";
constexpr std::string_view announcementTail = ".";
constexpr std::string_view confirmRequest = "Pulsa ENTER para continuar.";
constexpr std::string_view doneMessage = "Listo.";
constexpr std::string_view noMatchMessage =
    "No hay ninguna entrada con esa tecla.";
constexpr std::string_view notStartedMessage = "No se pudo iniciar wget.exe.";
constexpr std::string_view failedMessage = "La descarga ha fallado.";

static_assert(CatalogueBaseAddress.size() + ShortText::capacity <=
                  LongText::capacity,
              "CATALOGUE_BASE_ADDRESS is too long: at most 769 bytes");

// ---------------------------------------------------------------------------
// Console steps, each run in the frame of the routine that takes it.
// ---------------------------------------------------------------------------

// Writes `text` and a line end, which shows it.
IN_CALLERS_FRAME void WriteTextLine(std::string_view text) {
  WriteText(ConsoleOutput, MakeText(text), 0);
  CheckIo();
  WriteLine(ConsoleOutput);
  CheckIo();
}

IN_CALLERS_FRAME void WriteTextLine(const ShortText& text) {
  WriteText(ConsoleOutput, text, 0);
  CheckIo();
  WriteLine(ConsoleOutput);
  CheckIo();
}

IN_CALLERS_FRAME void WriteEmptyLine() {
  WriteLine(ConsoleOutput);
  CheckIo();
}

// Waits for a line and discards it; when the line read before still holds
// bytes, they are that line and nothing is waited for.
IN_CALLERS_FRAME void FinalPause() {
  flow.pauseByte = ReadChar(ConsoleInput);
  CheckIo();
  SkipLine(ConsoleInput);
  CheckIo();
}

}  // namespace

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

OWN_FRAME void MainBody() {
  BindStandardStreams();
  StartConsole();
  CheckIo();

  DownloaderOutcome fetched = FetchCatalogue(CatalogueBaseAddress);
  if (fetched != DownloaderOutcome::succeeded) {
    // The downloader's own messages stay on the screen above this one; one
    // that was ended may have left a line unfinished.
    if (fetched == DownloaderOutcome::ended) WriteEmptyLine();
    WriteTextLine(fetched == DownloaderOutcome::notStarted
                      ? notStartedMessage
                      : catalogueFailedMessage);
    FinalPause();
    stopRecord.exitStatus = 1;
    EndRun();
  }

  ClearScreen();
  LoadCatalogue();

  for (flow.menuIndex = 1; flow.menuIndex <= catalogue.nextIndex - 1;
       ++flow.menuIndex) {
    WriteTextLine(
        MenuLineOf(catalogue.keys[flow.menuIndex], catalogue.names[flow.menuIndex]));
  }
  WriteEmptyLine();

  WriteText(ConsoleOutput, MakeText(menuPrompt), 0);
  CheckIo();
  PushStream(ConsoleOutput);
  CheckIo();
  flow.choice = ReadChar(ConsoleInput);
  CheckIo();
  SkipLine(ConsoleInput);
  CheckIo();

  DownloadChoice(flow.choice);
  EndRun();
}

// Of several entries with the key, the last one counts. A key that no
// entry has is said so, and nothing is downloaded; so is an entry whose
// file would get an unsafe name. The download's address goes to the
// downloader as one argument, whatever the path holds.
OWN_FRAME void DownloadChoice(std::uint8_t choice) {
  bool matched = false;
  for (flow.scanIndex = 1; flow.scanIndex <= catalogue.nextIndex - 1;
       ++flow.scanIndex) {
    if (catalogue.keys[flow.scanIndex] != choice) continue;
    flow.downloadAddress = LongText{};
    Append(flow.downloadAddress, CatalogueBaseAddress);
    Append(flow.downloadAddress, catalogue.paths[flow.scanIndex]);
    flow.announcement = Concat(announcementHead,
                               catalogue.names[flow.scanIndex],
                               announcementTail);
    matched = true;
  }

  WriteEmptyLine();
  if (!matched || !IsSafeDownload(flow.downloadAddress.View(),
                                  DownloadsLandBesidePrograms(DownloaderProgram.data()))) {
    WriteTextLine(matched ? unsafeNameMessage : noMatchMessage);
    FinalPause();
    stopRecord.exitStatus = 1;
    return;
  }
  WriteTextLine(flow.announcement);
  WriteTextLine(confirmRequest);

  // The rest of this line stays in the buffer for the final pause.
  flow.pauseByte = ReadChar(ConsoleInput);
  CheckIo();
  PushStream(ConsoleInput);
  CheckIo();

  DownloaderOutcome outcome =
      RunDownloader(MakeText(DownloaderProgram),
                    QuotedAddress(downloadOptions, flow.downloadAddress.View()));

  switch (outcome) {
    case DownloaderOutcome::succeeded:
      WriteTextLine(doneMessage);
      break;
    case DownloaderOutcome::notStarted:
      WriteTextLine(notStartedMessage);
      break;
    case DownloaderOutcome::failed:
    case DownloaderOutcome::ended:
      WriteTextLine(failedMessage);
      break;
  }
  FinalPause();
  if (outcome != DownloaderOutcome::succeeded) stopRecord.exitStatus = 1;
}
