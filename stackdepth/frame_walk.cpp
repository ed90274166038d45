/*
 * Follows every path through a function with a state that says, for each register, whether it
 * holds a constant, a depth on the stack, the return address or something unknown. States spread
 * from the first instruction, are joined where paths meet, and a worklist repeats the affected
 * stretches until nothing changes. Depths count bytes below the $sp of the function's start, so a
 * larger number is a deeper stack. On the way walk() records the deepest $sp and each place where
 * control leaves for other code, with the depth there. The working vectors are members refilled by
 * each walk, so one object can do only one walk at a time.
 */
#include "stackdepth/frame_walk.h"

#include <algorithm>

namespace stackdepth {

namespace {

// Registers a call may change: all but $s0-$s7, $gp, $sp and $fp.
constexpr bool kept_across_calls(int r) {
    // A callee gives these registers back unchanged, so a copy of $sp held in $fp survives a call.
    // Register 0 belongs here because its constant 0 must last through the whole walk.
    return (r >= 16 && r <= 23) || r == 0 || r == 28 || r == reg_sp || r == reg_fp;
}

}  // namespace

frame_walk::frame_walk(const std::vector<function_symbol>& functions,
                       const std::vector<std::uint32_t>& code_pointers, bool big_endian)
    : functions_(functions), code_pointers_(code_pointers), decoder_(big_endian) {}

// Needs the functions sorted by address. Only an exact start matches; an address in the middle of
// a function gives -1.
std::int32_t frame_walk::function_at(std::uint32_t address) const {
    const auto it =
        std::lower_bound(functions_.begin(), functions_.end(), address,
                         [](const function_symbol& f, std::uint32_t a) { return f.address < a; });
    return it != functions_.end() && it->address == address
               ? static_cast<std::int32_t>(it - functions_.begin())
               : -1;
}

// Works out the value an instruction leaves in its destination. Whatever is not handled, such as
// an operation the switch has no case for, makes the destination unknown instead of leaving its
// old value.
void frame_walk::apply(const instruction& in, state& s) {
    // No destination, or $zero, whose writes have no effect.
    if (in.rd <= 0) {
        return;
    }
    const auto get = [&](int r) { return r >= 0 ? s[r] : value{}; };
    value out;
    switch (in.kind) {
        case op::add_imm: {
            const value a = get(in.rs);
            if (a.kind == value::constant) {
                out = {value::constant, static_cast<std::uint32_t>(a.v + in.imm)};
            } else if (a.kind == value::stack) {
                // Depth grows as the address falls: addiu $sp, $sp, -32 takes depth 0 to 32, and
                // adding 32 later brings it back to 0.
                out = {value::stack, a.v - in.imm};
            }
            break;
        }
        case op::add: {
            value a = get(in.rs);
            value b = get(in.rt);
            // Addition is symmetric, so a stack address in the second operand is moved to the
            // first and one case serves both orders.
            if (b.kind == value::stack) {
                std::swap(a, b);
            }
            if (a.kind == value::constant && b.kind == value::constant) {
                out = {value::constant, static_cast<std::uint32_t>(a.v + b.v)};
            } else if (a.kind == value::stack && b.kind == value::constant) {
                // The constant is read as a signed 32-bit number. A frame made by adding
                // 0xffffffe0, which is -32, deepens the stack by 32 and not by nearly 2^32.
                out = {value::stack,
                       a.v - static_cast<std::int32_t>(static_cast<std::uint32_t>(b.v))};
            }
            break;
        }
        case op::sub: {
            const value a = get(in.rs);
            const value b = get(in.rt);
            if (a.kind == value::constant && b.kind == value::constant) {
                out = {value::constant, static_cast<std::uint32_t>(a.v - b.v)};
            } else if (a.kind == value::stack && b.kind == value::constant) {
                out = {value::stack,
                       a.v + static_cast<std::int32_t>(static_cast<std::uint32_t>(b.v))};
            } else if (a.kind == value::stack && b.kind == value::stack) {
                // The distance between two stack addresses is a plain number: depth 16 minus depth
                // 48 is 32 bytes, as the first address is the higher one.
                out = {value::constant, static_cast<std::uint32_t>(b.v - a.v)};
            }
            break;
        }
        case op::or_imm: {
            const value a = get(in.rs);
            if (a.kind == value::constant) {
                // The immediate of ori is zero-extended, unlike that of addiu. A stack address has
                // no known low bits, so or-ing into it leaves the result unknown.
                out = {value::constant, a.v | (in.imm & 0xffff)};
            }
            break;
        }
        case op::or_: {
            const value a = get(in.rs);
            const value b = get(in.rt);
            // An or with $zero is a register move, so it must carry stack depths and the return
            // address along as well as constants.
            if (b.kind == value::constant && b.v == 0) {
                out = a;
            } else if (a.kind == value::constant && a.v == 0) {
                out = b;
            } else if (a.kind == value::constant && b.kind == value::constant) {
                out = {value::constant, a.v | b.v};
            }
            break;
        }
        case op::lui:
            // The shift is unsigned, so 0x8000 gives the positive 0x80000000. Constants must not
            // be negative, because known_address uses -1 for none.
            out = {value::constant, static_cast<std::int64_t>((in.imm & 0xffffu) << 16)};
            break;
        default:
            break;
    }
    s[in.rd] = out;
}

void frame_walk::settle_stack(const instruction& in, state& s) {
    // $sp set to an address: start-up code setting up a stack, whose top it is; depths
    // count from there. After a lui the address is not complete yet (la is lui, then
    // addiu or ori, the second maybe in a delay slot).
    if (s[reg_sp].kind == value::constant && !(in.kind == op::lui && in.rd == reg_sp)) {
        s[reg_sp] = {value::stack, 0};
    }
}

// A register stays known only if both paths agree on its value; $sp at 16 on one and 32 on the
// other becomes unknown and makes the frame dynamic. Values only go from known to unknown, so each
// register changes at most once at a meeting place, and the walk must end.
bool frame_walk::join(state& into, const state& from) {
    bool changed = false;
    for (std::size_t r = 0; r < into.size(); ++r) {
        if (into[r].kind != value::unknown && !(into[r] == from[r])) {
            into[r] = value{};
            changed = true;
        }
    }
    return changed;
}

function_facts frame_walk::walk(std::size_t index) {
    function_facts facts;
    const function_symbol& f = functions_[index];
    if (f.mode != isa::mips32) {
        facts.status = walk_status::other_isa;
        return facts;
    }
    const std::size_t n = f.code.size() / 4;
    if (n == 0) {
        facts.status = walk_status::no_code;
        return facts;
    }
    const std::uint32_t start = f.address;
    // Kept in 64 bits so that a function at the very top of the address space does not wrap round
    // to an end of 0.
    const std::uint64_t end = std::uint64_t{start} + 4 * n;
    const auto inside = [&](std::uint32_t a) { return a >= start && a < end && (a & 3) == 0; };
    const auto index_of = [&](std::uint32_t a) {
        return static_cast<std::size_t>((a - start) / 4);
    };

    code_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        code_[i] =
            decoder_.decode(f.code.data() + 4 * i, start + static_cast<std::uint32_t>(4 * i));
    }
    // The places where paths meet: the start, branch targets, the instruction after a
    // branch's delay slot and the labels of jump tables.
    leader_slot_.assign(n + 2, -1);
    std::size_t leaders = 0;
    // Gives each meeting place one slot number, however often it is named. Indices past the end
    // are ignored, as a branch near the end can ask for i + 2 beyond the code.
    const auto lead = [&](std::size_t i) {
        if (i < n && leader_slot_[i] < 0) {
            leader_slot_[i] = static_cast<std::int32_t>(leaders++);
        }
    };
    lead(0);
    for (std::size_t i = 0; i < n; ++i) {
        const instruction& in = code_[i];
        if (in.kind == op::branch || in.kind == op::branch_likely || in.kind == op::jump ||
            in.kind == op::call) {
            if (inside(in.target)) {
                lead(index_of(in.target));
            }
            // Conditional branches and calls resume after the delay slot: for one at index 5 that
            // is index 7. A plain jump never falls through.
            if (in.kind != op::jump) {
                lead(i + 2);
            }
        }
    }
    std::vector<std::size_t> labels;
    // The search starts beyond the function's own address, since a pointer to the start is a
    // function pointer and not a label of a jump table.
    for (auto it = std::upper_bound(code_pointers_.begin(), code_pointers_.end(), start);
         it != code_pointers_.end() && *it < end; ++it) {
        if (inside(*it)) {
            labels.push_back(index_of(*it));
            lead(index_of(*it));
        }
    }
    leader_state_.resize(leaders);
    leader_seen_.assign(leaders, 0);
    work_.clear();

