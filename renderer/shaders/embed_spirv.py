#!/usr/bin/env python3
"""Writes a C++ source and header that embed SPIR-V modules as arrays of 32-bit words.

Usage: embed_spirv.py OUT.cpp OUT.hpp NAME=FILE.spv ...
"""
import struct
import sys


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    out_cpp, out_hpp = sys.argv[1], sys.argv[2]
    modules = []
    for arg in sys.argv[3:]:
        name, _, path = arg.partition("=")
        with open(path, "rb") as f:
            data = f.read()
        if len(data) == 0 or len(data) % 4 != 0:
            print(f"{path}: not a SPIR-V module ({len(data)} bytes)", file=sys.stderr)
            return 1
        words = struct.unpack(f"<{len(data) // 4}I", data)
        if words[0] != 0x07230203:
            print(f"{path}: missing the SPIR-V magic number", file=sys.stderr)
            return 1
        modules.append((name, words))

    header = [
        "// Generated from renderer/shaders at build time: the built-in programs as SPIR-V words.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "namespace QX64::shaders {",
        "",
        "struct Blob {",
        "    const uint32_t *words;",
        "    size_t size;  // bytes",
        "};",
        "",
    ]
    header += [f"extern const Blob {name};" for name, _ in modules]
    header += ["", "}  // namespace QX64::shaders", ""]

    source = [
        "// Generated from renderer/shaders at build time.",
        f'#include "{out_hpp.rsplit("/", 1)[-1]}"',
        "",
        "namespace QX64::shaders {",
        "",
        "namespace {",
    ]
    for name, words in modules:
        source.append(f"const uint32_t {name}Words[{len(words)}] = {{")
        for i in range(0, len(words), 8):
            source.append("    " + ", ".join(f"0x{w:08x}u" for w in words[i:i + 8]) + ",")
        source.append("};")
    source += ["}  // namespace", ""]
    source += [f"const Blob {name} = {{{name}Words, sizeof({name}Words)}};" for name, _ in modules]
    source += ["", "}  // namespace QX64::shaders", ""]

    for path, lines in ((out_hpp, header), (out_cpp, source)):
        with open(path, "w") as f:
            f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
