#!/usr/bin/env python3
"""Argument check over the calls between translated functions.

Parses every src/funcs_NN.cpp with libclang and follows, through each translated function's
body (with the shared call helpers, local helpers and lambdas it calls walked in place, also
those that take the caller's StackFrame or a kit register name: the stack words and registers
they write count as written by the caller), where
every argument register (a0-a3, f12, f14), result register (v0, v1, t0-t9, f0-f19) and console
stack word got its value:

  - from the function's own caller (it is read before the function writes it: one of the
    function's arguments, or passed on untouched to a callee with no call in between);
  - from the function itself since its last call;
  - from a call, which leaves every register it does not produce as a result undefined.

It reports
  - each call site where the callee reads an argument register or stack word that the caller
    left holding what an earlier call put there (or, for a stack word, never wrote);
  - each read of a0-a3, v0/v1, t-registers or f0-f19 after a call that does not produce it.

A written callee's arguments are what its body reads (through its own callees too); a callee
that is still a placeholder is described by argcheck_callees.tsv beside this file. Listing
an entry for a function that is now written is reported too, so the list shrinks as the game
code is written.

A call site may carry a marker comment, on the line of the call or the comment lines just
above it (or at the line that calls the helper that makes the call):
    // argcheck: unused a1          the callee reads a1 but ignores it on this path
    // argcheck: pass a2 sp+0x10    the register/stack word still holds this function's own
                                    argument (treated as passed through)
    // argcheck: kept v1            the value survives the call before (read after a call)
Several groups may be joined with ';'.

Exit status: 0 with no findings, 1 with findings, 2 on a usage or parse error.
"""
import argparse
import multiprocessing
import os
import pathlib
import re
import sys

try:
    import clang.cindex as ci
except ImportError:  # Debian's python3-clang-14 installs into the system interpreter.
    sys.path.append("/usr/lib/python3/dist-packages")
    import clang.cindex as ci

# Registers, by the kit's numbering.
REG_NAMES = {2: "v0", 3: "v1", 4: "a0", 5: "a1", 6: "a2", 7: "a3", 8: "t0", 9: "t1", 10: "t2", 11: "t3",
             12: "t4", 13: "t5", 14: "t6", 15: "t7", 24: "t8", 25: "t9"}
NAME_REGS = {v: k for k, v in REG_NAMES.items()}
ARG_REGS = (4, 5, 6, 7)
CLOBBERED = [("r", r) for r in REG_NAMES] + [("f", n) for n in range(20)]
DEFAULT_RESULTS = {("r", 2), ("r", 3), ("f", 0), ("f", 2)}
SP = 29
ORIGIN_ENTRY = "E"
ORIGIN_SET = "S"
ORIGIN_UNSET = "U"
MARKER_RE = re.compile(r"//\s*argcheck:\s*(.*)$")


def key_name(k):
    if k[0] == "r":
        return REG_NAMES.get(k[1], f"r{k[1]}")
    if k[0] == "f":
        return f"f{k[1]}"
    return f"sp+0x{4 * k[2]:X}"


