// The seam between the runtime and the operating system.
//
// Every operating-system call the runtime makes is declared here, once, in
// our own types, and no other: what only the tests use lives with them
// (tests/support's console model). Each mirrors one Windows call of the
// same name: same arguments, same results, same error codes from
// GetLastError. The Windows implementation (platform/windows/) forwards to
// kernel32 and user32; the POSIX implementation (platform/posix/) gives
// the same behaviour on files, descriptors, a VT terminal and POSIX
// processes and signals.
//
// Each section below is implemented in both folders by the file named in
// its banner.
//
// Nothing outside platform/ includes an operating-system header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using Handle = void*;

// ---------------------------------------------------------------------------
// Handles and files                                                 files.cc
// ---------------------------------------------------------------------------

inline const Handle INVALID_HANDLE_VALUE = reinterpret_cast<Handle>(-1);

constexpr std::uint32_t STD_INPUT_HANDLE = static_cast<std::uint32_t>(-10);
constexpr std::uint32_t STD_OUTPUT_HANDLE = static_cast<std::uint32_t>(-11);
constexpr std::uint32_t STD_ERROR_HANDLE = static_cast<std::uint32_t>(-12);

constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t FILE_READ_ATTRIBUTES = 0x80;
constexpr std::uint32_t FILE_SHARE_READ = 0x1;
constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
constexpr std::uint32_t FILE_SHARE_DELETE = 0x4;
// The creation dispositions the programs use; the POSIX CreateFileA
// refuses any other with ERROR_INVALID_PARAMETER.
constexpr std::uint32_t CREATE_NEW = 1;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// Opens a directory as a handle, as only it may (for its identity).
constexpr std::uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr std::uint32_t FILE_TYPE_UNKNOWN = 0;
constexpr std::uint32_t FILE_TYPE_DISK = 1;
constexpr std::uint32_t FILE_TYPE_CHAR = 2;
constexpr std::uint32_t FILE_TYPE_PIPE = 3;

// Windows error codes the runtime and its tests name.
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
constexpr std::uint32_t ERROR_DISK_FULL = 112;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr std::uint32_t ERROR_DIRECTORY = 267;  // the name is not a directory's
constexpr std::uint32_t ERROR_IO_DEVICE = 1117;
constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

struct SecurityAttributes {
  std::uint32_t nLength;
  void* lpSecurityDescriptor;
  bool bInheritHandle;
};

Handle GetStdHandle(std::uint32_t which);
Handle CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                   std::uint32_t shareMode, SecurityAttributes* security,
                   std::uint32_t creationDisposition,
                   std::uint32_t flagsAndAttributes, Handle templateFile);
bool ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead,
              std::uint32_t* bytesRead);
bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten);
bool CloseHandle(Handle handle);
std::uint32_t GetFileType(Handle handle);
std::uint32_t GetLastError();

constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;

// Renames a file within its volume. With MOVEFILE_REPLACE_EXISTING a file
// of the new name is replaced in one step, so that a reader finds either
// the old file or the new one; the replacement fails while another process
// holds that file open without sharing.
bool MoveFileExA(const char* existingFileName, const char* newFileName,
                 std::uint32_t flags);
// Async-signal-safe on POSIX, so that a console control handler may delete
// files (SetConsoleCtrlHandler).
bool DeleteFileA(const char* fileName);

// The current directory, against which every relative file name is taken.
bool SetCurrentDirectoryA(const char* pathName);

constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// What a name stands for: FILE_ATTRIBUTE_DIRECTORY set for a directory,
// INVALID_FILE_ATTRIBUTES (and the reason in GetLastError) when nothing by
// that name can be found. Opens nothing, so it takes no lock.
std::uint32_t GetFileAttributesA(const char* fileName);
// The fields of BY_HANDLE_FILE_INFORMATION that the runtime reads. A file
// is the same file as another, or a directory the same directory, when
// the volume serial number and the file index are equal.
struct ByHandleFileInformation {
  std::uint32_t dwFileAttributes;
  std::uint32_t dwVolumeSerialNumber;
  std::uint32_t nFileSizeHigh;
  std::uint32_t nFileSizeLow;
  std::uint32_t nNumberOfLinks;
  std::uint32_t nFileIndexHigh;
  std::uint32_t nFileIndexLow;
};

