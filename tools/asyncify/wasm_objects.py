"""Reads what the pointer-call check needs from WebAssembly object files and archives: each
function's direct calls, the calls through pointers, and where a function's address is taken.

A function's address is a relocation (R_WASM_TABLE_INDEX_*): in code on an i32.const, in data
in a vtable or a table of pointers. The code is walked with its operand stack, and what each local
may hold, so that an address is known to be used only as the callee of an exception trampoline
(`invoke_*`, which Asyncify instruments as an import) or else counted as taken. Unknown
instructions stop the reading: the check never guesses at code it cannot follow.
"""

from dataclasses import dataclass, field

SECTION_CUSTOM, SECTION_TYPE, SECTION_IMPORT, SECTION_FUNCTION = 0, 1, 2, 3
SECTION_CODE, SECTION_DATA = 10, 11

SYMBOL_TABLE = 8
KIND_FUNCTION, KIND_DATA, KIND_SECTION = 0, 1, 3  # and globals, tags, tables, read alike
FLAG_LOCAL, FLAG_UNDEFINED, FLAG_EXPLICIT_NAME = 0x02, 0x10, 0x40

RELOC_FUNCTION_INDEX_LEB = 0
RELOC_TABLE_INDEX = {1, 2, 12, 18, 19, 24}  # SLEB, I32, REL_SLEB and their 64-bit forms
RELOCS_WITH_ADDEND = {3, 4, 5, 8, 9, 11, 14, 15, 16, 17, 21, 22, 23, 25}

INVOKE_PREFIX = "invoke_"


class ReadError(Exception):
    pass


class Reader:
    def __init__(self, data, pos=0, end=None):
        self.data, self.pos = data, pos
        self.end = len(data) if end is None else end

    def byte(self):
        if self.pos >= self.end:
            raise ReadError("truncated at byte %d" % self.pos)
        b = self.data[self.pos]
        self.pos += 1
        return b

    def uleb(self):
        result = shift = 0
        while True:
            b = self.byte()
            result |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return result

    def sleb(self):
        result = shift = 0
        while True:
            b = self.byte()
            result |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return result - (1 << shift) if b & 0x40 else result

    def name(self):
        n = self.uleb()
        text = self.data[self.pos:self.pos + n].decode("utf-8")
        self.pos += n
        return text


@dataclass
class Function:
    """A function defined in an object: `key` is its linkage name, or (object, name) when local."""
    key: object
    name: str
    where: str
    calls: set = field(default_factory=set)  # keys or names of functions called, trampolines too
    invoked: set = field(default_factory=set)  # functions called through an invoke trampoline
    pointer_calls: int = 0  # calls through pointers, trampolines with no known callee among them


@dataclass
class ObjectFile:
    where: str
    types: list = field(default_factory=list)
    functions: list = field(default_factory=list)
    taken: list = field(default_factory=list)  # (function key or name, where the address is taken)


def read_inputs(paths):
    objects = []
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"!<arch>\n"):
            for member, blob in archive_members(path, data):
                objects.append(read_object("%s(%s)" % (path, member), blob))
        else:
            objects.append(read_object(path, data))
    return objects


def archive_members(path, data):
    pos, long_names = 8, b""
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[:16].decode().strip()
        size = int(header[48:58].decode().strip())
        blob = data[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)
        if name == "//":
            long_names = blob
        elif name.startswith("/") and name[1:].isdigit():
            start = int(name[1:])
            yield long_names[start:long_names.index(b"/\n", start)].decode(), blob
        elif name not in ("/", "/SYM64/", "__.SYMDEF"):
            yield name.rstrip("/"), blob


@dataclass
class Section:
    number: int
    kind: int
    name: str
    start: int
    end: int


def sections(data, where):
    if data[:8] != b"\0asm\x01\0\0\0":
        raise ReadError("%s is not a WebAssembly module" % where)
    r, found = Reader(data, 8), []
    while r.pos < len(data):
        kind = r.byte()
        size = r.uleb()
        start = r.pos
        name = ""
        if kind == SECTION_CUSTOM:
            name = r.name()
        found.append(Section(len(found), kind, name, r.pos, start + size))
        r.pos = start + size
    return found


