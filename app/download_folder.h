// Whether the folder that downloads land in (the current directory) is the
// folder of a program that loads files from its own folder: the program
// itself, or the downloader it starts. A library or an activation file
// saved there would change what that program loads at its next start.
#pragma once

#include <cstddef>
#include <string_view>

// The file of the certificate authorities a downloader trusts, kept in
// its own folder where the system's do not reach it by themselves (the
// Windows zip ships it beside wget.exe). A catalogue entry of this name is
// not saved in the programs' folder (RefusalOfName): one planted there
// would choose the servers the next run trusts.
constexpr std::string_view downloaderCertificatesName = "ca-certificates.crt";

// True when the current directory is the program's own folder or that of
// `downloader` as the program search finds it, compared by identity
// (volume and file index), not by spelling; true too when that cannot be
// learnt, so that a doubt refuses rather than allows.
bool DownloadsLandBesidePrograms(const char* downloader);

// The certificate file to hand `downloader`, where a program started here
// does not find the system's trusted certificate authorities by itself
// (platform::SystemCertificatesReachPrograms): downloaderCertificatesName
// in the folder of `downloader` as the program search finds it, which is
// where the program started finds it too. Its full name, with its zero
// byte, goes into `name` (`room` bytes); returns its length. 0, and the
// downloader is started as one that brings none, when the system's
// certificates reach it, no downloader is found, or the file is missing,
// a folder, empty, cannot be opened for reading or has a longer name than
// `room` holds.
std::size_t DownloaderCertificates(const char* downloader, char* name, std::size_t room);

// The folder part of a file's full name: everything before its last "/" or
// "\", or through it where it is the root ("/", "C:\"); empty for a name
// with neither.
std::string_view FolderOf(std::string_view file);
