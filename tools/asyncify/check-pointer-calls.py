#!/usr/bin/env python3
"""Refuses a browser build in which a call through a pointer can lie on the way to the page's
yields without Asyncify instrumenting it.

The link sets ASYNCIFY_IGNORE_INDIRECT: Asyncify instruments what reaches a yield by direct calls
(and through the exception trampolines `invoke_*`, which it treats as imports that may yield), and
follows no call through a pointer. Such a call on the way to a yield would break the page at run
time only. A function can be called through a pointer only where its address is taken, so the
check reads the program's object files and refuses:

- a function whose address is taken (in code, other than as an invoke's callee, or in data such
  as a vtable) and that reaches a yield, unless LIST names it with the function that calls it
  through the pointer;
- a line of LIST that no longer holds: the function does not reach a yield or its address is not
  taken, or its address is taken in a function that does not hand it to the caller named (or,
  for a line "FUNCTION <- CALLER via KEEPER", to the function that keeps it for the caller);
- a caller named in LIST that the linked module does not instrument with its calls through
  pointers: the caller must match ADD-LIST (ASYNCIFY_ADD) unless the link inlined it (the
  module's symbol map no longer names it); and so must each function on the way to it, unless
  inlined too or instrumented anyway, as it reaches a yield or a trampoline by direct calls
  (ASYNCIFY_ADD does not pass on to a function's callers).

    check-pointer-calls.py --yield NAME... --add-list ADD-LIST --pointer-calls LIST
                           --symbols MAP --demangler PROGRAM OBJECT-OR-ARCHIVE...

Prints one line per fault and exits 1, or prints a summary and exits 0.
"""

import argparse
import os
import re
import subprocess
import sys
from collections import deque

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wasm_objects  # noqa: E402

ARROW = " <- "
# A caller that calls the function through a pointer it was given earlier, by a function that
# keeps it (a hook added to a list): the address is then taken where that function is called.
VIA = " via "


def main():
    args = parse_arguments()
    try:
        program = Program(wasm_objects.read_inputs(args.objects), args.demangler)
        listed = read_pointer_calls(args.pointer_calls)
        add_patterns = read_add_list(args.add_list)
        linked = read_symbol_map(args.symbols)
    except (OSError, wasm_objects.ReadError, ValueError) as e:
        print("check-pointer-calls: %s" % e)
        return 2
    faults = Check(program, set(args.yields), listed, add_patterns, linked,
                   os.path.basename(args.pointer_calls), os.path.basename(args.add_list)).run()
    for fault in faults:
        print(fault)
    if faults:
        print("a call through a pointer can reach the page's yields uninstrumented "
              "(see HACKING.md)")
        return 1
    print("pointer calls: %d functions have their address taken; those that reach the page's "
          "yields are called from instrumented functions only" % len(program.taken))
    return 0


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--yield", dest="yields", action="append", required=True)
    p.add_argument("--add-list", required=True)
    p.add_argument("--pointer-calls", required=True)
    p.add_argument("--symbols", required=True)
    p.add_argument("--demangler", required=True)
    p.add_argument("objects", nargs="+")
    return p.parse_args()


class Program:
    """Every function of the objects, by key; a name defined in several objects (inline
    functions, templates) is one function with the calls of all its copies."""

    def __init__(self, objects, demangler):
        self.functions, self.taken = {}, {}
        for obj in objects:
            for f in obj.functions:
                self.add(f)
            for key, place in obj.taken:
                self.taken.setdefault(key, set()).add(place)
        self.names = demangle(demangler, self.all_names())

    def add(self, f):
        known = self.functions.setdefault(f.key, wasm_objects.Function(f.key, f.name, f.where))
        known.calls |= f.calls
        known.invoked |= f.invoked
        known.pointer_calls += f.pointer_calls

    def all_names(self):
        names = {self.plain(k) for k in self.functions} | {self.plain(k) for k in self.taken}
        names |= {place for places in self.taken.values() for place in places}
        for f in self.functions.values():
            names |= {self.plain(k) for k in f.calls | f.invoked}
        return sorted(names)

    @staticmethod
    def plain(key):
        return key if isinstance(key, str) else key[1]

    def name(self, key):
        return self.names.get(self.plain(key), self.plain(key))

    def keys_named(self, name):
        return {k for k in set(self.functions) | set(self.taken) if self.name(k) == name}


def demangle(program, names):
    result = subprocess.run([program], input="\n".join(names) + "\n", capture_output=True,
                            text=True, check=True)
    lines = result.stdout.split("\n")
    return {n: lines[i] if i < len(lines) and lines[i] else n for i, n in enumerate(names)}


def read_pointer_calls(path):
    listed = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if ARROW not in line:
                raise ValueError("%s:%d: write FUNCTION%sCALLER" % (path, number, ARROW))
            function, caller = (part.strip() for part in line.split(ARROW, 1))
            caller, _, keeper = (part.strip() for part in caller.partition(VIA))
            listed.append((function, caller, keeper, "%s:%d" % (os.path.basename(path), number)))
    return listed


def read_add_list(path):
    """The patterns as emcc hands them to Asyncify: '.', '#' and '?' stand for ' ', '&', ','."""
    with open(path, encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip()]
    table = str.maketrans({".": " ", "#": "&", "?": ","})
    return [re.compile(".*".join(re.escape(part) for part in n.translate(table).split("*")) + "$")
            for n in names]