def read_object(where, data):
    obj = ObjectFile(where)
    parts = sections(data, where)
    by_kind = {s.kind: s for s in parts if s.kind != SECTION_CUSTOM}
    custom = {s.name: s for s in parts if s.kind == SECTION_CUSTOM}
    if "linking" not in custom:
        raise ReadError("%s has no symbol table: not an object file" % where)
    if SECTION_TYPE in by_kind:
        obj.types = read_types(data, by_kind[SECTION_TYPE])
    function_types, import_names = read_function_types(data, by_kind)
    symbols = read_symbols(data, custom["linking"], import_names)
    relocs = {}
    for s in parts:
        if s.kind == SECTION_CUSTOM and s.name.startswith("reloc."):
            target, entries = read_relocs(data, s)
            relocs[target] = entries
    code = by_kind.get(SECTION_CODE)
    data_section = by_kind.get(SECTION_DATA)
    names = function_names(symbols, where)
    if code is not None:
        read_code(data, code, relocs.get(code.number, []), symbols, names, function_types,
                  len(import_names), obj)
    for number, entries in relocs.items():
        if code is not None and number == code.number:
            continue
        for kind, offset, index in entries:
            if kind in RELOC_TABLE_INDEX:
                place = data_place(data, data_section, offset, symbols) \
                    if data_section is not None and number == data_section.number else None
                obj.taken.append((symbol_key(symbols[index], where), place or "data of " + where))
    return obj


def read_types(data, section):
    r, types = Reader(data, section.start, section.end), []
    for _ in range(r.uleb()):
        if r.byte() != 0x60:
            raise ReadError("a type that is not a function type")
        params = tuple(r.byte() for _ in range(r.uleb()))
        results = tuple(r.byte() for _ in range(r.uleb()))
        types.append((params, results))
    return types


def read_function_types(data, by_kind):
    """The type of each function index, imports first; and the names of the imported ones."""
    types, import_names = [], []
    if SECTION_IMPORT in by_kind:
        s = by_kind[SECTION_IMPORT]
        r = Reader(data, s.start, s.end)
        for _ in range(r.uleb()):
            r.name()
            field_name = r.name()
            kind = r.byte()
            if kind == 0:
                types.append(r.uleb())
                import_names.append(field_name)
            elif kind == 1:
                r.byte()
                skip_limits(r)
            elif kind == 2:
                skip_limits(r)
            elif kind == 3:
                r.byte()
                r.byte()
            elif kind == 4:
                r.byte()
                r.uleb()
            else:
                raise ReadError("an import of unknown kind %d" % kind)
    if SECTION_FUNCTION in by_kind:
        s = by_kind[SECTION_FUNCTION]
        r = Reader(data, s.start, s.end)
        types.extend(r.uleb() for _ in range(r.uleb()))
    return types, import_names


def skip_limits(r):
    flags = r.byte()
    r.uleb()
    if flags & 1:
        r.uleb()


@dataclass
class Symbol:
    kind: int
    flags: int
    index: int
    name: str
    segment: int = -1
    offset: int = 0
    size: int = 0


def read_symbols(data, section, import_names):
    r = Reader(data, section.start, section.end)
    if r.uleb() != 2:
        raise ReadError("a linking section of an unknown version")
    symbols = []
    while r.pos < r.end:
        kind, size = r.byte(), r.uleb()
        end = r.pos + size
        if kind == SYMBOL_TABLE:
            symbols = [read_symbol(r, import_names) for _ in range(r.uleb())]
        r.pos = end
    return symbols


def read_symbol(r, import_names):
    kind, flags = r.byte(), r.uleb()
    if kind == KIND_DATA:
        s = Symbol(kind, flags, -1, r.name())
        if not flags & FLAG_UNDEFINED:
            s.segment, s.offset, s.size = r.uleb(), r.uleb(), r.uleb()
        return s
    if kind == KIND_SECTION:
        return Symbol(kind, flags, r.uleb(), "")
    index = r.uleb()
    if not flags & FLAG_UNDEFINED or flags & FLAG_EXPLICIT_NAME:
        return Symbol(kind, flags, index, r.name())
    name = import_names[index] if kind == KIND_FUNCTION else ""
    return Symbol(kind, flags, index, name)