bool GetFileInformationByHandle(Handle file, ByHandleFileInformation* information);

// GetFileAttributesExA's one level, and the fields of its
// WIN32_FILE_ATTRIBUTE_DATA that the runtime reads. The size is the
// file's as it stands, also while another process writes it.
constexpr std::uint32_t GetFileExInfoStandard = 0;
struct Win32FileAttributeData {
  std::uint32_t dwFileAttributes;
  std::uint32_t nFileSizeHigh;
  std::uint32_t nFileSizeLow;
};

bool GetFileAttributesExA(const char* fileName, std::uint32_t infoLevelId,
                          Win32FileAttributeData* fileInformation);

// ---------------------------------------------------------------------------
// Console output                                           console_output.cc
// ---------------------------------------------------------------------------

struct Coord {
  std::int16_t X;
  std::int16_t Y;
};

struct SmallRect {
  std::int16_t Left;
  std::int16_t Top;
  std::int16_t Right;
  std::int16_t Bottom;
};

// The rectangle of our own arithmetic on cells (Windows' RECT): inclusive
// edges. SmallRect is only what the console calls take and give.
struct Rect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

struct ConsoleScreenBufferInfo {
  Coord dwSize;
  Coord dwCursorPosition;
  std::uint16_t wAttributes;
  SmallRect srWindow;
  Coord dwMaximumWindowSize;
};

// CHAR_INFO as the W calls take it: a UTF-16 code unit.
struct WideCharInfo {
  char16_t UnicodeChar;
  std::uint16_t Attributes;
};

bool GetConsoleScreenBufferInfo(Handle console, ConsoleScreenBufferInfo* info);
bool SetConsoleCursorPosition(Handle console, Coord position);
// A rectangle of cells at once: `buffer` holds bufferSize.X x
// bufferSize.Y cells, row after row; the cells from bufferCoord in it go
// to *writeRegion of the screen buffer, cut to the buffer (and to what
// `buffer` holds), each cell its character and its attribute.
// *writeRegion becomes the rectangle written. The characters are UTF-16,
// which no output code page changes: a character is shown as itself.
bool WriteConsoleOutputW(Handle console, const WideCharInfo* buffer,
                         Coord bufferSize, Coord bufferCoord,
                         SmallRect* writeRegion);
// The console's own output of text at its cursor, in the attribute the
// screen buffer reports (processed output): a character goes into the
// cursor's cell and the cursor one cell on, from the last column to the
// first of the next row; "\r" to the first column; "\n" to the first
// column of the next row. Past the window's bottom row the cursor goes on
// as the console follows output: while the buffer has rows below the
// window, the window moves down one row and the rows above it stay; at the
// buffer's last row every row of the buffer moves up one, the top one is
// dropped (on a console that forwards its buffer to a terminal, into the
// terminal's scrollback) and a blank row comes in at the bottom.
bool WriteConsoleW(Handle console, const char16_t* buffer,
                   std::uint32_t length, std::uint32_t* written);
// Moves the window within the buffer. `absolute`: *window holds the new
// window's 0-based cells; else the changes to each edge. Fails, changing
// nothing, when the window would not lie inside the buffer.
bool SetConsoleWindowInfo(Handle console, bool absolute,
                          const SmallRect* window);
std::uint32_t GetConsoleOutputCP();
bool SetConsoleOutputCP(std::uint32_t codePage);

// user32. Windows are opaque; the runtime only ever passes null.
using WindowHandle = void*;
WindowHandle SetActiveWindow(WindowHandle window);

// ---------------------------------------------------------------------------
// Code pages                                                   code_pages.cc
// ---------------------------------------------------------------------------

constexpr std::uint32_t CP_ACP = 0;  // the system's ANSI code page
constexpr std::uint32_t CP_UTF7 = 65000;
constexpr std::uint32_t CP_UTF8 = 65001;
constexpr std::uint32_t ERROR_INVALID_FLAGS = 1004;
constexpr std::uint32_t ERROR_NO_UNICODE_TRANSLATION = 1113;

