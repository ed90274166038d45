/*
 * Turns one 4-byte MIPS32 word into the small instruction record that the stack analysis follows.
 * Capstone decodes the word; decode then sorts the result into arithmetic that can be followed,
 * transfers of control, and the rest, which at most overwrites a register. Arithmetic with
 * operands of an unexpected form falls back to an unknown write. The constructor opens the
 * Capstone handle and allocates one instruction buffer, decode overwrites that buffer on each
 * call, and the destructor releases both, so one decoder must not serve two threads at once.
 */
#include "stackdepth/mips_decoder.h"

#include <capstone/capstone.h>

#include <string>

#include "common/fatal.h"

namespace stackdepth {

namespace {

// The number 0..31 of a general register, or -1 for an operand that is not one, such as an
// immediate or a floating-point register. The subtraction relies on Capstone numbering the 32
// registers in a row: $sp gives 29.
int gpr(const cs_mips_op& o) {
    if (o.type != MIPS_OP_REG || o.reg < MIPS_REG_0 || o.reg > MIPS_REG_31) {
        return -1;
    }
    return static_cast<int>(o.reg - MIPS_REG_0);
}

// Instructions whose first register operand is read, not written: stores, moves to
// coprocessors and HI/LO, traps, multiplications and divisions (into HI/LO), cache control.
bool reads_first_operand(unsigned id) {
    // sc is not in the list because it writes its success flag back into its first register.
    switch (id) {
        case MIPS_INS_SB:
        case MIPS_INS_SH:
        case MIPS_INS_SW:
        case MIPS_INS_SWL:
        case MIPS_INS_SWR:
        case MIPS_INS_SD:
        case MIPS_INS_SDL:
        case MIPS_INS_SDR:
        case MIPS_INS_SWC1:
        case MIPS_INS_SDC1:
        case MIPS_INS_SWC2:
        case MIPS_INS_SDC2:
        case MIPS_INS_SWXC1:
        case MIPS_INS_SDXC1:
        case MIPS_INS_SUXC1:
        case MIPS_INS_MTC0:
        case MIPS_INS_MTC1:
        case MIPS_INS_MTHC1:
        case MIPS_INS_MTC2:
        case MIPS_INS_MTHI:
        case MIPS_INS_MTLO:
        case MIPS_INS_CTC1:
        case MIPS_INS_TEQ:
        case MIPS_INS_TGE:
        case MIPS_INS_TGEU:
        case MIPS_INS_TLT:
        case MIPS_INS_TLTU:
        case MIPS_INS_TNE:
        case MIPS_INS_TEQI:
        case MIPS_INS_TGEI:
        case MIPS_INS_TGEIU:
        case MIPS_INS_TLTI:
        case MIPS_INS_TLTIU:
        case MIPS_INS_TNEI:
        case MIPS_INS_MULT:
        case MIPS_INS_MULTU:
        case MIPS_INS_DIV:
        case MIPS_INS_DIVU:
        case MIPS_INS_MADD:
        case MIPS_INS_MADDU:
        case MIPS_INS_MSUB:
        case MIPS_INS_MSUBU:
        case MIPS_INS_CACHE:
        case MIPS_INS_PREF:
            return true;
        default:
            return false;
    }
}

bool conditional_branch(unsigned id) {
    switch (id) {
        case MIPS_INS_BEQ:
        case MIPS_INS_BNE:
        case MIPS_INS_BLEZ:
        case MIPS_INS_BGTZ:
        case MIPS_INS_BLTZ:
        case MIPS_INS_BGEZ:
        case MIPS_INS_BEQZ:
        case MIPS_INS_BNEZ:
        case MIPS_INS_BC1F:
        case MIPS_INS_BC1T:
        case MIPS_INS_BC2F:
        case MIPS_INS_BC2T:
            return true;
        default:
            return false;
    }
}

// The delay slot of a likely branch is annulled when the branch is not taken, so an addiu on $sp
// placed there counts on the taken path alone.
bool likely_branch(unsigned id) {
    switch (id) {
        case MIPS_INS_BEQL:
        case MIPS_INS_BNEL:
        case MIPS_INS_BLEZL:
        case MIPS_INS_BGTZL:
        case MIPS_INS_BLTZL:
        case MIPS_INS_BGEZL:
        case MIPS_INS_BC1FL:
        case MIPS_INS_BC1TL:
            return true;
        default:
            return false;
    }
}

}  // namespace

mips_decoder::mips_decoder(bool big_endian) : big_endian_(big_endian) {
    csh handle = 0;
    const cs_mode mode = static_cast<cs_mode>(
        CS_MODE_MIPS32 | (big_endian ? CS_MODE_BIG_ENDIAN : CS_MODE_LITTLE_ENDIAN));
    // Detail is switched on before cs_malloc, which allocates the detail part only when the option
    // is set; decode reads operands and groups from it.
    if (cs_open(CS_ARCH_MIPS, mode, &handle) != CS_ERR_OK ||
        cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON) != CS_ERR_OK) {
        tools::fatal("Error : the MIPS32 decoder (Capstone) cannot be opened");
    }
    handle_ = handle;
    insn_ = cs_malloc(handle);
    if (insn_ == nullptr) {
        tools::fatal("Error : the MIPS32 decoder (Capstone) cannot be opened");
    }
}

