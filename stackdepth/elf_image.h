#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stackdepth {

// The instruction set a function is written in, from its symbol.
enum class isa { mips32, micromips, mips16 };

// A function of the image: a FUNC symbol with its code. Symbols at one address are one
// function under its first name (a global one before a local one), the others its aliases.
struct function_symbol {
    std::string name;
    std::vector<std::string> aliases;
    std::uint32_t address = 0;  // without the ISA bit
    std::uint32_t size = 0;     // bytes of code, from the symbol (or up to the next function)
    isa mode = isa::mips32;
    std::span<const std::uint8_t> code;  // empty when the section holds no bytes
};

// The parts of a MIPS32 ELF image that the analysis reads: its function symbols, their code,
// the entry point, the size of .stack and the words of its data that hold code addresses
// (jump tables). A file that cannot be read, is not ELF, not a MIPS32 image or has no
// symbol table ends the program with a message (status 1).
class elf_image {
  public:
    explicit elf_image(const std::string& path);
    ~elf_image();
    elf_image(const elf_image&) = delete;
    elf_image& operator=(const elf_image&) = delete;

    const std::string& path() const { return path_; }
    bool big_endian() const { return big_endian_; }
    std::uint32_t entry() const { return entry_; }
    // The size of the section named .stack, if there is one.
    std::optional<std::uint64_t> stack_size() const { return stack_size_; }
    // Sorted by address.
    const std::vector<function_symbol>& functions() const { return functions_; }
    // Code addresses held by aligned words of the allocated data sections, sorted, once each.
    const std::vector<std::uint32_t>& code_pointers() const { return code_pointers_; }

  private:
    std::string path_;
    int fd_ = -1;
    void* elf_ = nullptr;
    bool big_endian_ = false;
    std::uint32_t entry_ = 0;
    std::optional<std::uint64_t> stack_size_;
    std::vector<function_symbol> functions_;
    std::vector<std::uint32_t> code_pointers_;
};

}  // namespace stackdepth