// MultiByteToWideChar: fail on a byte the page does not define.
constexpr std::uint32_t MB_ERR_INVALID_CHARS = 0x8;
// WideCharToMultiByte: a character the page lacks becomes the default
// character rather than a look-alike ("best fit"). Not for CP_UTF8, which
// takes no flag but WC_ERR_INVALID_CHARS, and no default character: there
// both defaultChar and usedDefaultChar must be null, or the call fails
// with ERROR_INVALID_PARAMETER (ERROR_INVALID_FLAGS for a flag).
constexpr std::uint32_t WC_NO_BEST_FIT_CHARS = 0x400;
constexpr std::uint32_t WC_ERR_INVALID_CHARS = 0x80;

// The system's ANSI code page: CP_UTF8 where Windows' "use Unicode UTF-8
// for worldwide language support" is on.
std::uint32_t GetACP();
// The characters of `multiByteLength` bytes of page `codePage` into
// `wide`: how many were written, or 0 with the error set (also when
// wideLength is too small; with wideLength 0, how many are needed).
int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                        const char* multiByte, int multiByteLength,
                        char16_t* wide, int wideLength);
// The reverse: a character the page has no byte for becomes defaultChar
// (the page's own default, "?", when null), and *usedDefaultChar, when
// given, says whether any did.
int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                        const char16_t* wide, int wideLength, char* multiByte,
                        int multiByteLength, const char* defaultChar,
                        bool* usedDefaultChar);

// The locale a null name stands for: the user's (LOCALE_NAME_USER_DEFAULT).
// With LOCALE_RETURN_NUMBER the value is a 32-bit number in the first two
// UTF-16 units of `data` (dataLength 2).
constexpr std::uint32_t LOCALE_RETURN_NUMBER = 0x20000000u;
// The ANSI code page the user's locale would have were UTF-8 not the
// system's (1252 for Spanish and English).
constexpr std::uint32_t LOCALE_IUSEUTF8LEGACYACP = 0x666;
int GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                    char16_t* data, int dataLength);

// ---------------------------------------------------------------------------
// Console input                                             console_input.cc
// ---------------------------------------------------------------------------

constexpr std::uint16_t KEY_EVENT = 0x0001;
constexpr std::uint16_t MOUSE_EVENT = 0x0002;
constexpr std::uint16_t WINDOW_BUFFER_SIZE_EVENT = 0x0004;
constexpr std::uint16_t MENU_EVENT = 0x0008;
constexpr std::uint16_t FOCUS_EVENT = 0x0010;

// dwControlKeyState bits.
constexpr std::uint32_t RIGHT_ALT_PRESSED = 0x0001;
constexpr std::uint32_t LEFT_ALT_PRESSED = 0x0002;
constexpr std::uint32_t RIGHT_CTRL_PRESSED = 0x0004;
constexpr std::uint32_t LEFT_CTRL_PRESSED = 0x0008;
constexpr std::uint32_t SHIFT_PRESSED = 0x0010;
constexpr std::uint32_t ENHANCED_KEY = 0x0100;