def symbol_key(symbol, where):
    return (where, symbol.name) if symbol.flags & FLAG_LOCAL else symbol.name


def function_names(symbols, where):
    """The key of each function index that a symbol names (a defined symbol wins)."""
    names = {}
    for s in symbols:
        if s.kind == KIND_FUNCTION and (s.index not in names or not s.flags & FLAG_UNDEFINED):
            names[s.index] = symbol_key(s, where)
    return names


def read_relocs(data, section):
    r = Reader(data, section.start, section.end)
    target = r.uleb()
    entries = []
    for _ in range(r.uleb()):
        kind, offset, index = r.byte(), r.uleb(), r.uleb()
        if kind in RELOCS_WITH_ADDEND:
            r.sleb()
        entries.append((kind, offset, index))
    return target, entries


def data_place(data, section, offset, symbols):
    """The data symbol holding a relocation of the data section, for messages."""
    r = Reader(data, section.start, section.end)
    for segment in range(r.uleb()):
        flags = r.uleb()
        if flags == 2:
            r.uleb()
        if flags in (0, 2):
            while r.byte() != 0x0B:
                pass
        size = r.uleb()
        start = r.pos - section.start
        if start <= offset < start + size:
            inside = offset - start
            for s in symbols:
                if s.kind == KIND_DATA and s.segment == segment and \
                        s.offset <= inside < s.offset + max(s.size, 1):
                    return s.name
            return None
        r.pos += size
    return None


def read_code(data, section, relocs, symbols, names, function_types, import_count, obj):
    at = {offset: (kind, index) for kind, offset, index in relocs}
    followed = set()
    r = Reader(data, section.start, section.end)
    for n in range(r.uleb()):
        size = r.uleb()
        start = r.pos
        key = names.get(import_count + n, (obj.where, "function %d" % (import_count + n)))
        f = Function(key, key if isinstance(key, str) else key[1], obj.where)
        walk = Walk(data, start, start + size, section.start, at, symbols, names,
                    function_types, obj, f, followed)
        walk.run()
        obj.functions.append(f)
        r.pos = start + size
    # An address in code anywhere but on an i32.const: counted as taken.
    for kind, offset, index in relocs:
        if kind in RELOC_TABLE_INDEX and offset not in followed:
            obj.taken.append((symbol_key(symbols[index], obj.where), "code of " + obj.where))