    site_of_.assign(n, -1);
    const auto site = [&](std::size_t i, site_kind kind, std::int32_t callee, std::uint32_t target,
                          const state& s) {
        // An instruction may be visited many times with different states but has one site, found
        // again through site_of_.
        if (site_of_[i] < 0) {
            site_of_[i] = static_cast<std::int32_t>(facts.sites.size());
            facts.sites.push_back(
                {start + static_cast<std::uint32_t>(4 * i), kind, callee, target, 0, false});
        }
        call_site& c = facts.sites[site_of_[i]];
        const value sp = s[reg_sp];
        if (sp.kind == value::stack) {
            // Keeps the deepest visit: depths 24 and 40 give 40. An $sp above its place at the
            // start counts as 0.
            c.offset = std::max<std::uint64_t>(c.offset, sp.v > 0 ? sp.v : 0);
        } else {
            c.dynamic = true;
        }
    };
    const auto reach = [&](std::size_t i, const state& s) {
        if (i >= n) {
            return;  // past the end: a call that does not return
        }
        if (leader_slot_[i] < 0) {
            // A target found on the way (a jump through a register set to a label).
            leader_slot_[i] = static_cast<std::int32_t>(slot_index_.size());
            // The new slot's number is the old length of slot_index_, so the three vectors must
            // grow together. The state passed in must not be an element of leader_state_, which
            // may move here; callers pass their own copies.
            slot_index_.push_back(i);
            leader_seen_.push_back(0);
            leader_state_.emplace_back();
        }
        const std::int32_t slot = leader_slot_[i];
        // The first arrival stores the state as it is. Later ones are joined into it and queue the
        // place again only if something became unknown.
        if (leader_seen_[slot] == 0) {
            leader_seen_[slot] = 1;
            leader_state_[slot] = s;
            work_.push_back(slot);
        } else if (join(leader_state_[slot], s)) {
            work_.push_back(slot);
        }
    };
    // A constant in $sp is passed over on purpose: it is the half-built address after a lui, which
    // the next instruction completes.
    const auto note_sp = [&](const state& s) {
        if (s[reg_sp].kind == value::stack) {
            if (s[reg_sp].v > 0) {
                facts.frame = std::max<std::uint64_t>(facts.frame, s[reg_sp].v);
            }
        } else if (s[reg_sp].kind == value::unknown) {
            facts.dynamic = true;
        }
    };
    const auto clobber = [](state& s) {
        for (int r = 0; r < 32; ++r) {
            if (!kept_across_calls(r)) {
                s[r] = value{};
            }
        }
    };
    // The address a register holds when the code set it to a constant, or -1.
    const auto known_address = [](const state& s, int r) -> std::int64_t {
        return r >= 0 && s[r].kind == value::constant ? s[r].v : -1;
    };
    // The status set here ends both loops of the walk, so the facts gathered up to then are
    // partial.
    const auto invalid_at = [&](std::size_t i) {
        facts.status = walk_status::invalid_instruction;
        facts.problem_address = start + static_cast<std::uint32_t>(4 * i);
    };

