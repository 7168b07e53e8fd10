// Start and end of the process, and processor faults as Windows reports
// them to an unhandled-exception filter.
//
// SIGSEGV, SIGBUS, SIGILL and SIGFPE are caught on an alternate stack (so
// that a stack overflow can be caught at all). The handler describes the
// fault as an exception record and a context, with the Windows exception
// code for its kind (faults/), and calls the registered filter. When
// the filter answers EXCEPTION_CONTINUE_EXECUTION, the stack pointer, frame
// register and instruction pointer it left in the context are written back
// into the signal's context, and the thread goes on there when the handler
// returns, as a Windows thread goes on from the changed context. Any other
// answer, no filter, or a signal that another process sent: the terminal
// mode is restored and the signal's default action ends the process.
//
// Every other signal whose default action ends the process (SIGKILL and
// SIGSTOP aside, which cannot be caught) ends it the same way, and ends the
// child being waited for with it. What the process sets up about itself
// before its run is here too (StartPlatform), and the steps from a frame
// to its caller's that the back-trace takes.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/faults/fault_kinds.h"
#include "platform/posix/handles.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

// The linker's symbol for the ELF header at the start of the executable's
// own image: its load address.
extern "C" const unsigned char __ehdr_start[];

namespace platform {

// ---------------------------------------------------------------------------
// Processor faults
// ---------------------------------------------------------------------------

namespace {

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

TopLevelExceptionFilter installedFilter;
bool handlersInstalled;

// The thread's stack, learnt once before any fault can come: the signal
// handler must not ask the C library (which reads /proc for it). Both 0
// when the library could not tell.
bool stackLimitsKnown;
std::uintptr_t stackLow;
std::uintptr_t stackHigh;

alignas(64) unsigned char alternateStack[64 * 1024];

// pthread_getattr_np(3) tells the stack of any thread; for the main thread
// the C library finds it in the process's mappings and its stack limit.
void LearnStackLimits() {
  stackLimitsKnown = true;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    stackLow = reinterpret_cast<std::uintptr_t>(address);
    stackHigh = stackLow + size;
  }
  pthread_attr_destroy(&attributes);
}

faults::GeneralRegisters RegistersOf(const mcontext_t& m) {
  faults::GeneralRegisters regs{};
  const greg_t* g = m.gregs;
  const int order[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                         REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                         REG_R12, REG_R13, REG_R14, REG_R15};
  for (int i = 0; i < 16; ++i) {
    regs.r[i] = static_cast<std::uint64_t>(g[order[i]]);
  }
  regs.rip = static_cast<std::uint64_t>(g[REG_RIP]);
  return regs;
}

// The signal is blocked while its handler runs: raised now, it arrives with
// its default action as soon as the handler returns.
void DieBySignal(int signal) {
  posix::EndRunningChildren();
  posix::RestoreTerminalMode();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  raise(signal);
}

// The thread resumes at the start of a routine: clear the direction flag
// the calling conventions expect clear, and the floating-point exception
// flags that would otherwise fault again at the next floating-point step.
void PrepareResume(ucontext_t* context) {
  constexpr greg_t directionFlag = 0x400;
  context->uc_mcontext.gregs[REG_EFL] &= ~directionFlag;
  if (context->uc_mcontext.fpregs != nullptr) {
    context->uc_mcontext.fpregs->swd &= static_cast<std::uint16_t>(~0x80FFu);
    context->uc_mcontext.fpregs->mxcsr &= ~0x3Fu;
  }
}

void OnFault(int signal, siginfo_t* info, void* rawContext) {
  int savedErrno = errno;
  auto* context = static_cast<ucontext_t*>(rawContext);
  TopLevelExceptionFilter filter = installedFilter;
  if (filter == nullptr || info->si_code <= 0) {
    DieBySignal(signal);
    errno = savedErrno;
    return;
  }

  greg_t* g = context->uc_mcontext.gregs;
  faults::GeneralRegisters regs = RegistersOf(context->uc_mcontext);
  faults::FaultFacts facts{posix::FaultSignalOf(signal, info->si_code),
                           reinterpret_cast<std::uintptr_t>(info->si_addr),
                           reinterpret_cast<const std::uint8_t*>(regs.rip),
                           &regs,
                           stackLow};
  ExceptionRecord record{faults::ExceptionCodeForFault(facts), 0,
                         reinterpret_cast<void*>(regs.rip)};
  Context registers{static_cast<std::uint64_t>(g[REG_RSP]),
                    static_cast<std::uint64_t>(g[REG_RBP]),
                    static_cast<std::uint64_t>(g[REG_RIP])};
  ExceptionPointers pointers{&record, &registers};

  if (filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION) {
    g[REG_RSP] = static_cast<greg_t>(registers.Rsp);
    g[REG_RBP] = static_cast<greg_t>(registers.Rbp);
    g[REG_RIP] = static_cast<greg_t>(registers.Rip);
    PrepareResume(context);
  } else {
    DieBySignal(signal);
  }
  errno = savedErrno;
}

void InstallHandlers() {
  if (!stackLimitsKnown) LearnStackLimits();
  stack_t alternate{};
  alternate.ss_sp = alternateStack;
  alternate.ss_size = sizeof alternateStack;
  sigaltstack(&alternate, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A fault inside the handler itself ends the process at once.
  for (int signal : faultSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : faultSignals) sigaction(signal, &action, nullptr);
  handlersInstalled = true;
}

}  // namespace

faults::FaultSignal posix::FaultSignalOf(int signal, int signalCode) {
  using faults::FaultSignal;
  switch (signal) {
    case SIGSEGV:
      // Only a general-protection fault comes without an address.
      return signalCode == SI_KERNEL ? FaultSignal::protectionFault
                                     : FaultSignal::addressFault;
    case SIGILL:
      return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG
                 ? FaultSignal::privilegedInstruction
                 : FaultSignal::illegalInstruction;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV:
          return FaultSignal::integerDivide;
        case FPE_INTOVF:
          return FaultSignal::integerOverflow;
        case FPE_FLTDIV:
          return FaultSignal::floatDivide;
        case FPE_FLTOVF:
          return FaultSignal::floatOverflow;
        case FPE_FLTUND:
          return FaultSignal::floatUnderflow;
        case FPE_FLTRES:
          return FaultSignal::floatInexact;
        case FPE_FLTSUB:
          return FaultSignal::floatSubscript;
        default:
          return FaultSignal::floatInvalid;
      }
    default:
      return FaultSignal::memoryFault;
  }
}

