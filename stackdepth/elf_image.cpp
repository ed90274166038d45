/*
 * Opens the file with libelf and gathers, in the constructor alone, everything the accessors later
 * return. The header is checked first, then one pass over the sections collects code, data and the
 * symbol table, then the symbols become functions, and last the data is searched for words that
 * point into code. The code spans of the functions point into memory that libelf owns, so they are
 * valid only while the elf_image lives. Any failure that makes the image unusable ends the
 * program, so a constructed object is complete.
 */
#include "stackdepth/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fatal.h"

namespace stackdepth {

namespace {

// The ISA bits of a MIPS symbol's st_other.
constexpr unsigned char sto_mips_isa = 0xf0;
constexpr unsigned char sto_mips16 = 0xf0;
constexpr unsigned char sto_micromips = 0x80;

[[noreturn]] void image_error(const std::string& path, const std::string& what) {
    tools::fatal("Error : " + path + " " + what);
}

// A file of the 32-bit ELF class can still hold code for a 64-bit processor, so the constructor
// asks this besides testing the class.
bool is_64_bit_arch(std::uint32_t flags) {
    switch (flags & EF_MIPS_ARCH) {
        case EF_MIPS_ARCH_3:
        case EF_MIPS_ARCH_4:
        case EF_MIPS_ARCH_5:
        case EF_MIPS_ARCH_64:
        case EF_MIPS_ARCH_64R2:
            return true;
        default:
            return (flags & EF_MIPS_ARCH) == 0xa0000000u;  // MIPS64 release 6
    }
}

// Addresses are 64 bits wide so that a section ending at 2^32 keeps an end above its start. In the
// table by section index, an end of 0 marks a section that is not code.
struct code_section {
    std::uint64_t start;
    std::uint64_t end;
    std::span<const std::uint8_t> bytes;  // empty for a section without contents
};

}  // namespace

elf_image::elf_image(const std::string& path) : path_(path) {
    // libelf requires this call before any other of its functions.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        tools::fatal("Error : the ELF library cannot be used: " + std::string(elf_errmsg(-1)));
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        image_error(path, std::string("cannot be opened: ") + std::strerror(errno));
    }
    Elf* elf = elf_begin(fd_, ELF_C_READ_MMAP, nullptr);
    elf_ = elf;
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF) {
        image_error(path, "is not an ELF file");
    }
    GElf_Ehdr header;
    if (gelf_getehdr(elf, &header) == nullptr) {
        image_error(path, "is not an ELF file (its header cannot be read)");
    }
    const bool class32 = header.e_ident[EI_CLASS] == ELFCLASS32;
    if (header.e_machine != EM_MIPS || !class32 || is_64_bit_arch(header.e_flags)) {
        image_error(path, "is not a MIPS32 image (ELF machine " + std::to_string(header.e_machine) +
                              (class32 ? ", 32-bit" : ", 64-bit") + ")");
    }
    // In a relocatable object symbol values are offsets within their sections and call targets
    // still await relocation, so addresses could not be matched to functions.
    if (header.e_type == ET_REL) {
        image_error(path, "is a relocatable object, not a linked image");
    }
    big_endian_ = header.e_ident[EI_DATA] == ELFDATA2MSB;
    entry_ = static_cast<std::uint32_t>(header.e_entry);

    // The library call also handles files with so many sections that the index does not fit in the
    // header's own field.
    std::size_t names_index = 0;
    if (elf_getshdrstrndx(elf, &names_index) != 0) {
        image_error(path, "has no readable section names");
    }
    std::vector<code_section> sections;  // by section index; only executable ones hold bytes
    Elf_Scn* symtab = nullptr;
    std::size_t section_count = 0;
    elf_getshdrnum(elf, &section_count);
    sections.resize(section_count, code_section{0, 0, {}});
    std::vector<code_section> code;
    std::vector<std::span<const std::uint8_t>> data;
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr) {
            continue;
        }
        const char* name = elf_strptr(elf, names_index, sh.sh_name);
        if (name != nullptr && std::strcmp(name, ".stack") == 0) {
            stack_size_ = sh.sh_size;
        }
        if (sh.sh_type == SHT_SYMTAB) {
            symtab = scn;
        }
        // The tests for .stack and the symbol table come before this one, since a symbol table is
        // normally not allocated and would be skipped.
        if ((sh.sh_flags & SHF_ALLOC) == 0) {
            continue;
        }
        std::span<const std::uint8_t> bytes;
        // A NOBITS section has a size but no bytes in the file; its span stays empty, and so does
        // the code of functions in it. elf_rawdata gives the bytes in file order, without
        // conversion.
        if (sh.sh_type != SHT_NOBITS) {
            Elf_Data* d = elf_rawdata(scn, nullptr);
            if (d != nullptr && d->d_buf != nullptr) {
                bytes = {static_cast<const std::uint8_t*>(d->d_buf),
                         std::min<std::size_t>(d->d_size, sh.sh_size)};
            }
        }
        const std::size_t index = elf_ndxscn(scn);
        if ((sh.sh_flags & SHF_EXECINSTR) != 0) {
            const code_section c{sh.sh_addr, sh.sh_addr + sh.sh_size, bytes};
            if (index < sections.size()) {
                sections[index] = c;
            }
            code.push_back(c);
        } else if (sh.sh_type == SHT_PROGBITS) {
            data.push_back(bytes);
            (void)index;
        }
    }
    if (symtab == nullptr) {
        image_error(path, "has no symbol table (stripped): its functions cannot be found");
    }

    // The function symbols, one per address.
    struct raw_symbol {
        std::uint32_t address;
        std::uint32_t size;
        bool global;
        isa mode;
        std::size_t section;
        std::string name;
    };
    std::vector<raw_symbol> raw;
    Elf_Data* symbols = elf_getdata(symtab, nullptr);
    GElf_Shdr symtab_header;
    gelf_getshdr(symtab, &symtab_header);
    Elf_Data* extended = nullptr;
    // Section indices too large for a symbol's 16-bit field are kept in a separate table, which is
    // linked to the symbol table it extends.
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) != nullptr && sh.sh_type == SHT_SYMTAB_SHNDX &&
            sh.sh_link == elf_ndxscn(symtab)) {
            extended = elf_getdata(scn, nullptr);
        }
    }
    const std::size_t symbol_count = symtab_header.sh_entsize == 0 || symbols == nullptr
                                         ? 0
                                         : symbols->d_size / symtab_header.sh_entsize;
    for (std::size_t i = 0; i < symbol_count; ++i) {
        GElf_Sym sym;
        Elf32_Word xindex = 0;
        if (gelf_getsymshndx(symbols, extended, static_cast<int>(i), &sym, &xindex) == nullptr ||
            GELF_ST_TYPE(sym.st_info) != STT_FUNC) {
            continue;
        }
        const std::size_t section = sym.st_shndx == SHN_XINDEX ? xindex : sym.st_shndx;
        // Drops undefined symbols, reserved indices such as SHN_ABS, and functions outside
        // executable sections. An index from the extended table may be numerically in the reserved
        // range and is still a real section.
        if (section == SHN_UNDEF || (section >= SHN_LORESERVE && sym.st_shndx != SHN_XINDEX) ||
            section >= sections.size() || sections[section].end == 0) {
            continue;
        }
        const char* name = elf_strptr(elf, symtab_header.sh_link, sym.st_name);
        isa mode = isa::mips32;
        // The MIPS16 mark sets all four bits, while microMIPS is told by the upper two alone. An
        // odd value also means microMIPS when the MIPS16 mark is absent; that bit is then cleared
        // from the address.
        if ((sym.st_other & sto_mips_isa) == sto_mips16) {
            mode = isa::mips16;
        } else if ((sym.st_other & 0xc0) == sto_micromips || (sym.st_value & 1) != 0) {
            mode = isa::micromips;
        }
        raw.push_back({static_cast<std::uint32_t>(sym.st_value & ~std::uint64_t{1}),
                       static_cast<std::uint32_t>(sym.st_size),
                       GELF_ST_BIND(sym.st_info) != STB_LOCAL, mode, section,
                       name != nullptr ? name : ""});
    }
    // Brings symbols of one address together, global ones first and otherwise in table order. With
    // a local a and a global b at 0x400, the function is named b and a is its alias.
    std::stable_sort(raw.begin(), raw.end(), [](const raw_symbol& a, const raw_symbol& b) {
        return a.address != b.address ? a.address < b.address : a.global > b.global;
    });
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const raw_symbol& r = raw[i];
        // Equal addresses are neighbours after the sort, so comparing with the last function finds
        // every repeat.
        if (!functions_.empty() && functions_.back().address == r.address) {
            functions_.back().aliases.push_back(r.name);
            functions_.back().size = std::max(functions_.back().size, r.size);
            continue;
        }
        function_symbol f;
        f.name = r.name;
        f.address = r.address;
        f.mode = r.mode;
        const code_section& s = sections[r.section];
        f.size = r.size;
        if (f.size == 0) {
            // No size (assembly without .size): up to the next function or the section's end.
            std::uint64_t end = s.end;
            // Symbols at the same address are passed over, as they would give a size of 0. For a
            // function at 0x1040 with the next at 0x1060 and a section end of 0x1100, the size is
            // 0x20.
            for (std::size_t j = i + 1; j < raw.size(); ++j) {
                if (raw[j].address > r.address) {
                    end = std::min<std::uint64_t>(end, raw[j].address);
                    break;
                }
            }
            f.size = static_cast<std::uint32_t>(end > r.address ? end - r.address : 0);
        }
        // A symbol can lie outside its section's contents or claim more than they hold; the span
        // is then empty or cut short, while size keeps its value.
        if (r.address >= s.start && r.address - s.start < s.bytes.size()) {
            const std::size_t offset = r.address - s.start;
            f.code =
                s.bytes.subspan(offset, std::min<std::size_t>(f.size, s.bytes.size() - offset));
        }
        functions_.push_back(std::move(f));
    }
    if (functions_.empty()) {
        image_error(path, "has no function symbols in its code");
    }

    // Code addresses in data: the targets of jump tables (and of function pointers).
    for (const std::span<const std::uint8_t>& bytes : data) {
        // Steps through aligned words from the section's start; a tail of fewer than four bytes is
        // ignored.
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            const std::uint8_t* b = bytes.data() + at;
            const std::uint32_t word =
                big_endian_ ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                               std::uint32_t{b[2]} << 8 | b[3])
                            : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                               std::uint32_t{b[1]} << 8 | b[0]);
            // A plain number that happens to fall in a code section is kept too, so the list holds
            // candidates, which the frame walk narrows to one function's range.
            for (const code_section& c : code) {
                if (word >= c.start && word < c.end) {
                    code_pointers_.push_back(word);
                    break;
                }
            }
        }
    }
    // The frame walk finds a function's labels by binary search and needs this order.
    std::sort(code_pointers_.begin(), code_pointers_.end());
    code_pointers_.erase(std::unique(code_pointers_.begin(), code_pointers_.end()),
                         code_pointers_.end());
}

elf_image::~elf_image() {
    if (elf_ != nullptr) {
        elf_end(static_cast<Elf*>(elf_));
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace stackdepth
