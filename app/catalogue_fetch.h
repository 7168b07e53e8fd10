// Fetching the catalogue: the three files fetched at once, each into a
// temporary file of its own, watched for size, and put in place together.
#pragma once

#include <string_view>

#include "app/downloader.h"

// Fetches the three catalogue files from `baseAddress` at once, each by a
// downloader of its own, and puts them in place, all three or none; the
// earlier files stay as they were when a fetch fails, and a file that
// grows past 1 MiB fails its fetch. The run goes on only once every
// downloader has ended.
DownloaderOutcome FetchCatalogue(std::string_view baseAddress);

// Renames the fetched files onto the catalogue files.
void InstallCatalogue();