def parse_key(text):
    text = text.strip().rstrip(",")
    if text in NAME_REGS:
        return ("r", NAME_REGS[text])
    m = re.fullmatch(r"f(\d+)", text)
    if m:
        return ("f", int(m.group(1)))
    m = re.fullmatch(r"sp\+(0x[0-9A-Fa-f]+|\d+)", text)
    if m:
        off = int(m.group(1), 0)
        if off % 4 or off < 0x10:
            raise ValueError(f"stack argument {text}: a word at sp+0x10 or above")
        return ("s", 0, off // 4)
    raise ValueError(f"unknown register or stack word '{text}'")


def kind_of(c):
    try:
        return c.kind.name
    except ValueError:
        return "UNKNOWN"


class Node:
    __slots__ = ("kind", "spell", "ref", "refkind", "refname", "line", "file", "kids", "val", "typ", "op",
                 "has_else", "args", "obj", "usr")

    def __init__(self, kind):
        self.kind = kind
        self.spell = ""
        self.ref = None
        self.refkind = None
        self.refname = None
        self.line = 0
        self.file = None
        self.kids = []
        self.val = None
        self.typ = ""
        self.op = None
        self.has_else = False
        self.args = None
        self.obj = None
        self.usr = None


SKIP_KINDS = {"NAMESPACE_REF", "TYPE_REF", "TEMPLATE_REF", "UNEXPOSED_ATTR", "ALIGNED_ATTR", "ANNOTATE_ATTR",
              "USING_DECLARATION", "USING_DIRECTIVE", "TYPEDEF_DECL", "TYPE_ALIAS_DECL", "STATIC_ASSERT"}


class Source:
    """One parsed file: converts the bodies it defines into Nodes."""

    def __init__(self, program, tu):
        self.program = program
        self.tu = tu
        self.texts = {}

    def text(self, fname):
        t = self.texts.get(fname)
        if t is None:
            t = pathlib.Path(fname).read_bytes()
            self.texts[fname] = t
        return t

    def between(self, fname, a, b):
        return self.text(fname)[a:b].decode("utf-8", "replace")

    def conv(self, c):
        k = kind_of(c)
        n = Node(k)
        loc = c.location
        n.line = loc.line
        n.file = loc.file.name if loc.file else None
        n.spell = c.spelling
        if k in ("DECL_REF_EXPR", "MEMBER_REF_EXPR", "CALL_EXPR", "VAR_DECL", "PARM_DECL"):
            r = c.referenced
            if r is not None:
                rk = kind_of(r)
                n.refkind = rk
                n.refname = r.spelling
                n.ref = r.get_usr() or f"{n.file}:{r.location.line}:{r.location.column}:{r.spelling}"
                if rk == "ENUM_CONSTANT_DECL":
                    n.val = r.enum_value
                elif rk == "VAR_DECL" and k == "DECL_REF_EXPR":
                    self.program.note_global(r, n.ref, self)
                elif rk in ("FUNCTION_DECL", "CXX_METHOD") and k in ("CALL_EXPR", "DECL_REF_EXPR"):
                    self.program.note_function(r, n.ref, self)
                elif rk == "FIELD_DECL" and k == "MEMBER_REF_EXPR":
                    n.val = self.program.field_index(r, n.ref)
        if k in ("VAR_DECL", "PARM_DECL"):
            n.typ = c.type.spelling
            n.usr = n.ref
        if k == "INTEGER_LITERAL":
            toks = [t.spelling for t in c.get_tokens()]
            if toks:
                n.val = parse_int(toks[0])
        elif k == "CXX_BOOL_LITERAL_EXPR":
            toks = [t.spelling for t in c.get_tokens()]
            n.val = 1 if toks and toks[0] == "true" else 0
        kids = [ch for ch in c.get_children() if kind_of(ch) not in SKIP_KINDS]
        if k == "LAMBDA_EXPR":
            n.kids = [self.conv(ch) for ch in kids if kind_of(ch) in ("PARM_DECL", "COMPOUND_STMT")]
            return n
        n.kids = [self.conv(ch) for ch in kids]
        if k == "CALL_EXPR":
            try:
                n.args = [self.conv(a) for a in c.get_arguments()]
            except Exception:
                n.args = None
            if kids and kind_of(kids[0]) == "MEMBER_REF_EXPR":
                mk = list(kids[0].get_children())
                n.obj = self.conv(mk[0]) if mk else None
            elif c.spelling.startswith("operator") and kids:
                n.obj = n.kids[0]
        elif k in ("BINARY_OPERATOR", "COMPOUND_ASSIGNMENT_OPERATOR") and len(kids) == 2 and n.file:
            n.op = self.between(n.file, kids[0].extent.end.offset, kids[1].extent.start.offset).strip()
            n.op = re.sub(r"/\*.*?\*/|//[^\n]*", "", n.op).strip()
        elif k == "UNARY_OPERATOR" and kids and n.file:
            pre = self.between(n.file, c.extent.start.offset, kids[0].extent.start.offset).strip()
            post = self.between(n.file, kids[0].extent.end.offset, c.extent.end.offset).strip()
            n.op = pre if pre else "post" + post
        elif k == "IF_STMT" and len(kids) >= 3 and n.file:
            gap = self.between(n.file, kids[-2].extent.end.offset, kids[-1].extent.start.offset)
            gap = re.sub(r"/\*.*?\*/|//[^\n]*", "", gap, flags=re.S)
            n.has_else = re.search(r"\belse\b", gap) is not None
        return n


def parse_int(tok):
    t = tok.replace("'", "").rstrip("uUlL")
    try:
        if t.startswith(("0x", "0X")):
            return int(t, 16)
        if t.startswith(("0b", "0B")):
            return int(t, 2)
        if len(t) > 1 and t.startswith("0"):
            return int(t, 8)
        return int(t)
    except ValueError:
        return None


class Function:
    def __init__(self, name, usr, params, body, file, line, translated):
        self.name = name
        self.usr = usr
        self.params = params  # Nodes (PARM_DECL)
        self.body = body
        self.file = file
        self.line = line
        self.translated = translated


class Program:
    def __init__(self, manifest, src_dir):
        self.src_dir = str(pathlib.Path(src_dir).resolve())
        self.names = set()
        for line in pathlib.Path(manifest).read_text().splitlines():
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) >= 6:
                self.names.add(cols[5])
        self.functions = {}   # usr -> Function (definitions in the project's sources)
        self.translated = {}  # name -> Function
        self.globals = {}     # usr -> Node (initialiser) or None
        self.pending = []     # (cursor, usr, source) of functions to convert
        self.seen_funcs = set()
        self.fields = {}

    def in_project(self, cursor):
        f = cursor.location.file
        return f is not None and str(pathlib.Path(f.name).resolve()).startswith(self.src_dir)

    def note_global(self, r, usr, source):
        if usr in self.globals:
            return
        self.globals[usr] = None
        parent = r.semantic_parent
        if parent is None or kind_of(parent) in ("FUNCTION_DECL", "CXX_METHOD", "LAMBDA_EXPR"):
            return
        if "const" not in r.type.spelling:
            return
        d = r.get_definition() or r
        kids = [ch for ch in d.get_children() if kind_of(ch) not in SKIP_KINDS]
        if kids:
            self.globals[usr] = source.conv(kids[-1])

    def field_index(self, r, usr):
        """Position of a field among its record's fields (for aggregates built from a braced list)."""
        if usr not in self.fields:
            parent = r.semantic_parent
            fields = [ch.get_usr() for ch in parent.get_children() if kind_of(ch) == "FIELD_DECL"] if parent else []
            self.fields[usr] = fields.index(usr) if usr in fields else None
        return self.fields[usr]

    def note_function(self, r, usr, source):
        if usr in self.seen_funcs:
            return
        self.seen_funcs.add(usr)
        d = r.get_definition()
        if d is None or not self.in_project(d):
            return
        self.pending.append((d, usr, source))

    def add_definition(self, c, usr, source):
        if usr in self.functions:
            return
        kids = [ch for ch in c.get_children() if kind_of(ch) not in SKIP_KINDS]
        body = [ch for ch in kids if kind_of(ch) == "COMPOUND_STMT"]
        if not body:
            return
        params = [source.conv(ch) for ch in kids if kind_of(ch) == "PARM_DECL"]
        name = c.spelling
        translated = name in self.names and kind_of(c) == "FUNCTION_DECL"
        fn = Function(name, usr, params, None, c.location.file.name, c.location.line, translated)
        self.functions[usr] = fn
        fn.body = source.conv(body[0])
        if translated:
            self.translated[name] = fn

    def load(self, path, args, index):
        tu = index.parse(str(path), args=args)
        errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            for d in errors[:10]:
                print(f"argcheck: {d.location.file}:{d.location.line}: {d.spelling}", file=sys.stderr)
            raise SystemExit(2)
        source = Source(self, tu)
        main = str(pathlib.Path(path).resolve())

        def visit(c):
            for ch in c.get_children():
                f = ch.location.file
                if f is None or str(pathlib.Path(f.name).resolve()) != main:
                    continue
                k = kind_of(ch)
                if k in ("NAMESPACE", "LINKAGE_SPEC", "UNEXPOSED_DECL"):
                    visit(ch)
                elif k == "FUNCTION_DECL" and ch.is_definition():
                    usr = ch.get_usr()
                    self.seen_funcs.add(usr)
                    self.add_definition(ch, usr, source)

        visit(tu.cursor)
        while self.pending:
            c, usr, src = self.pending.pop()
            self.add_definition(c, usr, src)

    def parsed(self):
        """What loading gathered, as plain data (for a parse made in another process)."""
        return self.functions, self.translated, self.globals, self.fields

    def merge_parsed(self, parsed):
        """Adds what another Program parsed; what is known already stays, as when loading in order."""
        functions, translated, globals_, fields = parsed
        for usr, fn in functions.items():
            if usr not in self.functions:
                self.functions[usr] = fn
                self.seen_funcs.add(usr)
                if fn.translated:
                    self.translated[fn.name] = fn
        for usr, node in globals_.items():
            self.globals.setdefault(usr, node)
        for usr, index in fields.items():
            self.fields.setdefault(usr, index)