// Virtual-key codes the runtime and its tests name. A letter's or a
// digit's is its capital ASCII character, as on Windows, which names none
// of them; VK_NUMPAD0 + d is keypad digit d with Num Lock on. The VK_OEM_
// keys are those of a US keyboard.
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_CLEAR = 0x0C;  // keypad 5 with Num Lock off
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;  // Alt
constexpr std::uint16_t VK_CAPITAL = 0x14;  // Caps Lock
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;  // Page Up
constexpr std::uint16_t VK_NEXT = 0x22;  // Page Down
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
constexpr std::uint16_t VK_NUMPAD0 = 0x60;
constexpr std::uint16_t VK_MULTIPLY = 0x6A;
constexpr std::uint16_t VK_ADD = 0x6B;
constexpr std::uint16_t VK_SEPARATOR = 0x6C;
constexpr std::uint16_t VK_SUBTRACT = 0x6D;
constexpr std::uint16_t VK_DECIMAL = 0x6E;
constexpr std::uint16_t VK_DIVIDE = 0x6F;
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F2 = 0x71;
constexpr std::uint16_t VK_F3 = 0x72;
constexpr std::uint16_t VK_F4 = 0x73;
constexpr std::uint16_t VK_F5 = 0x74;
constexpr std::uint16_t VK_F6 = 0x75;
constexpr std::uint16_t VK_F7 = 0x76;
constexpr std::uint16_t VK_F8 = 0x77;
constexpr std::uint16_t VK_F9 = 0x78;
constexpr std::uint16_t VK_F10 = 0x79;
constexpr std::uint16_t VK_F11 = 0x7A;
constexpr std::uint16_t VK_F12 = 0x7B;
constexpr std::uint16_t VK_NUMLOCK = 0x90;
constexpr std::uint16_t VK_SCROLL = 0x91;  // Scroll Lock
constexpr std::uint16_t VK_OEM_1 = 0xBA;  // ; :
constexpr std::uint16_t VK_OEM_PLUS = 0xBB;  // = +
constexpr std::uint16_t VK_OEM_COMMA = 0xBC;  // , <
constexpr std::uint16_t VK_OEM_MINUS = 0xBD;  // - _
constexpr std::uint16_t VK_OEM_PERIOD = 0xBE;  // . >
constexpr std::uint16_t VK_OEM_2 = 0xBF;  // / ?
constexpr std::uint16_t VK_OEM_3 = 0xC0;  // ` ~
constexpr std::uint16_t VK_OEM_4 = 0xDB;  // [ {
constexpr std::uint16_t VK_OEM_5 = 0xDC;  // \ |
constexpr std::uint16_t VK_OEM_6 = 0xDD;  // ] }
constexpr std::uint16_t VK_OEM_7 = 0xDE;  // ' "

// The scan codes (wVirtualScanCode) of the keys that type no character,
// which the runtime and its tests name: the PC keyboard's set-1 scan
// codes, which Windows reports and gives no names. The keys of the cursor
// block share theirs with the keypad keys that do the same with Num Lock
// off (Home with keypad 7, Delete with keypad "."), as keypad Enter and
// keypad "/" do with Enter and the "/" key, and right Ctrl and right Alt
// with the left ones; ENHANCED_KEY tells the first of each pair apart.
constexpr std::uint16_t scanEscape = 1;
constexpr std::uint16_t scanBackspace = 14;
constexpr std::uint16_t scanTab = 15;
constexpr std::uint16_t scanEnter = 28;
constexpr std::uint16_t scanCtrl = 29;
constexpr std::uint16_t scanLeftShift = 42;
constexpr std::uint16_t scanKeypadDivide = 53;
constexpr std::uint16_t scanKeypadMultiply = 55;
constexpr std::uint16_t scanAlt = 56;
constexpr std::uint16_t scanF1 = 59;
constexpr std::uint16_t scanF2 = 60;
constexpr std::uint16_t scanF3 = 61;
constexpr std::uint16_t scanF4 = 62;
constexpr std::uint16_t scanF5 = 63;
constexpr std::uint16_t scanF6 = 64;
constexpr std::uint16_t scanF7 = 65;
constexpr std::uint16_t scanF8 = 66;
constexpr std::uint16_t scanF9 = 67;
constexpr std::uint16_t scanF10 = 68;
constexpr std::uint16_t scanHome = 71;
constexpr std::uint16_t scanUp = 72;
constexpr std::uint16_t scanPageUp = 73;
constexpr std::uint16_t scanKeypadSubtract = 74;
constexpr std::uint16_t scanLeft = 75;
constexpr std::uint16_t scanClear = 76;  // keypad 5
constexpr std::uint16_t scanRight = 77;
constexpr std::uint16_t scanKeypadAdd = 78;
constexpr std::uint16_t scanEnd = 79;
constexpr std::uint16_t scanDown = 80;
constexpr std::uint16_t scanPageDown = 81;
constexpr std::uint16_t scanInsert = 82;
constexpr std::uint16_t scanDelete = 83;
constexpr std::uint16_t scanF11 = 87;
constexpr std::uint16_t scanF12 = 88;

// The scan code of keypad digit d, scanKeypadDigit[d].
inline constexpr std::uint16_t scanKeypadDigit[10] = {
    scanInsert, scanEnd,   scanDown,  scanPageDown, scanLeft,
    scanClear,  scanRight, scanHome,  scanUp,       scanPageUp};

