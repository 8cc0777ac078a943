#!/usr/bin/env python3
"""Writes the SPIR-V opcode name table (a C++ switch body) from the core grammar file."""
import json
import sys

def main():
    grammar_path, out_path = sys.argv[1], sys.argv[2]
    with open(grammar_path, encoding="utf-8") as f:
        grammar = json.load(f)
    seen = set()
    lines = ["// Generated from the SPIR-V core grammar; do not edit."]
    for instruction in grammar["instructions"]:
        opcode = instruction["opcode"]
        if opcode in seen:
            continue  # aliases share an opcode; the first name is the canonical one
        seen.add(opcode)
        lines.append(f'case {opcode}: return "{instruction["opname"]}";')
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

if __name__ == "__main__":
    main()