    slot_index_.resize(leaders);
    for (std::size_t i = 0; i < n; ++i) {
        if (leader_slot_[i] >= 0) {
            slot_index_[leader_slot_[i]] = i;
        }
    }
    // At the start only $zero, $sp and $ra are known; the caller's values in the other registers
    // are unknown.
    state entry{};
    entry[reg_zero] = {value::constant, 0};
    entry[reg_sp] = {value::stack, 0};
    entry[reg_ra] = {value::link, 0};
    reach(0, entry);
    while (!work_.empty() && facts.status == walk_status::analysed) {
        const std::int32_t slot = work_.back();
        work_.pop_back();
        std::size_t i = slot_index_[slot];
        state s = leader_state_[slot];
        // One run of straight code, up to the next place where paths meet or a branch.
        for (bool first = true; i < n && facts.status == walk_status::analysed; first = false) {
            // A run begins on a meeting place itself, so the test is skipped once; otherwise the
            // run would hand its state back to its own start and never advance.
            if (!first && leader_slot_[i] >= 0) {
                reach(i, s);
                break;
            }
            const instruction& in = code_[i];
            if (in.kind == op::invalid) {
                invalid_at(i);
                break;
            }
            if (in.kind == op::exception_return) {
                break;
            }
            // settle_stack has to come before note_sp, so that a completed stack address counts as
            // depth 0.
            if (!in.has_delay_slot()) {
                apply(in, s);
                settle_stack(in, s);
                note_sp(s);
                ++i;
                continue;
            }
            // The branch's own write (the return address), then its delay slot, which runs
            // before the target; the target register is read before either.
            const std::int64_t register_target = known_address(s, in.rs);
            // From here taken is the state after the delay slot and s the state before it. Both
            // are needed: the jump register is read before the slot runs, and a likely branch may
            // skip the slot.
            state taken = s;
            if (in.kind == op::call || in.kind == op::call_register) {
                // The link register now holds an address in this function. Left as the caller's
                // return address, a later jump through it would pass for a return.
                taken[in.rd > 0 ? in.rd : reg_ra] = value{};
            }
            if (i + 1 < n) {
                const instruction& delay = code_[i + 1];
                if (delay.kind == op::invalid) {
                    invalid_at(i + 1);
                    break;
                }
                if (!delay.has_delay_slot() && delay.kind != op::exception_return) {
                    apply(delay, taken);
                    settle_stack(delay, taken);
                }
            }
            // The delay slot often moves $sp, as in a return that frees its frame there, so the
            // depth is noted after it.
            note_sp(taken);
            const bool conditional = in.kind == op::branch || in.kind == op::branch_likely ||
                                     (in.kind == op::call && in.conditional);
            if (in.kind == op::branch || in.kind == op::branch_likely || in.kind == op::jump) {
                if (inside(in.target)) {
                    reach(index_of(in.target), taken);
                } else {
                    // The depth recorded is the one after the delay slot: a jump to another
                    // function that frees a 24-byte frame in its slot reaches it at depth 0.
                    const std::int32_t callee = function_at(in.target);
                    site(i, callee >= 0 ? site_kind::tail_call : site_kind::stray_jump, callee,
                         in.target, taken);
                }
                if (conditional) {
                    // A likely branch that is not taken cancels its delay slot, so that path goes
                    // on with s. If the slot frees 16 bytes, only the taken path is 16 bytes
                    // shallower.
                    reach(i + 2, in.kind == op::branch_likely ? s : taken);
                }
                break;
            }
            // A call to the function's own start is excluded, for that is a recursion and must
            // become a call site below.
            if (in.kind == op::call && inside(in.target) && in.target != start) {
                // bal to a label of its own: a read of the program counter, no call.
                reach(index_of(in.target), taken);
                if (conditional) {
                    reach(i + 2, taken);
                }
                break;
            }
            if (in.kind == op::call || in.kind == op::call_register) {
                const std::uint32_t target =
                    in.kind == op::call ? in.target : static_cast<std::uint32_t>(register_target);
                // An unknown register gives -1, which the cast turns into 0xffffffff; the lookup
                // is made only for a known address.
                const std::int32_t callee =
                    in.kind == op::call || register_target >= 0 ? function_at(target) : -1;
                // An unknown register makes the call indirect, while a known address that starts
                // no function makes it stray.
                const site_kind kind = callee >= 0 ? site_kind::call
                                       : in.kind == op::call_register && register_target < 0
                                           ? site_kind::indirect_call
                                           : site_kind::stray_jump;
                site(i, kind, callee, target, taken);
                // The callee is taken to return with $sp unchanged, so the run goes on after the
                // delay slot at the same depth. This also serves a conditional call that is not
                // taken, at the cost of some known registers.
                clobber(taken);
                s = taken;
                i += 2;
                continue;
            }
            // jr: a return through $ra or a copy of the return address, else a jump
            // through a register.
            if (in.rs == reg_ra || (in.rs >= 0 && s[in.rs].kind == value::link)) {
                // A return ends the path without a site. $ra counts by its number alone, because
                // once reloaded from the stack its value is unknown here.
                break;
            }
            if (register_target >= 0) {
                const std::uint32_t target = static_cast<std::uint32_t>(register_target);
                const std::int32_t callee = function_at(target);
                if (inside(target)) {
                    reach(index_of(target), taken);
                } else {
                    site(i, callee >= 0 ? site_kind::tail_call : site_kind::stray_jump, callee,
                         target, taken);
                }
            } else if (!labels.empty()) {
                // A jump table: any label of the function that the data holds.
                for (const std::size_t label : labels) {
                    // Which entry is chosen is not known, so every label receives the state and
                    // the deepest path among them is covered.
                    reach(label, taken);
                }
            } else {
                // Without a label the targets stay open, so the jump is recorded as a site with no
                // callee.
                site(i, site_kind::indirect_jump, -1, 0, taken);
            }
            break;
        }
    }
    // Sites were added in the order of the walk. Sorting puts them in code order and makes the
    // indices in site_of_ stale, so it comes after the last visit.
    std::sort(facts.sites.begin(), facts.sites.end(),
              [](const call_site& a, const call_site& b) { return a.address < b.address; });
    return facts;
}

}  // namespace stackdepth
