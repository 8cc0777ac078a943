#!/usr/bin/env python3
"""Generates the code tables of the translated game code from the manifest.

Outputs: the declarations of every translated function and runtime entry point, the
function-entry arrays and section table, and an explicit placeholder for every function
that is not written yet. Hand-written translated functions are found by scanning the
sources for TARVO_FUNC(name); runtime entry points by scanning for TARVO_ENTRY(name).
"""
import argparse
import pathlib
import re
import sys

SECTIONS = [  # number, cartridge offset, console address, size, expected entry count
    (0, 0x1000, 0x80000400, 0x17A30, 353),
    (1, 0x1DDF0, 0x80026D80, 0x987A0, 2500),
    (2, 0xC0B10, 0x800F2900, 0xA720, 179),
]
EXPECTED_TRANSLATED = 2971
EXPECTED_RUNTIME = 61
FUNCS_PER_FILE = 50
# Runtime routines called by name from translated code, with no table entry.
EXTRA_RUNTIME = ["osPfsChecker_tarvo", "osPfsNumFiles_tarvo", "os_zero_entry", "os_noop_entry"]

FUNC_RE = re.compile(r"\bTARVO_FUNC\(\s*(\w+)\s*\)")
ENTRY_RE = re.compile(r"\bTARVO_ENTRY\(\s*(\w+)\s*\)")


def fail(msg):
    print(f"gen_tables: error: {msg}", file=sys.stderr)
    sys.exit(1)


def read_manifest(path):
    rows = []
    for n, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        parts = line.split("\t")
        if len(parts) != 7:
            fail(f"{path}:{n}: expected 7 columns")
        vram, sec, off, size, kind, name, file = parts
        rows.append(dict(vram=int(vram, 16), section=int(sec), offset=int(off, 16), size=int(size, 16),
                         kind=kind, name=name, file=None if file == "-" else int(file)))
    return rows


def check_manifest(rows):
    translated = [r for r in rows if r["kind"] == "translated"]
    runtime = [r for r in rows if r["kind"] == "runtime"]
    if len(translated) != EXPECTED_TRANSLATED:
        fail(f"{len(translated)} translated functions, expected {EXPECTED_TRANSLATED}")
    if len(runtime) != EXPECTED_RUNTIME or any(r["size"] != 0 for r in runtime):
        fail(f"expected {EXPECTED_RUNTIME} runtime entries of size 0")
    if any(r["size"] == 0 for r in translated):
        fail("a translated function has size 0")
    for num, rom, ram, size, count in SECTIONS:
        entries = [r for r in rows if r["section"] == num]
        if len(entries) != count:
            fail(f"section {num} has {len(entries)} entries, expected {count}")
        prev = -1
        for r in entries:
            if r["vram"] != ram + r["offset"]:
                fail(f"{r['name']}: address and offset disagree")
            if r["offset"] <= prev:
                fail(f"section {num} entries are not in ascending order at {r['name']}")
            prev = r["offset"]
        last = [r for r in entries if r["size"]][-1]
        if last["offset"] + last["size"] != size:
            fail(f"section {num}'s last function does not end at the section end")
    for i, r in enumerate(translated):
        if r["file"] != i // FUNCS_PER_FILE:
            fail(f"{r['name']} belongs in file {i // FUNCS_PER_FILE}, manifest says {r['file']}")


def scan(paths, regex):
    found = {}
    for p in paths:
        text = pathlib.Path(p).read_text(errors="replace")
        for m in regex.finditer(text):
            name = m.group(1)
            if name == "name":  # the macro's own definition
                continue
            if name in found and found[name] != p:
                fail(f"{name} is defined in both {found[name]} and {p}")
            found[name] = p
    return found