def read_symbol_map(path):
    linked = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            _, _, name = line.rstrip("\n").partition(":")
            linked.add(re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name))
    return linked


class Check:
    def __init__(self, program, yields, listed, add_patterns, linked, list_name, add_name):
        self.p, self.yields, self.listed = program, yields, listed
        self.add_patterns, self.linked = add_patterns, linked
        self.list_name, self.add_name = list_name, add_name
        self.callers_of = {}  # key -> keys of the functions calling it through that pointer
        for function, caller, _, _ in listed:
            for key in program.keys_named(function):
                self.callers_of.setdefault(key, set()).update(program.keys_named(caller))
        self.next_step = self.reach_yields()
        self.instrumented_anyway = self.reach_imports()

    def edges(self, f):
        """What `f` may call on the way to a yield: directly, through a trampoline, and through
        a pointer the functions that LIST says it calls so. A call through a pointer to any other
        function is left out: that function reaches a yield only through a listed call or as a
        fault of its own, which is reported instead."""
        found = set(f.calls) | f.invoked
        found |= {k for k, callers in self.callers_of.items() if f.key in callers}
        return found

    def reach_yields(self):
        """For each function that can reach a yield, the next step of one shortest way there."""
        callers = {}
        for f in self.p.functions.values():
            for callee in self.edges(f):
                callers.setdefault(callee, set()).add(f.key)
        next_step = {y: None for y in self.yields}
        queue = deque(sorted(self.yields))
        while queue:
            key = queue.popleft()
            for caller in sorted(callers.get(key, ()), key=str):
                if caller not in next_step:
                    next_step[caller] = key
                    queue.append(caller)
        return next_step

    def reach_imports(self):
        """The functions that Asyncify instruments whatever the add list: those that reach a
        yield or a trampoline by direct calls."""
        found = set(self.yields)
        found |= {k for f in self.p.functions.values() for k in f.calls
                  if self.p.plain(k).startswith(wasm_objects.INVOKE_PREFIX)}
        return self.callers_closure(found)

    def callers_closure(self, keys):
        """`keys` and every function that reaches one of them by direct calls."""
        found, grown = set(keys), True
        while grown:
            more = {f.key for f in self.p.functions.values() if f.calls & found} - found
            found |= more
            grown = bool(more)
        return found

    def way(self, key):
        steps = []
        while key is not None:
            steps.append(self.p.name(key))
            key = self.next_step[key]
        return " -> ".join(steps)

    def run(self):
        faults = self.unlisted()
        for function, caller, keeper, line in self.listed:
            wrong = self.stale(function, caller, keeper, line)
            faults += wrong
            if wrong:
                continue
            faults += self.instrumented(caller, function, line)
        return faults

    def unlisted(self):
        faults = []
        for key in sorted(self.p.taken, key=str):
            if key in self.p.functions and key in self.next_step and key not in self.callers_of:
                places = ", ".join(sorted(self.p.name(p) for p in self.p.taken[key]))
                faults.append("%s: its address is taken (in %s) and it reaches a yield: %s; call "
                              "it directly, or list its caller in %s" %
                              (self.p.name(key), places, self.way(key), self.list_name))
        return faults

    def stale(self, function, caller, keeper, line):
        """Faults of a line of LIST that no longer holds."""
        keys, callers = self.p.keys_named(function), self.p.keys_named(caller)
        if not keys or not callers:
            return ["%s: no function %s in the program" % (line, function if not keys else caller)]
        handed = callers
        if keeper:
            handed = self.p.keys_named(keeper)
            if not handed:
                return ["%s: no function %s in the program" % (line, keeper)]
        if not any(self.p.functions[k].pointer_calls for k in callers if k in self.p.functions):
            return ["%s: %s makes no call through a pointer: remove the line" % (line, caller)]
        faults = []
        for key in sorted(keys, key=str):
            if key not in self.p.taken:
                faults.append("%s: the address of %s is not taken: remove the line" %
                              (line, function))
            elif key not in self.next_step:
                faults.append("%s: %s reaches no yield: remove the line" % (line, function))
            else:
                faults += ["%s: the address of %s is also taken in %s, which does not call %s" %
                           (line, function, self.p.name(place), keeper or caller)
                           for place in sorted(self.p.taken[key], key=str)
                           if not self.hands_to(place, handed)]
        return faults

    def hands_to(self, place, callers):
        holders = {k for k in self.p.functions if self.p.plain(k) == place}
        return any(h in callers or self.p.functions[h].calls & callers for h in holders)

    def instrumented(self, caller, function, line):
        """Faults where the linked module would run the caller's call through a pointer, or a
        call on the way to it, in a function that Asyncify does not instrument."""
        callers = self.p.keys_named(caller)
        faults = []
        for key in sorted(self.callers_closure(callers), key=str):
            name = self.p.name(key)
            if name not in self.linked or any(p.match(name) for p in self.add_patterns):
                continue
            if key in callers:
                faults.append("%s: %s calls %s through a pointer and is not in %s" %
                              (line, name, function, self.add_name))
            elif key not in self.instrumented_anyway:
                faults.append("%s: %s leads to %s, which calls %s through a pointer, and is "
                              "not in %s" % (line, name, caller, function, self.add_name))
        return faults

if __name__ == "__main__":
    sys.exit(main())
