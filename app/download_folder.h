// Whether the folder that downloads land in (the current directory) is the
// folder of a program that loads files from its own folder: the program
// itself, or the downloader it starts. A library or an activation file
// saved there would change what that program loads at its next start.
#pragma once

#include <string_view>

// True when the current directory is the program's own folder or that of
// `downloader` as the program search finds it, compared by identity
// (volume and file index), not by spelling; true too when that cannot be
// learnt, so that a doubt refuses rather than allows.
bool DownloadsLandBesidePrograms(const char* downloader);

// The folder part of a file's full name: everything before its last "/" or
// "\", or through it where it is the root ("/", "C:\"); empty for a name
// with neither.
std::string_view FolderOf(std::string_view file);
