// The name under which the downloader saves an entry, and whether that
// name is safe to write in the current directory.
//
// The catalogue server is not trusted. The downloader names the file from
// the address it is given; it is told (by downloadOptions) never to take a
// name from the server's answer, so the name depends on the entry's path
// alone and can be judged before anything is fetched.
#pragma once

#include <string_view>

#include "app/program.h"

// Given to the downloader before the entry's address: the server may not
// name the file, whatever the user's wgetrc says (a redirect's target or a
// Content-Disposition header would), and no directories are made for it.
// Options on the command line override the wgetrc.
constexpr std::string_view downloadOptions =
    "--no-content-disposition --no-trust-server-names --no-directories ";

// The name the downloader gives to what `address` serves when it is given
// the address alone: the last segment of the address's path, with its
// percent-escapes decoded, or "index.html" when that segment is empty;
// then, if the address has a query, "?" and the decoded query. A fragment
// ("#...") plays no part. The downloader escapes some bytes of this name
// again (control bytes, "/"); no escaping changes its first byte into a
// dot or makes it a name it was not, so the name is judged as decoded.
LongText SavedFileName(std::string_view address);

// False for a name that must never be written in the user's current
// directory, often the home directory:
// - a name that begins with "." (the configuration files that programs,
//   the downloader and the shell among them, read at their next start);
// - a name that Windows takes as the downloader itself, which the next run
//   would start: "wget.exe" in any letter case, also followed by dots or
//   spaces (Windows drops them) or by ":" and a stream name.
// Each part of the name between "/" or "\" is judged too, so that a
// downloader that took a decoded separator as one would still write no such
// name.
bool IsSafeFileName(std::string_view name);
