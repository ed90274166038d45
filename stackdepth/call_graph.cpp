/*
 * Computes how deep the stack can get below each function, and the call path or the reason behind
 * the answer. The constructor fixes the targets of every call site, then finds the strongly
 * connected components and evaluates each one as soon as it is complete. Callees are thus finished
 * before their callers, so both compute methods can read the stored results of functions outside
 * their own component. A function outside any cycle takes its deepest call; a cycle is charged as
 * a whole, from its recursion bound and its deepest way out. The query methods read these results
 * and rebuild paths and messages from the chosen sites.
 */
#include "stackdepth/call_graph.h"
#include "stackdepth/hex_address.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace stackdepth {

namespace {

// Sums and products stop at this value instead of wrapping, so an enormous depth can't turn into a
// small one.
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    // Compares against the room left above b, because a + b itself could already have wrapped.
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > saturated / b ? saturated : a * b;
}

}  // namespace

// The target spans point into `facts` and `notes` rather than holding copies, so both must outlive
// the graph and keep their lists unmoved.
call_graph::call_graph(const std::vector<function_symbol>& functions,
                       const std::vector<function_facts>& facts, const resolved_annotations& notes)
    : functions_(functions), facts_(facts), notes_(notes) {
    const std::size_t n = functions.size();
    targets_.resize(n);
    called_.assign(n, 0);
    scc_of_.assign(n, -1);
    // The annotations' lists are shared by their sites, and marked called once each.
    std::vector<const std::vector<std::int32_t>*> lists_seen;
    for (std::size_t f = 0; f < n; ++f) {
        targets_[f].resize(facts[f].sites.size());
        for (std::size_t s = 0; s < facts[f].sites.size(); ++s) {
            const call_site& c = facts[f].sites[s];
            std::span<const std::int32_t>& t = targets_[f][s];
            if (c.callee >= 0) {
                // A direct call views its own `callee` field as a list of one, so later code
                // treats direct and indirect calls alike.
                t = std::span<const std::int32_t>(&c.callee, 1);
                called_[c.callee] = 1;
            } else if (c.kind == site_kind::indirect_call || c.kind == site_kind::indirect_jump) {
                // A list given for this address replaces the function's list; the two are not
                // united. If neither exists the span stays empty, as it does for a stray jump, and
                // the function becomes unbounded.
                const auto at = notes.targets_at_site.find(c.address);
                const std::vector<std::int32_t>& list =
                    at != notes.targets_at_site.end() ? at->second : notes.targets_of_function[f];
                t = list;
                // Skips just immediate repeats, the common case of many sites sharing one function
                // list; the sort and unique below drop the others.
                if (!list.empty() && (lists_seen.empty() || lists_seen.back() != &list)) {
                    lists_seen.push_back(&list);
                }
            }
        }
    }
    std::sort(lists_seen.begin(), lists_seen.end());
    lists_seen.erase(std::unique(lists_seen.begin(), lists_seen.end()), lists_seen.end());
    for (const std::vector<std::int32_t>* list : lists_seen) {
        for (const std::int32_t callee : *list) {
            called_[callee] = 1;
        }
    }
    results_.assign(n, depth_result{});
    exit_site_.assign(n, -1);
    exit_callee_.assign(n, -1);
    exit_bytes_.assign(n, 0);

    // Tarjan's strongly connected components, without recursion: each component is done
    // when it is complete, after every component it calls.
    std::vector<std::int32_t> order(n, -1);
    // The lowest visit number known to be reachable within the open component; it equals the
    // function's own number when that function is the component's root.
    std::vector<std::int32_t> low(n, 0);
    std::vector<std::uint8_t> on_stack(n, 0);
    std::vector<std::int32_t> stack;
    struct frame {
        std::int32_t f;
        std::size_t site;
        std::size_t target;
    };
    // Replaces the call stack, so a long call chain can't exhaust the real one. Each entry
    // remembers the site and target at which its function resumes.
    std::vector<frame> calls;
    std::int32_t counter = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (order[root] >= 0) {
            continue;
        }
        calls.push_back({static_cast<std::int32_t>(root), 0, 0});
        order[root] = low[root] = counter++;
        stack.push_back(static_cast<std::int32_t>(root));
        on_stack[root] = 1;
        while (!calls.empty()) {
            frame& top = calls.back();
            // Copied because pushing onto `calls` below may move its storage and leave `top`
            // dangling; the inner loop therefore breaks right after the push.
            const std::int32_t f = top.f;
            bool descended = false;
            while (top.site < targets_[f].size()) {
                const std::span<const std::int32_t> t = targets_[f][top.site];
                if (top.target >= t.size()) {
                    ++top.site;
                    top.target = 0;
                    continue;
                }
                // Advanced before the descent, so that the function resumes with the next target
                // and not with the same one.
                const std::int32_t g = t[top.target++];
                if (order[g] < 0) {
                    order[g] = low[g] = counter++;
                    stack.push_back(g);
                    on_stack[g] = 1;
                    calls.push_back({g, 0, 0});
                    descended = true;
                    break;
                }
                // A visited function that has left the stack belongs to a finished component and
                // must not lower this number, or separate components would merge.
                if (on_stack[g] != 0) {
                    low[f] = std::min(low[f], order[g]);
                }
            }
            if (descended) {
                continue;
            }
            // Nothing below f on the stack is reachable from it, so f and all above it form one
            // complete component.
            if (low[f] == order[f]) {
                std::vector<std::int32_t> members;
                std::int32_t g = -1;
                do {
                    g = stack.back();
                    stack.pop_back();
                    on_stack[g] = 0;
                    members.push_back(g);
                } while (g != f);
                // A component of one function is still a cycle if that function calls itself.
                bool self_call = false;
                for (const auto& t : targets_[f]) {
                    self_call = self_call || std::find(t.begin(), t.end(), f) != t.end();
                }
                if (members.size() == 1 && !self_call) {
                    compute_trivial(f);
                } else {
                    // Members were popped newest first; reversing puts the root f in front, where
                    // the cycle message begins.
                    std::reverse(members.begin(), members.end());
                    // The current size of `cycles_` serves as the new number, since compute_cycle
                    // appends exactly one loop.
                    compute_cycle(members, static_cast<std::int32_t>(cycles_.size()));
                }
            }
            calls.pop_back();
            if (!calls.empty()) {
                // Hands the number up to the caller. For a component just finished this changes
                // nothing, as its root was numbered after the caller.
                low[calls.back().f] = std::min(low[calls.back().f], low[f]);
            }
        }
    }
}

