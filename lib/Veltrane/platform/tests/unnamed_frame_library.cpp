// A small library the crash tests link, built without a symbol table (linked with -s): a crash
// goes through a function of it that no symbol names (it is not exported either), so the report
// prints that frame as the library's name and an offset. Its code lies in the library's
// executable mapping, after the read-only one that starts the library.
#include <cstdint>

// The linker's bounds of the section that holds that function alone; hidden, so that the
// dynamic symbol table does not name them either.
extern "C" const char __start_tarvo_unnamed_text[] __attribute__((visibility("hidden")));
extern "C" const char __stop_tarvo_unnamed_text[] __attribute__((visibility("hidden")));

namespace {

// noipa: kept whole, in its own section, and called, not inlined or cloned.
__attribute__((noipa, section("tarvo_unnamed_text"))) void write_one_through(volatile int* where) { *where = 1; }

}  // namespace

// The addresses [begin, end) of the function without a symbol.
extern "C" void tarvo_unnamed_function_range(std::uintptr_t* begin, std::uintptr_t* end) {
    *begin = reinterpret_cast<std::uintptr_t>(__start_tarvo_unnamed_text);
    *end = reinterpret_cast<std::uintptr_t>(__stop_tarvo_unnamed_text);
}

// Writes 1 to `where` from inside the function without a symbol (a fault, for an unmapped address).
extern "C" void tarvo_write_from_unnamed_function(volatile int* where) { write_one_through(where); }
