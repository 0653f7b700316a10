/*
 * Writes a text crash report in four parts: the signal and its located section, the registers from
 * the signal's ucontext, a libunwind backtrace, and a copy of /proc/self/maps. All output passes
 * through one DumpText, whose fixed 2048-byte buffer and hand-made number formatting use no heap
 * and no stdio. The buffer is flushed when it fills and when the DumpText is destroyed, which must
 * happen before the descriptor is closed.
 */
#include "platform/crash_dump.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "platform/signal_codes.h"

namespace {

// The backtrace stops after this many frames even when the unwinder could go further.
constexpr int kMaxFrames = 64;

// Buffered text output on a descriptor, with its own number formatting.
class DumpText {
 public:
  explicit DumpText(int fd) : fd_(fd) {}
  ~DumpText() { Flush(); }
  DumpText(const DumpText&) = delete;
  DumpText& operator=(const DumpText&) = delete;

  DumpText& Text(const char* text) {
    for (; *text; ++text)
      Char(*text);
    return *this;
  }
  DumpText& Bytes(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
      Char(data[i]);
    return *this;
  }
  // All 16 nibbles are formatted, then only the last `digits` are written, so wider values are
  // cut: Hex(0x12345, 4) writes "0x2345".
  DumpText& Hex(uint64_t value, int digits = 16) {
    char text[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
      text[i] = "0123456789ABCDEF"[value & 0xF];
    return Text("0x").Bytes(text + 16 - digits, static_cast<size_t>(digits));
  }
  // Digits are filled from the end of the array backwards. Twenty places hold the largest
  // uint64_t, and the do-while makes 0 print as "0".
  DumpText& Decimal(uint64_t value) {
    char text[20];
    int n = 0;
    do {
      text[19 - n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return Bytes(text + 20 - n, static_cast<size_t>(n));
  }
  DumpText& Char(char c) {
    if (used_ == sizeof(buffer_))
      Flush();
    buffer_[used_++] = c;
    return *this;
  }
  // A failed or zero-byte write discards what is left, so the report is cut short rather than
  // retried. used_ is reset either way.
  void Flush() {
    size_t done = 0;
    while (done < used_) {
      ssize_t n = write(fd_, buffer_ + done, used_ - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  size_t used_ = 0;
  char buffer_[2048];
};

void WriteSummary(DumpText& out, const FaultInfo& fault, const CrashSection& where) {
  out.Text("signal=").Decimal(static_cast<uint64_t>(fault.signal)).Text(" ");
  out.Text(FaultSignalName(fault.signal)).Text(" si_code=");
  // A negative si_code is printed as its 32-bit unsigned value, so -1 shows as 4294967295.
  out.Decimal(static_cast<uint64_t>(static_cast<uint32_t>(fault.signal_code))).Text("\n");
  out.Text("code=").Hex(fault.code, 8).Text("\n");
  out.Text("address=").Hex(fault.address).Text("\n");
  out.Text("data address=").Hex(fault.data_address).Text("\n");
  out.Text("module=").Text(where.module).Text("\n");
  out.Text("section=").Text(where.section).Text("\n");
  out.Text("offset=").Decimal(where.offset).Text("\n");
}

void WriteRegisters(DumpText& out, const void* context) {
  out.Text("registers:\n");
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc)
    return;
#if defined(__x86_64__)
  struct Named {
    const char* name;
    int index;
  };
  // Each name is paired with its index into the gregs array of the x86-64 ucontext.
  static const Named kRegisters[] = {
      {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},   {"rax", REG_RAX}, {"rbx", REG_RBX},
      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},   {"rdi", REG_RDI}, {"r8", REG_R8},
      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},   {"r12", REG_R12}, {"r13", REG_R13},
      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
  for (const Named& r : kRegisters) {
    out.Text(r.name).Text("=");
    out.Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index])).Text("\n");
  }
#elif defined(__aarch64__)
  // On aarch64, pc and sp are separate fields, and regs holds x0 to x30.
  out.Text("pc=").Hex(uc->uc_mcontext.pc).Text("\nsp=").Hex(uc->uc_mcontext.sp).Text("\n");
  for (int i = 0; i < 31; ++i)
    out.Text("x")
        .Decimal(static_cast<uint64_t>(i))
        .Text("=")
        .Hex(uc->uc_mcontext.regs[i])
        .Text("\n");
#endif
}

void WriteFrame(DumpText& out, int number, unw_cursor_t* cursor) {
  unw_word_t ip = 0;
  unw_get_reg(cursor, UNW_REG_IP, &ip);
  out.Text("#").Decimal(static_cast<uint64_t>(number)).Text(" ").Hex(ip);
  char name[256];
  unw_word_t offset = 0;
  if (unw_get_proc_name(cursor, name, sizeof(name), &offset) == 0)
    out.Text(" ").Text(name).Text("+").Hex(offset, 4);
  Dl_info info;
  if (ip != 0 && dladdr(reinterpret_cast<void*>(ip), &info) != 0 && info.dli_fname)
    out.Text(" ").Text(info.dli_fname);
  out.Text("\n");
}

// From the faulting instruction outwards where the unwinder can start from
// the signal's context, else from here.
void WriteBacktrace(DumpText& out, const void* context) {
  out.Text("backtrace:\n");
  unw_cursor_t cursor;
#if defined(__x86_64__)
  // On x86-64 the signal's ucontext is given to libunwind as the context. UNW_INIT_SIGNAL_FRAME
  // makes the first frame the faulting instruction itself, not a return address.
  auto* uc = static_cast<unw_context_t*>(const_cast<void*>(context));
  if (!uc || unw_init_local2(&cursor, uc, UNW_INIT_SIGNAL_FRAME) != 0)
    return;
#else
  (void)context;
  // Here the trace starts inside this function, so the top frames belong to the handler's own
  // calls.
  unw_context_t here;
  if (unw_getcontext(&here) != 0 || unw_init_local(&cursor, &here) != 0)
    return;
#endif
  for (int i = 0; i < kMaxFrames; ++i) {
    WriteFrame(out, i, &cursor);
    // unw_step returns 0 at the outermost frame and a negative value on error; either one ends the
    // trace.
    if (unw_step(&cursor) <= 0)
      break;
  }
}

void WriteMemoryMap(DumpText& out) {
  out.Text("memory map:\n");
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  char chunk[1024];
  ssize_t n;
  // The map is copied raw, 1 KiB at a time, through the dump buffer. A read error ends it without
  // a note.
  while ((n = read(fd, chunk, sizeof(chunk))) > 0)
    out.Bytes(chunk, static_cast<size_t>(n));
  close(fd);
}

}  // namespace

bool WriteCrashDump(const char* path, const FaultInfo& fault, const CrashSection& where) {
  // The unlink removes whatever sits at the path, including a link. O_EXCL with O_NOFOLLOW then
  // makes creation fail rather than write through anything made there in between.
  unlink(path);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  {
    DumpText out(fd);
    WriteSummary(out, fault, where);
    WriteRegisters(out, fault.context);
    WriteBacktrace(out, fault.context);
    WriteMemoryMap(out);
  }
  close(fd);
  return true;
}
