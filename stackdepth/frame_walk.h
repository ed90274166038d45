#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stackdepth/elf_image.h"
#include "stackdepth/mips_decoder.h"

namespace stackdepth {

enum class site_kind : std::uint8_t {
    call,           // jal, bal, bgezal, bltzal, or jalr/jr through a register of known value
    tail_call,      // j or b to another function's start
    indirect_call,  // jalr through a register: targets from the annotations
    indirect_jump,  // jr through a register, not a return nor a jump table: an indirect tail call
    stray_jump,     // a call or jump to an address that is no function's start
};

// A place where the function hands the stack on: the bytes it holds there and where it goes.
struct call_site {
    std::uint32_t address = 0;  // of the call or jump instruction
    site_kind kind = site_kind::call;
    std::int32_t callee = -1;  // index of the function called, -1 when not known
    std::uint32_t target = 0;  // the address called, for a stray jump
    std::uint64_t offset = 0;  // bytes of the frame at the site (the known part)
    bool dynamic = false;      // reached after an allocation of a size held in a register
};

enum class walk_status : std::uint8_t {
    analysed,
    other_isa,            // microMIPS or MIPS16: not analysed
    no_code,              // the symbol covers no bytes of code
    invalid_instruction,  // a word that is no MIPS32 instruction on a path
};

// What the code of one function does to the stack.
struct function_facts {
    walk_status status = walk_status::analysed;
    std::uint32_t problem_address = 0;  // the invalid instruction
    std::uint64_t frame = 0;            // the largest frame on any path (the known part)
    bool dynamic = false;               // $sp set from a value the code computes
    std::vector<call_site> sites;       // by address
};

// Walks every path of a function's code from its start to its calls and returns, following
// the stack pointer and the registers copied from it or set to constants: `addiu`, `addu`
// and `subu` on $sp, frames built in several steps or through a register ($fp, a large
// frame's size loaded first), and the restores of $sp from such a copy. The delay slot of a
// branch is run before its target. A register-sized allocation makes the frame dynamic.
class frame_walk {
  public:
    frame_walk(const std::vector<function_symbol>& functions,
               const std::vector<std::uint32_t>& code_pointers, bool big_endian);

    function_facts walk(std::size_t index);

    // The function that starts at `address`, or -1.
    std::int32_t function_at(std::uint32_t address) const;

  private:
    struct value {
        // A constant, an address on the stack or the return address of the call.
        enum kind_t : std::uint8_t { unknown, constant, stack, link } kind = unknown;
        std::int64_t v = 0;  // a constant (0..2^32-1), or the bytes below the entry $sp
        bool operator==(const value&) const = default;
    };
    using state = std::array<value, 32>;

    static void apply(const instruction& in, state& s);
    static void settle_stack(const instruction& in, state& s);
    static bool join(state& into, const state& from);

    const std::vector<function_symbol>& functions_;
    const std::vector<std::uint32_t>& code_pointers_;
    mips_decoder decoder_;
    // Scratch space of one walk, kept between functions.
    std::vector<instruction> code_;
    std::vector<std::int32_t> leader_slot_;
    std::vector<state> leader_state_;
    std::vector<std::uint8_t> leader_seen_;
    std::vector<std::int32_t> work_;
    std::vector<std::size_t> slot_index_;
    std::vector<std::int32_t> site_of_;
};

}  // namespace stackdepth