def write_if_changed(path, text):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--out", help="output folder")
    ap.add_argument("--funcs", nargs="*", default=[], help="translated function sources")
    ap.add_argument("--runtime", nargs="*", default=[], help="runtime sources that define entry points")
    ap.add_argument("--count", action="store_true", help="print how many placeholders remain")
    a = ap.parse_args()

    rows = read_manifest(a.manifest)
    check_manifest(rows)
    translated = [r for r in rows if r["kind"] == "translated"]
    by_name = {r["name"]: r for r in translated}

    written = scan(a.funcs, FUNC_RE)
    for name, src in written.items():
        r = by_name.get(name)
        if r is None:
            fail(f"{src} defines {name}, which is no translated function of the game")
        m = re.search(r"funcs_(\d+)\.cpp$", src)
        if not m or int(m.group(1)) != r["file"]:
            fail(f"{name} belongs in funcs_{r['file']:02d}.cpp, found in {src}")
    runtime_names = sorted({r["name"] for r in rows if r["kind"] == "runtime"} | set(EXTRA_RUNTIME))
    entries = scan(a.runtime, ENTRY_RE)

    missing_funcs = [r["name"] for r in translated if r["name"] not in written]
    missing_runtime = [n for n in runtime_names if n not in entries]
    if a.count:
        print(f"{len(missing_funcs)} of {len(translated)} translated functions are placeholders")
        print(f"{len(missing_runtime)} of {len(runtime_names)} runtime entry points are placeholders")
        return
    if not a.out:
        fail("--out is required")
    out = pathlib.Path(a.out)

    hdr = ["#pragma once", "// Generated from the function manifest. Do not edit.", "",
           "#include <cstdint>", "", '#include "tarvo/cpu_context.hpp"', "", 'extern "C" {']
    for r in translated:
        hdr.append(f"void {r['name']}(std::uint8_t* rdram, ::tarvo::cpu_context* ctx);")
    hdr.append("// Runtime-supplied entry points.")
    for n in runtime_names:
        hdr.append(f"void {n}(std::uint8_t* rdram, ::tarvo::cpu_context* ctx);")
    hdr.append("// Hand-written patch code.")
    hdr.append("void mp_patches_version(std::uint8_t* rdram, ::tarvo::cpu_context* ctx);")
    hdr.append("}")
    hdr.append("")
    write_if_changed(out / "include/tarvoed/funcs.hpp", "\n".join(hdr))

    tb = ["// Generated from the function manifest. Do not edit.", '#include "tarvoed/tables.hpp"', "",
          '#include "tarvoed/funcs.hpp"', "", "namespace tarvoed {", "namespace {"]
    for num, rom, ram, size, count in SECTIONS:
        tb.append(f"::tarvo::translated_func_entry section_{num}_functions[] = {{")
        for r in rows:
            if r["section"] == num:
                tb.append(f"    {{{r['name']}, 0x{r['offset']:X}u, 0x{r['size']:X}u}},")
        tb.append("};")
    tb.append("::tarvo::code_section_entry code_sections[] = {")
    for num, rom, ram, size, count in SECTIONS:
        tb.append(f"    {{0x{rom:X}u, 0x{ram:X}u, 0x{size:X}u, section_{num}_functions, {count}u, nullptr, 0u, {num}u}},")
    tb.append("};")
    tb.append("}  // namespace")
    tb.append("")
    tb.append("::tarvo::section_table_info section_table() {")
    tb.append(f"    return {{code_sections, {len(SECTIONS)}u, {len(SECTIONS)}u}};")
    tb.append("}")
    tb.append("")
    tb.append("std::span<const FunctionName> function_names() {")
    tb.append("    static const FunctionName names[] = {")
    for r in rows:
        tb.append(f"        {{0x{r['vram']:08X}u, \"{r['name']}\", {'true' if r['kind'] == 'runtime' else 'false'}}},")
    tb.append("    };")
    tb.append("    return names;")
    tb.append("}")
    tb.append("}  // namespace tarvoed")
    tb.append("")
    write_if_changed(out / "tables.cpp", "\n".join(tb))

    ph = ["// Generated: functions not written yet. Each ends the program when reached.",
          '#include "tarvoed/placeholder.hpp"', "", "#include <iterator>", "",
          '#include "tarvoed/funcs.hpp"', ""]
    for n in missing_funcs:
        ph.append(f"TARVO_PLACEHOLDER({n})")
    for n in missing_runtime:
        ph.append(f"TARVO_RUNTIME_PLACEHOLDER({n})")
    ph.append("")
    ph.append("namespace tarvoed {")
    ph.append("std::span<const Placeholder> placeholders() {")
    ph.append("    static const Placeholder list[] = {")
    for n in missing_funcs:
        ph.append(f"        {{\"{n}\", {n}}},")
    for n in missing_runtime:
        ph.append(f"        {{\"{n}\", {n}}},")
    ph.append("        {nullptr, nullptr},")
    ph.append("    };")
    ph.append("    return {list, std::size(list) - 1};")
    ph.append("}")
    ph.append("}  // namespace tarvoed")
    ph.append("")
    write_if_changed(out / "placeholders.cpp", "\n".join(ph))


if __name__ == "__main__":
    main()