// The character of a key as ReadConsoleInputW gives it: one UTF-16 code
// unit, 0 for a key that types none. A character beyond the BMP may come
// as two events, one per surrogate.
struct KeyEventRecord {
  bool bKeyDown;
  std::uint16_t wRepeatCount;
  std::uint16_t wVirtualKeyCode;
  std::uint16_t wVirtualScanCode;
  char16_t UnicodeChar;
  std::uint32_t dwControlKeyState;
};

// Only key events carry data the runtime reads; the other kinds are
// delivered with their EventType so that they can be dropped.
struct InputRecord {
  std::uint16_t EventType;
  KeyEventRecord KeyEvent;
};

bool GetNumberOfConsoleInputEvents(Handle console, std::uint32_t* count);
// Waits until at least one event is there, then takes up to `length`.
bool ReadConsoleInputW(Handle console, InputRecord* records,
                       std::uint32_t length, std::uint32_t* read);

// The console input's mode bits the runtime names. With processed input,
// Ctrl+C is a console control event (CTRL_C_EVENT) and no key event; with
// virtual-terminal input, the console hands over the terminal's bytes as
// key events of their characters, an arrow key as Esc, "[", "D".
constexpr std::uint32_t ENABLE_PROCESSED_INPUT = 0x0001;
constexpr std::uint32_t ENABLE_LINE_INPUT = 0x0002;
constexpr std::uint32_t ENABLE_ECHO_INPUT = 0x0004;
constexpr std::uint32_t ENABLE_VIRTUAL_TERMINAL_INPUT = 0x0200;

// The mode of the console's input handle. Echo without line input fails
// (ERROR_INVALID_PARAMETER).
// - Windows: all processes of the console share it, so a mode set stays
//   after the process has ended, for the shell that started it.
// - POSIX: the console input handle only (any other fails with
//   ERROR_INVALID_HANDLE); the mode is remembered and reported, starting
//   as a new Windows console's (processed, line and echo input), and
//   changes nothing: the terminal's Ctrl+C is always a control event (the
//   signal) and its keys are always parsed into key events. SetConsoleMode
//   is async-signal-safe there, for a console control handler.
bool GetConsoleMode(Handle console, std::uint32_t* mode);
bool SetConsoleMode(Handle console, std::uint32_t mode);

// ---------------------------------------------------------------------------
// Processes                                                       process.cc
// ---------------------------------------------------------------------------

constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
// The child heads a process group of its own: Ctrl+C typed on the console
// does not reach it (Ctrl+Break still does). Ignored on POSIX, where a
// child stays in the terminal's foreground group.
constexpr std::uint32_t CREATE_NEW_PROCESS_GROUP = 0x200;
constexpr std::uint16_t SW_SHOWNORMAL = 1;
constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_TIMEOUT = 258;
constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// The fields of STARTUPINFOA that the runtime sets; all others are zero.
// cb is the size the runtime gives the record, startupInfoSize.
constexpr std::uint32_t startupInfoSize = 68;
struct StartupInfo {
  std::uint32_t cb;
  std::uint32_t dwFlags;
  std::uint16_t wShowWindow;
};

struct ProcessInformation {
  Handle hProcess;
  Handle hThread;
  std::uint32_t dwProcessId;
  std::uint32_t dwThreadId;
};

// A command line whose program is named without a folder, and no
// application name: the program is found by the same code as SearchPathA
// finds it with a null path, so that the two never disagree.
// `environment` and `currentDirectory` are null, the only values the
// programs pass: the child gets the program's environment and current
// folder. POSIX refuses any other with ERROR_INVALID_PARAMETER.
bool CreateProcessA(const char* applicationName, char* commandLine,
                    SecurityAttributes* processAttributes,
                    SecurityAttributes* threadAttributes, bool inheritHandles,
                    std::uint32_t creationFlags, void* environment,
                    const char* currentDirectory, StartupInfo* startupInfo,
                    ProcessInformation* processInformation);
