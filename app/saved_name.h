// The name under which the downloader saves an entry, and whether that
// name is safe to write in the current directory.
//
// The catalogue server is not trusted. The downloader names the file from
// the address it is given; it is told (by downloadOptions) never to take a
// name from the server's answer, so the name depends on the entry's path
// alone and can be judged before anything is fetched. It is judged by the
// rules of both systems the program ships for, whichever it runs on, so
// that a catalogue is refused or downloaded alike everywhere.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/rules.h"
#include "textio/bounded_text.h"

// Given to the downloader before the entry's address: the server may not
// name the file, whatever the user's wgetrc says (a redirect's target or a
// Content-Disposition header would), and no directories are made for it.
// Options on the command line override the wgetrc.
constexpr std::string_view downloadOptions =
    "--no-content-disposition --no-trust-server-names --no-directories ";

// The downloader's file-name rules: those of its POSIX build, and those of
// its Windows build, which also escapes the bytes Windows file names may
// not hold and puts "@" instead of "?" before the query.
enum class FileNameRules : std::uint8_t { posix, windows };

// The name the downloader gives to what `address` serves when it is given
// the address alone, as it writes it: the last segment of the address's
// path ("index.html" when that is empty, "." or ".."), then, if the
// address has a query, "?" ("@" under the Windows rules) and the query;
// the whole with its percent-escapes decoded but "%00", and then with each
// byte that the rules do not allow in a name written as "%" and two
// upper-case hexadecimal digits: "/", the control bytes 0-31 and 127, and
// under the Windows rules also \ | : ? " * < >. A name that is ".." once
// decoded is written "%2E%2E". A fragment ("#...") plays no part.
LongText SavedFileName(std::string_view address, FileNameRules rules);

// The longest name the downloader writes as it is: it cuts a longer one to
// a length that depends on the file system (the longest name it allows,
// less 19 bytes for the endings it may add), and what is left of it cannot
// be judged ahead. 236 is what is left of the 255 bytes of the usual POSIX
// file systems; the Windows build leaves 241.
constexpr std::size_t longestSavedName = 236;

// Why a name or a download is refused; `none` when it is not.
enum class NameRefusal : std::uint8_t {
  none,
  controlByte,            // the address holds a byte 0-31 or 127
  tooLong,                // longer than longestSavedName
  dotName,                // begins with "."
  downloaderProgram,      // "wget.exe"
  downloaderSettings,     // "wget.ini"
  deviceName,             // a reserved device name of Windows
  loadedBesidePrograms,   // ".dll", ".local" or ".manifest" beside the programs
  downloaderCertificates  // "ca-certificates.crt" beside the programs
};

// Which rule refuses a name that must never be written in the user's
// current directory, often the home directory, or `none`. Each part of the
// name between "/" or "\" is judged, so that a downloader that took one as
// a separator would still write no such name. As Windows reads a name,
// letter case is folded, trailing dots and spaces are dropped, and ":"
// begins the name of a stream of the file before it. Refused:
// - dotName: a name that begins with "." (the configuration files that
//   programs, the downloader and the shell among them, read at their next
//   start);
// - downloaderProgram: "wget.exe", which Windows would start as the
//   downloader next time;
// - downloaderSettings: "wget.ini", which the downloader for Windows reads
//   as its configuration from its own folder;
// - deviceName: a reserved device name, which Windows opens as a device
//   instead of a file: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9,
//   LPT0-LPT9 and COM and LPT followed by a superscript 1, 2 or 3
//   (Windows-1252 or UTF-8 bytes), alone or followed by "." and anything;
// - loadedBesidePrograms, only with `besidePrograms` (the download lands
//   in the folder of the program or of the downloader): a name ending in
//   ".dll" (Windows loads a program's libraries from its folder first),
//   ".local" or ".manifest" (which change what a program beside them
//   loads);
// - downloaderCertificates, only with `besidePrograms`:
//   "ca-certificates.crt" (downloaderCertificatesName), the certificate
//   authorities that the downloader beside it is told to trust.
NameRefusal RefusalOfName(std::string_view name, bool besidePrograms);

// Why the entry at `address` may not be handed to the downloader, and the
// name that was refused (empty for a control byte).
struct DownloadRefusal {
  NameRefusal reason;
  LongText name;
};

// The address may hold no control byte (0-31 or 127), which the
// downloader's command line or its reading of the address would cut or
// change; the name under either system's rules, the POSIX rules first,
// must be at most longestSavedName bytes and safe (RefusalOfName).
DownloadRefusal RefusalOfDownload(std::string_view address, bool besidePrograms);

inline bool IsSafeDownload(std::string_view address, bool besidePrograms) {
  return RefusalOfDownload(address, besidePrograms).reason == NameRefusal::none;
}