# One parse per worker process: each file is loaded into a Program of its own and handed back as
# plain data, merged in file order (the first definition of a helper seen wins, as in one process).
_worker = {}


def _init_worker(lib, manifest, src, args):
    sys.setrecursionlimit(20000)  # the parsed trees are deep; pickling walks them recursively
    if lib and not ci.Config.loaded:  # a forked worker has the parent's library already
        ci.Config.set_library_file(lib)
    _worker.update(index=ci.Index.create(), manifest=manifest, src=src, args=args)


def _parse_one(path):
    program = Program(_worker["manifest"], _worker["src"])
    try:
        program.load(path, _worker["args"], _worker["index"])
    except SystemExit as e:  # the errors are printed already
        return e.code
    return program.parsed()


class Callees:
    """The list of placeholder callees: name, argument registers and stack words, results."""

    def __init__(self, path):
        self.reads = {}
        self.results = {}
        self.lines = {}
        self.path = path
        for n, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
            body = line.split("#", 1)[0].strip()
            if not body:
                continue
            cols = body.split("\t")
            name = cols[0].strip()
            if not re.fullmatch(r"\w+", name):
                raise SystemExit(f"argcheck: {path}:{n}: bad callee name '{name}'")
            try:
                regs = {parse_key(t) for t in (cols[1].split() if len(cols) > 1 else []) if t != "-"}
                res = {parse_key(t) for t in cols[2].split()} if len(cols) > 2 and cols[2].strip() else None
            except ValueError as e:
                raise SystemExit(f"argcheck: {path}:{n}: {e}")
            if name in self.reads:
                raise SystemExit(f"argcheck: {path}:{n}: {name} listed twice")
            self.reads[name] = regs
            self.results[name] = res
            self.lines[name] = n


class State:
    __slots__ = ("d",)

    def __init__(self, d=None):
        self.d = dict(d) if d else {}

    def copy(self):
        return State(self.d)

    def get(self, k):
        v = self.d.get(k)
        if v is not None:
            return v
        if k[0] == "s" and k[1] != 0:
            return frozenset((ORIGIN_UNSET,))
        return frozenset((ORIGIN_ENTRY,))

    def put(self, k, origins):
        self.d[k] = frozenset(origins)


def merge(a, b):
    if a is None:
        return b.copy() if b is not None else None
    if b is None:
        return a.copy()
    out = State()
    for k in set(a.d) | set(b.d):
        out.d[k] = a.get(k) | b.get(k)
    return out


def same(a, b):
    if a is None or b is None:
        return a is b
    for k in set(a.d) | set(b.d):
        if a.get(k) != b.get(k):
            return False
    return True


class Noreturn(Exception):
    pass


# USR prefixes of the kit's own declarations. A declaration's USR names its scope first and its
# parameter types after: a project helper taking a StackFrame& mentions the kit in its USR too,
# and must still be followed as a helper, so only the prefix decides.
KIT = "c:@N@tarvo@N@kit@"
KIT_FRAME = KIT + "S@StackFrame@"


def is_kit(ref):
    return ref is not None and ref.startswith(KIT)


class _Param:
    def __init__(self, typ):
        self.typ = typ


class _KitCallv:
    params = [_Param("std::uint8_t *"), _Param("cpu_context *"), _Param("TranslatedFunc"),
              _Param("std::initializer_list<std::uint32_t>")]


KIT_CALLV = _KitCallv()
READ_ARG = {"arg_u32", "arg_s32", "arg_f32"}
READ_REG = {"reg_u32", "reg_s32", "reg_u64", "reg_s64"}
READ_FPR = {"fpr_f32", "fpr_u32", "fpr_s32", "fpr_f64"}
SET_REG = {"set_reg", "set_reg_zext", "set_reg64"}
SET_FPR = {"set_fpr_u32", "set_fpr_f32", "set_fpr_f64"}
LOADS = {"load_u8": 1, "load_s8": 1, "load_u16": 2, "load_s16": 2, "load_u32": 4, "load_s32": 4, "load_u64": 8,
         "load_f32": 4, "load_f64": 8, "lwl": 4, "lwr": 4}
STORES = {"store_u8": 1, "store_u16": 2, "store_u32": 4, "store_u64": 8, "store_f32": 4, "store_f64": 8,
          "swl": 4, "swr": 4}
NORETURN = {"break_at", "switch_error", "idle_loop", "placeholder_reached", "runtime_placeholder_reached",
            "report_break_instruction", "report_switch_out_of_bounds", "abort", "exit", "_Exit"}


