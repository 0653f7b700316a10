/*
 * Maps an address to the loaded image that holds it and to the allocated ELF section inside that
 * image. dladdr gives the image's load base and name. The file is then read with pread: its lowest
 * PT_LOAD address is subtracted from the base to give the load bias, and the address minus the
 * bias is compared with each section's range. Results go into the fixed buffers of CrashSection.
 */
#include "platform/crash_section.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, void* data, size_t size, uint64_t offset) {
  // pread may return fewer bytes than asked. The loop goes on from the advanced offset, and 0 (end
  // of file) or an error fails the read.
  auto* out = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0)
      return false;
    out += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Copies at most capacity - 1 characters and always ends the result with '\0'.
void CopyText(char* to, size_t capacity, const char* from) {
  size_t i = 0;
  for (; from[i] != '\0' && i + 1 < capacity; ++i)
    to[i] = from[i];
  to[i] = '\0';
}

// The dynamic linker names the main program by its argv[0]; its real path
// comes from /proc/self/exe.
bool ModulePath(const Dl_info& info, char* path) {
  Dl_info main_info;
  // AT_ENTRY is the main program's entry point. When dladdr places it in the same image as the
  // address, that image is the executable.
  void* entry = reinterpret_cast<void*>(getauxval(AT_ENTRY));
  if (entry && dladdr(entry, &main_info) != 0 && main_info.dli_fbase == info.dli_fbase) {
    // readlink does not add a terminator, so one byte is kept back for the '\0'.
    ssize_t n = readlink("/proc/self/exe", path, kCrashModuleMax - 1);
    if (n <= 0)
      return false;
    path[n] = '\0';
    return true;
  }
  // Relative names, such as a bare argv[0], are refused rather than resolved against the current
  // folder.
  if (!info.dli_fname || info.dli_fname[0] != '/')
    return false;
  CopyText(path, kCrashModuleMax, info.dli_fname);
  return true;
}

// The lowest address the image's loadable segments ask for, page aligned:
// dladdr's base is where that landed.
bool LowestLoadAddress(int fd, const ElfW(Ehdr) & header, uint64_t* lowest) {
  bool any = false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    if (!ReadAt(fd, &segment, sizeof(segment), header.e_phoff + uint64_t{i} * sizeof(segment)))
      return false;
    if (segment.p_type == PT_LOAD && (!any || segment.p_vaddr < *lowest)) {
      *lowest = segment.p_vaddr;
      any = true;
    }
  }
  uint64_t page = getauxval(AT_PAGESZ);
  if (page == 0)
    page = 4096;
  *lowest &= ~(page - 1);
  return any;
}

bool ReadSection(int fd, const ElfW(Ehdr) & header, uint64_t index, ElfW(Shdr) * section) {
  return ReadAt(fd, section, sizeof(*section), header.e_shoff + index * sizeof(*section));
}

void ReadSectionName(int fd, const ElfW(Shdr) & names, uint32_t name, char* out) {
  char text[kCrashSectionNameMax + 1] = {};
  // A name offset past the string table gives 0 bytes. Otherwise the read stops at the table's end
  // or at 8 bytes, so ".gcc_except_table" keeps ".gcc_exc".
  uint64_t available = name < names.sh_size ? names.sh_size - name : 0;
  size_t size =
      available < kCrashSectionNameMax ? static_cast<size_t>(available) : kCrashSectionNameMax;
  if (size == 0 || !ReadAt(fd, text, size, names.sh_offset + name))
    return;
  // `text` has one extra zero byte, so a full 8-byte read still ends.
  CopyText(out, kCrashSectionNameMax + 1, text);
}

// The allocated section that holds `rva`, the address relative to the load
// bias. Thread-local sections are templates, not where the data lives.
bool FindSection(int fd, const ElfW(Ehdr) & header, uint64_t rva, CrashSection* where) {
  uint64_t count = header.e_shnum;
  uint64_t names_index = header.e_shstrndx;
  ElfW(Shdr) section;
  if (header.e_shoff == 0 || !ReadSection(fd, header, 0, &section))
    return false;
  // These handle extended numbering. When e_shnum is 0, section 0's sh_size holds the count. When
  // e_shstrndx is SHN_XINDEX, section 0's sh_link holds the name table's index.
  if (count == 0)
    count = section.sh_size;
  if (names_index == SHN_XINDEX)
    names_index = section.sh_link;
  // Index 0 is the null section. The 65536 cap bounds a count taken from the file.
  for (uint64_t i = 1; i < count && i < 65536; ++i) {
    if (!ReadSection(fd, header, i, &section))
      return false;
    // Example: rva 0x1234 in a section at 0x1000 of size 0x500 gives offset 0x234.
    if (!(section.sh_flags & SHF_ALLOC) || (section.sh_flags & SHF_TLS) || rva < section.sh_addr ||
        rva - section.sh_addr >= section.sh_size)
      continue;
    where->offset = static_cast<uint32_t>(rva - section.sh_addr);
    ElfW(Shdr) names;
    if (names_index < count && ReadSection(fd, header, names_index, &names))
      ReadSectionName(fd, names, section.sh_name, where->section);
    return true;
  }
  return false;
}

bool IsNativeElf(const ElfW(Ehdr) & header) {
  return header.e_ident[EI_MAG0] == ELFMAG0 && header.e_ident[EI_MAG1] == ELFMAG1 &&
         header.e_ident[EI_MAG2] == ELFMAG2 && header.e_ident[EI_MAG3] == ELFMAG3 &&
         header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
         header.e_shentsize == sizeof(ElfW(Shdr)) && header.e_phentsize == sizeof(ElfW(Phdr));
}

bool Locate(uint64_t address, CrashSection* where) {
  Dl_info info;
  if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fbase)
    return false;
  if (!ModulePath(info, where->module))
    return false;
  int fd = open(where->module, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ElfW(Ehdr) header;
  uint64_t lowest = 0;
  bool found = ReadAt(fd, &header, sizeof(header), 0) && IsNativeElf(header) &&
               LowestLoadAddress(fd, header, &lowest);
  if (found) {
    // Example: a base of 0x7f0000001000 with a lowest address of 0x1000 gives a bias of
    // 0x7f0000000000.
    uint64_t bias = reinterpret_cast<uint64_t>(info.dli_fbase) - lowest;
    found = address >= bias && FindSection(fd, header, address - bias, where);
  }
  close(fd);
  return found;
}

}  // namespace

// The section is set to "-" first, so a section that is found but whose name cannot be read still
// shows "-". On failure, module, section and offset go back to "-", "-" and 0, undoing anything
// Locate filled in part.
void FindCrashSection(uint64_t address, CrashSection* where) {
  where->offset = 0;
  CopyText(where->section, sizeof(where->section), "-");
  where->found = Locate(address, where);
  if (where->found)
    return;
  where->offset = 0;
  CopyText(where->module, sizeof(where->module), "-");
  CopyText(where->section, sizeof(where->section), "-");
}
