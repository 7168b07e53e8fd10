/*
 * Turns the facts of a processor-fault signal into a Windows exception code, decoding the faulting
 * x86-64 instruction where the signal alone is ambiguous. SkipPrefixes walks legacy prefixes and
 * an optional REX byte into a Decoded record, and the field helpers split ModRM and REX bits.
 * IsPrivilegedInstruction switches on the opcode bytes after the prefixes. DivisorIsNotZero also
 * calls OperandAddress with the saved registers to fetch a DIV or IDIV divisor.
 * ExceptionCodeForFault dispatches on the FaultSignal and calls a decoder only for protection and
 * integer-divide faults; no state lasts between calls.
 */
#include "platform/posix/faults/fault_kinds.h"

#include <cstring>

#include "platform/platform.h"

namespace platform::faults {

namespace {

// ---------------------------------------------------------------------------
// Instruction prefixes
// ---------------------------------------------------------------------------

struct Decoded {
  bool operandSize16;  // 66
  bool addressSize32;  // 67
  bool segmentFsGs;    // 64, 65: an address we cannot compute
  std::uint8_t rex;    // 0 when none
  // Points at the first byte after the prefixes and any REX byte.
  const std::uint8_t* opcode;
};

// The x86 limit on instruction length. The prefix scan stops one byte short of it, so at most 14
// prefix bytes are taken.
constexpr int maxInstructionLength = 15;

Decoded SkipPrefixes(const std::uint8_t* code) {
  Decoded d{};
  int i = 0;
  // Lock, repeat and the other segment prefixes (F0, F2, F3, 2E, 36, 3E, 26) are skipped without
  // being recorded.
  for (; i < maxInstructionLength - 1; ++i) {
    std::uint8_t b = code[i];
    if (b == 0x66) {
      d.operandSize16 = true;
    } else if (b == 0x67) {
      d.addressSize32 = true;
    } else if (b == 0x64 || b == 0x65) {
      d.segmentFsGs = true;
    } else if (b != 0xF0 && b != 0xF2 && b != 0xF3 && b != 0x2E &&
               b != 0x36 && b != 0x3E && b != 0x26) {
      break;
    }
  }
  // REX (40..4F) counts only directly before the opcode: for 48 F7 F1, rex is 0x48 and the opcode
  // is at code + 1.
  if ((code[i] & 0xF0) == 0x40) d.rex = code[i++];
  d.opcode = code + i;
  return d;
}

std::uint8_t ModField(std::uint8_t modrm) { return modrm >> 6; }
std::uint8_t RegField(std::uint8_t modrm) { return (modrm >> 3) & 7; }
std::uint8_t RmField(std::uint8_t modrm) { return modrm & 7; }

bool RexW(const Decoded& d) { return (d.rex & 8) != 0; }
int RexX(const Decoded& d) { return (d.rex & 2) ? 8 : 0; }
int RexB(const Decoded& d) { return (d.rex & 1) ? 8 : 0; }

// Any size other than 1 reads four bytes. The pointer is advanced past the displacement, so later
// reads start after it.
std::int64_t Displacement(const std::uint8_t*& p, int size) {
  if (size == 1) return static_cast<std::int8_t>(*p++);
  std::int32_t value;
  std::memcpy(&value, p, 4);
  p += 4;
  return value;
}

// The address a memory operand (ModRM and what follows it) names.
std::uint64_t OperandAddress(const Decoded& d, const std::uint8_t* modrmAt,
                             const std::uint8_t* code,
                             const GeneralRegisters& regs) {
  std::uint8_t modrm = *modrmAt;
  std::uint8_t mod = ModField(modrm);
  std::uint8_t rm = RmField(modrm);
  const std::uint8_t* p = modrmAt + 1;
  std::uint64_t address = 0;
  if (rm == 4) {
    std::uint8_t sib = *p++;
    int scale = sib >> 6;
    int index = ((sib >> 3) & 7) | RexX(d);
    int base = (sib & 7) | RexB(d);
    // Index field 4 without REX.X means no index, while index 12 (r12) is used. The scale is a
    // shift, so scale 3 multiplies by 8.
    if (index != 4) address += regs.r[index] << scale;
    // Tests the raw base bits, so base 5 with mod 0 means a 32-bit displacement and no base, even
    // when REX.B makes it r13.
    if ((sib & 7) == 5 && mod == 0) {
      address += Displacement(p, 4);
    } else {
      address += regs.r[base];
    }
  } else if (rm == 5 && mod == 0) {
    std::int64_t displacement = Displacement(p, 4);
    // Relative to the next instruction; DIV and IDIV end with the operand.
    address = regs.rip + static_cast<std::uint64_t>(p - code) + displacement;
  } else {
    address = regs.r[rm | RexB(d)];
  }
  if (mod == 1) address += Displacement(p, 1);
  if (mod == 2) address += Displacement(p, 4);
  // With the 67 prefix, the address wraps to 32 bits.
  if (d.addressSize32) address &= 0xFFFFFFFFu;
  return address;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoders
// ---------------------------------------------------------------------------

bool IsPrivilegedInstruction(const std::uint8_t* code) {
  Decoded d = SkipPrefixes(code);
  const std::uint8_t* op = d.opcode;
  switch (op[0]) {
    case 0xF4:                                      // HLT
    case 0xFA: case 0xFB:                           // CLI, STI
    case 0xE4: case 0xE5: case 0xE6: case 0xE7:     // IN, OUT imm8
    case 0xEC: case 0xED: case 0xEE: case 0xEF:     // IN, OUT dx
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:     // INS, OUTS
      return true;
    case 0x0F:
      break;
    default:
      return false;
  }
  // Read before the opcode is known to have a ModRM byte; it is used only by cases 00 and 01.
  std::uint8_t modrm = op[2];
  switch (op[1]) {
    case 0x06:                                      // CLTS
    case 0x07:                                      // SYSRET
    case 0x08: case 0x09:                           // INVD, WBINVD
    case 0x20: case 0x21: case 0x22: case 0x23:     // MOV to/from CRn, DRn
    case 0x30: case 0x32: case 0x33:                // WRMSR, RDMSR, RDPMC
    case 0x35:                                      // SYSEXIT
      return true;
    case 0x00:                                      // LLDT, LTR
      return RegField(modrm) == 2 || RegField(modrm) == 3;
    case 0x01:
      // These full ModRM values are register forms of 0F 01 and are matched before the field
      // tests.
      if (modrm == 0xF8 || modrm == 0xD1) return true;  // SWAPGS, XSETBV
      if (RegField(modrm) == 6) return true;            // LMSW
      // LGDT, LIDT, INVLPG take a memory operand.
      return ModField(modrm) != 3 &&
             (RegField(modrm) == 2 || RegField(modrm) == 3 ||
              RegField(modrm) == 7);
    default:
      return false;
  }
}

bool DivisorIsNotZero(const std::uint8_t* code, const GeneralRegisters& regs) {
  Decoded d = SkipPrefixes(code);
  const std::uint8_t* op = d.opcode;
  if (op[0] != 0xF6 && op[0] != 0xF7) return false;
  std::uint8_t modrm = op[1];
  if (RegField(modrm) != 6 && RegField(modrm) != 7) return false;  // DIV, IDIV

  // For example, 66 F7 F1 gives size 2, and 48 F7 F1 gives size 8.
  int size = op[0] == 0xF6 ? 1 : RexW(d) ? 8 : d.operandSize16 ? 2 : 4;
  std::uint64_t divisor = 0;
  if (ModField(modrm) == 3) {
    int rm = RmField(modrm);
    if (size == 1 && d.rex == 0 && rm >= 4) {
      divisor = regs.r[rm - 4] >> 8;  // AH, CH, DH, BH
    } else {
      divisor = regs.r[rm | RexB(d)];
    }
  } else {
    // The FS or GS base is not among the registers, so the fault is reported as a division by
    // zero.
    if (d.segmentFsGs) return false;
    std::uint64_t address = OperandAddress(d, op + 1, code, regs);
    // The faulting instruction has just read this operand.
    std::memcpy(&divisor, reinterpret_cast<const void*>(address),
                static_cast<std::size_t>(size));
  }
  // Only the operand's width counts: with size 4, a register holding 0x100000000 gives divisor 0.
  if (size < 8) divisor &= (std::uint64_t{1} << (8 * size)) - 1;
  return divisor != 0;
}

// ---------------------------------------------------------------------------
// The kind of a fault
// ---------------------------------------------------------------------------

std::uint32_t ExceptionCodeForFault(const FaultFacts& facts) {
  switch (facts.signal) {
    case FaultSignal::protectionFault:
      // A protection fault is a privileged-instruction fault only when the decoder recognises the
      // bytes; otherwise it is an access violation.
      return IsPrivilegedInstruction(facts.instruction)
                 ? EXCEPTION_PRIV_INSTRUCTION
                 : EXCEPTION_ACCESS_VIOLATION;
    case FaultSignal::addressFault: {
      std::uintptr_t a = facts.faultAddress;
      // The window runs from stackOverflowBelow under stackLow up to stackOverflowAbove over it.
      // For example, an address 64 KiB below stackLow counts as a stack overflow.
      if (a + stackOverflowBelow >= facts.stackLow &&
          a < facts.stackLow + stackOverflowAbove) {
        return EXCEPTION_STACK_OVERFLOW;
      }
      return EXCEPTION_ACCESS_VIOLATION;
    }
    case FaultSignal::memoryFault:
      return EXCEPTION_ACCESS_VIOLATION;
    case FaultSignal::illegalInstruction:
      return EXCEPTION_ILLEGAL_INSTRUCTION;
    case FaultSignal::privilegedInstruction:
      return EXCEPTION_PRIV_INSTRUCTION;
    case FaultSignal::integerDivide:
      // A divide error with a nonzero divisor is a quotient too large.
      return DivisorIsNotZero(facts.instruction, *facts.registers)
                 ? EXCEPTION_INT_OVERFLOW
                 : EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FaultSignal::integerOverflow:
      return EXCEPTION_INT_OVERFLOW;
    case FaultSignal::floatDivide:
      return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FaultSignal::floatOverflow:
      return EXCEPTION_FLT_OVERFLOW;
    case FaultSignal::floatUnderflow:
      return EXCEPTION_FLT_UNDERFLOW;
    case FaultSignal::floatInexact:
      return EXCEPTION_FLT_INEXACT_RESULT;
    case FaultSignal::floatSubscript:
      return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
    case FaultSignal::floatInvalid:
      // floatInvalid, and any value outside the enum, falls through to the final return.
      break;
  }
  return EXCEPTION_FLT_INVALID_OPERATION;
}

}  // namespace platform::faults