mips_decoder::~mips_decoder() {
    if (insn_ != nullptr) {
        cs_free(static_cast<cs_insn*>(insn_), 1);
    }
    csh handle = handle_;
    if (handle != 0) {
        cs_close(&handle);
    }
}

instruction mips_decoder::decode(const std::uint8_t* bytes, std::uint32_t address) {
    instruction in;
    cs_insn* insn = static_cast<cs_insn*>(insn_);
    // cs_disasm_iter moves code, size and at forward, so it works on copies: bytes is read again
    // below for the raw word.
    const std::uint8_t* code = bytes;
    std::size_t size = 4;
    std::uint64_t at = address;
    if (!cs_disasm_iter(handle_, &code, &size, &at, insn) || insn->size != 4) {
        // The default instruction has the kind op::invalid.
        return in;
    }
    const cs_mips& m = insn->detail->mips;
    const unsigned id = insn->id;
    const int first = m.op_count > 0 ? gpr(m.operands[0]) : -1;
    const int second = m.op_count > 1 ? gpr(m.operands[1]) : -1;
    const int third = m.op_count > 2 ? gpr(m.operands[2]) : -1;
    const bool last_imm = m.op_count > 0 && m.operands[m.op_count - 1].type == MIPS_OP_IMM;
    const std::int64_t imm = last_imm ? m.operands[m.op_count - 1].imm : 0;
    // The raw word is assembled in the image's byte order, as the target of j and jal needs its
    // low 26 bits. The word 0x0c000800 at 0x80001000 has the index 0x800, shifted to 0x2000, and
    // so goes to 0x80002000.
    const std::uint32_t word =
        big_endian_ ? (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                       std::uint32_t{bytes[2]} << 8 | bytes[3])
                    : (std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
                       std::uint32_t{bytes[1]} << 8 | bytes[0]);
    // The decoder gives j and jal the index field only: the target is in the 256 MB region
    // of the delay slot.
    const std::uint32_t region_target = ((address + 4) & 0xf0000000u) | ((word & 0x03ffffffu) << 2);
    // Start from the cautious answer, an unknown write to the first operand; the cases below
    // narrow it.
    in.kind = op::writes_unknown;
    in.rd = static_cast<std::int8_t>(first);
    in.rs = static_cast<std::int8_t>(second);
    in.rt = static_cast<std::int8_t>(third);
    in.imm = static_cast<std::int32_t>(imm);
    switch (id) {
        case MIPS_INS_ADDIU:
        case MIPS_INS_ADDI:
            // addiu $sp, $sp, -32 becomes rd 29, rs 29, imm -32. Without a source register and a
            // final immediate the sum cannot be followed, but rd still counts as overwritten.
            in.kind = last_imm && second >= 0 ? op::add_imm : op::writes_unknown;
            return in;
        case MIPS_INS_ADDU:
        case MIPS_INS_ADD:
            in.kind = third >= 0 ? op::add : op::writes_unknown;
            return in;
        case MIPS_INS_SUBU:
        case MIPS_INS_SUB:
            in.kind = third >= 0 ? op::sub : op::writes_unknown;
            return in;
        case MIPS_INS_ORI:
            in.kind = last_imm && second >= 0 ? op::or_imm : op::writes_unknown;
            return in;
        case MIPS_INS_OR:
            in.kind = third >= 0 ? op::or_ : op::writes_unknown;
            return in;
        case MIPS_INS_MOVE:
            // A move is an or with $zero: move $fp, $sp becomes rd 30, rs 29, rt 0. rt has to be
            // set here, as the absent third operand left it at -1.
            in.kind = second >= 0 ? op::or_ : op::writes_unknown;
            in.rt = reg_zero;
            return in;
        case MIPS_INS_LUI:
            in.kind = last_imm ? op::lui : op::writes_unknown;
            return in;
        // Transfers of control reset the record first: a register that a jump or branch merely
        // reads must not stay in rd, where it would look written.
        case MIPS_INS_J:
            in = instruction{};
            in.kind = op::jump;
            in.target = region_target;
            return in;
        case MIPS_INS_JAL:
        case MIPS_INS_JALX:  // into microMIPS or MIPS16 code
            in = instruction{};
            in.kind = op::call;
            in.rd = reg_ra;
            in.target = region_target;
            return in;
        case MIPS_INS_B:
            in = instruction{};
            in.kind = op::jump;
            in.target = static_cast<std::uint32_t>(imm);
            return in;
        case MIPS_INS_BAL:
        case MIPS_INS_BGEZAL:
        case MIPS_INS_BLTZAL:
        case MIPS_INS_BGEZALL:
        case MIPS_INS_BLTZALL:
            in = instruction{};
            in.kind = op::call;
            in.rd = reg_ra;
            in.target = static_cast<std::uint32_t>(imm);
            // bgezal $zero is bal; the others depend on their register.
            in.conditional = id != MIPS_INS_BAL && first != reg_zero;
            return in;
        case MIPS_INS_JALR: {
            // jalr rs (rd = $ra) or jalr rd, rs.
            in = instruction{};
            in.kind = op::call_register;
            // With one operand the link register is the implied $ra: jalr $t9 gives rd 31 and rs
            // 25, while jalr $v0, $t9 gives rd 2 and rs 25.
            in.rd = static_cast<std::int8_t>(m.op_count > 1 ? first : reg_ra);
            in.rs = static_cast<std::int8_t>(m.op_count > 1 ? second : first);
            return in;
        }
        case MIPS_INS_JR:
            in = instruction{};
            in.kind = op::jump_register;
            in.rs = static_cast<std::int8_t>(first);
            return in;
        case MIPS_INS_ERET:
        case MIPS_INS_DERET:
            in = instruction{};
            in.kind = op::exception_return;
            return in;
        default:
            break;
    }
    if (conditional_branch(id) || likely_branch(id)) {
        in = instruction{};
        // beq $x, $x is taken always (b is its alias when both are $zero).
        const bool always = id == MIPS_INS_BEQ && first >= 0 && first == second;
        // As a jump, the always-taken beq has no fall-through path to follow. The test first >= 0
        // keeps two missing registers, both -1, from counting as equal.
        in.kind = always ? op::jump : likely_branch(id) ? op::branch_likely : op::branch;
        in.target = static_cast<std::uint32_t>(imm);
        return in;
    }
    // Another transfer of control: a branch of an extension (both ways, its delay slot
    // first), or one the walk cannot follow.
    const cs_detail& d = *insn->detail;
    for (std::uint8_t g = 0; g < d.groups_count; ++g) {
        const unsigned group = d.groups[g];
        if (group == MIPS_GRP_BRANCH_RELATIVE && last_imm) {
            in = instruction{};
            in.kind = op::branch;
            in.target = static_cast<std::uint32_t>(imm);
            return in;
        }
        if (group == MIPS_GRP_JUMP || group == MIPS_GRP_CALL || group == MIPS_GRP_RET ||
            group == MIPS_GRP_IRET || group == MIPS_GRP_BRANCH_RELATIVE) {
            // The invalid kind keeps such a transfer from passing as a plain register write, after
            // which the code would seem to run straight on.
            return instruction{};
        }
    }
    // sw $ra, 28($sp) only reads $ra, so it must not be reported as a write to it.
    if (reads_first_operand(id) || first < 0) {
        in.rd = -1;
    }
    in.kind = op::writes_unknown;
    return in;
}

}  // namespace stackdepth