std::span<const std::int32_t> call_graph::targets(std::int32_t f, std::size_t site) const {
    return site < targets_[f].size() ? targets_[f][site] : std::span<const std::int32_t>{};
}

// A dynamic frame needs an annotation, but a function that wasn't analysed stays unbounded even
// with one.
bool call_graph::frame_bounded(std::int32_t f) const {
    return facts_[f].status == walk_status::analysed &&
           (!facts_[f].dynamic || notes_.frame_bound[f] > 0);
}

bool call_graph::site_bounded(std::int32_t f, std::size_t site) const {
    return !facts_[f].sites[site].dynamic || notes_.frame_bound[f] > 0;
}

// The annotation can raise a dynamic frame but not shrink it: a walked frame of 32 bytes with a
// bound of 128 counts 128, and with a bound of 16 still 32.
std::uint64_t call_graph::frame_bytes(std::int32_t f) const {
    const function_facts& facts = facts_[f];
    return facts.dynamic ? std::max(facts.frame, notes_.frame_bound[f]) : facts.frame;
}

// The stack in use at the call, which can be less than the whole frame. Where the size is dynamic
// at that point, the annotated bound of the frame stands in.
std::uint64_t call_graph::site_bytes(std::int32_t f, std::size_t site) const {
    const call_site& c = facts_[f].sites[site];
    return c.dynamic ? std::max(c.offset, notes_.frame_bound[f]) : c.offset;
}