namespace {

// ---------------------------------------------------------------------------
// Signals that end the process
// ---------------------------------------------------------------------------

// Those with a fixed number; the real-time signals are added to them.
constexpr int fixedTerminatingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGIO,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS,
};

// The handler was reset on entry and the signal is not blocked in it
// (SA_RESETHAND, SA_NODEFER): raised again, it ends the process at once.
// The console control handlers run once the children have ended, so that
// none of their files is still being written.
void OnTerminatingSignal(int signalNumber) {
  int savedErrno = errno;
  posix::EndRunningChildren();
  if (posix::ConsoleCtrlHandlersRegistered()) {
    posix::AwaitRunningChildren();
    posix::CallConsoleCtrlHandlers(signalNumber);
  }
  posix::RestoreTerminalMode();
  raise(signalNumber);
  errno = savedErrno;
}

// A signal ignored when the process started stays ignored: a program
// started in the background stays immune to Ctrl+C, and one started under
// nohup to a hang-up. One call per signal: the handler goes in and the old
// action comes back; where that was "ignore", it is put back. The caller
// blocks the signals meanwhile, and putting "ignore" back discards one
// that came in between.
void HandleTerminatingSignal(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  if (sigaction(signalNumber, &action, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) {
    sigaction(signalNumber, &old, nullptr);
  }
}

}  // namespace

void posix::AddTerminatingSignals(sigset_t* set) {
  for (int signalNumber : fixedTerminatingSignals) sigaddset(set, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    sigaddset(set, signalNumber);
  }
}

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

void StartPlatform() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGCHLD, SIG_DFL);
  if (fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd > STDIN_FILENO) close(fd);
  }
  sigset_t terminating;
  sigset_t previousMask;
  sigemptyset(&terminating);
  posix::AddTerminatingSignals(&terminating);
  pthread_sigmask(SIG_BLOCK, &terminating, &previousMask);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&terminating, signalNumber) == 1) {
      HandleTerminatingSignal(signalNumber);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

// The handlers stay installed once the filter is unregistered: without a
// filter they only restore the terminal before the default action.
TopLevelExceptionFilter SetUnhandledExceptionFilter(
    TopLevelExceptionFilter filter) {
  TopLevelExceptionFilter previous = installedFilter;
  if (filter != nullptr && !handlersInstalled) InstallHandlers();
  installedFilter = filter;
  return previous;
}

void ExitProcess(std::uint32_t exitCode) {
  posix::PaintConsole();
  posix::RestoreTerminalMode();
  _exit(static_cast<int>(exitCode & 0xFF));
}

void* GetModuleHandleA(const char* moduleName) {
  if (moduleName != nullptr) {
    posix::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return const_cast<unsigned char*>(__ehdr_start);
}

void GetCurrentThreadStackLimits(std::uintptr_t* lowLimit,
                                 std::uintptr_t* highLimit) {
  if (!stackLimitsKnown) LearnStackLimits();
  *lowLimit = stackLow;
  *highLimit = stackHigh;
}

// ---------------------------------------------------------------------------
// Unwinding over frame links
// ---------------------------------------------------------------------------

// Every routine of the program keeps a frame link (it is built with frame
// pointers), so a single table entry stands for them all, and a step reads
// the caller's frame link and the return address from the two words at
// the frame register.
namespace {

RuntimeFunction frameLinkRoutine{};

}  // namespace

RuntimeFunction* RtlLookupFunctionEntry(std::uint64_t, std::uint64_t* imageBase,
                                        void*) {
  *imageBase = reinterpret_cast<std::uint64_t>(__ehdr_start);
  return &frameLinkRoutine;
}

void* RtlVirtualUnwind(std::uint32_t, std::uint64_t, std::uint64_t,
                       RuntimeFunction*, Context* context, void** handlerData,
                       std::uint64_t* establisherFrame, void*) {
  const auto* frame = reinterpret_cast<const std::uint64_t*>(context->Rbp);
  *establisherFrame = context->Rbp;
  context->Rip = frame[1];
  context->Rsp = context->Rbp + 16;
  context->Rbp = frame[0];
  if (handlerData != nullptr) *handlerData = nullptr;
  return nullptr;
}

}  // namespace platform