class Walk:
    """One function body, instruction by instruction, with the operand stack of each block."""

    def __init__(self, data, start, end, section_start, relocs, symbols, names, function_types,
                 obj, function, followed):
        self.r = Reader(data, start, end)
        self.followed = followed  # the offsets of the addresses met on an i32.const
        self.section_start = section_start
        self.relocs, self.symbols, self.names = relocs, symbols, names
        self.function_types, self.obj, self.f = function_types, obj, function
        self.stack = []
        self.frames = []  # [stack height at entry, result count, unreachable]
        # What the locals may hold, whatever the order of the code: the addresses stored in each,
        # the locals copied into it; and the locals whose value was used as a trampoline's
        # callee or in any other way.
        self.stored, self.copied = {}, {}
        self.invoked_locals, self.escaped_locals = set(), set()

    def run(self):
        r = self.r
        for _ in range(r.uleb()):
            r.uleb()
            r.byte()
        self.frames.append([0, 0, False])
        while self.frames:
            self.step(r.byte())
        if r.pos != r.end:
            raise ReadError("%s: the body of %s ends early" % (self.obj.where, self.f.name))
        self.settle_locals()

    def settle_locals(self):
        held = {}
        changed = True
        while changed:
            changed = False
            for local in set(self.stored) | set(self.copied):
                now = set(self.stored.get(local, ()))
                for other in self.copied.get(local, ()):
                    now |= held.get(other, set())
                if now != held.get(local, set()):
                    held[local], changed = now, True
        for local in self.escaped_locals:
            for key in held.get(local, ()):
                self.obj.taken.append((key, self.f.name))
        for local in self.invoked_locals:
            self.f.invoked |= held.get(local, set())
            if not held.get(local):
                self.f.pointer_calls += 1  # a callee handed in: not known here

    # The values on the stack are None, ("address", key) for a function's address, or
    # ("local", index) for what a local holds.
    def push(self, value=None):
        self.stack.append(value)

    def pop(self):
        frame = self.frames[-1]
        if len(self.stack) > frame[0]:
            return self.stack.pop()
        if frame[2]:
            return None
        raise ReadError("%s: the stack of %s runs empty" % (self.obj.where, self.f.name))

    def take(self, count):
        values = [self.pop() for _ in range(count)][::-1]
        for v in values:
            self.escape(v)
        return values

    def escape(self, value):
        if value is None:
            return
        if value[0] == "local":
            self.escaped_locals.add(value[1])
        else:
            self.obj.taken.append((value[1], self.f.name))

    def local_get(self):
        self.push(("local", self.r.uleb()))

    def local_set(self, keep=False):
        local, value = self.r.uleb(), self.pop()
        if value is not None and value[0] == "local":
            self.copied.setdefault(local, set()).add(value[1])
        elif value is not None:
            self.stored.setdefault(local, set()).add(value[1])
        if keep:
            self.push(("local", local))

    def local_tee(self):
        self.local_set(keep=True)

    def unreachable(self):
        frame = self.frames[-1]
        for v in self.stack[frame[0]:]:
            self.escape(v)
        del self.stack[frame[0]:]
        frame[2] = True

    def block_type(self):
        r = self.r
        b = r.data[r.pos]
        if b == 0x40:
            r.pos += 1
            return 0, 0
        if b in (0x7F, 0x7E, 0x7D, 0x7C, 0x7B, 0x70, 0x6F):
            r.pos += 1
            return 0, 1
        params, results = self.obj.types[r.sleb()]
        return len(params), len(results)

    def enter(self):
        params, results = self.block_type()
        values = [self.pop() for _ in range(params)][::-1]
        self.frames.append([len(self.stack), results, False])
        self.stack.extend(values)

    def leave(self):
        frame = self.frames.pop()
        for v in self.stack[frame[0]:]:
            self.escape(v)
        del self.stack[frame[0]:]
        if self.frames:
            self.stack.extend([None] * frame[1])

    def immediate_reloc(self):
        return self.relocs.get(self.r.pos - self.section_start)

    def callee(self):
        reloc = self.immediate_reloc()
        index = self.r.uleb()
        if reloc is not None and reloc[0] == RELOC_FUNCTION_INDEX_LEB:
            s = self.symbols[reloc[1]]
            return symbol_key(s, self.obj.where), self.function_types[s.index]
        return self.names.get(index, "function %d" % index), self.function_types[index]

    def call(self):
        key, type_index = self.callee()
        params, results = self.obj.types[type_index]
        args = [self.pop() for _ in range(len(params))][::-1]
        name = key if isinstance(key, str) else key[1]
        self.f.calls.add(key)
        if name.startswith(INVOKE_PREFIX) and args:
            target, args = args[0], args[1:]
            if target is None:
                self.f.pointer_calls += 1
            elif target[0] == "local":
                self.invoked_locals.add(target[1])
            else:
                self.f.invoked.add(target[1])
        for v in args:
            self.escape(v)
        self.stack.extend([None] * len(results))

    def call_indirect(self):
        type_index = self.r.uleb()
        self.r.uleb()  # the table
        params, results = self.obj.types[type_index]
        self.take(len(params) + 1)
        self.f.pointer_calls += 1
        self.stack.extend([None] * len(results))

    def i32_const(self):
        reloc = self.immediate_reloc()
        if reloc is not None and reloc[0] in RELOC_TABLE_INDEX:
            self.followed.add(self.r.pos - self.section_start)
            self.r.sleb()
            self.push(("address", symbol_key(self.symbols[reloc[1]], self.obj.where)))
        else:
            self.r.sleb()
            self.push()

    def step(self, op):
        simple = SIMPLE.get(op)
        if simple is not None:
            pops, pushes, skip = simple
            skip(self.r)
            self.take(pops)
            self.stack.extend([None] * pushes)
            return
        handler = CONTROL.get(op)
        if handler is None:
            raise ReadError("%s: %s holds the instruction 0x%02x, which the check cannot follow" %
                            (self.obj.where, self.f.name, op))
        handler(self)

    def misc(self):
        sub = self.r.uleb()
        if sub not in MISC:
            raise ReadError("%s: %s holds the instruction 0xfc %d, which the check cannot follow" %
                            (self.obj.where, self.f.name, sub))
        pops, pushes, immediates = MISC[sub]
        for _ in range(immediates):
            self.r.uleb()
        self.take(pops)
        self.stack.extend([None] * pushes)

    def vector(self):
        sub = self.r.uleb()
        if sub not in VECTOR:
            raise ReadError("%s: %s holds the instruction 0xfd %d, which the check cannot follow" %
                            (self.obj.where, self.f.name, sub))
        pops, pushes, skip = VECTOR[sub]
        skip(self.r)
        self.take(pops)
        self.stack.extend([None] * pushes)