// A process handle: WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT
// when `milliseconds` passed first. The console's input handle:
// WAIT_OBJECT_0 while an input event waits to be read (or the input has
// gone away, which the next event count reports). The wait sleeps until
// one or the other; it does not poll.
std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds);
// Up to MAXIMUM_WAIT_OBJECTS process handles at once. With `waitAll`
// false: WAIT_OBJECT_0 + i for the lowest i whose process has ended; with
// it true: WAIT_OBJECT_0 once every one has. WAIT_TIMEOUT when
// `milliseconds` passed first, WAIT_FAILED (and the reason) for a handle
// that is no process or a count of 0 or above the limit. Like
// WaitForSingleObject, it sleeps until then; it does not poll.
constexpr std::uint32_t MAXIMUM_WAIT_OBJECTS = 64;
std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool waitAll, std::uint32_t milliseconds);
// The exit code of a process that has not ended yet.
constexpr std::uint32_t STILL_ACTIVE = 259;
bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode);
// Ends the process at once, with `exitCode` as its exit code; false, with
// ERROR_ACCESS_DENIED, for one that has already ended.
bool TerminateProcess(Handle process, std::uint32_t exitCode);
std::uint32_t GetCurrentProcessId();

// The full name of the program's own executable file when `module` is
// null, copied into `fileName`, cut to `size` bytes with its zero byte:
// its length, or `size` with ERROR_INSUFFICIENT_BUFFER when cut.
std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size);

// Whether a program started here finds the certificate authorities the
// system trusts by itself, whatever TLS library it is built on. True on
// POSIX, which keeps them in files that every such library reads; false
// on Windows, which keeps them in its certificate store, which a program
// built on a portable TLS library does not read: such a program verifies
// servers only against a file of them that it is handed.
bool SystemCertificatesReachPrograms();

// ---------------------------------------------------------------------------
// The program search                                        program_search.cc
// ---------------------------------------------------------------------------

// The full name of the file `fileName` names, `extension` appended when
// the name has none, copied with its zero byte into `buffer`: its length,
// or the room it needs (with the zero byte) when bufferLength is too
// small, or 0 with the error set. `path` is null, the only value the
// runtime passes: the program search of CreateProcessA, the system's own
// order without the current directory, where the program downloads files
// chosen by a server (so a downloaded program never runs):
// - Windows: the program's own folder, the system folder, the Windows
//   folder, then the folders PATH names;
// - POSIX: the folders PATH names; a name ending in ".exe" that is not
//   found there is looked for without it, so that "wget.exe" finds the
//   system's wget.
// A folder is searched only where PATH names it, and "" names none. A
// name with a folder in it is not searched for: ERROR_INVALID_PARAMETER.
// `filePart` may be null.
std::uint32_t SearchPathA(const char* path, const char* fileName,
                          const char* extension, std::uint32_t bufferLength,
                          char* buffer, char** filePart);

// ---------------------------------------------------------------------------
// Console control handlers                                control_handlers.cc
// ---------------------------------------------------------------------------

// Console control events: a handler registered with SetConsoleCtrlHandler
// is called with one of these when the process is about to be ended from
// outside; it answers true to handle it, false to pass it on to the
// handler registered before it and at last to the default action, which
// ends the process.
constexpr std::uint32_t CTRL_C_EVENT = 0;
constexpr std::uint32_t CTRL_BREAK_EVENT = 1;
constexpr std::uint32_t CTRL_CLOSE_EVENT = 2;
constexpr std::uint32_t CTRL_SHUTDOWN_EVENT = 6;

using HandlerRoutine = bool (*)(std::uint32_t ctrlType);

// Adds `handler` (add true) or removes it. Handlers are called last added
// first, and only while registered.
// - Windows: on a thread of their own. Before they are called, the child
//   processes that a WaitForSingleObject or WaitForMultipleObjects has
//   waited for and whose handles are still open are ended and awaited,
//   for at most a second in all (well inside the 5 seconds the system
//   gives the handlers of a closed console), so that the files they hold
//   open can be deleted.
// - POSIX: from the handler of a signal that ends the process (see
//   StartPlatform), after the children started and not yet reaped have
//   ended (at most two seconds, then they are killed), and before
//   the terminal's modes are restored; so a handler does only what is
//   async-signal-safe. SIGINT comes as CTRL_C_EVENT, SIGQUIT as
//   CTRL_BREAK_EVENT, SIGHUP as CTRL_CLOSE_EVENT, any other as
//   CTRL_SHUTDOWN_EVENT; the process then dies by the signal, whatever
//   the handlers answered.
bool SetConsoleCtrlHandler(HandlerRoutine handler, bool add);

