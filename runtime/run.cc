// Start-up, the stop and the exit sequence.
#include "runtime/run.h"

#include "runtime/exit_sequence.h"
#include "runtime/report.h"
#include "textio/line_editor.h"
#include "textio/text_stream.h"
#include "textio/window_writer.h"

StopRecord stopRecord;

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

// The walk ends at runFrame rather than at a zero link: clearing the frame
// register around the call would leave this routine's own unwind data
// wrong on Windows, where the system unwinds through it to reach the
// unhandled-exception filter.
OWN_FRAME void StartRun(void (*mainBody)()) {
  stopRecord.runFrame = __builtin_frame_address(0);
  platform::StartPlatform();
  platform::SetUnhandledExceptionFilter(ProcessorFaultFilter);
  mainBody();
  EndRun();
}

// ---------------------------------------------------------------------------
// The stop
// ---------------------------------------------------------------------------

std::uint32_t ExitStatusForCode(std::uint16_t code) {
  std::uint32_t status = code & 0xFFu;
  return status != 0 ? status : 255;
}

std::uint32_t ImageOffset(std::uintptr_t address) {
  // On POSIX the load address is that of the executable's ELF header, and
  // for a position-independent executable the offset is the address
  // addr2line takes. On Windows it is the image base and the offset a
  // relative virtual address: addr2line wants the image base added back.
  auto base = reinterpret_cast<std::uintptr_t>(
      platform::GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(address - base);
}

void StopWithRuntimeError(std::uint16_t code, void* location, void* frame) {
  StopRecord& stop = stopRecord;
  // A stop from inside the exit sequence (a check in a flush) must neither
  // overwrite the stop being reported nor start the sequence again.
  if (stop.runPhase != RunPhase::running) ExitAfterFailureWhileEnding(code);
  stop.stopCode = code;
  stop.stopAddress = reinterpret_cast<std::uintptr_t>(location);
  stop.stopLocation = ImageOffset(stop.stopAddress);
  stop.stopFrame = frame;
  stop.stopRecorded = true;
  stop.exitStatus = ExitStatusForCode(code);
  EndRun();
}

// The word at our own frame address is the saved frame link: the frame of
// the routine whose check failed.
OWN_FRAME void StopForPendingIo() {
  std::uint16_t code = pendingIoCode;
  pendingIoCode = 0;
  void* callerFrame = *static_cast<void**>(__builtin_frame_address(0));
  StopWithRuntimeError(code, __builtin_return_address(0), callerFrame);
}

// ---------------------------------------------------------------------------
// The exit sequence
// ---------------------------------------------------------------------------

void EndRun() {
  StopRecord& stop = stopRecord;
  if (stop.runPhase != RunPhase::running) ExitAfterFailureWhileEnding(0);
  stop.runPhase = RunPhase::ending;
  // A stop in the middle of a line edit leaves the console input in the
  // editor's mode: the shell gets the mode it had back.
  RestoreConsoleInputMode();
  // What the run wrote to the console is on it before the report, which
  // goes past the console, at its cursor.
  ShowConsoleOutput();
  if (stop.stopRecorded) {
    // No CheckIo between the writes: a failed write leaves its code
    // pending, which turns the rest of the report and the flushes into
    // nothing, and the exit status stays the stop's.
    WriteReportHead();
    stop.runPhase = RunPhase::walking;
    WriteBackTrace();
    stop.runPhase = RunPhase::ending;
  }
  FinishExitSequence();
}

void FinishExitSequence() {
  if (stopRecord.stopRecorded) WriteLine(StandardOutput);
  TextStream* streams[] = {&ConsoleOutput, &DiagnosticOutput, &StandardOutput,
                           &StandardError};
  for (TextStream* stream : streams) {
    if (stream->state == StreamState::writing) FlushStream(*stream);
  }
  ShowConsoleOutput();
  platform::SetUnhandledExceptionFilter(nullptr);
  platform::ExitProcess(stopRecord.exitStatus);
}

void ExitAfterFailureWhileEnding(std::uint16_t code) {
  StopRecord& stop = stopRecord;
  stop.runPhase = RunPhase::endingAfterFault;
  if (stop.exitStatus == 0) stop.exitStatus = ExitStatusForCode(code);
  platform::SetUnhandledExceptionFilter(nullptr);
  platform::ExitProcess(stop.exitStatus);
}