class Analysis:
    """One pass over one translated function with the current summaries."""

    def __init__(self, checker, fn):
        self.ck = checker
        self.fn = fn
        self.reads = set()
        self.exits = []
        self.st = State()
        self.env = {}
        self.frames = []          # frame ids, innermost last
        self.frame_parent = {}
        self.next_fid = 1
        self.sinks = []           # (kind, list of states) for break/continue/return
        self.switch_entry = []
        self.site_stack = []      # (file, line) of the helper calls leading here
        self.depth = 0
        self.active = set()

    # --- state helpers ------------------------------------------------------------------
    def cur_fid(self):
        return self.frames[-1] if self.frames else 0

    def markers(self, node):
        out = {}
        for f, line in self.site_stack + [(node.file, node.line)]:
            for kind, keys in self.ck.markers_at(f, line).items():
                out.setdefault(kind, set()).update(keys)
        return out

    def where(self, node):
        return f"{os.path.relpath(node.file) if node.file else '?'}:{node.line}"

    def read(self, key, node, as_arg=True):
        if self.st is None:
            return
        if key[0] == "s" and key[1] != 0:
            return  # a local of the function's own frame
        origins = self.st.get(key)
        if ORIGIN_ENTRY in origins and key[0] in ("r", "f", "s"):
            if key[0] == "s" or (key[0] == "r" and key[1] in ARG_REGS) or key in (("f", 12), ("f", 14)):
                self.reads.add(key if key[0] != "s" else ("s", 0, key[2]))
        m = self.markers(node)
        if key_in(key, m.get("kept", ())) or key_in(key, m.get("pass", ())):
            return
        for o in origins:
            if isinstance(o, tuple):
                callee, line = o[1], o[2]
                if key[0] == "r" and key[1] in ARG_REGS:
                    self.ck.find(self.fn, node, f"{self.fn.name} reads {key_name(key)} after the call to "
                                 f"{callee} (line {line}), which leaves it undefined")
                elif key not in self.ck.produces_of(callee):
                    self.ck.find(self.fn, node, f"{self.fn.name} reads {key_name(key)} after the call to "
                                 f"{callee} (line {line}), which does not produce it")

    def write(self, key):
        if self.st is not None:
            self.st.put(key, (ORIGIN_SET,))

    def call_targets(self, value, node):
        """A call through a value that names one function or one of several."""
        names = targets(value)
        if len(names) == 1:
            self.do_call(names[0], node)
            return
        before = self.st
        after = None
        for n in names:
            self.st = before.copy() if before else None
            self.do_call(n, node)
            after = merge(after, self.st)
        self.st = after

    def do_call(self, callee, node):
        """A call of `callee` (a name, or None for a call through a pointer)."""
        if self.st is None:
            return
        if callee is not None:
            m = self.markers(node)
            unused = m.get("unused", set())
            passed = m.get("pass", set()) | m.get("kept", set())
            for key in sorted(self.ck.reads_of(callee)):
                if key_in(key, unused):
                    continue
                skey = key if key[0] != "s" else ("s", self.cur_fid(), key[2])
                if key_in(key, passed):
                    if key[0] != "s" or self.cur_fid() == 0:
                        self.reads.add(key)
                    continue
                origins = self.st.get(skey)
                if ORIGIN_ENTRY in origins:
                    self.reads.add(key)
                bad = sorted((o for o in origins if o not in (ORIGIN_ENTRY, ORIGIN_SET)), key=str)
                if bad:
                    why = []
                    for o in bad:
                        if o == ORIGIN_UNSET:
                            why.append("never written in this frame")
                        else:
                            why.append(f"left by the call to {o[1]} at line {o[2]}")
                    self.ck.find(self.fn, node, f"{self.fn.name} calls {callee}, which reads {key_name(key)}; "
                                 f"the caller did not set it", why)
        origin = ("C", callee or "a function pointer", node.line)
        for k in CLOBBERED:
            self.st.put(k, (origin,))

    # --- expressions --------------------------------------------------------------------
    def const(self, node):
        v = self.ev(node)
        return v if isinstance(v, int) else None

    def ev(self, node, discard=False):
        """Evaluates an expression for its effects; answers its value when it is known."""
        if self.st is None:
            return None
        k = node.kind
        if k == "INTEGER_LITERAL" or k == "CXX_BOOL_LITERAL_EXPR":
            return node.val
        if k in ("UNEXPOSED_EXPR", "PAREN_EXPR", "CSTYLE_CAST_EXPR", "CXX_STATIC_CAST_EXPR",
                 "CXX_FUNCTIONAL_CAST_EXPR", "CXX_REINTERPRET_CAST_EXPR", "CXX_CONST_CAST_EXPR"):
            v = None
            for ch in node.kids:
                v = self.ev(ch, discard)
            return v
        if k == "DECL_REF_EXPR":
            if node.refkind == "ENUM_CONSTANT_DECL":
                return node.val
            if node.ref in self.env:
                return self.env[node.ref]
            if node.refkind == "FUNCTION_DECL":
                return ("FN", node.refname)
            g = self.ck.program.globals.get(node.ref)
            if g is not None:
                return self.ev(g)
            return None
        if k == "CALL_EXPR":
            return self.call(node, discard)
        if k == "INIT_LIST_EXPR":
            return ("LIST", [self.ev(ch) for ch in node.kids])
        if k == "MEMBER_REF_EXPR":
            obj = None
            for ch in node.kids:
                obj = self.ev(ch)
            if isinstance(obj, tuple) and obj[0] == "LIST" and isinstance(node.val, int) and node.val < len(obj[1]):
                return obj[1][node.val]
            return None
        if k == "LAMBDA_EXPR":
            return ("LAMBDA", node)
        if k in ("BINARY_OPERATOR", "COMPOUND_ASSIGNMENT_OPERATOR"):
            return self.binary(node)
        if k == "UNARY_OPERATOR":
            v = None
            for ch in node.kids:
                v = self.ev(ch)
            if isinstance(v, int):
                if node.op == "-":
                    return -v
                if node.op == "~":
                    return ~v & 0xFFFFFFFF
                if node.op == "+":
                    return v
            return None
        if k == "CONDITIONAL_OPERATOR" and len(node.kids) == 3:
            self.ev(node.kids[0])
            base = self.st
            self.st = base.copy() if base else None
            a = self.ev(node.kids[1])
            sa = self.st
            self.st = base.copy() if base else None
            b = self.ev(node.kids[2])
            self.st = merge(sa, self.st)
            if a == b:
                return a
            if targets(a) != [None] and targets(b) != [None]:
                return ("ALT", targets(a) + targets(b))
            return None
        if k == "CXX_THROW_EXPR":
            for ch in node.kids:
                self.ev(ch)
            self.st = None
            return None
        for ch in node.kids:
            self.ev(ch)
        return None

    def binary(self, node):
        if len(node.kids) != 2:
            for ch in node.kids:
                self.ev(ch)
            return None
        op = node.op
        if op in ("&&", "||"):
            self.ev(node.kids[0])
            base = self.st
            self.st = base.copy() if base else None
            self.ev(node.kids[1])
            self.st = merge(base, self.st)
            return None
        a = self.ev(node.kids[0])
        b = self.ev(node.kids[1])
        if op == "=" or (node.kind == "COMPOUND_ASSIGNMENT_OPERATOR"):
            lhs = node.kids[0]
            while lhs.kind == "UNEXPOSED_EXPR" and lhs.kids:
                lhs = lhs.kids[0]
            if lhs.kind == "DECL_REF_EXPR" and lhs.ref:
                if op == "=":
                    self.env[lhs.ref] = b
                else:
                    self.env[lhs.ref] = arith(op[:-1], self.env.get(lhs.ref), b)
            return None
        return arith(op, a, b)

    def callee_value(self, node):
        """The function a call expression names (first child), as a Node-level ref."""
        return node.ref, node.refname, node.refkind

    def call(self, node, discard):
        ref, name, rk = node.ref, node.refname or node.spell, node.refkind
        args = node.args if node.args is not None else node.kids[1:]
        if ref and ref.startswith(KIT_FRAME):
            return self.frame_call(name, node, args)
        if is_kit(ref):
            return self.kit_call(name, node, args, discard)
        # A lambda's call operator.
        if name == "operator()" and node.obj is not None:
            target = self.ev(node.obj)
            vals = [self.ev(a) for a in args]
            if isinstance(target, tuple) and target[0] == "LAMBDA":
                lam = target[1]
                params = [p for p in lam.kids if p.kind == "PARM_DECL"]
                body = [b for b in lam.kids if b.kind == "COMPOUND_STMT"]
                if body:
                    return self.inline(node, params, vals, body[0], ("lambda", id(lam)))
            return None
        if name in NORETURN and not (ref and ref in self.ck.program.functions):
            for a in args:
                self.ev(a)
            self.st = None
            return None
        # A translated function called directly.
        if rk == "FUNCTION_DECL" and name in self.ck.program.names:
            for a in args:
                self.ev(a)
            self.do_call(name, node)
            return None
        fn = self.ck.program.functions.get(ref) if ref else None
        if fn is None:
            # A function whose body is not read here (a template, a library routine): a lambda
            # handed to it may run any number of times, and one that takes the context may call
            # anything.
            vals = [self.ev(a) for a in args]
            for v in vals:
                if isinstance(v, tuple) and v[0] == "LAMBDA":
                    self.maybe_run_lambda(v[1], node)
            if any(refers_to_ctx(a) for a in args):
                self.do_call(None, node)
            return None
        # Helpers with a list of argument words for a0..a3, or a list of functions to call.
        ilist = [i for i, p in enumerate(fn.params) if "initializer_list" in p.typ]
        if ilist:
            return self.list_helper(fn, node, args, ilist[0], discard)
        vals = [self.ev(a) for a in args]
        return self.inline(node, fn.params, vals, fn.body, fn.usr)

    def maybe_run_lambda(self, lam, node):
        params = [p for p in lam.kids if p.kind == "PARM_DECL"]
        body = [b for b in lam.kids if b.kind == "COMPOUND_STMT"]
        if not body:
            return
        out = self.st
        for _ in range(2):
            if self.st is None:
                break
            self.inline(node, params, [None] * len(params), body[0], ("lambda", id(lam)))
            out = merge(out, self.st)
        self.st = out

    def list_helper(self, fn, node, args, li, discard):
        target = None
        for i, a in enumerate(args):
            if i == li:
                continue
            v = self.ev(a)
            if "TranslatedFunc" in fn.params[i].typ:
                target = v
        items = find_init_list(args[li]) if li < len(args) else None
        if "TranslatedFunc" in fn.params[li].typ:
            for it in items or []:
                v = self.ev(it)
                if self.st is None:
                    return None
                self.call_targets(v, node)
            return None
        items = items or []
        for it in items:
            self.ev(it)
        for i in range(min(len(items), 4)):
            self.write(("r", 4 + i))
        self.call_targets(target, node)
        if not discard:
            self.read(("r", 2), node)
        return None

    def inline(self, node, params, vals, body, key):
        if key in self.active or self.depth > 12:
            self.do_call(None, node)
            return None
        self.active.add(key)
        self.depth += 1
        self.site_stack.append((node.file, node.line))
        for p, v in zip(params, vals):
            self.env[p.usr] = v
        nframes = len(self.frames)
        self.sinks.append(("return", []))
        saved_switch = self.switch_entry
        self.switch_entry = []
        self.stmt(body)
        _, rets = self.sinks.pop()
        self.switch_entry = saved_switch
        st = self.st
        for r in rets:
            st = merge(st, r)
        self.st = st
        del self.frames[nframes:]
        self.site_stack.pop()
        self.depth -= 1
        self.active.discard(key)
        return None

    def kit_call(self, name, node, args, discard):
        if name == "callv":
            # The kit's call with a list of argument words: (rdram, ctx, f, {a0, a1, ...}).
            return self.list_helper(KIT_CALLV, node, args, 3, discard)
        vals = []
        for a in args:
            vals.append(self.ev(a))
        if self.st is None:
            return None
        last = vals[-1] if vals else None
        if name in READ_ARG or name == "arg_u64":
            i = last if isinstance(last, int) else None
            if i is None:
                return None
            idx = [i, i + 1] if name == "arg_u64" else [i]
            for j in idx:
                self.read(("r", 4 + j) if j < 4 else ("s", self.cur_fid(), j), node)
            return None
        if name in READ_REG:
            r = last
            if r == SP:
                return ("SP", self.cur_fid(), 0)
            if isinstance(r, int) and r in REG_NAMES:
                self.read(("r", r), node)
            return None
        if name in ("ret_u32", "ret_s32"):
            self.read(("r", 2), node)
            return None
        if name in ("ret_f32", "ret_f64"):
            self.read(("f", 0), node)
            return None
        if name in ("f12_f32", "f12_f64"):
            self.read(("f", 12), node)
            return None
        if name in ("f14_f32", "f14_f64"):
            self.read(("f", 14), node)
            return None
        if name in READ_FPR:
            if isinstance(last, int) and 0 <= last < 32:
                if last < 20:
                    self.read(("f", last), node)
            return None
        if name in SET_REG:
            r = vals[1] if len(vals) > 1 else None
            if isinstance(r, int) and r in REG_NAMES:
                self.write(("r", r))
            return None
        if name in ("set_ret", "set_ret_zext"):
            self.write(("r", 2))
            return None
        if name == "set_ret64":
            self.write(("r", 2))
            self.write(("r", 3))
            return None
        if name in ("set_ret_f32", "set_ret_f64"):
            self.write(("f", 0))
            if name == "set_ret_f64":
                self.write(("f", 1))
            return None
        if name in SET_FPR:
            n = vals[1] if len(vals) > 1 else None
            if isinstance(n, int) and 0 <= n < 20:
                self.write(("f", n))
                if name == "set_fpr_f64":
                    self.write(("f", n | 1))
            return None
        if name in LOADS:
            addr = vals[1] if len(vals) > 1 else None
            if is_sp(addr) and addr[1] == 0:
                for w in words(addr[2], LOADS[name]):
                    if w >= 4:
                        self.read(("s", 0, w), node)
            return None
        if name in STORES:
            addr = vals[1] if len(vals) > 1 else None
            if is_sp(addr):
                for w in words(addr[2], STORES[name]):
                    self.write(("s", addr[1], w))
            return None
        if name == "call_func":
            self.call_targets(vals[0] if vals else None, node)
            return None
        if name == "call_vram":
            self.do_call(None, node)
            return None
        if name in NORETURN:
            self.st = None
            return None
        return None

    def frame_call(self, name, node, args):
        vals = [self.ev(a) for a in args]
        obj = self.ev(node.obj) if node.obj is not None else None
        if name == "StackFrame":
            return None
        fid = obj[1] if isinstance(obj, tuple) and obj[0] == "FRAME" else None
        if fid is None:
            return None
        if name == "addr":
            off = vals[0] if vals else None
            return ("SP", fid, off) if isinstance(off, int) else ("SP", fid, None)
        if name == "caller_sp":
            return ("SP", self.frame_parent.get(fid, 0), 0)
        if name in ("set_arg", "set_arg_f32"):
            i = vals[1] if len(vals) > 1 else None
            if isinstance(i, int):
                self.write(("s", fid, i))
            return None
        return None

    # --- statements ---------------------------------------------------------------------
    def stmt(self, node):
        if self.st is None and node.kind not in ("CASE_STMT", "DEFAULT_STMT", "COMPOUND_STMT"):
            return
        k = node.kind
        if k == "COMPOUND_STMT":
            nframes = len(self.frames)
            for ch in node.kids:
                self.stmt(ch)
            del self.frames[nframes:]
            return
        if k == "DECL_STMT":
            for ch in node.kids:
                self.decl(ch)
            return
        if k == "IF_STMT":
            kids = node.kids
            if node.has_else:
                conds, then, other = kids[:-2], kids[-2], kids[-1]
            else:
                conds, then, other = kids[:-1], kids[-1], None
            for c in conds:
                if c.kind == "DECL_STMT":
                    self.stmt(c)
                elif c.kind == "VAR_DECL":
                    self.decl(c)
                else:
                    self.ev(c)
            base = self.st
            self.st = base.copy() if base else None
            self.stmt(then)
            s1 = self.st
            self.st = base.copy() if base else None
            if other is not None:
                self.stmt(other)
            self.st = merge(s1, self.st)
            return
        if k == "CXX_FOR_RANGE_STMT":
            # for (TranslatedFunc f : {a, b}) ...: f names one of the listed functions.
            var = next((c for c in node.kids if c.kind == "VAR_DECL"), None)
            rng = [c for c in node.kids[:-1] if c is not var]
            vals = None
            for c in rng:
                v = self.ev(c)
                if isinstance(v, tuple) and v[0] == "LIST":
                    vals = v[1]
            if var is not None:
                names = [t for x in (vals or []) for t in targets(x)]
                self.env[var.usr] = ("ALT", names) if names and None not in names else None
            self.loop([], node.kids[-1], [])
            return
        if k in ("FOR_STMT", "WHILE_STMT"):
            self.loop(node.kids[:-1], node.kids[-1], node.kids[:-1])
            return
        if k == "DO_STMT":
            self.loop([], node.kids[0], node.kids[1:])
            return
        if k == "SWITCH_STMT":
            for c in node.kids[:-1]:
                if c.kind in ("DECL_STMT",):
                    self.stmt(c)
                elif c.kind == "VAR_DECL":
                    self.decl(c)
                else:
                    self.ev(c)
            entry = self.st
            self.switch_entry.append([entry, False])
            self.sinks.append(("break", []))
            self.st = None
            self.stmt(node.kids[-1])
            _, brk = self.sinks.pop()
            info = self.switch_entry.pop()
            st = self.st
            for b in brk:
                st = merge(st, b)
            if not info[1]:
                st = merge(st, entry)
            self.st = st
            return
        if k in ("CASE_STMT", "DEFAULT_STMT"):
            if self.switch_entry:
                info = self.switch_entry[-1]
                if k == "DEFAULT_STMT":
                    info[1] = True
                self.st = merge(self.st, info[0])
            sub = node.kids[-1] if node.kids else None
            if sub is not None:
                self.stmt(sub)
            return
        if k == "BREAK_STMT" or k == "CONTINUE_STMT":
            want = "break" if k == "BREAK_STMT" else "continue"
            for kind, lst in reversed(self.sinks):
                if kind == "return":
                    break
                if kind == want:
                    lst.append(self.st)
                    break
            self.st = None
            return
        if k == "RETURN_STMT":
            for ch in node.kids:
                self.ev(ch)
            if self.st is not None:
                for kind, lst in reversed(self.sinks):
                    if kind == "return":
                        lst.append(self.st)
                        break
                else:
                    self.exits.append(self.st)
            self.st = None
            return
        if k == "NULL_STMT" or k == "LABEL_STMT" and not node.kids:
            return
        if k == "LABEL_STMT":
            for ch in node.kids:
                self.stmt(ch)
            return
        self.ev(node, discard=True)

    def decl(self, node):
        if node.kind != "VAR_DECL":
            self.ev(node)
            return
        if "StackFrame" in node.typ:
            for ch in node.kids:
                self.ev(ch)
            fid = self.next_fid
            self.next_fid += 1
            self.frame_parent[fid] = self.cur_fid()
            self.frames.append(fid)
            self.env[node.usr] = ("FRAME", fid)
            return
        v = None
        for ch in node.kids:
            v = self.ev(ch)
        if node.kids and node.kids[-1].kind == "LAMBDA_EXPR":
            v = ("LAMBDA", node.kids[-1])
        self.env[node.usr] = v

    def loop(self, pre, body, post):
        for c in pre:
            self.stmt_or_expr(c)
        entry = self.st
        brk = []
        for _ in range(6):
            self.st = entry.copy() if entry else None
            self.sinks.append(("break", []))
            self.sinks.append(("continue", []))
            self.stmt(body)
            _, cont = self.sinks.pop()
            _, b = self.sinks.pop()
            brk = b
            for c in cont:
                self.st = merge(self.st, c)
            for c in post:
                self.stmt_or_expr(c)
            new_entry = merge(entry, self.st)
            if same(new_entry, entry):
                break
            entry = new_entry
        st = entry
        for b in brk:
            st = merge(st, b)
        self.st = st

    def stmt_or_expr(self, c):
        if c.kind == "DECL_STMT":
            self.stmt(c)
        elif c.kind == "VAR_DECL":
            self.decl(c)
        else:
            self.ev(c)

    def run(self):
        for p in self.fn.params:
            self.env[p.usr] = None
        self.stmt(self.fn.body)
        if self.st is not None:
            self.exits.append(self.st)