// Starts from the function's own frame and keeps the largest sum of bytes at a site and depth of
// its target. The first site with no known target or an unbounded one decides the result and ends
// the scan.
void call_graph::compute_trivial(std::int32_t f) {
    depth_result& r = results_[f];
    const function_facts& facts = facts_[f];
    const auto unbounded = [&](unbounded_reason why, std::int32_t where, std::uint32_t address) {
        r.bounded = false;
        r.why = why;
        r.why_function = where;
        r.why_address = address;
    };
    if (facts.status != walk_status::analysed) {
        unbounded(unbounded_reason::not_analysed, f, facts.problem_address);
        return;
    }
    if (!frame_bounded(f)) {
        unbounded(unbounded_reason::dynamic_frame, f, 0);
        return;
    }
    r.bounded = true;
    r.bytes = frame_bytes(f);
    for (std::size_t s = 0; s < facts.sites.size(); ++s) {
        const call_site& c = facts.sites[s];
        const std::span<const std::int32_t> t = targets_[f][s];
        if (t.empty()) {
            // Drops the bytes and site gathered from earlier calls, which mean nothing once the
            // depth is unbounded.
            r = depth_result{};
            // A stray jump reports where it lands; an unknown call reports the address of the call
            // itself.
            unbounded(c.kind == site_kind::stray_jump ? unbounded_reason::stray_jump
                                                      : unbounded_reason::unknown_call,
                      f, c.kind == site_kind::stray_jump ? c.target : c.address);
            r.site = static_cast<std::int32_t>(s);
            return;
        }
        const std::uint64_t here = site_bytes(f, s);
        for (const std::int32_t g : t) {
            const depth_result& d = results_[g];
            if (!d.bounded) {
                const std::int32_t site = static_cast<std::int32_t>(s);
                // Copying the callee's result carries the original reason up the chain. Site and
                // callee are then set to this step so that path() can follow it down, and the
                // cycle fields are cleared because f is not in that cycle.
                r = d;
                r.site = site;
                r.callee = g;
                r.recursion_bytes = 0;
                r.exit_member = -1;
                r.scc = -1;
                return;
            }
            const std::uint64_t total = add(here, d.bytes);
            // While no site is chosen, a call that just equals the frame wins, so the path shows
            // it: a frame of 32 and a jump at 0 bytes to a function of depth 32 still list that
            // function. Later ties keep the earlier site.
            if (total > r.bytes || (r.site < 0 && total == r.bytes)) {
                r.bytes = total;
                r.site = static_cast<std::int32_t>(s);
                r.callee = g;
            }
        }
    }
}