def no_immediate(r):
    pass


def one_index(r):
    r.uleb()


def memory_argument(r):
    r.uleb()
    r.uleb()


def one_byte(r):
    r.byte()


def skip_bytes(n):
    def skip(r):
        r.pos += n
    return skip


def signed(r):
    r.sleb()


def table_of(first, last, pops, pushes, skip=no_immediate):
    return {op: (pops, pushes, skip) for op in range(first, last + 1)}


SIMPLE = {
    0x01: (0, 0, no_immediate),  # nop
    0x1A: (1, 0, no_immediate),  # drop
    0x1B: (3, 1, no_immediate),  # select
    0x23: (0, 1, one_index), 0x24: (1, 0, one_index),  # globals
    0x25: (1, 1, one_index), 0x26: (2, 0, one_index),  # table.get, table.set
    0x3F: (0, 1, one_byte), 0x40: (1, 1, one_byte),  # memory.size, memory.grow
    0x42: (0, 1, signed), 0x43: (0, 1, skip_bytes(4)), 0x44: (0, 1, skip_bytes(8)),
    0xD0: (0, 1, one_byte), 0xD1: (1, 1, no_immediate),  # ref.null, ref.is_null
    **table_of(0x28, 0x35, 1, 1, memory_argument),  # loads
    **table_of(0x36, 0x3E, 2, 0, memory_argument),  # stores
    0x45: (1, 1, no_immediate), 0x50: (1, 1, no_immediate),  # eqz
    **table_of(0x46, 0x4F, 2, 1), **table_of(0x51, 0x66, 2, 1),  # comparisons
    **table_of(0x67, 0x69, 1, 1), **table_of(0x6A, 0x78, 2, 1),  # i32 arithmetic
    **table_of(0x79, 0x7B, 1, 1), **table_of(0x7C, 0x8A, 2, 1),  # i64 arithmetic
    **table_of(0x8B, 0x91, 1, 1), **table_of(0x92, 0x98, 2, 1),  # f32 arithmetic
    **table_of(0x99, 0x9F, 1, 1), **table_of(0xA0, 0xA6, 2, 1),  # f64 arithmetic
    **table_of(0xA7, 0xC4, 1, 1),  # conversions and sign extensions
}

MISC = {  # 0xFC sub-opcode: pops, pushes, index immediates
    **{sub: (1, 1, 0) for sub in range(8)},  # saturating truncations
    8: (3, 0, 2), 9: (0, 0, 1), 10: (3, 0, 2), 11: (3, 0, 1),  # memory.init .. memory.fill
    12: (3, 0, 2), 13: (0, 0, 1), 14: (3, 0, 2), 15: (2, 1, 1), 16: (0, 1, 1), 17: (3, 0, 1),
}


def memory_and_lane(r):
    memory_argument(r)
    r.byte()


def ops(*spans):
    """The opcodes of the spans: single opcodes, or (first, last) inclusive."""
    found = []
    for span in spans:
        found += list(range(span[0], span[1] + 1)) if isinstance(span, tuple) else [span]
    return found


