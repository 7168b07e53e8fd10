/*
 * Compares folders by identity (volume serial and file index), not by spelling, to tell whether
 * the current directory holds this program or the downloader. It also finds a certificate file
 * beside the downloader. Identify opens a folder and reads its identity. LiesIn cuts a full file
 * name to its folder with FolderOf and compares that folder with the current one. Both
 * DownloadsLandBesidePrograms and LiesIn answer true whenever something cannot be learnt.
 * DownloaderCertificates builds the certificate file's name from the folder where the program
 * search finds the downloader, then checks that file before reporting it.
 */
#include "app/download_folder.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// What makes a folder itself: two names of one folder give the same.
struct FolderIdentity {
  std::uint32_t volume;
  std::uint32_t indexHigh;
  std::uint32_t indexLow;
};

// `*identity` is written even when the query fails, from the zeroed information. Callers go only
// by the returned flag.
bool Identify(const char* folder, FolderIdentity* identity) {
  platform::Handle handle = platform::CreateFileA(
      folder, platform::FILE_READ_ATTRIBUTES,
      platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE |
          platform::FILE_SHARE_DELETE,
      nullptr, platform::OPEN_EXISTING, platform::FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory at all.
  if (handle == platform::INVALID_HANDLE_VALUE) return false;
  platform::ByHandleFileInformation information{};
  bool known = platform::GetFileInformationByHandle(handle, &information);
  platform::CloseHandle(handle);
  *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
               information.nFileIndexLow};
  return known;
}

// Whether the file named `file` (a full name from the platform, `length`
// bytes of `room`) lies in the folder `here`; true when unknown.
bool LiesIn(const char* file, std::uint32_t length, std::uint32_t room,
            const FolderIdentity& here) {
  // A length of 0 means the call failed, and one at or past `room` means the name did not fit.
  // Both count as unknown, hence true.
  if (length == 0 || length >= room) return true;
  char folder[1024];
  std::string_view part = FolderOf(std::string_view(file, length));
  // A bare file name lies in the current directory.
  if (part.empty()) part = ".";
  std::memcpy(folder, part.data(), part.size());
  folder[part.size()] = 0;
  FolderIdentity identity;
  if (!Identify(folder, &identity)) return true;
  return identity.volume == here.volume && identity.indexHigh == here.indexHigh &&
         identity.indexLow == here.indexLow;
}

}  // namespace

std::string_view FolderOf(std::string_view file) {
  std::size_t separator = file.find_last_of("/\\");
  if (separator == std::string_view::npos) return {};
  // "/name" and "C:\name": the root keeps its separator.
  if (separator == 0 || (separator == 2 && file[1] == ':')) {
    return file.substr(0, separator + 1);
  }
  return file.substr(0, separator);
}

bool DownloadsLandBesidePrograms(const char* downloader) {
  FolderIdentity here;
  // If the current directory cannot be identified, downloads are refused.
  if (!Identify(".", &here)) return true;
  char file[1024];
  std::uint32_t length = platform::GetModuleFileNameA(nullptr, file, sizeof file);
  if (LiesIn(file, length, sizeof file, here)) return true;
  // No downloader found: none can load anything from here.
  length = platform::SearchPathA(nullptr, downloader, nullptr, sizeof file,
                                 file, nullptr);
  if (length == 0) return false;
  return LiesIn(file, length, sizeof file, here);
}

std::size_t DownloaderCertificates(const char* downloader, char* name, std::size_t room) {
  if (platform::SystemCertificatesReachPrograms()) return 0;
  char file[1024];
  std::uint32_t length =
      platform::SearchPathA(nullptr, downloader, nullptr, sizeof file, file, nullptr);
  // SearchPathA returns the size it needs when the buffer is too small, so `length >= sizeof file`
  // means the name was cut.
  if (length == 0 || length >= sizeof file) return 0;
  // The folder with its separator, then the file's name.
  std::string_view found(file, length);
  std::size_t separator = found.find_last_of("/\\");
  if (separator == std::string_view::npos) return 0;
  std::size_t folderLength = separator + 1;
  std::size_t nameLength = folderLength + downloaderCertificatesName.size();
  // nameLength leaves out the zero byte, so `>=` keeps a byte for it.
  if (nameLength >= room) return 0;
  std::memcpy(name, file, folderLength);
  std::memcpy(name + folderLength, downloaderCertificatesName.data(),
              downloaderCertificatesName.size());
  name[nameLength] = 0;

  platform::Win32FileAttributeData data{};
  // A missing file, a folder or an empty file gives 0.
  if (!platform::GetFileAttributesExA(name, platform::GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)) {
    return 0;
  }
  // The file is opened only to prove it can be read, then closed at once.
  platform::Handle opened = platform::CreateFileA(
      name, platform::GENERIC_READ,
      platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE | platform::FILE_SHARE_DELETE,
      nullptr, platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == platform::INVALID_HANDLE_VALUE) return 0;
  platform::CloseHandle(opened);
  return nameLength;
}