def refers_to_ctx(node):
    """The argument is the context itself (not a value read from it)."""
    while node.kind in ("UNEXPOSED_EXPR", "PAREN_EXPR", "CSTYLE_CAST_EXPR", "CXX_STATIC_CAST_EXPR") and node.kids:
        node = node.kids[-1]
    return node.kind == "DECL_REF_EXPR" and node.refname == "ctx" and node.refkind == "PARM_DECL"


def targets(v):
    if isinstance(v, tuple) and v[0] == "FN":
        return [v[1]]
    if isinstance(v, tuple) and v[0] == "ALT":
        return list(v[1])
    return [None]


def find_init_list(node):
    if node.kind == "INIT_LIST_EXPR":
        return node.kids
    for ch in node.kids:
        r = find_init_list(ch)
        if r is not None:
            return r
    return None


def key_in(key, keys):
    if key in keys:
        return True
    if key[0] == "s":
        return ("s", 0, key[2]) in keys
    return False


def is_sp(v):
    return isinstance(v, tuple) and v[0] == "SP" and isinstance(v[2], int)


def words(off, width):
    return range(off // 4, (off + width - 1) // 4 + 1)


def arith(op, a, b):
    if is_sp(a) and isinstance(b, int):
        if op == "+":
            return ("SP", a[1], a[2] + b)
        if op == "-":
            return ("SP", a[1], a[2] - b)
        return None
    if is_sp(b) and isinstance(a, int) and op == "+":
        return ("SP", b[1], b[2] + a)
    if not (isinstance(a, int) and isinstance(b, int)):
        return None
    try:
        return {"+": lambda: a + b, "-": lambda: a - b, "*": lambda: a * b, "|": lambda: a | b,
                "&": lambda: a & b, "^": lambda: a ^ b, "<<": lambda: a << b if 0 <= b < 64 else None,
                ">>": lambda: a >> b if 0 <= b < 64 else None,
                "/": lambda: a // b if b else None}.get(op, lambda: None)()
    except Exception:
        return None


class Checker:
    def __init__(self, program, callees):
        self.program = program
        self.callees = callees
        self.reads = {name: set() for name in program.translated}
        self.produces = {name: set() for name in program.translated}
        self.findings = {}
        self.collect = False
        self.marker_cache = {}

    def reads_of(self, name):
        if name in self.reads:
            return self.reads[name]
        return self.callees.reads.get(name, set())

    def produces_of(self, name):
        if name in self.produces:
            return self.produces[name]
        res = self.callees.results.get(name)
        return res if res is not None else DEFAULT_RESULTS

    def markers_at(self, fname, line):
        if fname is None:
            return {}
        lines = self.marker_cache.get(fname)
        if lines is None:
            lines = pathlib.Path(fname).read_text().splitlines()
            self.marker_cache[fname] = lines
        out = {}
        idx = line - 1
        cands = [idx]
        j = idx - 1
        while j >= 0 and lines[j].strip().startswith("//"):
            cands.append(j)
            j -= 1
        for i in cands:
            if not 0 <= i < len(lines):
                continue
            m = MARKER_RE.search(lines[i])
            if not m:
                continue
            for group in m.group(1).split(";"):
                parts = group.split()
                if not parts:
                    continue
                kind = parts[0]
                if kind not in ("unused", "pass", "kept"):
                    self.find_raw(f"{os.path.relpath(fname)}:{i + 1}", f"argcheck marker: unknown word '{kind}'")
                    continue
                for p in parts[1:]:
                    try:
                        out.setdefault(kind, set()).add(parse_key(p))
                    except ValueError as e:
                        self.find_raw(f"{os.path.relpath(fname)}:{i + 1}", f"argcheck marker: {e}")
        return out

    def find(self, fn, node, text, reasons=()):
        if self.collect:
            where = f"{os.path.relpath(node.file) if node.file else '?'}:{node.line}"
            self.findings.setdefault((where, text), set()).update(reasons)

    def find_raw(self, where, text):
        if self.collect:
            self.findings.setdefault((where, text), set())

    def run(self):
        names = sorted(self.program.translated)
        for _ in range(40):
            changed = False
            for name in names:
                a = Analysis(self, self.program.translated[name])
                a.run()
                prod = set()
                for st in a.exits:
                    for k in CLOBBERED:
                        if k[0] == "r" and k[1] in ARG_REGS:
                            continue
                        for o in st.get(k):
                            if o == ORIGIN_SET or (isinstance(o, tuple) and k in self.produces_of(o[1])):
                                prod.add(k)
                if not a.reads <= self.reads[name] or not prod <= self.produces[name]:
                    self.reads[name] |= a.reads
                    self.produces[name] |= prod
                    changed = True
            if not changed:
                break
        self.collect = True
        for name in names:
            Analysis(self, self.program.translated[name]).run()
        for name, line in self.callees.lines.items():
            if name in self.program.translated:
                self.find_raw(f"{os.path.relpath(self.callees.path)}:{line}",
                              f"{name} is written now: remove its entry (its body reads "
                              f"{' '.join(key_name(k) for k in sorted(self.reads[name])) or 'no argument'})")
        out = []
        for (where, text), reasons in self.findings.items():
            if reasons:
                text += " (" + "; ".join(sorted(reasons, key=lambda r: (len(r), r))) + ")"
            out.append((where, text))
        return sorted(out, key=lambda f: (f[0].split(":")[0], int(f[0].split(":")[1]), f[1]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--src", required=True, help="directory of the funcs_NN.cpp files")
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--callees", required=True, help="list of placeholder callees")
    ap.add_argument("-I", dest="includes", action="append", default=[])
    ap.add_argument("--libclang", default=None, help="path of libclang (default: libclang-14)")
    ap.add_argument("--entries", action="append", default=[],
                    help="a directory of runtime sources: their entry points are read like written functions")
    ap.add_argument("--summary", action="store_true", help="print what each written function reads")
    ap.add_argument("--missing", action="store_true",
                    help="print placeholder callees of written functions that the list lacks")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                    help="files parsed at once, each in a process of its own (default: up to 8)")
    ap.add_argument("files", nargs="*", help="only these source files (default: all funcs_*.cpp)")
    a = ap.parse_args()

    lib = a.libclang
    if lib is None:
        for cand in ("/usr/lib/llvm-14/lib/libclang-14.so.1", "/usr/lib/x86_64-linux-gnu/libclang-14.so.1"):
            if os.path.exists(cand):
                lib = cand
                break
    if lib:
        ci.Config.set_library_file(lib)
    index = ci.Index.create()
    args = ["-x", "c++", "-std=c++20", "-DTARVO_ARGCHECK=1"] + [f"-I{i}" for i in a.includes]
    program = Program(a.manifest, a.src)
    files = [pathlib.Path(f) for f in a.files] or sorted(pathlib.Path(a.src).glob("funcs_*.cpp"))
    for d in a.entries:
        files += sorted(p for p in pathlib.Path(d).glob("*.cpp") if "TARVO_ENTRY(" in p.read_text())
    if a.jobs > 1 and len(files) > 1:
        sys.setrecursionlimit(20000)
        ctx = multiprocessing.get_context("fork")
        with ctx.Pool(min(a.jobs, len(files)), _init_worker, (lib, a.manifest, a.src, args)) as pool:
            for parsed in pool.imap(_parse_one, files):
                if not isinstance(parsed, tuple):
                    return parsed
                program.merge_parsed(parsed)
    else:
        for f in files:
            program.load(f, args, index)
    callees = Callees(a.callees)
    checker = Checker(program, callees)
    findings = checker.run()
    if a.summary:
        for name in sorted(checker.reads):
            print(name, " ".join(key_name(k) for k in sorted(checker.reads[name])), "->",
                  " ".join(key_name(k) for k in sorted(checker.produces[name])))
    if a.missing:
        called = set()
        for fn in program.translated.values():
            collect_calls(fn.body, called)
        for name in sorted(called):
            if name in program.names and name not in program.translated and name not in callees.reads:
                print(f"missing: {name}")
    for where, text in findings:
        print(f"{where}: {text}")
    if findings:
        print(f"argcheck: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print(f"argcheck: {len(program.translated)} written functions checked, nothing to report")
    return 0


def collect_calls(node, out):
    if node.kind in ("DECL_REF_EXPR",) and node.refkind == "FUNCTION_DECL" and node.refname:
        out.add(node.refname)
    for ch in node.kids:
        collect_calls(ch, out)
    for ch in node.args or []:
        collect_calls(ch, out)


if __name__ == "__main__":
    sys.exit(main())