// ---------------------------------------------------------------------------
// Start and end of the process, processor faults            start_and_end.cc
// ---------------------------------------------------------------------------

constexpr std::int32_t EXCEPTION_CONTINUE_EXECUTION = -1;
constexpr std::int32_t EXCEPTION_CONTINUE_SEARCH = 0;
constexpr std::int32_t EXCEPTION_EXECUTE_HANDLER = 1;

constexpr std::uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr std::uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr std::uint32_t EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr std::uint32_t EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr std::uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr std::uint32_t EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr std::uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr std::uint32_t EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr std::uint32_t EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr std::uint32_t EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr std::uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr std::uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr std::uint32_t EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr std::uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr std::uint32_t CONTROL_C_EXIT = 0xC000013Au;

struct ExceptionRecord {
  std::uint32_t ExceptionCode;
  std::uint32_t ExceptionFlags;
  void* ExceptionAddress;
};

// The x86-64 registers a filter reads or changes to redirect execution.
struct Context {
  std::uint64_t Rsp;
  std::uint64_t Rbp;
  std::uint64_t Rip;
};

struct ExceptionPointers {
  platform::ExceptionRecord* ExceptionRecord;
  platform::Context* ContextRecord;
};

using TopLevelExceptionFilter = std::int32_t (*)(ExceptionPointers* info);

// What this layer changes about the process before a run: called once, by
// the start of the run, before anything else. The one call here with no
// Windows counterpart: it stands for what Windows gives a process from the
// start.
// - Windows: room guaranteed on the stack for the unhandled-exception
//   filter to run after a stack overflow.
// - POSIX: SIGPIPE ignored (a write to a pipe whose reader has gone fails
//   with ERROR_BROKEN_PIPE); SIGCHLD at its default action, whatever the
//   parent left, so that a wait learns how a child ended; descriptor 0 on
//   /dev/null when the process started with it closed, so that no file the
//   process opens becomes its standard input; and every signal whose
//   default action ends the process, but for the processor faults, handled
//   so that the child being waited for ends too and the terminal gets its
//   modes back before the process dies by that signal. A signal ignored at
//   start stays ignored.
void StartPlatform();

TopLevelExceptionFilter SetUnhandledExceptionFilter(
    TopLevelExceptionFilter filter);
[[noreturn]] void ExitProcess(std::uint32_t exitCode);

// The load address of the program's own image when name is null.
void* GetModuleHandleA(const char* moduleName);
// The lowest and highest address of the calling thread's stack.
void GetCurrentThreadStackLimits(std::uintptr_t* lowLimit,
                                 std::uintptr_t* highLimit);

// Stepping from a routine's frame to its caller's, for the back-trace.
// MinGW's frames keep the frame register at an offset inside the frame,
// so only the image's unwind table tells where the caller's frame link and
// return address are. On POSIX every routine keeps a frame link: each step
// takes the caller's frame and return address from the two words at the
// frame register.
struct RuntimeFunction {
  std::uint32_t BeginAddress;
  std::uint32_t EndAddress;
  std::uint32_t UnwindData;
};
constexpr std::uint32_t UNW_FLAG_NHANDLER = 0;

// The unwind-table entry of the routine holding controlPc; null for a
// routine without one (a leaf: its return address is at the stack pointer).
RuntimeFunction* RtlLookupFunctionEntry(std::uint64_t controlPc,
                                        std::uint64_t* imageBase,
                                        void* historyTable);
// Changes `context` (inside the routine of functionEntry, at controlPc)
// into its caller's: Rip the return address, Rsp and Rbp the caller's.
void* RtlVirtualUnwind(std::uint32_t handlerType, std::uint64_t imageBase,
                       std::uint64_t controlPc, RuntimeFunction* functionEntry,
                       Context* context, void** handlerData,
                       std::uint64_t* establisherFrame, void* contextPointers);

}  // namespace platform