// Gives all members of a cycle one shared answer. Their numbers are set first, because the
// `member` test below compares them.
void call_graph::compute_cycle(const std::vector<std::int32_t>& members, std::int32_t scc) {
    for (const std::int32_t g : members) {
        scc_of_[g] = scc;
    }
    const auto member = [&](std::int32_t g) { return scc_of_[g] == scc; };
    // One cycle through the first member, for the message: a breadth-first search back to it.
    {
        const std::int32_t head = members.front();
        std::unordered_map<std::int32_t, std::int32_t> parent;
        std::vector<std::int32_t> queue = {head};
        std::int32_t last = -1;
        for (std::size_t q = 0; q < queue.size() && last < 0; ++q) {
            const std::int32_t f = queue[q];
            for (const auto& t : targets_[f]) {
                for (const std::int32_t g : t) {
                    // `parent` keeps who first reached each function, so walking back from `last`
                    // yields a shortest loop through the head.
                    if (g == head && last < 0) {
                        last = f;
                    } else if (member(g) && g != head && parent.emplace(g, f).second) {
                        queue.push_back(g);
                    }
                }
            }
        }
        std::vector<std::int32_t> loop = {head};
        // Walks from the last function back to the head, then turns the tail round. For 4 -> 7 ->
        // 9 -> 4, `last` is 9, the loop grows as 4, 9, 7 and ends as 4, 7, 9, 4. A self call gives
        // 4, 4.
        for (std::int32_t f = last; f != head && f >= 0; f = parent.at(f)) {
            loop.push_back(f);
        }
        std::reverse(loop.begin() + 1, loop.end());
        loop.push_back(head);
        cycles_.push_back(std::move(loop));
    }

    // One annotated member bounds the whole cycle; with several, the largest count holds. Zero
    // means there is none.
    std::uint64_t bound = 0;
    for (const std::int32_t g : members) {
        bound = std::max(bound, notes_.recursion_bound[g]);
    }
    // Holds the first obstacle met in any member; it then applies to all, since each of them can
    // reach it.
    depth_result problem;
    problem.bounded = true;
    // The calls inside the cycle and each member's way out.
    std::uint64_t inner = 0;
    std::int32_t deepest_exit = -1;
    for (const std::int32_t f : members) {
        if (!problem.bounded) {
            break;
        }
        const function_facts& facts = facts_[f];
        if (facts.status != walk_status::analysed) {
            problem = depth_result{};
            problem.why = unbounded_reason::not_analysed;
            problem.why_function = f;
            problem.why_address = facts.problem_address;
            break;
        }
        if (!frame_bounded(f)) {
            problem = depth_result{};
            problem.why = unbounded_reason::dynamic_frame;
            problem.why_function = f;
            break;
        }
        // The way out starts as the member's own frame, for a last call that goes no further;
        // deeper calls out of the cycle replace it below.
        exit_bytes_[f] = frame_bytes(f);
        for (std::size_t s = 0; s < facts.sites.size() && problem.bounded; ++s) {
            const call_site& c = facts.sites[s];
            const std::span<const std::int32_t> t = targets_[f][s];
            if (t.empty()) {
                problem = depth_result{};
                problem.why = c.kind == site_kind::stray_jump ? unbounded_reason::stray_jump
                                                              : unbounded_reason::unknown_call;
                problem.why_function = f;
                problem.why_address = c.kind == site_kind::stray_jump ? c.target : c.address;
                break;
            }
            const std::uint64_t here = site_bytes(f, s);
            for (const std::int32_t g : t) {
                if (member(g)) {
                    // The largest amount of stack held at a call that stays in the cycle, which is
                    // the cost of one more round.
                    inner = std::max(inner, here);
                    continue;
                }
                const depth_result& d = results_[g];
                if (!d.bounded) {
                    problem = d;
                    break;
                }
                const std::uint64_t total = add(here, d.bytes);
                if (exit_site_[f] < 0 ? total >= exit_bytes_[f] : total > exit_bytes_[f]) {
                    exit_bytes_[f] = total;
                    exit_site_[f] = static_cast<std::int32_t>(s);
                    exit_callee_[f] = g;
                }
            }
        }
        // Strictly greater, so among equal exits the earliest member is kept.
        if (deepest_exit < 0 || exit_bytes_[f] > exit_bytes_[deepest_exit]) {
            deepest_exit = f;
        }
    }
    for (const std::int32_t f : members) {
        depth_result& r = results_[f];
        r.scc = scc;
        // Tested before `problem`, so a cycle without a count is reported as recursion even if a
        // member has another obstacle. Each member names itself, which makes path() stop there.
        if (bound == 0) {
            r.bounded = false;
            r.why = unbounded_reason::recursion;
            r.why_function = f;
        } else if (!problem.bounded) {
            // Copying the problem overwrites the whole result, so the cycle number is set again.
            // Site and callee are cleared because no single call of this member is known to lead
            // to the obstacle.
            r = problem;
            r.site = -1;
            r.callee = -1;
            r.scc = scc;
        } else {
            r.bounded = true;
            r.recursion_count = bound;
            // With at most `bound` calls active, all but the last cost up to `inner` bytes and the
            // last takes the deepest exit. For a bound of 5, 48 inner bytes and an exit of 200,
            // that is 4 * 48 + 200 = 392. The bound is at least 1 here, so the subtraction can't
            // wrap.
            r.recursion_bytes = multiply(bound - 1, inner);
            r.exit_member = deepest_exit;
            r.bytes = add(r.recursion_bytes, exit_bytes_[deepest_exit]);
        }
    }
}

