#pragma once

#include <cstdint>

namespace stackdepth {

// What an instruction does, as far as the stack analysis needs to know.
enum class op : std::uint8_t {
    writes_unknown,    // `rd` gets a value the analysis does not follow (or no register: rd < 0)
    add_imm,           // rd = rs + imm (addiu, addi)
    add,               // rd = rs + rt (addu, add)
    sub,               // rd = rs - rt (subu, sub)
    or_imm,            // rd = rs | imm (ori)
    or_,               // rd = rs | rt (or, move)
    lui,               // rd = imm << 16
    branch,            // conditional, to `target`
    branch_likely,     // conditional, the delay slot runs only when taken
    jump,              // unconditional, to `target` (j, b)
    call,              // to `target`, the return address in $ra (jal, bal; bgezal and bltzal
                       // when `conditional`)
    call_register,     // to the address in rs (jalr), the return address in rd
    jump_register,     // to the address in rs (jr); through $ra a return
    exception_return,  // eret, deret: a return without a delay slot
    invalid,           // not an instruction of MIPS32
};

struct instruction {
    op kind = op::invalid;
    std::int8_t rd = -1;  // general registers 0..31, -1 for none
    std::int8_t rs = -1;
    std::int8_t rt = -1;
    bool conditional = false;  // a call that is taken only on a condition
    std::int32_t imm = 0;
    std::uint32_t target = 0;
    // Branches and jumps are followed by a delay slot.
    bool has_delay_slot() const {
        return kind == op::branch || kind == op::branch_likely || kind == op::jump ||
               kind == op::call || kind == op::call_register || kind == op::jump_register;
    }
};

constexpr int reg_zero = 0;
constexpr int reg_sp = 29;
constexpr int reg_fp = 30;
constexpr int reg_ra = 31;

// Decodes MIPS32 instructions with Capstone, one 4-byte word at a time.
class mips_decoder {
  public:
    explicit mips_decoder(bool big_endian);
    ~mips_decoder();
    mips_decoder(const mips_decoder&) = delete;
    mips_decoder& operator=(const mips_decoder&) = delete;

    // The instruction of the four bytes at `bytes`, which sit at `address`.
    instruction decode(const std::uint8_t* bytes, std::uint32_t address);

  private:
    std::size_t handle_ = 0;
    void* insn_ = nullptr;
    bool big_endian_;
};

}  // namespace stackdepth