# The vector (SIMD) instructions, 0xFD sub-opcode: pops, pushes, immediates. Lanes and constants
# are bytes after the opcode; the loads and stores take a memory argument (and a lane).
VECTOR = {
    **{op: (1, 1, memory_argument) for op in ops((0x00, 0x0A), 0x5C, 0x5D)},  # loads
    0x0B: (2, 0, memory_argument),  # v128.store
    0x0C: (0, 1, skip_bytes(16)),  # v128.const
    0x0D: (2, 1, skip_bytes(16)),  # i8x16.shuffle
    **{op: (1, 1, one_byte) for op in ops(0x15, 0x16, 0x18, 0x19, 0x1B, 0x1D, 0x1F, 0x21)},
    **{op: (2, 1, one_byte) for op in ops(0x17, 0x1A, 0x1C, 0x1E, 0x20, 0x22)},  # replace lane
    **{op: (2, 1, memory_and_lane) for op in ops((0x54, 0x57))},  # load lane
    **{op: (2, 0, memory_and_lane) for op in ops((0x58, 0x5B))},  # store lane
    0x52: (3, 1, no_immediate),  # v128.bitselect
    # One operand: splats, not, any_true, abs, neg, popcnt, all_true, bitmask, rounding,
    # extensions, pairwise adds, square roots, conversions.
    **{op: (1, 1, no_immediate) for op in ops(
        (0x0F, 0x14), 0x4D, 0x53, 0x5E, 0x5F, (0x60, 0x64), (0x67, 0x6A), 0x74, 0x75, 0x7A,
        (0x7C, 0x81), 0x83, 0x84, (0x87, 0x8A), 0x94, 0xA0, 0xA1, 0xA3, 0xA4, (0xA7, 0xAA),
        0xC0, 0xC1, 0xC3, 0xC4, (0xC7, 0xCA), 0xE0, 0xE1, 0xE3, 0xEC, 0xED, 0xEF, (0xF8, 0xFF))},
    # Two operands: swizzle, comparisons, bitwise, narrowing, shifts (by an i32), arithmetic,
    # minimum and maximum, averages, dot products, extending multiplications.
    **{op: (2, 1, no_immediate) for op in ops(
        0x0E, (0x23, 0x4C), (0x4E, 0x51), 0x65, 0x66, (0x6B, 0x73), (0x76, 0x79), 0x7B, 0x82,
        0x85, 0x86, (0x8B, 0x93), (0x95, 0x99), (0x9B, 0x9F), (0xAB, 0xAE), 0xB1, (0xB5, 0xBA),
        (0xBC, 0xBF), (0xCB, 0xCE), 0xD1, (0xD5, 0xDF), (0xE4, 0xEB), (0xF0, 0xF7))},
}


def branch(w):
    w.r.uleb()
    w.unreachable()


def branch_if(w):
    w.r.uleb()
    w.take(1)


def branch_table(w):
    for _ in range(w.r.uleb() + 1):
        w.r.uleb()
    w.take(1)
    w.unreachable()


def if_block(w):
    w.take(1)
    w.enter()


def else_block(w):
    frame = w.frames[-1]
    for v in w.stack[frame[0]:]:
        w.escape(v)
    del w.stack[frame[0]:]
    frame[2] = False


def typed_select(w):
    for _ in range(w.r.uleb()):
        w.r.byte()
    w.take(3)
    w.push()


def function_reference(w):
    key, _ = w.callee()
    w.push(("address", key))


CONTROL = {
    0x00: Walk.unreachable, 0x02: Walk.enter, 0x03: Walk.enter, 0x04: if_block,
    0x05: else_block, 0x0B: Walk.leave, 0x0C: branch, 0x0D: branch_if, 0x0E: branch_table,
    0x0F: Walk.unreachable, 0x10: Walk.call, 0x11: Walk.call_indirect, 0x1C: typed_select,
    0x20: Walk.local_get, 0x21: Walk.local_set, 0x22: Walk.local_tee,
    0x41: Walk.i32_const, 0xD2: function_reference, 0xFC: Walk.misc, 0xFD: Walk.vector,
}