// Follows the stored site and callee from function to function. On a bounded path the frames of
// the steps add up to the stored depth, unless a sum has saturated.
std::vector<path_step> call_graph::path(std::int32_t f) const {
    std::vector<path_step> steps;
    path_step next;
    next.function = f;
    // Each function once at most: a path never loops (a cycle is one step of its own).
    for (std::size_t guard = 0; next.function >= 0 && guard <= 2 * functions_.size(); ++guard) {
        const std::int32_t g = next.function;
        const depth_result& r = results_[g];
        // A bounded cycle takes two steps: the repeated calls with their bytes, then the member
        // through which the path leaves.
        if (r.bounded && r.exit_member >= 0) {
            path_step repeated = next;
            repeated.frame = r.recursion_bytes;
            repeated.recursion = true;
            steps.push_back(repeated);
            const std::int32_t out = r.exit_member;
            path_step exit;
            exit.function = out;
            exit.via = site_kind::call;
            // `exit_bytes_` includes the callee's depth, which the next steps show themselves, so
            // only the bytes at the call count here. Without an exit call it is just the frame.
            exit.frame = exit_site_[out] >= 0 ? site_bytes(out, exit_site_[out]) : exit_bytes_[out];
            steps.push_back(exit);
            if (exit_site_[out] < 0) {
                break;
            }
            next = path_step{};
            next.function = exit_callee_[out];
            next.has_call_site = true;
            next.call_site = facts_[out].sites[exit_site_[out]].address;
            next.via = facts_[out].sites[exit_site_[out]].kind;
            continue;
        }
        // Ends an unbounded path at the function that holds the reason, or where no call leads
        // further, as for a cycle member. An intermediate caller falls through and is listed like
        // a bounded step.
        if (!r.bounded && (r.why_function == g || r.site < 0 || r.callee < 0)) {
            // The frame of a function that wasn't analysed isn't known, so it shows as 0.
            next.frame = facts_[g].status == walk_status::analysed ? facts_[g].frame : 0;
            if (r.site >= 0) {
                next.frame = site_bytes(g, r.site);
            }
            steps.push_back(next);
            break;
        }
        // The last function counts its full frame; a caller counts what is in use at the chosen
        // call.
        next.frame = r.site >= 0 ? site_bytes(g, r.site) : frame_bytes(g);
        steps.push_back(next);
        if (r.site < 0 || r.callee < 0) {
            break;
        }
        const call_site& c = facts_[g].sites[r.site];
        next = path_step{};
        next.function = r.callee;
        next.has_call_site = true;
        next.call_site = c.address;
        next.via = c.kind;
    }
    return steps;
}

// The loop is closed: its first function appears again at the end. An unknown number, such as -1
// for a function outside any cycle, gives an empty list.
std::vector<std::int32_t> call_graph::cycle(std::int32_t scc) const {
    return scc >= 0 && static_cast<std::size_t>(scc) < cycles_.size() ? cycles_[scc]
                                                                      : std::vector<std::int32_t>{};
}

// Names the function where the reason arose, which may lie far below f; a bounded function yields
// an empty text.
std::string call_graph::why(std::int32_t f) const {
    const depth_result& r = results_[f];
    if (r.bounded) {
        return "";
    }
    const std::string where = r.why_function >= 0 ? functions_[r.why_function].name : "?";
    switch (r.why) {
        case unbounded_reason::recursion: {
            std::string text = "recursion ";
            // Looked up through the function with the reason, because f may merely call into the
            // cycle and have no number of its own.
            const std::vector<std::int32_t> loop = cycle(results_[r.why_function].scc);
            for (std::size_t i = 0; i < loop.size(); ++i) {
                text += (i == 0 ? "" : " -> ") + functions_[loop[i]].name;
            }
            return text + " without a bound";
        }
        case unbounded_reason::unknown_call:
            return "indirect call at " + hex_address(r.why_address) + " in " + where +
                   " with unknown targets";
        case unbounded_reason::stray_jump:
            return "jump from " + where + " to " + hex_address(r.why_address) +
                   ", which is no function's start";
        case unbounded_reason::dynamic_frame:
            return "dynamic frame of " + where + " without a bound";
        case unbounded_reason::not_analysed: {
            const function_symbol& s = functions_[r.why_function];
            const function_facts& facts = facts_[r.why_function];
            if (facts.status == walk_status::other_isa) {
                return where + " is " + (s.mode == isa::micromips ? "microMIPS" : "MIPS16") +
                       " code, not analysed";
            }
            if (facts.status == walk_status::no_code) {
                return where + " has no code in the image";
            }
            return "invalid instruction at " + hex_address(r.why_address) + " in " + where;
        }
        case unbounded_reason::none:
            break;
    }
    return "unbounded";
}

}  // namespace stackdepth
