// Translated game functions, file 4 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_addresses.hpp"
#include "game_calls.hpp"

using namespace tarvo::kit;
using namespace tarvoed::addr;
using namespace tarvoed::calls;

// The console library's formatted output (main loop, field formatter, integer and
// floating-point fields, quotient-and-remainder helpers), the inverse trigonometry by
// vectoring CORDIC, and decimal text to integer. Tables, digit strings, padding runs and
// constants are the game's data in console RAM.

#include <bit>
#include <cstdint>
#include <utility>

namespace {

// FormatField, on the main loop's console stack.
namespace fld {
// Offsets into the field record that the main loop and the formatters share in console RAM. The
// six counts from prefix_len to zeros_after_text2 lie four bytes apart without a gap, and _Putfld
// clears them in one loop, so a new member between them would be cleared too. The record starts at
// sp + 0x10 and the prefix buffer at sp + 0x48, which leaves 0x38 bytes for it; qual at 0x34 is a
// single byte.
constexpr std::uint32_t value = 0x00, text = 0x08, prefix_len = 0x0C, zeros_after_prefix = 0x10, text_len = 0x14,
                        zeros_after_text = 0x18, text2_len = 0x1C, zeros_after_text2 = 0x20, precision = 0x24,
                        width = 0x28, nchar = 0x2C, flags = 0x30, qual = 0x34;
}  // namespace fld

// kFlagChars and kFlagBits run in parallel: the position of a character in the string is the index
// of its word in the bit table.
constexpr std::uint32_t kFlagChars = 0x8001CE18u, kFlagBits = 0x8001CE20u, kQualChars = 0x8001CE38u;
constexpr std::uint32_t kSpaces = 0x8001B6F0u, kZeros = 0x8001B714u;
constexpr std::uint32_t kLowerDigits = 0x8001B740u, kUpperDigits = 0x8001B754u;
// Entry i of kPow10 serves bit i of a decimal exponent, so it has to hold 10 to the power 2^i for
// the scaling in func_80014CE0 to work.
constexpr std::uint32_t kPow10 = 0x8001CF90u, kNanText = 0x8001CFD8u, kInfText = 0x8001CFDCu;
constexpr std::uint32_t kScaleInit = 0x8001CFE0u, kGroupMul = 0x8001CFE8u, kZeroText = 0x8001CFF0u;
// These bits must agree with the words in the game's kFlagBits table, because the main loop ORs
// those words in directly and the formatters test them with these names.
constexpr std::uint32_t FLAG_SPACE = 1, FLAG_PLUS = 2, FLAG_MINUS = 4, FLAG_HASH = 8, FLAG_ZERO = 16;

void call_memcpy(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    set_reg(ctx, a0, dst);
    set_reg(ctx, a1, src);
    set_reg(ctx, a2, n);
    call_func(func_8000C12C, rdram, ctx);
}
// The result is the address of the match, not an index, and 0 when there is none. Callers that
// need an index subtract the start of the string.
std::uint32_t call_strchr(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t s, std::uint32_t c) {
    set_reg(ctx, a0, s);
    set_reg(ctx, a1, c);
    call_func(func_8000C0D0, rdram, ctx);
    return ret_u32(ctx);
}
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Variable arguments: the pointer lies in console RAM and is advanced in place.
std::uint32_t next_arg32(std::uint8_t* rdram, std::uint32_t pap) {
    // The pointer is rounded up to a multiple of 4 before it is used and then stored 4 further on,
    // so the next read from the same cell carries on with the following argument, whichever
    // function makes it.
    const std::uint32_t ap = (load_u32(rdram, pap) + 3u) & ~3u;
    store_u32(rdram, pap, ap + 4);
    return load_u32(rdram, ap);
}
std::uint64_t next_arg64(std::uint8_t* rdram, std::uint32_t pap) {
    // A 64-bit argument sits on an 8-byte boundary. After one word read at 0x100 the pointer is
    // 0x104; it is rounded up to 0x108, the word between is skipped as padding, and 0x110 is
    // stored.
    const std::uint32_t ap = (load_u32(rdram, pap) + 7u) & ~7u;
    store_u32(rdram, pap, ap + 8);
    return load_u64(rdram, ap);
}

// Angle of (x, y) through the vectoring CORDIC.
double call_cordic_angle(std::uint8_t* rdram, cpu_context* ctx, std::int64_t x, std::int64_t y) {
    // The frame has to stay alive until the result is loaded, since the callee stores the double
    // through the pointer in stack argument 4, which points at this frame's slot 0x18.
    StackFrame frame(ctx, 0x20);
    set_pair(ctx, a0, static_cast<std::uint64_t>(x));
    set_pair(ctx, a2, static_cast<std::uint64_t>(y));
    frame.set_arg(rdram, 4, frame.addr(0x18));
    call_func(func_80015AA0, rdram, ctx);
    return load_f64(rdram, frame.addr(0x18));
}

}  // namespace

// Formatted output main loop: literal runs and fields handed to an output routine.
TARVO_FUNC(func_80013FA0) {
    const std::uint32_t prout = arg_u32(ctx, 0);
    std::uint32_t state = arg_u32(ctx, 1);
    std::uint32_t fmt = arg_u32(ctx, 2);
    const std::uint32_t args = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x88);
    // The argument pointer lives in the caller's home slot for the fourth argument, so that
    // _Putfld can advance it through its address. The prefix buffer at 0x48 has 64 bytes up to the
    // end of the frame; integer and floating-point digits are written there behind the prefix.
    const std::uint32_t x = frame.addr(0x10), ac = frame.addr(0x48), pap = frame.caller_sp() + 0x0C;
    store_u32(rdram, pap, args);
    // The character count is kept in the record rather than in a local because the 'n' conversion
    // in _Putfld reads it from there.
    store_u32(rdram, x + fld::nchar, 0);
    auto nchar = [&] { return load_u32(rdram, x + fld::nchar); };
    // Hands n characters to the output routine; false when it asked to stop.
    auto put = [&](std::uint32_t text, std::int32_t n) {
        // An empty or negative run counts as a success without calling the output routine, so the
        // field code can pass zero counts and a negative remaining width without testing them.
        if (n <= 0) return true;
        set_reg(ctx, a0, state);
        set_reg(ctx, a1, text);
        set_reg(ctx, a2, static_cast<std::uint32_t>(n));
        call_vram(rdram, ctx, prout);
        // The routine's return value is the state for its next call. When it is 0 the run just
        // offered is left out of the count, so the function returns the characters accepted before
        // it.
        state = ret_u32(ctx);
        if (state == 0) return false;
        store_u32(rdram, x + fld::nchar, nchar() + static_cast<std::uint32_t>(n));
        return true;
    };
    auto pad = [&](std::uint32_t run, std::int32_t n) {
        // The padding strings serve at most 32 characters at a time; a pad of 70 goes out as 32,
        // 32 and 6.
        while (n > 0) {
            const std::int32_t k = n < 32 ? n : 32;
            if (!put(run, k)) return false;
            n -= k;
        }
        return true;
    };
    for (;;) {
        std::uint32_t s = fmt;
        std::uint8_t c;
        while ((c = load_u8(rdram, s)) != 0 && c != '%') ++s;
        // The literal text goes out before the end test below, so a format without any '%' is
        // still written in full.
        if (!put(fmt, static_cast<std::int32_t>(s - fmt))) return set_ret(ctx, nchar());
        if (c == 0) return set_ret(ctx, nchar());
        ++s;
        // Flags. The terminating 0 is never taken as a flag or qualifier, so a format that
        // ends inside a conversion stops there instead of running past its end.
        std::uint32_t flags = 0;
        for (;;) {
            c = load_u8(rdram, s);
            if (c == 0) break;
            const std::uint32_t t = call_strchr(rdram, ctx, kFlagChars, c);
            if (t == 0) break;
            // The distance of the match from the start of kFlagChars selects the word. Bits are
            // ORed in, so a repeated flag changes nothing and flags may come in any order.
            flags |= load_u32(rdram, kFlagBits + 4u * (t - kFlagChars));
            ++s;
        }
        std::int32_t width = 0;
        if (load_u8(rdram, s) == '*') {
            width = static_cast<std::int32_t>(next_arg32(rdram, pap));
            // A negative width from the argument list means left alignment with the absolute
            // value: -8 acts like the flag '-' with width 8.
            if (width < 0) {
                width = -width;
                flags |= FLAG_MINUS;
            }
            ++s;
        } else {
            // Once the value has reached 999, further digits are consumed but no longer added,
            // which bounds the number while the whole digit run is still skipped. "12345" grows to
            // 1234 and the 5 is passed over.
            for (; is_digit(load_u8(rdram, s)); ++s)
                if (width < 999) width = width * 10 + (load_u8(rdram, s) - '0');
        }
        // -1 stands for a precision that was not given, which differs from 0: a '.' without digits
        // gives 0. The formatters treat any negative value as absent, so a negative '*' precision
        // needs no handling here.
        std::int32_t prec = -1;
        if (load_u8(rdram, s) == '.') {
            ++s;
            if (load_u8(rdram, s) == '*') {
                prec = static_cast<std::int32_t>(next_arg32(rdram, pap));
                ++s;
            } else {
                for (prec = 0; is_digit(load_u8(rdram, s)); ++s)
                    if (prec < 999) prec = prec * 10 + (load_u8(rdram, s) - '0');
            }
        }
        std::uint8_t qual = 0;
        c = load_u8(rdram, s);
        if (c != 0 && call_strchr(rdram, ctx, kQualChars, c) != 0) {
            qual = c;
            ++s;
            // A double 'l' is folded into 'L', the one qualifier for which the formatter reads 64
            // bits; a single 'l' still reads one word.
            if (qual == 'l' && load_u8(rdram, s) == 'l') {
                qual = 'L';
                ++s;
            }
        }
        const std::uint8_t code = load_u8(rdram, s);
        if (code == 0) return set_ret(ctx, nchar());
        // Flags, width, precision and qualifier must be in the record before the call because
        // _Putfld and the routines below it load them from there. The text pointer and the counts
        // are filled in by that call.
        store_u32(rdram, x + fld::flags, flags);
        store_u32(rdram, x + fld::width, static_cast<std::uint32_t>(width));
        store_u32(rdram, x + fld::precision, static_cast<std::uint32_t>(prec));
        store_u8(rdram, x + fld::qual, qual);
        set_reg(ctx, a0, x);
        set_reg(ctx, a1, pap);
        set_reg(ctx, a2, code);
        set_reg(ctx, a3, ac);
        call_func(_Putfld, rdram, ctx);
        auto field = [&](std::uint32_t off) { return load_s32(rdram, x + off); };
        // The finished field has the fixed order prefix, zeros, text, zeros, second text, zeros.
        // The runs of zeros exist as counts and are not written into the buffer, so a large
        // precision needs no large buffer.
        const std::int32_t n0 = field(fld::prefix_len), nz0 = field(fld::zeros_after_prefix), n1 = field(fld::text_len),
                           nz1 = field(fld::zeros_after_text), n2 = field(fld::text2_len),
                           nz2 = field(fld::zeros_after_text2);
        const std::uint32_t text = load_u32(rdram, x + fld::text);
        // What is left of the width is the space padding. For %6.2f of 3.14159 the text "3.14"
        // takes 4, so 2 remain; a field longer than its width gives a negative number, which pads
        // nothing.
        width = field(fld::width) - (n0 + nz0 + n1 + nz1 + n2 + nz2);
        store_u32(rdram, x + fld::width, static_cast<std::uint32_t>(width));
        flags = load_u32(rdram, x + fld::flags);
        // The order of the terms is the order of output, and && ends the chain as soon as the
        // output routine stops. The second text has no pointer of its own: it must begin directly
        // behind the first, at text + n1.
        const bool ok = ((flags & FLAG_MINUS) || pad(kSpaces, width)) && put(ac, n0) && pad(kZeros, nz0) &&
                        put(text, n1) && pad(kZeros, nz1) && put(text + static_cast<std::uint32_t>(n1), n2) &&
                        pad(kZeros, nz2) && (!(flags & FLAG_MINUS) || pad(kSpaces, width));
        if (!ok) return set_ret(ctx, nchar());
        fmt = s + 1;
    }
}

// Field formatter: takes the field's argument and prepares its prefix, text and counts.
TARVO_FUNC(_Putfld) {
    const std::uint32_t x = arg_u32(ctx, 0), pap = arg_u32(ctx, 1), ac = arg_u32(ctx, 3);
    const std::uint8_t code = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    // Clears the six layout counts left by the previous field. Flags, width, precision and the
    // running character count lie beyond the range and have to survive.
    for (std::uint32_t off = fld::prefix_len; off <= fld::zeros_after_text2; off += 4) store_u32(rdram, x + off, 0);
    const std::uint8_t qual = load_u8(rdram, x + fld::qual);
    const std::uint32_t flags = load_u32(rdram, x + fld::flags);
    std::uint32_t n0 = 0;
    auto append = [&](std::uint8_t ch) { store_u8(rdram, ac + n0++, ch); };
    // The text starts right behind the prefix in the same buffer. This must run before a digit
    // routine is called, because that routine writes through the text pointer and subtracts
    // prefix_len when it works out zero padding.
    auto finish_prefix = [&] {
        store_u32(rdram, x + fld::prefix_len, n0);
        store_u32(rdram, x + fld::text, ac + n0);
    };
    auto to_digits = [&](std::uint8_t conv) {
        finish_prefix();
        set_reg(ctx, a0, x);
        set_reg(ctx, a1, conv);
        call_func(func_80014A90, rdram, ctx);
    };
    // Without 'L' one word is read and sign-extended to 64 bits; the unsigned conversions cut the
    // extension off again where they need to.
    auto read_int = [&]() -> std::int64_t {
        if (qual == 'L') return static_cast<std::int64_t>(next_arg64(rdram, pap));
        return static_cast<std::int32_t>(next_arg32(rdram, pap));
    };
    switch (code) {
    case 'c':
        // The character travels as a prefix of length 1 with an empty text, so a character 0 is
        // written too, which a terminated string could not do.
        append(static_cast<std::uint8_t>(next_arg32(rdram, pap)));
        break;
    case 'd':
    case 'i': {
        std::int64_t v = read_int();
        // Keeps the low 16 bits with their sign: 70000 becomes 4464.
        if (qual == 'h') v = static_cast<std::int16_t>(v);
        store_u64(rdram, x + fld::value, static_cast<std::uint64_t>(v));
        // The sign belongs to the prefix, so zero padding falls between it and the digits: -42
        // with %05d gives "-0042". The digit routine then works on the magnitude.
        if (v < 0)
            append('-');
        else if (flags & FLAG_PLUS)
            append('+');
        else if (flags & FLAG_SPACE)
            append(' ');
        to_digits(code);
        return;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        std::int64_t v = read_int();
        // Removes the sign extension made by read_int before the value is treated as unsigned:
        // with no qualifier an argument of -1 becomes 4294967295.
        if (qual == 'h')
            v = static_cast<std::uint16_t>(v);
        else if (qual == 0)
            v = static_cast<std::uint32_t>(v);
        store_u64(rdram, x + fld::value, static_cast<std::uint64_t>(v));
        if (flags & FLAG_HASH) {
            append('0');
            if (code == 'x' || code == 'X') append(code);
        }
        to_digits(code);
        return;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        const std::uint64_t bits = next_arg64(rdram, pap);
        store_u64(rdram, x + fld::value, bits);
        // The sign comes from the top bit and not from a comparison, so a negative zero also shows
        // '-'.
        if (bits >> 63)
            append('-');
        else if (flags & FLAG_PLUS)
            append('+');
        else if (flags & FLAG_SPACE)
            append(' ');
        finish_prefix();
        set_reg(ctx, a0, x);
        set_reg(ctx, a1, code);
        call_func(func_80014CE0, rdram, ctx);
        return;
    }
    case 'n': {
        const std::uint32_t ptr = next_arg32(rdram, pap);
        // This is the number of characters accepted before the current field. The conversion adds
        // no text itself and leaves its counts at zero.
        const std::uint32_t count = load_u32(rdram, x + fld::nchar);
        if (qual == 'h')
            store_u16(rdram, ptr, static_cast<std::uint16_t>(count));
        else if (qual == 'L')
            store_u64(rdram, ptr, count);
        else
            store_u32(rdram, ptr, count);
        break;
    }
    case 'p':
        store_u64(rdram, x + fld::value, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(next_arg32(rdram, pap)))));
        to_digits('x');
        return;
    case 's': {
        const std::uint32_t str = next_arg32(rdram, pap);
        // The text pointer is set to the caller's string itself, with no copy, so the main loop
        // reads it from there when it writes the field.
        store_u32(rdram, x + fld::text, str);
        set_reg(ctx, a0, str);
        call_func(func_8000C108, rdram, ctx);
        std::int32_t n1 = ret_s32(ctx);
        const std::int32_t prec = load_s32(rdram, x + fld::precision);
        // The precision caps the length: %.3s of "abcdef" gives 3. A negative precision leaves the
        // measured length as it is.
        if (prec >= 0 && n1 > prec) n1 = prec;
        store_u32(rdram, x + fld::text_len, static_cast<std::uint32_t>(n1));
        break;
    }
    case '%':
        append('%');
        break;
    default:
        // An unknown conversion letter is written out as itself and takes no argument.
        append(code);
        break;
    }
    // Reached by the conversions that break out of the switch. The numeric ones return earlier,
    // since finish_prefix has already stored the same length for them.
    store_u32(rdram, x + fld::prefix_len, n0);
}

// Integer field to digits (bases 8, 10, 16), with precision and zero padding.
TARVO_FUNC(func_80014A90) {
    const std::uint32_t x = arg_u32(ctx, 0);
    const std::uint8_t code = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x48);
    const std::uint32_t rec = frame.addr(0x18), buff = frame.addr(0x28);
    // Digits are produced from the last to the first, so they fill this buffer from its end. The
    // longest result, a 64-bit value in octal, takes 22 places.
    constexpr std::uint32_t kLen = 24;
    const std::uint32_t digs = code == 'X' ? kUpperDigits : kLowerDigits;
    const std::uint32_t base = code == 'o' ? 8 : (code != 'x' && code != 'X') ? 10 : 16;
    std::uint32_t i = kLen;
    std::uint64_t u = load_u64(rdram, x + fld::value);
    // Negation in unsigned arithmetic also holds for the smallest 64-bit value, whose magnitude
    // has no signed form. The '-' is already in the prefix.
    if ((code == 'd' || code == 'i') && static_cast<std::int64_t>(u) < 0) u = 0 - u;
    const std::int32_t prec = load_s32(rdram, x + fld::precision);
    // A value of 0 with an explicit precision of 0 gives no digits at all; with any other
    // precision it gives a single "0".
    if (u != 0 || prec != 0) {
        set_pair(ctx, a0, u);
        set_pair(ctx, a2, base);
        call_func(func_80017390, rdram, ctx);
        store_u8(rdram, buff + --i, load_u8(rdram, digs + static_cast<std::uint32_t>(ret_u64(ctx))));
    }
    // The first digit and this first quotient come from a separate pair of routines that take the
    // full unsigned range. After one division by at least 8 the value fits a signed number, which
    // the signed loop below relies on.
    set_pair(ctx, a0, u);
    set_pair(ctx, a2, base);
    call_func(func_80017370, rdram, ctx);
    store_u64(rdram, x + fld::value, ret_u64(ctx));
    // For 255 in base 16 the step above gives 'f' and leaves 15; one turn here gives another 'f'
    // and a quotient of 0, so i ends at 22 and the text is "ff".
    while (static_cast<std::int64_t>(load_u64(rdram, x + fld::value)) > 0 && i > 0) {
        set_reg(ctx, a0, rec);
        set_pair(ctx, a2, load_u64(rdram, x + fld::value));
        // The divisor is a 64-bit stack argument passed as two words, high word first, so the high
        // one is 0.
        frame.set_arg(rdram, 4, 0);
        frame.set_arg(rdram, 5, base);
        call_func(func_800157E4, rdram, ctx);
        store_u64(rdram, x + fld::value, load_u64(rdram, rec));
        store_u8(rdram, buff + --i, load_u8(rdram, digs + static_cast<std::uint32_t>(load_u64(rdram, rec + 8))));
    }
    const std::int32_t n1 = static_cast<std::int32_t>(kLen - i);
    store_u32(rdram, x + fld::text_len, static_cast<std::uint32_t>(n1));
    call_memcpy(rdram, ctx, load_u32(rdram, x + fld::text), buff + i, static_cast<std::uint32_t>(n1));
    std::int32_t nz0 = load_s32(rdram, x + fld::zeros_after_prefix);
    // A precision is a minimum number of digits: %.5d of 42 has 2 digits and gets 3 zeros in front
    // of them.
    if (n1 < prec) nz0 = prec - n1;
    // The '0' flag counts only when no precision was given and '-' is absent. For %05d of -42 the
    // padding is 5 - 1 - 0 - 2 = 2 zeros, placed after the sign.
    if (prec < 0 && (load_u32(rdram, x + fld::flags) & (FLAG_ZERO | FLAG_MINUS)) == FLAG_ZERO) {
        const std::int32_t padn = load_s32(rdram, x + fld::width) - load_s32(rdram, x + fld::prefix_len) - nz0 - n1;
        if (padn > 0) nz0 += padn;
    }
    store_u32(rdram, x + fld::zeros_after_prefix, static_cast<std::uint32_t>(nz0));
}

// Floating-point field to decimal digits and a decimal exponent.
TARVO_FUNC(func_80014CE0) {
    const std::uint32_t x = arg_u32(ctx, 0);
    const std::uint8_t code = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t rec = frame.addr(0x18), exp_local = frame.addr(0x20), buff = frame.addr(0x28);
    // The value must be loaded before func_80015120 runs, because that call overwrites the
    // exponent bits of the double in the record.
    double ldval = load_f64(rdram, x + fld::value);
    std::int32_t prec = load_s32(rdram, x + fld::precision);
    if (prec < 0)
        prec = 6;
    else if (prec == 0 && (code == 'g' || code == 'G'))
        prec = 1;
    // The adjusted precision is written back because func_800151B8 reads it from the record when
    // it lays out the digits.
    store_u32(rdram, x + fld::precision, static_cast<std::uint32_t>(prec));
    set_reg(ctx, a0, exp_local);
    set_reg(ctx, a1, x);
    call_func(func_80015120, rdram, ctx);
    const std::int16_t err = static_cast<std::int16_t>(ret_u32(ctx));
    // NaN and infinity become a three-letter text and skip the layout step, so the zero padding
    // done there does not apply to them; the main loop still pads them with spaces.
    if (err > 0) {
        store_u32(rdram, x + fld::text_len, 3);
        call_memcpy(rdram, ctx, load_u32(rdram, x + fld::text), err == 2 ? kNanText : kInfText, 3);
        return;
    }
    std::uint32_t p = buff;
    std::int32_t nsig = 0, xexp = 0;
    // Kind 0 skips digit production and leaves nsig at 0, for which the layout step substitutes a
    // zero digit.
    if (err != 0) {
        if (ldval < 0.0) ldval = neg_d(ldval);
        // Estimates the decimal exponent from the binary one, using 0.30103 for log10(2), less 4
        // so that the scaled value keeps several digits before the point. For 1.0 the binary
        // exponent is 1, the product is 0 and xexp becomes -4.
        xexp = static_cast<std::int16_t>(load_u16(rdram, exp_local)) * 30103 / 100000 - 4;
        if (xexp < 0) {
            // The scale is rounded up to a multiple of 4 and applied bit by bit from the power
            // table. For 1.0, n is 4 and the value becomes 10000. Rounding keeps the scaled value
            // below 10^8, so its integer part fits the first group of eight digits.
            std::int32_t n = (-xexp + 3) & ~3;
            xexp = -n;
            for (std::uint32_t i = 0; n > 0; n >>= 1, ++i)
                if (n & 1) ldval *= load_f64(rdram, kPow10 + 8 * i);
        } else if (xexp > 0) {
            // For large numbers the divisor is multiplied together first, so the value itself is
            // rounded in one division. For 1e10 the estimate is 10 - 4 = 6, cut down to 4, and the
            // value becomes 1000000.
            double factor = load_f64(rdram, kScaleInit);
            xexp &= ~3;
            std::int32_t n = xexp;
            for (std::uint32_t i = 0; n > 0; n >>= 1, ++i)
                if (n & 1) factor *= load_f64(rdram, kPow10 + 8 * i);
            ldval /= factor;
        }
        // The number of digits to produce exceeds the number shown, so that a digit for rounding
        // is at hand. The cap of 19 limits the loop to three groups, which is 24 characters behind
        // the guard '0'.
        std::int32_t gen = prec + (code == 'f' ? xexp + 10 : 6);
        if (gen > 19) gen = 19;
        // This guard digit lies in front of the first real one and gives a rounding carry
        // somewhere to go, as when 9.996 becomes 10.00.
        store_u8(rdram, p++, '0');
        while (gen > 0 && 0.0 < ldval) {
            std::int32_t lo = trunc_w_d(ldval);
            gen -= 8;
            // What is left after the eight digits is scaled up so that the next eight stand before
            // the point. It is skipped for the last group, where the remainder is no longer
            // needed.
            if (gen > 0) ldval = (ldval - cvt_d_w(lo)) * load_f64(rdram, kGroupMul);
            // A group is written backwards from its end and filled with '0' on the left, then p
            // moves past it. For 10000 the loop writes five digits, the fill adds three zeros and
            // the group reads "00010000".
            p += 8;
            std::int32_t j = 8;
            while (lo > 0 && --j >= 0) {
                set_reg(ctx, a0, rec);
                set_reg(ctx, a1, static_cast<std::uint32_t>(lo));
                set_reg(ctx, a2, 10);
                call_func(func_80015760, rdram, ctx);
                store_u8(rdram, --p, static_cast<std::uint8_t>(load_s32(rdram, rec + 4) + '0'));
                lo = load_s32(rdram, rec);
            }
            while (--j >= 0) store_u8(rdram, --p, '0');
            p += 8;
        }
        // The count of digits actually produced, without the guard. It can exceed the request,
        // since whole groups of eight are written.
        gen = static_cast<std::int32_t>(p - (buff + 1));
        // Leading zeros are skipped only within the digits produced.
        for (p = buff + 1, xexp += 7; gen > 0 && load_u8(rdram, p) == '0'; ++p) --gen, --xexp;
        // Digits to keep: 'f' counts the places before the point as well, 'e' adds the one digit
        // before it, and 'g' counts significant digits as they are. For %.2f of 3.14159 that is 2
        // + 0 + 1 = 3.
        nsig = prec + (code == 'f' ? xexp + 1 : (code == 'e' || code == 'E') ? 1 : 0);
        if (gen < nsig) nsig = gen;
        if (nsig > 0) {
            // The first digit cut off decides the rounding. Rounding up, trailing '9's are dropped
            // because they would turn into zeros; otherwise trailing '0's are dropped. Dropped
            // places come back as zero counts in the layout step.
            const std::uint8_t drop = (nsig < gen && load_u8(rdram, p + static_cast<std::uint32_t>(nsig)) >= '5') ? '9' : '0';
            std::int32_t n = nsig;
            while (load_u8(rdram, p + static_cast<std::uint32_t>(--n)) == drop) --nsig;
            // For 9.996 with %.2f the three '9's are dropped and n reaches -1, the '0' in front.
            // It is raised to '1', and the step below takes it in as the first digit, with nsig 1
            // and xexp 1, which prints as 10.00.
            if (drop == '9') {
                const std::uint32_t at = p + static_cast<std::uint32_t>(n);
                store_u8(rdram, at, static_cast<std::uint8_t>(load_u8(rdram, at) + 1));
            }
            if (n < 0) --p, ++nsig, ++xexp;
        } else if (nsig == 0 && gen > 0 && load_u8(rdram, p) >= '5') {
            // The first digit lies just past the last kept place: it rounds up into a 1
            // there (the '0' before it), as the carry above does.
            --p;
            // For 0.7 with %.0f the exponent is -1 and nsig is 0, yet the digit '7' rounds up: the
            // result is a single '1' with exponent 0.
            store_u8(rdram, p, '1');
            nsig = 1;
            ++xexp;
        }
    }
    // The digit count and the exponent are passed as sign-extended halfwords, and the callee
    // narrows them the same way.
    set_reg(ctx, a0, x);
    set_reg(ctx, a1, code);
    set_reg(ctx, a2, p);
    set_reg(ctx, a3, static_cast<std::uint32_t>(static_cast<std::int16_t>(nsig)));
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(static_cast<std::int16_t>(xexp)));
    call_func(func_800151B8, rdram, ctx);
}

// Splits the field's double: kind in v0, binary exponent stored as a halfword.
TARVO_FUNC(func_80015120) {
    const std::uint32_t pex = arg_u32(ctx, 0), x = arg_u32(ctx, 1);
    // The console stores the high halfword first, so it holds the sign, the 11 exponent bits and
    // the top 4 bits of the fraction.
    const std::uint16_t h = load_u16(rdram, x);
    const std::uint32_t e = (h & 0x7FF0u) >> 4;
    // An exponent field of 0 covers subnormal numbers as well as zero, so both are reported as
    // kind 0 and print as zero.
    if (e == 0) {
        store_u16(rdram, pex, 0);
        return set_ret(ctx, 0);
    }
    if (e == 0x7FF) {
        store_u16(rdram, pex, 0);
        // With the largest exponent, any fraction bit in the four halfwords means NaN (2); none
        // means infinity (1).
        const bool nan = (h & 0xFu) || load_u16(rdram, x + 2) || load_u16(rdram, x + 4) || load_u16(rdram, x + 6);
        return set_ret(ctx, nan ? 2 : 1);
    }
    store_u16(rdram, x, static_cast<std::uint16_t>((h & 0x800Fu) | 0x3FF0u));
    // The exponent stored is that of the next power of two above the magnitude: for 1.0 the field
    // is 1023 and the result 1, since 1.0 lies below 2^1.
    store_u16(rdram, pex, static_cast<std::uint16_t>(e - 1022));
    set_ret(ctx, 0xFFFFFFFFu);
}

// Lays the digits out in fixed or exponent notation into the field's text and counts.
TARVO_FUNC(func_800151B8) {
    const std::uint32_t x = arg_u32(ctx, 0);
    std::uint8_t code = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    std::uint32_t p = arg_u32(ctx, 2);
    std::int32_t nsig = static_cast<std::int16_t>(arg_u32(ctx, 3));
    std::int32_t xexp = static_cast<std::int16_t>(arg_u32(rdram, ctx, 4));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = load_u32(rdram, x + fld::text);
    const std::uint32_t flags = load_u32(rdram, x + fld::flags);
    std::int32_t prec = load_s32(rdram, x + fld::precision);
    std::int32_t n1 = load_s32(rdram, x + fld::text_len), nz1 = load_s32(rdram, x + fld::zeros_after_text);
    std::int32_t n2 = load_s32(rdram, x + fld::text2_len), nz2 = load_s32(rdram, x + fld::zeros_after_text2);
    constexpr std::uint8_t point = '.';
    auto at = [&](std::int32_t i) { return s + static_cast<std::uint32_t>(i); };
    // A field with no significant digits left takes its digit from the game's zero text, so the
    // branches below can count on at least one digit.
    if (nsig <= 0) nsig = 1, p = kZeroText;
    const bool is_g = code == 'g' || code == 'G';
    // 'g' uses fixed notation for exponents from -4 up to just below the precision, and exponent
    // notation otherwise.
    if (code == 'f' || (is_g && -4 <= xexp && xexp < prec)) {
        // From here on in this branch xexp is the number of digits before the point rather than
        // the exponent of the first digit.
        ++xexp;
        if (code != 'f') {
            // For 'g' the precision counts significant digits. Without '#' it is cut to those
            // present, which drops trailing zeros; then the digits before the point are taken off,
            // leaving the decimals. 100000 has one significant digit and six places, so 1 - 6 is
            // raised to 0.
            if (!(flags & FLAG_HASH) && nsig < prec) prec = nsig;
            if ((prec -= xexp) < 0) prec = 0;
        }
        if (xexp <= 0) {
            store_u8(rdram, at(n1++), '0');
            if (0 < prec || (flags & FLAG_HASH)) store_u8(rdram, at(n1++), point);
            // Never more zeros behind the point than the precision allows. For 0.05 with %.2f,
            // xexp is -1 here, so the text is "0.", one zero follows, and the '5' goes out as the
            // second text.
            if (prec < -xexp) xexp = -prec;
            nz1 = -xexp;
            prec += xexp;
            if (prec < nsig) nsig = prec;
            n2 = nsig;
            // The digits go directly behind the first text in memory because the main loop looks
            // for the second text there; the zeros between the two exist as a count.
            call_memcpy(rdram, ctx, at(n1), p, static_cast<std::uint32_t>(nsig));
            nz2 = prec - nsig;
        } else if (nsig < xexp) {
            call_memcpy(rdram, ctx, at(n1), p, static_cast<std::uint32_t>(nsig));
            n1 += nsig;
            // The number has more places before the point than digits, and the missing ones become
            // zeros. For 1200 with %.2f the digits "12" get 2 zeros, the point is the second text,
            // and 2 more zeros follow it.
            nz1 = xexp - nsig;
            if (0 < prec || (flags & FLAG_HASH)) store_u8(rdram, at(n1), point), ++n2;
            nz2 = prec;
        } else {
            // The digits reach the point or beyond it, so everything fits in one text. For 12.5
            // with %.3f that is "12", the point and "5", with 2 zeros after it.
            call_memcpy(rdram, ctx, at(n1), p, static_cast<std::uint32_t>(xexp));
            n1 += xexp;
            nsig -= xexp;
            if (0 < prec || (flags & FLAG_HASH)) store_u8(rdram, at(n1++), point);
            if (prec < nsig) nsig = prec;
            call_memcpy(rdram, ctx, at(n1), p + static_cast<std::uint32_t>(xexp), static_cast<std::uint32_t>(nsig));
            n1 += nsig;
            nz1 = prec - nsig;
        }
    } else {
        if (is_g) {
            if (nsig < prec) prec = nsig;
            // One of the significant digits that 'g' counts stands before the point, so one less
            // remains for the decimals. The letter is changed as well, because it is written as
            // the exponent mark.
            if (--prec < 0) prec = 0;
            code = code == 'g' ? 'e' : 'E';
        }
        store_u8(rdram, at(n1++), load_u8(rdram, p++));
        if (0 < prec || (flags & FLAG_HASH)) store_u8(rdram, at(n1++), point);
        if (0 < prec) {
            // The first digit has already been written, so it is taken off the count before the
            // count is held to the precision.
            if (prec < --nsig) nsig = prec;
            call_memcpy(rdram, ctx, at(n1), p, static_cast<std::uint32_t>(nsig));
            n1 += nsig;
            nz1 = prec - nsig;
        }
        // The exponent is the second text, which puts the zeros of the precision in front of it.
        // For 1500 with %.3e the parts are "1.5", 2 zeros and "e+03".
        std::uint32_t q = at(n1);
        store_u8(rdram, q++, code);
        if (0 <= xexp) {
            store_u8(rdram, q++, '+');
        } else {
            store_u8(rdram, q++, '-');
            xexp = -xexp;
        }
        // The exponent has at least two digits; a third or fourth is written when the value calls
        // for it.
        if (100 <= xexp) {
            if (1000 <= xexp) store_u8(rdram, q++, static_cast<std::uint8_t>(xexp / 1000 + '0')), xexp %= 1000;
            store_u8(rdram, q++, static_cast<std::uint8_t>(xexp / 100 + '0')), xexp %= 100;
        }
        store_u8(rdram, q++, static_cast<std::uint8_t>(xexp / 10 + '0')), xexp %= 10;
        store_u8(rdram, q++, static_cast<std::uint8_t>(xexp + '0'));
        n2 = static_cast<std::int32_t>(q - at(n1));
    }
    store_u32(rdram, x + fld::precision, static_cast<std::uint32_t>(prec));
    store_u32(rdram, x + fld::text_len, static_cast<std::uint32_t>(n1));
    store_u32(rdram, x + fld::zeros_after_text, static_cast<std::uint32_t>(nz1));
    store_u32(rdram, x + fld::text2_len, static_cast<std::uint32_t>(n2));
    store_u32(rdram, x + fld::zeros_after_text2, static_cast<std::uint32_t>(nz2));
    // Zero padding needs the finished length, so it comes last, and it sits behind the prefix. For
    // %08.2f of -3.14159 the sign and "3.14" take 5, which leaves 3 zeros: "-0003.14".
    if ((flags & (FLAG_ZERO | FLAG_MINUS)) == FLAG_ZERO) {
        const std::int32_t n = load_s32(rdram, x + fld::prefix_len) + n1 + nz1 + n2 + nz2;
        const std::int32_t width = load_s32(rdram, x + fld::width);
        if (n < width) store_u32(rdram, x + fld::zeros_after_prefix, static_cast<std::uint32_t>(width - n));
    }
}

// 32-bit quotient and remainder, the quotient adjusted when it is negative with a positive remainder.
TARVO_FUNC(func_80015760) {
    const std::uint32_t rec = arg_u32(ctx, 0), n = arg_u32(ctx, 1), d = arg_u32(ctx, 2);
    // A zero divisor and the one quotient that does not fit 32 bits, the smallest value divided by
    // -1, go to break_at before the division is made.
    if (d == 0) break_at(0x8001576C);
    if (n == 0x80000000u && d == 0xFFFFFFFFu) break_at(0x80015784);
    const HiLo qr = tarvo::kit::div(n, d);
    std::int32_t q = static_cast<std::int32_t>(qr.lo);
    std::int32_t r = static_cast<std::int32_t>(n - static_cast<std::uint32_t>(q) * d);
    if (q < 0 && r > 0) ++q, r -= static_cast<std::int32_t>(d);
    store_u32(rdram, rec, static_cast<std::uint32_t>(q));
    // The result record holds the quotient at 0 and the remainder at 4; in the 64-bit version they
    // are at 0 and 8. The digit loops above read both.
    store_u32(rdram, rec + 4, static_cast<std::uint32_t>(r));
    set_ret(ctx, rec);
}

// 64-bit quotient and remainder, adjusted the same way.
TARVO_FUNC(func_800157E4) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    // The dividend is in a2 and a3, with a1 unused, because a 64-bit argument starts at an even
    // register and a0 holds the record address. The divisor follows on the stack.
    const std::uint64_t n = (static_cast<std::uint64_t>(reg_u32(ctx, a2)) << 32) | reg_u32(ctx, a3);
    const std::uint64_t d = arg_u64(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    set_pair(ctx, a0, n);
    set_pair(ctx, a2, d);
    call_func(func_80017200, rdram, ctx);
    std::int64_t q = static_cast<std::int64_t>(ret_u64(ctx));
    std::int64_t r = static_cast<std::int64_t>(n - static_cast<std::uint64_t>(q) * d);
    if (q < 0 && r > 0) ++q, r = static_cast<std::int64_t>(static_cast<std::uint64_t>(r) - d);
    store_u64(rdram, rec, static_cast<std::uint64_t>(q));
    store_u64(rdram, rec + 8, static_cast<std::uint64_t>(r));
    set_ret(ctx, rec);
}

// asin.
TARVO_FUNC(func_80015920) {
    const double x = f12_f64(ctx);
    // Both bounds come from the game's data. An argument outside them goes to the error routine,
    // and the value that gives back is the result.
    if (x < load_f64(rdram, 0x8001D010) || x > load_f64(rdram, 0x8001D008))
        return set_ret_f64(ctx, call_math_error(rdram, ctx, 1, 0x8001D000, x, 0.0, 0.0));
    // Uses asin x = atan2(x, sqrt(1 - x * x)), with the 1 taken from console data.
    const double s = load_f64(rdram, 0x8001D018) - x * x;
    double r = sqrt_d(s);
    // A number differs from itself only when it is NaN; in that case the game's own routine is
    // called with the same operand.
    if (r != r) {
        set_fpr_f64(ctx, 12, s);
        call_func(func_80016B20, rdram, ctx);
        r = ret_f64(ctx);
    }
    set_fpr_f64(ctx, 12, x);
    set_fpr_f64(ctx, 14, r);
    // The result stays in the return register, so nothing has to be set here. x goes in as the
    // first argument of the arctangent and the root as the second.
    call_func(func_80015D70, rdram, ctx);
}

// acos.
TARVO_FUNC(func_800159F8) {
    const double x = f12_f64(ctx);
    if (x < load_f64(rdram, 0x8001D030) || x > load_f64(rdram, 0x8001D028))
        return set_ret_f64(ctx, call_math_error(rdram, ctx, 1, 0x8001D020, x, 0.0, 0.0));
    // The argument is still in f12 as it came in, so it reaches the arcsine unchanged. The result
    // uses acos x = pi/2 - asin x, with the constant from console data.
    call_func(func_80015920, rdram, ctx);
    set_ret_f64(ctx, load_f64(rdram, 0x8001D038) - ret_f64(ctx));
}

// Vectoring CORDIC: the angle of (X, Y), stored as a double at the address from sp + 0x10.
TARVO_FUNC(func_80015AA0) {
    std::int64_t x = static_cast<std::int64_t>((static_cast<std::uint64_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1));
    std::int64_t y = static_cast<std::int64_t>((static_cast<std::uint64_t>(reg_u32(ctx, a2)) << 32) | reg_u32(ctx, a3));
    const std::uint32_t out = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    // z collects the turns that bring y towards 0; with y gone, their sum is the angle of the
    // starting point.
    std::int64_t z = 0;
    for (int i = 0; i < 52; ++i) {
        // Both shifted values are taken before x and y change, since each update needs the other's
        // old value. The shift of a negative number keeps its sign and rounds down.
        const std::int64_t xs = x >> i, ys = y >> i;
        const std::int64_t t = static_cast<std::int64_t>(load_u64(rdram, kAngleTable + 8u * static_cast<std::uint32_t>(i)));
        // The sign of y chooses the direction of each turn, and 0 counts as positive. Table entry
        // i must be the angle that belongs to shift i, in the same fixed-point unit as z.
        if (y < 0) {
            x -= ys, y += xs, z -= t;
        } else {
            x += ys, y -= xs, z += t;
        }
    }
    // z is turned from a 64-bit integer into a double by a console routine, and the division then
    // removes the fixed-point scale.
    set_pair(ctx, a0, static_cast<std::uint64_t>(z));
    call_func(func_800174F0, rdram, ctx);
    store_f64(rdram, out, ret_f64(ctx) / load_f64(rdram, 0x8001D040));
}

// atan.
TARVO_FUNC(func_80015C58) {
    double x = f12_f64(ctx);
    bool negative = false;
    // The arctangent is odd, so the work is done on the magnitude and the sign is put back at the
    // end.
    if (x < 0.0) x = neg_d(x), negative = true;
    double r;
    if (x > load_f64(rdram, 0x8001D048)) {
        const double b = load_f64(rdram, 0x8001D050);
        std::int64_t cx, cy;
        // One coordinate is set to the fixed-point one and the other holds the ratio, turned over
        // for large x. The angle of (1, x) equals that of (1/x, 1), and the second form keeps a
        // huge x from overflowing the fixed-point range.
        if (x >= b) {
            cy = static_cast<std::int64_t>(kFixedOne);
            cx = call_d2ll(rdram, ctx, (b / x) * load_f64(rdram, 0x8001D058));
        } else {
            cx = static_cast<std::int64_t>(kFixedOne);
            cy = call_d2ll(rdram, ctx, x * load_f64(rdram, 0x8001D060));
        }
        r = call_cordic_angle(rdram, ctx, cx, cy);
    } else {
        // At or below the threshold the argument itself is returned as its angle.
        r = x;
    }
    set_ret_f64(ctx, negative ? neg_d(r) : r);
}

// atan2(y, x) in all four quadrants.
TARVO_FUNC(func_80015D70) {
    const double y = f12_f64(ctx), x = f14_f64(ctx);
    if (x == 0.0 && y == 0.0) return set_ret_f64(ctx, call_math_error(rdram, ctx, 1, 0x8001D068, x, y, 0.0));
    // On the vertical axis the quotient below cannot be formed, so the sign of y selects one of
    // two constants.
    if (x == 0.0) return set_ret_f64(ctx, y > 0.0 ? load_f64(rdram, 0x8001D078) : load_f64(rdram, 0x8001D070));
    // The quotient loses the quadrant: (1, -1) and (-1, 1) both give -1. The tests after the call
    // put it back from the signs of x and y.
    set_fpr_f64(ctx, 12, y / x);
    call_func(func_80015C58, rdram, ctx);
    const double t = ret_f64(ctx);
    if (x > 0.0) return set_ret_f64(ctx, t);
    // For y = 1 and x = -1 the arctangent is -pi/4, and adding pi gives 3/4 pi. For y = -1 and x =
    // -1 it is pi/4, and the last line takes pi off, giving -3/4 pi.
    if (y > 0.0) return set_ret_f64(ctx, t + load_f64(rdram, 0x8001D090));
    if (y == 0.0) return set_ret_f64(ctx, load_f64(rdram, 0x8001D080));
    set_ret_f64(ctx, t - load_f64(rdram, 0x8001D088));
}

// atoi through the decimal parser.
TARVO_FUNC(func_80015EE0) {
    StackFrame frame(ctx, 0x18);
    // The string address is still in a0 and the result stays in v0, so the call needs no setup and
    // no return step.
    call_func(func_80015EFC, rdram, ctx);
}

// Decimal text to integer by the game's character-class table.
TARVO_FUNC(func_80015EFC) {
    std::uint32_t s = arg_u32(ctx, 0);
    // The byte is unsigned, so the table is indexed from 0 to 255. Bit 0x01 marks the characters
    // skipped in front and bit 0x08 those taken as digits.
    auto cls = [&](std::uint8_t c) { return load_u8(rdram, kCharClass + c); };
    while (cls(load_u8(rdram, s)) & 0x01u) ++s;
    bool negative = false;
    if (load_u8(rdram, s) == '-') {
        negative = true;
        ++s;
    } else if (load_u8(rdram, s) == '+') {
        ++s;
    }
    // Unsigned arithmetic makes a number that is too long wrap: "4294967297" gives 1. Text without
    // digits gives 0, and the first character that is not a digit ends the number, so "-12abc"
    // gives -12.
    std::uint32_t value = 0;
    for (std::uint8_t c; cls(c = load_u8(rdram, s)) & 0x08u; ++s) value = value * 10u + (c - '0');
    set_ret(ctx, negative ? 0u - value : value);
}

// ---- Audio library: the audio heap's allocation and the byte copy.

#include "game_audio.hpp"

// Bump allocation of count x size bytes, rounded up to 16; 0 when it does not fit. The first
// two arguments are not read.
TARVO_FUNC(func_80011300) {
    const std::uint32_t heap = arg_u32(ctx, 2), count = arg_u32(ctx, 3);
    const std::uint32_t size = arg_u32(rdram, ctx, 4);
    // 3 elements of 10 bytes need 30, which is rounded up to 32. Because the cursor moves in steps
    // of 16, blocks keep whatever 16-byte alignment the heap started with.
    const std::uint32_t bytes = (count * size + 15u) & ~15u;
    const std::uint32_t cur = load_u32(rdram, heap + tarvoed::audio::kHeapCur);
    const std::uint32_t end = load_u32(rdram, heap + tarvoed::audio::kHeapBase) +
                              load_u32(rdram, heap + tarvoed::audio::kHeapLen);
    // A block that ends exactly at the heap's end still fits. On failure the cursor stays where it
    // was, so a smaller request can still succeed.
    if (end < cur + bytes) {
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, heap + tarvoed::audio::kHeapCur, cur + bytes);
    set_ret(ctx, cur);
}

// Byte copy, ascending, one byte at a time; nothing for a count of 0 or less.
TARVO_FUNC(func_80011350) {
    // The source comes first and the destination second, the reverse of call_memcpy. When the
    // destination overlaps the source from above, bytes already written are read again: one byte
    // further on, the first byte spreads over the whole range.
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    const std::int32_t n = arg_s32(ctx, 2);
    StackFrame frame(ctx, 0x8);
    for (std::int32_t i = 0; i < n; ++i)
        store_u8(rdram, dst + static_cast<std::uint32_t>(i), load_u8(rdram, src + static_cast<std::uint32_t>(i)));
}

// ---- Audio filter chain: the pitch resampler and the output (save) filter.

namespace {
namespace au = tarvoed::audio;
constexpr std::uint32_t kMaxPitchLimit = 0x8001CD10u;  // game data: largest ratio the resampler takes
constexpr std::uint32_t kMaxPitchBits = 0x3FFFFEB0u;   // 1.99996
}  // namespace

// Resampler pull: asks its source for the samples the pitch needs and resamples them.
TARVO_FUNC(func_8000FD50) {
    const std::uint32_t f = arg_u32(ctx, 0), outbuf = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    const std::uint32_t time = arg_u32(ctx, 3), pos0 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t slot = frame.addr(0x36);
    // The buffer address is handed to the source through memory so that the source can change it.
    // It is read back after the pull, and the commands use that value rather than 0x140.
    store_u16(rdram, slot, 0x140);
    if (count == 0) {
        set_ret(ctx, pos0);
        return;
    }
    const std::uint32_t source = load_u32(rdram, f + au::kFilterSource);
    // With this word set by parameter 8, the samples are moved to the output buffer without
    // resampling, and the ratio and its fraction stay untouched.
    if (load_u32(rdram, f + 0x1C) != 0) {
        std::uint32_t pos = au::filter_pull(rdram, ctx, frame, source, slot, count, time, pos0);
        const std::uint32_t in = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, slot)));
        pos = au::put_cmd(rdram, pos, 0x0A000000u | (in & 0xFFFFFFu),
                          (static_cast<std::uint32_t>(load_u16(rdram, outbuf)) << 16) + ((count & 0x7FFFu) * 2u));
        set_ret(ctx, pos);
        return;
    }
    float ratio = load_f32(rdram, f + 0x18);
    // The clamp keeps the pitch within the 16 bits of the command: 1.99996 times 32768 gives
    // 65534, while a ratio of 2 would give 65536, which the mask turns into 0.
    if (static_cast<double>(ratio) > load_f64(rdram, kMaxPitchLimit)) {
        ratio = std::bit_cast<float>(kMaxPitchBits);
        store_f32(rdram, f + 0x18, ratio);
    }
    // The ratio is cut to whole 1/32768 steps, the resolution of the pitch in the command. The
    // input count below is then worked out from the same ratio the resampler applies, and the two
    // do not drift apart.
    ratio = static_cast<float>(trunc_w(ratio * 32768.0f)) * (1.0f / 32768.0f);
    store_f32(rdram, f + 0x18, ratio);
    // The part of a sample that cannot be fetched is carried to the next pull at +0x20. With ratio
    // 1.25, 10 samples and 0.75 left over, the total is 13.25: 13 are fetched and 0.25 stays.
    const float total = ratio * static_cast<float>(static_cast<std::int32_t>(count)) + load_f32(rdram, f + 0x20);
    const std::int32_t in = trunc_w(total);
    store_f32(rdram, f + 0x20, total - static_cast<float>(in));
    std::uint32_t pos = au::filter_pull(rdram, ctx, frame, source, slot, static_cast<std::uint32_t>(in), time, pos0);
    pos = au::put_cmd(rdram, pos, 0x08000000u | load_u16(rdram, slot),
                      (static_cast<std::uint32_t>(load_u16(rdram, outbuf)) << 16) | ((count * 2u) & 0xFFFFu));
    // The flag is 1 after a reset through parameter 4. It is sent once and cleared below, so later
    // commands continue from the saved state.
    const std::uint32_t flag = load_u32(rdram, f + 0x24) & 0xFFu;
    const std::uint32_t pitch = static_cast<std::uint32_t>(trunc_w(ratio * 32768.0f)) & 0xFFFFu;
    const std::uint32_t state = au::to_physical(rdram, ctx, load_u32(rdram, f + 0x14));
    pos = au::put_cmd(rdram, pos, 0x05000000u + (flag << 16) + pitch, state);
    store_u32(rdram, f + 0x24, 0);
    set_ret(ctx, pos);
}

// Resampler parameters; codes it does not keep itself go on to the source.
TARVO_FUNC(func_8000FF3C) {
    const std::uint32_t f = arg_u32(ctx, 0), code = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t source = load_u32(rdram, f + au::kFilterSource);
    std::uint32_t fwd_code = code, fwd_value = value;
    switch (static_cast<std::int32_t>(code)) {
    case 1: store_u32(rdram, f + au::kFilterSource, value); set_ret(ctx, 0); return;
    // A reset clears the fraction, the bypass and the word at +0x30, marks the next command as the
    // first, and is passed on to the source with a value of 0.
    case 4:
        store_f32(rdram, f + 0x20, 0.0f);
        store_u32(rdram, f + 0x24, 1);
        store_u32(rdram, f + 0x30, 0);
        store_u32(rdram, f + 0x1C, 0);
        fwd_value = 0;
        break;
    // The value holds the bits of a single-precision ratio, so it is stored as a word and later
    // loaded as a float.
    case 7: store_u32(rdram, f + 0x18, value); set_ret(ctx, 0); return;
    case 8: store_u32(rdram, f + 0x1C, 1); set_ret(ctx, 0); return;
    case 9:
        store_u32(rdram, f + 0x30, 1);
        fwd_value = 0;
        break;
    default: break;
    }
    // Without a source the forwarded codes are dropped, and the result is 0 either way.
    if (source != 0) au::filter_param(rdram, ctx, source, fwd_code, fwd_value);
    set_ret(ctx, 0);
}

// Output filter pull: the source's mix, interleaved and saved to the output address.
TARVO_FUNC(func_80010BE0) {
    const std::uint32_t f = arg_u32(ctx, 0), buf = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    const std::uint32_t time = arg_u32(ctx, 3), pos0 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    if (load_u32(rdram, f + au::kFilterSource) == 0) {
        set_reg(ctx, a0, 0x8001CDA0u);
        set_reg(ctx, a1, 0x8001CDA4u);
        set_reg(ctx, a2, 34);
        call_func(func_800047A0, rdram, ctx);
    }
    const std::uint32_t source = load_u32(rdram, f + au::kFilterSource);
    std::uint32_t pos = au::filter_pull(rdram, ctx, frame, source, buf, count, time, pos0);
    pos = au::put_cmd(rdram, pos, 0x08000000u, (count * 2u) & 0xFFFFu);
    // Interleaves two channel buffers that lie 0x140 bytes apart, room for 160 samples of two
    // bytes each. With 160 samples the command before this one sets 320 bytes per channel, and the
    // one after it sets 640 for the pair.
    pos = au::put_cmd(rdram, pos, 0x0D000000u, 0x04400580u);
    pos = au::put_cmd(rdram, pos, 0x08000000u, (count * 4u) & 0xFFFFu);
    // The output address goes into the command exactly as parameter 6 stored it, without a
    // to_physical step.
    pos = au::put_cmd(rdram, pos, 0x06000000u, load_u32(rdram, f + 0x14));
    set_ret(ctx, pos);
}

// Output filter parameters: source (1) and output address (6).
TARVO_FUNC(func_80010CE0) {
    const std::uint32_t f = arg_u32(ctx, 0), code = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    if (code == 1) store_u32(rdram, f + au::kFilterSource, value);
    else if (code == 6) store_u32(rdram, f + 0x14, value);
    set_ret(ctx, 0);
}

// ---- Audio effects unit: one circular delay line with feed-forward, feedback, low-pass and
// modulated sections.

namespace {
namespace fx {
constexpr std::uint32_t kBase = 0x14, kInput = 0x18, kLength = 0x1C, kSections = 0x20, kCount = 0x24;
// DelaySection.
constexpr std::uint32_t kIn = 0x00, kOut = 0x04, kFF = 0x08, kFB = 0x0A, kGain = 0x0C, kInc = 0x10, kValue = 0x14;
// The last member ends at 0x28, which is the stride of 40 used to step from section to section.
// The feed-forward, feedback and gain values are signed halfwords; the input and output positions
// are delays counted in samples.
constexpr std::uint32_t kDev = 0x18, kDepth = 0x1C, kLowPass = 0x20, kChorus = 0x24;
// Buffers A and B and the two auxiliary buffers are spaced 0x140 bytes, or 160 samples. The chorus
// buffer has 0x440 bytes because a resampled section may fetch more samples than it delivers.
constexpr std::uint32_t kA = 0x000, kB = 0x140, kChorusBuf = 0x280, kAuxL = 0x6C0, kAuxR = 0x800;
}  // namespace fx

// A delay-line transfer (load or save) of n samples at a position through the game's routine.
std::uint32_t line_transfer(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, TranslatedFunc f,
                            std::uint32_t eff, std::uint32_t at, std::uint32_t buf, std::uint32_t n, std::uint32_t pos) {
    set_reg(ctx, a0, eff);
    set_reg(ctx, a1, at);
    set_reg(ctx, a2, buf);
    set_reg(ctx, a3, n);
    frame.set_arg(rdram, 4, pos);
    call_func(f, rdram, ctx);
    return ret_u32(ctx);
}
std::uint32_t mix_cmd(std::uint8_t* rdram, std::uint32_t pos, std::int32_t gain, std::uint32_t from, std::uint32_t to) {
    // The gain is a signed 16-bit fraction, and the product is added to what the target buffer
    // already holds. The command carries no length, so it works on the byte count of the latest
    // 0x08 command.
    return au::put_cmd(rdram, pos, 0x0C000000u | (static_cast<std::uint32_t>(gain) & 0xFFFFu), (from << 16) | to);
}
// Shared body of the delay-line load (save = false) and save.
void line_io(std::uint8_t* rdram, cpu_context* ctx, bool save) {
    const std::uint32_t eff = arg_u32(ctx, 0), buf = arg_u32(ctx, 2), n = arg_u32(ctx, 3);
    std::uint32_t at = arg_u32(ctx, 1), pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t base = load_u32(rdram, eff + fx::kBase), span = 2u * load_u32(rdram, eff + fx::kLength);
    const std::uint32_t end = base + span;
    // Taps are found by subtracting a delay from the write position, which can land before the
    // line's start. One length is added, which is enough while no delay exceeds the length of the
    // line.
    if (at < base) at += span;
    const std::uint32_t code = save ? 0x06000000u : 0x04000000u;
    // A save takes its buffer address from the output field of the 0x08 command and a load from
    // the input field, hence the two layouts.
    auto set = [&](std::uint32_t b, std::uint32_t count) {
        return save ? au::put_cmd(rdram, pos, 0x08000000u, (b << 16) | (count & 0xFFFFu))
                    : au::put_cmd(rdram, pos, 0x08000000u | (b & 0xFFFFu), count & 0xFFFFu);
    };
    if (at + 2u * n > end) {
        // A run that passes the end is split in two. With a line from 0x1000 to 0x1200 and 16
        // samples at 0x11F0, 16 bytes go to the end and the other 8 samples continue at 0x1000.
        const std::uint32_t before = (end - at) & ~1u;
        const std::int32_t after = static_cast<std::int32_t>(at + 2u * n - end) >> 1;
        pos = set(buf, before);
        pos = au::put_cmd(rdram, pos, code, au::to_physical(rdram, ctx, at));
        pos = set(buf + before, (static_cast<std::uint32_t>(after) * 2u) & 0xFFFFu);
        pos = au::put_cmd(rdram, pos, code, au::to_physical(rdram, ctx, base));
        // The split left the byte count at the length of the second piece. It is set back to the
        // whole run because the mix commands that follow depend on it.
        pos = au::put_cmd(rdram, pos, 0x08000000u, (2u * n) & 0xFFFFu);
    } else {
        pos = set(buf, 2u * n);
        pos = au::put_cmd(rdram, pos, code, au::to_physical(rdram, ctx, at));
        if (!save) pos = au::put_cmd(rdram, pos, 0x08000000u, (2u * n) & 0xFFFFu);
    }
    set_ret(ctx, pos);
}
}  // namespace

// Effects unit pull: the auxiliary mix goes into the delay line, every section reads and
// writes it, and the sections' output becomes the auxiliary output.
TARVO_FUNC(func_80010000) {
    const std::uint32_t eff = arg_u32(ctx, 0), buf = arg_u32(ctx, 1), n = arg_u32(ctx, 2), time = arg_u32(ctx, 3);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x48);
    if (load_u32(rdram, eff + au::kFilterSource) == 0) au::call3(rdram, ctx, func_800047A0, 0x8001CD40u, 0x8001CD44u, 75);
    pos = au::filter_pull(rdram, ctx, frame, load_u32(rdram, eff + au::kFilterSource), buf, n, time, pos);
    pos = au::put_cmd(rdram, pos, 0x08000000u, (n * 2u) & 0xFFFFu);
    // Folds the two auxiliary channels into one. The first gain is -9597/32768, so the buffer
    // mixed onto itself keeps about 0.707 of its level; the second, 23170/32768, adds the other
    // channel at about 0.707.
    pos = au::put_cmd(rdram, pos, 0x0C00DA83u, 0x06C006C0u);
    pos = au::put_cmd(rdram, pos, 0x0C005A82u, 0x080006C0u);
    pos = line_transfer(rdram, ctx, frame, func_8001093C, eff, load_u32(rdram, eff + fx::kInput), fx::kAuxL, n, pos);
    // The second auxiliary buffer has now been mixed in, so it is cleared and collects the output
    // of the sections.
    pos = au::put_cmd(rdram, pos, 0x02000800u, n * 2u);
    std::uint32_t A = fx::kA, B = fx::kB, prev = 0;
    const std::uint32_t sections = load_u32(rdram, eff + fx::kSections);
    for (std::int16_t i = 0; i < static_cast<std::int32_t>(load_u8(rdram, eff + fx::kCount)); ++i) {
        const std::uint32_t sec = sections + 40u * static_cast<std::uint32_t>(i);
        const std::uint32_t input = load_u32(rdram, eff + fx::kInput);
        // Taps are measured back from the current write position in samples of two bytes, so a
        // larger delay reads older sound.
        const std::uint32_t in = input - 2u * load_u32(rdram, sec + fx::kIn);
        const std::uint32_t out = input - 2u * load_u32(rdram, sec + fx::kOut);
        if (in == prev) std::swap(A, B);
        else pos = line_transfer(rdram, ctx, frame, func_800107CC, eff, in, A, n, pos);
        // B receives the section's delayed signal, either a plain copy from the line or the
        // resampled one when a chorus is attached.
        pos = line_transfer(rdram, ctx, frame, func_800105B4, eff, sec, B, n, pos);
        const bool chorus = load_u32(rdram, sec + fx::kChorus) != 0;
        const std::uint32_t lp = load_u32(rdram, sec + fx::kLowPass);
        if (const std::int16_t ff = load_s16(rdram, sec + fx::kFF); ff != 0) {
            pos = mix_cmd(rdram, pos, ff, A, B);
            if (!chorus && lp == 0) pos = line_transfer(rdram, ctx, frame, func_8001093C, eff, out, B, n, pos);
        }
        // Feedback is taken from B after the feed-forward has been added, and the changed A is
        // written back at the input tap, so later passes over the line hear it again.
        if (const std::int16_t fb = load_s16(rdram, sec + fx::kFB); fb != 0) {
            pos = mix_cmd(rdram, pos, fb, B, A);
            pos = line_transfer(rdram, ctx, frame, func_8001093C, eff, in, A, n, pos);
        }
        // The filter works on B in place and comes after the feedback mix, so the feedback of this
        // pass is unfiltered.
        if (lp != 0) {
            set_reg(ctx, a0, lp);
            set_reg(ctx, a1, B);
            set_reg(ctx, a2, n);
            set_reg(ctx, a3, pos);
            call_func(func_80010AAC, rdram, ctx);
            pos = ret_u32(ctx);
        }
        // Puts the processed signal back at the output tap, where a later section or pull can read
        // it. With a chorus B is a resampled copy from a moving position, so it is not written
        // back.
        if (!chorus) pos = line_transfer(rdram, ctx, frame, func_8001093C, eff, out, B, n, pos);
        if (const std::int16_t g = load_s16(rdram, sec + fx::kGain); g != 0) pos = mix_cmd(rdram, pos, g, B, fx::kAuxR);
        prev = input + 2u * load_u32(rdram, sec + fx::kOut);
    }
    // The write position advances by one pull and takes off one line length when it has passed the
    // end, which is enough while a pull is no longer than the line.
    std::uint32_t input = load_u32(rdram, eff + fx::kInput) + 2u * n;
    const std::uint32_t span = 2u * load_u32(rdram, eff + fx::kLength);
    if (input > load_u32(rdram, eff + fx::kBase) + span) input -= span;
    store_u32(rdram, eff + fx::kInput, input);
    // Copies the collected output from 0x800 to 0x6C0, so both auxiliary channels carry the same
    // signal.
    pos = au::put_cmd(rdram, pos, 0x0A000800u, 0x06C00000u | ((n * 2u) & 0xFFFFu));
    set_ret(ctx, pos);
}

// Effects unit parameters: code 1 sets the source.
TARVO_FUNC(func_800103B0) {
    if (arg_u32(ctx, 1) == 1) store_u32(rdram, arg_u32(ctx, 0) + au::kFilterSource, arg_u32(ctx, 2));
    set_ret(ctx, 0);
}

// Section parameters: code 2 + 8 x section + p.
TARVO_FUNC(func_800103C4) {
    const std::uint32_t eff = arg_u32(ctx, 0);
    const std::int32_t c = arg_s32(ctx, 1) - 2;
    const std::uint32_t value = load_u32(rdram, arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x18);
    // Code 13 gives c = 11, that is section 1 and parameter 3, the feed-forward gain. Code 1 gives
    // c = -1 and a negative p, which the test below turns away.
    const std::int32_t section = c / 8, p = c % 8;
    set_ret(ctx, 0);
    if (p < 0) return;
    const std::uint32_t sec = load_u32(rdram, eff + fx::kSections) + 40u * static_cast<std::uint32_t>(section);
    switch (p) {
    // Delays are cut to multiples of 8 samples, so the taps lie at 16-byte steps from the write
    // position.
    case 0: store_u32(rdram, sec + fx::kIn, value & ~7u); break;
    case 1: store_u32(rdram, sec + fx::kOut, value & ~7u); break;
    case 2: store_u16(rdram, sec + fx::kFB, static_cast<std::uint16_t>(value)); break;
    case 3: store_u16(rdram, sec + fx::kFF, static_cast<std::uint16_t>(value)); break;
    case 4: store_u16(rdram, sec + fx::kGain, static_cast<std::uint16_t>(value)); break;
    case 5: {
        const double rate = static_cast<double>(load_s32(rdram, load_u32(rdram, au::kDriverSlot) + 0x44));
        // The value is in thousandths: 1000 at a rate of 32000 gives 1.0 * 2 / 32000, or 0.0000625
        // per sample. func_80010B48 multiplies it by the number of samples in a pull.
        const double v = static_cast<double>(static_cast<float>(static_cast<std::int32_t>(value)) / 1000.0f);
        store_f32(rdram, sec + fx::kInc, static_cast<float>((v * 2.0) / rate));
        break;
    }
    case 6: {
        // The depth is scaled by the distance between the taps as it is now, so the input and
        // output delays have to be set before this parameter; changing them later does not update
        // it.
        const std::int32_t span = static_cast<std::int32_t>(load_u32(rdram, sec + fx::kOut) - load_u32(rdram, sec + fx::kIn));
        double L = static_cast<double>(span);
        // This is the usual way to turn an unsigned word into a double: a word with its top bit
        // set converts as negative and has the correction added.
        if (span < 0) L += load_f64(rdram, 0x8001CD78u);
        const double v = static_cast<double>(static_cast<float>(static_cast<std::int32_t>(value)));
        store_f32(rdram, sec + fx::kDepth, static_cast<float>(v / load_f64(rdram, 0x8001CD70u) * L));
        break;
    }
    case 7: {
        const std::uint32_t lp = load_u32(rdram, sec + fx::kLowPass);
        if (lp != 0) {
            // The new value goes into the filter's first halfword and the routine is called to act
            // on it. A section without a filter ignores this parameter.
            store_u16(rdram, lp, static_cast<std::uint16_t>(value));
            set_reg(ctx, a0, lp);
            call_func(func_8000D6F0, rdram, ctx);
            // The call has left its own value in v0, so the result is set to 0 again.
            set_ret(ctx, 0);
        }
        break;
    }
    default: break;
    }
}

// A section's output into a buffer; with a chorus resampler the read position moves with the
// modulation and the samples are resampled to n.
TARVO_FUNC(func_800105B4) {
    const std::uint32_t eff = arg_u32(ctx, 0), sec = arg_u32(ctx, 1), buf = arg_u32(ctx, 2), n = arg_u32(ctx, 3);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t rs = load_u32(rdram, sec + fx::kChorus);
    const std::uint32_t input = load_u32(rdram, eff + fx::kInput);
    if (rs == 0) {
        const std::uint32_t out = input - 2u * load_u32(rdram, sec + fx::kOut);
        set_ret(ctx, line_transfer(rdram, ctx, frame, func_800107CC, eff, out, buf, n, pos));
        return;
    }
    const std::int32_t length = static_cast<std::int32_t>(load_u32(rdram, sec + fx::kOut) - load_u32(rdram, sec + fx::kIn));
    set_reg(ctx, a0, sec);
    set_reg(ctx, a1, n);
    call_func(func_80010B48, rdram, ctx);
    // The deviation is divided by the distance between the taps, and the constant less that
    // quotient is the playback ratio. It is cut to 1/32768 steps for the same reason as in
    // func_8000FD50.
    float d = ret_f32(ctx) / static_cast<float>(length);
    d = static_cast<float>(trunc_w(d * 32768.0f)) * (1.0f / 32768.0f);
    const float ratio = static_cast<float>(load_f64(rdram, 0x8001CD80u) - static_cast<double>(d));
    const float total = ratio * static_cast<float>(static_cast<std::int32_t>(n)) + load_f32(rdram, rs + 0x20);
    const std::int32_t count = trunc_w(total);
    store_f32(rdram, rs + 0x20, total - static_cast<float>(count));
    // kDev is how far the read position has drifted from the fixed output tap, in samples; a
    // positive value reads newer sound.
    const std::uint32_t out = input + 2u * (load_u32(rdram, sec + fx::kDev) - load_u32(rdram, sec + fx::kOut));
    // The load starts at a multiple of 8 bytes, so up to 3 extra samples are fetched in front. For
    // an address ending in 6 the load starts 6 bytes earlier, and the resampler starts 6 bytes
    // into the buffer.
    const std::uint32_t align = (out >> 1) & 3u;
    pos = line_transfer(rdram, ctx, frame, func_800107CC, eff, out - 2u * align, fx::kChorusBuf,
                        static_cast<std::uint32_t>(count) + align, pos);
    pos = au::put_cmd(rdram, pos, 0x08000000u | (fx::kChorusBuf + 2u * align), (buf << 16) | ((2u * n) & 0xFFFFu));
    const std::uint32_t flag = load_u32(rdram, rs + 0x24) & 0xFFu;
    const std::uint32_t pitch = static_cast<std::uint32_t>(trunc_w(ratio * 32768.0f)) & 0xFFFFu;
    pos = au::put_cmd(rdram, pos, 0x05000000u + (flag << 16) + pitch, au::to_physical(rdram, ctx, load_u32(rdram, rs + 0x14)));
    store_u32(rdram, rs + 0x24, 0);
    // The line moves on by n samples while count samples were read. With 160 written and 162 read
    // the drift grows by 2; when fewer are read the unsigned sum wraps, which works as a
    // subtraction.
    store_u32(rdram, sec + fx::kDev, load_u32(rdram, sec + fx::kDev) + static_cast<std::uint32_t>(count) - n);
    set_ret(ctx, pos);
}

TARVO_FUNC(func_800107CC) { line_io(rdram, ctx, false); }
TARVO_FUNC(func_8001093C) { line_io(rdram, ctx, true); }

// Low-pass filter commands over one buffer.
TARVO_FUNC(func_80010AAC) {
    const std::uint32_t lp = arg_u32(ctx, 0), buf = arg_u32(ctx, 1), n = arg_u32(ctx, 2), pos = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    // Input and output are the same buffer, so the filter replaces the samples in place. The three
    // commands take 8 bytes each, which is why the returned position is 24 further on.
    au::put_cmd(rdram, pos, 0x08000000u | buf, (buf << 16) | ((2u * n) & 0xFFFFu));
    // Loads 0x20 bytes of coefficients from lp + 8, which end just before the state pointer at
    // 0x28.
    au::put_cmd(rdram, pos + 8, 0x0B000020u, au::to_physical(rdram, ctx, lp + 8));
    const std::uint32_t flag = load_u32(rdram, lp + 0x2C) & 0xFFu;
    const std::uint32_t state = au::to_physical(rdram, ctx, load_u32(rdram, lp + 0x28));
    au::put_cmd(rdram, pos + 16, 0x0E000000u + (flag << 16) + load_u16(rdram, lp + 2), state);
    // The first-use flag has been sent and is cleared, so the next command continues from the
    // saved filter state.
    store_u32(rdram, lp + 0x2C, 0);
    set_ret(ctx, pos + 24);
}

// Modulation step: a sawtooth folded to a triangle, scaled by the depth.
TARVO_FUNC(func_80010B48) {
    const std::uint32_t sec = arg_u32(ctx, 0);
    const std::int32_t n = arg_s32(ctx, 1);
    // The phase moves once per pull by the whole step for n samples, so the modulation is constant
    // within a pull.
    float value = load_f32(rdram, sec + fx::kValue) + load_f32(rdram, sec + fx::kInc) * static_cast<float>(n);
    store_f32(rdram, sec + fx::kValue, value);
    // Past the limit the span is taken off once. The fold below then joins without a jump if the
    // span is twice the limit: with 1 and 2, a phase of 1.1 becomes -0.9 and folds to 0.9.
    if (static_cast<double>(value) > load_f64(rdram, 0x8001CD88u)) {
        value = static_cast<float>(static_cast<double>(value) - load_f64(rdram, 0x8001CD90u));
        store_f32(rdram, sec + fx::kValue, value);
    }
    float v = value < 0.0f ? -value : value;
    // The folded value has one sign; taking off the offset makes it swing to both sides of zero
    // before the depth is applied.
    v = static_cast<float>(static_cast<double>(v) - load_f64(rdram, 0x8001CD98u));
    set_ret_f32(ctx, load_f32(rdram, sec + fx::kDepth) * v);
}

// ---- MIDI sequence reader (format 0, one track), byte by byte in big-endian order.

namespace {
namespace mseq {
constexpr std::uint32_t kBase = 0x00, kTrack = 0x04, kRead = 0x08, kTicks = 0x0C, kLength = 0x10, kFactor = 0x14;
constexpr std::uint32_t kDivision = 0x18, kRunning = 0x1A;
}  // namespace mseq
std::uint32_t read_with(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t seq) {
    set_reg(ctx, a0, seq);
    call_func(f, rdram, ctx);
    return ret_u32(ctx);
}
std::uint32_t read8(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t seq) { return read_with(rdram, ctx, func_80011214, seq); }
}  // namespace

// Opens a sequence: checks the header and finds the track; stops quietly at the first mismatch.
TARVO_FUNC(func_80010D10) {
    const std::uint32_t seq = arg_u32(ctx, 0), file = arg_u32(ctx, 1), len = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    // The fields are set before the first check because the readers work through kRead. kTrack is
    // written last, so a file turned away by a check leaves it as it was.
    store_u32(rdram, seq + mseq::kBase, file);
    store_u32(rdram, seq + mseq::kLength, len);
    store_u16(rdram, seq + mseq::kRunning, 0);
    store_u32(rdram, seq + mseq::kTicks, 0);
    store_u32(rdram, seq + mseq::kRead, file);
    // The four bytes spell "MThd", the header chunk's name. The chunk length after it is read only
    // to step past it.
    if (read_with(rdram, ctx, func_80011258, seq) != 0x4D546864u) return;
    read_with(rdram, ctx, func_80011258, seq);
    if (read_with(rdram, ctx, func_80011228, seq) != 0) return;
    if (read_with(rdram, ctx, func_80011228, seq) != 1) return;
    // The reader sign-extends, so a division with its top bit set, which the MIDI standard uses
    // for time-code frames, arrives negative and ends the opening after it has been stored.
    const std::int32_t division = static_cast<std::int32_t>(read_with(rdram, ctx, func_80011228, seq));
    store_u16(rdram, seq + mseq::kDivision, static_cast<std::uint16_t>(division));
    if (division < 0) return;
    store_f32(rdram, seq + mseq::kFactor, static_cast<float>(load_f64(rdram, 0x8001CDB0u) / static_cast<double>(division)));
    // The four bytes spell "MTrk". Once the length has been passed, the read position is at the
    // first event, and that is kept as the track start.
    if (read_with(rdram, ctx, func_80011258, seq) != 0x4D54726Bu) return;
    read_with(rdram, ctx, func_80011258, seq);
    store_u32(rdram, seq + mseq::kTrack, load_u32(rdram, seq + mseq::kRead));
}

// Reads the next event into an AudioEvent; running status fills in a missing status byte.
TARVO_FUNC(func_80010DF8) {
    const std::uint32_t seq = arg_u32(ctx, 0), ev = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t delta = read_with(rdram, ctx, func_800112A8, seq);
    // The delta is added before the event is read, so the tick count is that of the event just
    // returned.
    store_u32(rdram, seq + mseq::kTicks, load_u32(rdram, seq + mseq::kTicks) + delta);
    const std::uint32_t status = read8(rdram, ctx, seq);
    if (status == 0xFF) {
        const std::uint32_t type = read8(rdram, ctx, seq);
        // 0x51 is the tempo event and 0x2F the end of the track; they are reported as types 3 and
        // 4. Byte 10 of the event holds the length byte, and a tempo's three data bytes follow
        // from 0x0B.
        if (type == 0x51 || type == 0x2F) {
            store_u16(rdram, ev, type == 0x51 ? 3 : 4);
            store_u32(rdram, ev + 4, delta);
            store_u8(rdram, ev + 8, 0xFF);
            store_u8(rdram, ev + 9, static_cast<std::uint8_t>(type));
            store_u8(rdram, ev + 10, static_cast<std::uint8_t>(read8(rdram, ctx, seq)));
            if (type == 0x51)
                for (std::uint32_t i = 0; i < 3; ++i) store_u8(rdram, ev + 0x0B + i, static_cast<std::uint8_t>(read8(rdram, ctx, seq)));
        }
        // A meta event cancels running status, so the next channel event has to bring its own
        // status byte.
        store_u16(rdram, seq + mseq::kRunning, 0);
        return;
    }
    store_u16(rdram, ev, 1);
    store_u32(rdram, ev + 4, delta);
    std::uint8_t sb;
    if (status & 0x80u) {
        sb = static_cast<std::uint8_t>(status);
        store_u8(rdram, ev + 8, sb);
        store_u8(rdram, ev + 9, static_cast<std::uint8_t>(read8(rdram, ctx, seq)));
        store_u16(rdram, seq + mseq::kRunning, static_cast<std::uint16_t>(status));
    } else {
        // With the top bit clear, the byte already read is the first data byte. For 90 3C 40
        // followed by delta 0 and 3E 40, the second event takes 0x90 from kRunning and 0x3E from
        // this byte.
        store_u8(rdram, ev + 9, static_cast<std::uint8_t>(status));
        sb = static_cast<std::uint8_t>(load_u16(rdram, seq + mseq::kRunning));
        store_u8(rdram, ev + 8, sb);
    }
    const std::uint32_t hi = sb & 0xF0u;
    // Statuses 0xC0 and 0xD0 have a single data byte. Reading a second one would swallow the next
    // delta, so 0 is stored instead.
    store_u8(rdram, ev + 10, hi != 0xC0u && hi != 0xD0u ? static_cast<std::uint8_t>(read8(rdram, ctx, seq)) : 0);
}

// Peeks at the delta of the next event.
TARVO_FUNC(func_80010F60) {
    const std::uint32_t seq = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t at = load_u32(rdram, seq + mseq::kRead);
    // At the end of the data the result is 0 and the output word is left unwritten.
    if (!(at < load_u32(rdram, seq + mseq::kBase) + load_u32(rdram, seq + mseq::kLength))) {
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, out, read_with(rdram, ctx, func_800112A8, seq));
    // The number reader moves nothing but the read position, so putting that back undoes the peek;
    // the tick count is not touched.
    store_u32(rdram, seq + mseq::kRead, at);
    set_ret(ctx, 1);
}

// Ticks to seconds at a tempo.
TARVO_FUNC(func_80010FC8) {
    const std::uint32_t seq = arg_u32(ctx, 0);
    const std::int32_t ticks = arg_s32(ctx, 1), tempo = arg_s32(ctx, 2);
    double td = static_cast<double>(tempo);
    if (tempo < 0) td += load_f64(rdram, 0x8001CDB8u);
    const float t = static_cast<float>(td);
    const float prod = t * static_cast<float>(ticks);
    const double div = static_cast<double>(load_s16(rdram, seq + mseq::kDivision));
    // Seconds are ticks times tempo over constant times division. With microseconds per quarter
    // note and a constant of 1000000, 960 ticks at tempo 500000 and division 480 make 1 second.
    set_ret_f32(ctx, static_cast<float>(static_cast<double>(prod) / (load_f64(rdram, 0x8001CDC0u) * div)));
}

// Seconds (a1 holds the single's bits) to ticks at a tempo.
TARVO_FUNC(func_80011030) {
    const std::uint32_t seq = arg_u32(ctx, 0);
    const float seconds = std::bit_cast<float>(arg_u32(ctx, 1));
    const std::int32_t tempo = arg_s32(ctx, 2);
    double T = static_cast<double>(tempo);
    if (tempo < 0) T += load_f64(rdram, 0x8001CDD0u);
    const double x = load_f64(rdram, 0x8001CDC8u) * static_cast<double>(seconds) *
                     static_cast<double>(load_s16(rdram, seq + mseq::kDivision)) / T;
    const double big = load_f64(rdram, 0x8001CDD8u);
    // The signed conversion cannot take values from 2^31 up, so those are lowered by that amount
    // and get the top bit back. 3000000000 becomes 852516352, and with the top bit set it is
    // 3000000000 again.
    set_ret(ctx, x >= big ? (static_cast<std::uint32_t>(trunc_w(x - big)) | 0x80000000u) : static_cast<std::uint32_t>(trunc_w(x)));
}

// A marker at a tick position, found by reading from the track start.
TARVO_FUNC(func_800110C0) {
    const std::uint32_t seq = arg_u32(ctx, 0), marker = arg_u32(ctx, 1), target = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    // Tick 0 is the track start itself, so the marker is filled without reading any event.
    if (target == 0) {
        store_u32(rdram, marker, load_u32(rdram, seq + mseq::kTrack));
        store_u32(rdram, marker + 4, 0);
        store_u32(rdram, marker + 8, 0);
        store_u16(rdram, marker + 0x0C, 0);
        return;
    }
    // The search uses the sequence's own reader and moves its position, so the three fields are
    // kept here and put back at the end. Playback is not disturbed.
    const std::uint32_t saved_read = load_u32(rdram, seq + mseq::kRead), saved_ticks = load_u32(rdram, seq + mseq::kTicks);
    const std::uint16_t saved_running = load_u16(rdram, seq + mseq::kRunning);
    store_u32(rdram, seq + mseq::kRead, load_u32(rdram, seq + mseq::kTrack));
    store_u16(rdram, seq + mseq::kRunning, 0);
    store_u32(rdram, seq + mseq::kTicks, 0);
    const std::uint32_t ev = frame.addr(0x20);
    std::uint32_t last_read, last_ticks;
    std::uint16_t last_running;
    for (;;) {
        // The position before each event is noted, so the marker points at the first event that
        // reaches the target. With events at ticks 0, 96 and 192 and a target of 100, it points at
        // the one at 192, with 96 at +4 and 192 at +8.
        last_read = load_u32(rdram, seq + mseq::kRead);
        last_ticks = load_u32(rdram, seq + mseq::kTicks);
        last_running = load_u16(rdram, seq + mseq::kRunning);
        au::call3(rdram, ctx, func_80010DF8, seq, ev);
        if (load_s16(rdram, ev) == 4) {
            // At the end of the track the position after the end event is taken, so a target
            // beyond the last event gives a marker there.
            last_read = load_u32(rdram, seq + mseq::kRead);
            last_ticks = load_u32(rdram, seq + mseq::kTicks);
            last_running = load_u16(rdram, seq + mseq::kRunning);
            break;
        }
        if (load_u32(rdram, seq + mseq::kTicks) >= target) break;
    }
    store_u32(rdram, marker, last_read);
    store_u32(rdram, marker + 4, last_ticks);
    store_u32(rdram, marker + 8, load_u32(rdram, seq + mseq::kTicks));
    store_u16(rdram, marker + 0x0C, last_running);
    store_u32(rdram, seq + mseq::kRead, saved_read);
    store_u16(rdram, seq + mseq::kRunning, saved_running);
    store_u32(rdram, seq + mseq::kTicks, saved_ticks);
}

TARVO_FUNC(func_800111D4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + mseq::kTicks)); }

// Goes to a marker: its read address, the ticks before its event and its running status, so
// that reading on adds that event's delta again.
TARVO_FUNC(func_800111DC) {
    const std::uint32_t seq = arg_u32(ctx, 0), m = arg_u32(ctx, 1);
    store_u32(rdram, seq + mseq::kRead, load_u32(rdram, m));
    store_u32(rdram, seq + mseq::kTicks, load_u32(rdram, m + 4));
    store_u16(rdram, seq + mseq::kRunning, load_u16(rdram, m + 0x0C));
}

// Saves the position in a marker (the same three fields).
TARVO_FUNC(func_800111F8) {
    // The word at +8 is left alone; func_800110C0 fills it, and going back to a marker does not
    // use it.
    const std::uint32_t seq = arg_u32(ctx, 0), m = arg_u32(ctx, 1);
    store_u32(rdram, m, load_u32(rdram, seq + mseq::kRead));
    store_u32(rdram, m + 4, load_u32(rdram, seq + mseq::kTicks));
    store_u16(rdram, m + 0x0C, load_u16(rdram, seq + mseq::kRunning));
}

// 8 bits.
TARVO_FUNC(func_80011214) {
    const std::uint32_t seq = arg_u32(ctx, 0), at = load_u32(rdram, seq + mseq::kRead);
    store_u32(rdram, seq + mseq::kRead, at + 1);
    set_ret(ctx, load_u8(rdram, at));
}

// 16 bits, sign-extended.
TARVO_FUNC(func_80011228) {
    // The bytes are read one by one because a field may start at an odd address. The bytes 01 E0
    // give 480, and values from 0x8000 up come out negative, which the check of the division
    // relies on.
    const std::uint32_t seq = arg_u32(ctx, 0), at = load_u32(rdram, seq + mseq::kRead);
    store_u32(rdram, seq + mseq::kRead, at + 2);
    const std::uint16_t v = static_cast<std::uint16_t>((load_u8(rdram, at) << 8) | load_u8(rdram, at + 1));
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v))));
}

// 32 bits.
TARVO_FUNC(func_80011258) {
    const std::uint32_t seq = arg_u32(ctx, 0), at = load_u32(rdram, seq + mseq::kRead);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) v = (v << 8) | load_u8(rdram, at + i);
    store_u32(rdram, seq + mseq::kRead, at + 4);
    set_ret(ctx, v);
}

// Variable-length number: seven bits per byte, high first, bit 7 set on all but the last.
TARVO_FUNC(func_800112A8) {
    const std::uint32_t seq = arg_u32(ctx, 0);
    std::uint32_t at = load_u32(rdram, seq + mseq::kRead);
    // A single byte below 0x80 is the value itself. The bytes 81 48 give (1 << 7) + 0x48 = 200.
    std::uint32_t b = load_u8(rdram, at++), value = b;
    if (b & 0x80u) {
        value = b & 0x7Fu;
        do {
            b = load_u8(rdram, at++);
            value = (value << 7) + (b & 0x7Fu);
        } while (b & 0x80u);
    }
    store_u32(rdram, seq + mseq::kRead, at);
    set_ret(ctx, value);
}

// ---- Controller requests and answers, the pak byte sum and header checksums.

namespace cont {

// The command block has 60 bytes in front of its status word, enough for four requests of 8 bytes
// and the end mark.
constexpr std::uint32_t kCmdBlock = 0x800266E0u, kCmdStatus = 0x8002671Cu;
constexpr std::uint32_t kCount = 0x80021F74u, kLastCmd = 0x80021FE0u;

}  // namespace cont

// Byte sum of `count` bytes, kept to 16 bits.
TARVO_FUNC(func_80012050) {
    const std::uint32_t at = arg_u32(ctx, 0);
    const std::int32_t count = arg_s32(ctx, 1);
    std::uint32_t sum = 0;
    // The sum is cut to 16 bits at every step, so it wraps at 65536; a count of 0 or less gives 0.
    for (std::int32_t i = 0; i < count; ++i) sum = (sum + load_u8(rdram, at + static_cast<std::uint32_t>(i))) & 0xFFFFu;
    set_ret(ctx, sum);
}

// The two identity checksums of a pak header: the sum of its 14 halfwords and of their complements.
TARVO_FUNC(func_80012088) {
    const std::uint32_t at = arg_u32(ctx, 0), sum_at = arg_u32(ctx, 1), inv_at = arg_u32(ctx, 2);
    store_u16(rdram, sum_at, 0);
    store_u16(rdram, inv_at, 0);
    for (std::uint32_t i = 0; i < 28; i += 2) {
        const std::uint16_t h = load_u16(rdram, at + i);
        // The totals are built up in console RAM. A halfword and its complement add up to 0xFFFF,
        // so after 14 of them the two sums together always give 0xFFF2 in 16 bits.
        store_u16(rdram, sum_at, static_cast<std::uint16_t>(load_u16(rdram, sum_at) + h));
        store_u16(rdram, inv_at, static_cast<std::uint16_t>(load_u16(rdram, inv_at) + static_cast<std::uint16_t>(~h)));
    }
    set_ret(ctx, 0);
}

// __osPackRequestData: one status request per served controller, then the end mark.
TARVO_FUNC(func_8001336C) {
    const std::uint32_t command = arg_u32(ctx, 0) & 0xFFu;
    StackFrame frame(ctx, 0x10);
    const std::uint32_t req = frame.addr(0x8);
    store_u32(rdram, cont::kCmdStatus, 1);
    // One request: a filler byte, 1 byte to send, 3 to receive, the command, then room for the
    // answer. The answer's places are set to 0xFF beforehand; func_80013410 reads bytes 4 to 6 of
    // each block.
    const std::uint8_t bytes[8] = {0xFF, 1, 3, static_cast<std::uint8_t>(command), 0xFF, 0xFF, 0xFF, 0xFF};
    for (std::uint32_t i = 0; i < 8; ++i) store_u8(rdram, req + i, bytes[i]);
    store_u8(rdram, cont::kLastCmd, static_cast<std::uint8_t>(command));
    std::uint32_t out = cont::kCmdBlock;
    const std::uint32_t count = load_u8(rdram, cont::kCount);
    for (std::uint32_t i = 0; i < count; ++i, out += 8) {
        for (std::uint32_t w = 0; w < 8; w += 4) {
            const std::uint32_t word = load_u32(rdram, req + w);
            // The swl and swr pair stores one word at an address of any alignment.
            swl(rdram, out + w, word);
            swr(rdram, out + w + 3, word);
        }
    }
    // The end mark follows the last request directly: with four controllers it is at offset 32.
    store_u8(rdram, out, 0xFE);
}

// __osContGetInitData: the answers into status records and the bit pattern of answering controllers.
TARVO_FUNC(func_80013410) {
    const std::uint32_t pattern = arg_u32(ctx, 0), records = arg_u32(ctx, 1);
    const std::uint32_t count = load_u8(rdram, cont::kCount);
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t req = cont::kCmdBlock + 8 * i, rec = records + 4 * i;
        const std::uint32_t b2 = load_u8(rdram, req + 2);
        // The interface reports errors in the top two bits of the receive count. They are moved
        // down, so 0x80 becomes 8 and 0x40 becomes 4, and the record gets this byte even when no
        // controller answered.
        store_u8(rdram, rec + 3, static_cast<std::uint8_t>((b2 & 0xC0u) >> 4));
        // Below 64 neither error bit is set. The type arrives low byte first, so the bytes 05 00
        // become 0x0005. Without an answer the type and status in the record keep their old
        // contents.
        if (b2 < 64) {
            store_u16(rdram, rec, static_cast<std::uint16_t>((load_u8(rdram, req + 5) << 8) | load_u8(rdram, req + 4)));
            store_u8(rdram, rec + 2, load_u8(rdram, req + 6));
            bits |= 1u << i;
        }
    }
    store_u8(rdram, pattern, static_cast<std::uint8_t>(bits));
}

// ---- The disk drive's interrupt service, its error recovery and the wake-up of the waiting
// thread, and the word write to the cartridge bus. The hardware registers are plain console
// words here; every disk DMA goes to the runtime's stub, which ends the program.

// The game program's stand-ins for the thread-queue routines of the wake-up.
extern "C" void unexpected_os_call_osPopThread(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));
extern "C" void unexpected_os_call_osEnqueueThread(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));

namespace leo {

constexpr std::uint32_t kPiStatus = 0xA4600010u, kDiskStatus = 0xA5000508u, kBufferManager = 0xA5000510u;
constexpr std::uint32_t kCartBus = 0xB8000000u;
constexpr std::uint32_t kHandle = 0x80021A6Cu, kMask = 0x8001A3C0u, kEventQueue = 0x800264F0u, kEventMesg = 0x800264F4u;
constexpr std::uint32_t kRunQueue = 0x8001A3D8u;
// Transfer record (at the handle + 0x14) and its two blocks.
constexpr std::uint32_t kTransfer = 0x14u, kType = 0x00u, kMode = 0x04u, kBlockNo = 0x06u, kSector = 0x08u, kShadow = 0x10u;
constexpr std::uint32_t kBlocks = 0x18u, kBlockSize = 36u;
// The list of corrected sectors starts at 0x14 and the block is 36 bytes long, so it holds four
// words; a fifth would run into the next block.
constexpr std::uint32_t kError = 0x00u, kAddress = 0x04u, kCorrection = 0x08u, kSectorSize = 0x0Cu, kCorrected = 0x10u, kCorrectedList = 0x14u;
constexpr std::uint32_t kDataRequest = 0x40000000u;

// Waits while either of the two low status bits of the PI reports activity. Disk registers are
// reached over the same bus, so the callers wait before they touch one.
void wait(const std::uint8_t* rdram) {
    while ((load_u32(rdram, kPiStatus) & 3u) != 0) {
    }
}
void clear_interrupt(std::uint8_t* rdram) {
    store_u32(rdram, kPiStatus, 2);
    store_u32(rdram, kMask, load_u32(rdram, kMask) | 0x00100401u);
}
// The transfer record is part of the handle, and its blocks follow at 0x18: block 1 starts at
// record + 0x18 + 36, or + 0x3C.
std::uint32_t transfer(const std::uint8_t* rdram) { return load_u32(rdram, kHandle) + kTransfer; }
std::uint32_t block(std::uint32_t t, std::uint32_t b) { return t + kBlocks + kBlockSize * b; }
// osEPiRawStartDma(handle, direction, device address, console address, size): never returns here.
void start_dma(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t direction, std::uint32_t device, std::uint32_t to,
               std::uint32_t size) {
    StackFrame frame(ctx, 0x18);
    frame.set_arg(rdram, 4, size);
    callv(rdram, ctx, osEPiRawStartDma_tarvo, {load_u32(rdram, kHandle), direction, device, to});
}
void abnormal(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t k, std::uint32_t error) {
    // The error must be in the block before the resume routine runs, because that routine wakes
    // the thread waiting for the outcome.
    store_u32(rdram, k + kError, error);
    call_func(func_80013DAC, rdram, ctx);
    set_ret(ctx, 1);
}

}  // namespace leo

// __osLeoInterrupt: one disk interrupt; v0 = 0 for a mechanical interrupt, else 1.
TARVO_FUNC(func_800138A0) {
    using namespace leo;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t t = transfer(rdram);
    const std::uint32_t k = block(t, load_u16(rdram, t + kBlockNo));
    // A DMA still running at this point ends the transfer with error 29: the mask loses bit 0x800
    // and the waiting thread is woken before any disk register is read.
    if ((load_u32(rdram, kPiStatus) & 1u) != 0) {
        store_u32(rdram, kMask, load_u32(rdram, kMask) & ~0x800u);
        store_u32(rdram, k + kError, 29);
        call_func(func_80013E7C, rdram, ctx);
        return set_ret(ctx, 1);
    }
    wait(rdram);
    std::uint32_t s = load_u32(rdram, kDiskStatus);
    // A mechanical interrupt is acknowledged by writing the stored register value with one more
    // bit. It leaves the transfer fields other than the error alone.
    if ((s & 0x02000000u) != 0) {
        wait(rdram);
        store_u32(rdram, kBufferManager, load_u32(rdram, t + kShadow) | 0x01000000u);
        store_u32(rdram, k + kError, 0);
        return set_ret(ctx, 0);
    }
    const std::uint32_t type = load_u32(rdram, t + kType);
    // Type 2 is set below when the last correction data of a read has been requested, so the
    // interrupt that follows has nothing more to do.
    if (type == 2) return set_ret(ctx, 1);
    if ((s & 0x08000000u) != 0) {
        wait(rdram);
        s = load_u32(rdram, kDiskStatus);
        store_u32(rdram, k + kError, 22);
        call_func(func_80013E7C, rdram, ctx);
        clear_interrupt(rdram);
        return set_ret(ctx, 1);
    }
    const std::uint32_t mode = load_u16(rdram, t + kMode);
    if (type == 1) {
        if ((s & kDataRequest) != 0) {
            const std::uint32_t size = load_u32(rdram, k + kSectorSize);
            // The address is advanced before it is used, so a write has to start with an address
            // one sector before its data.
            store_u32(rdram, k + kAddress, load_u32(rdram, k + kAddress) + size);
            store_u32(rdram, t + kSector, load_u32(rdram, t + kSector) + 1);
            start_dma(rdram, ctx, 1, 0x05000400u, load_u32(rdram, k + kAddress), size);
            return set_ret(ctx, 1);
        }
        // Without a data request the write is complete when the sector number is the last one: 84
        // for mode 1 and 169 for mode 2. Any other number is reported as error 24.
        if (load_s32(rdram, t + kSector) + 1 == static_cast<std::int32_t>(mode * 85)) {
            clear_interrupt(rdram);
            store_u32(rdram, k + kError, 0);
            call_func(func_80013E7C, rdram, ctx);
            return set_ret(ctx, 1);
        }
        return abnormal(rdram, ctx, k, 24);
    }
    if (type != 0) return abnormal(rdram, ctx, k, 4);
    std::int32_t sector = load_s32(rdram, t + kSector);
    if (mode == 3) {
        // In mode 3 the read ends with error 0 once the sector number is more than 17 above the
        // count of corrected sectors. The address is not advanced in this mode.
        if (load_s32(rdram, k + kCorrected) + 17 < sector) return abnormal(rdram, ctx, k, 0);
        if ((s & kDataRequest) == 0) return abnormal(rdram, ctx, k, 23);
    } else {
        store_u32(rdram, k + kAddress, load_u32(rdram, k + kAddress) + load_u32(rdram, k + kSectorSize));
    }
    const std::uint32_t bm = load_u32(rdram, kBufferManager);
    if ((bm & 0x00600000u) == 0x00600000u || (bm & 0x02000000u) != 0) {
        const std::int32_t corrected = load_s32(rdram, k + kCorrected);
        if (corrected > 3) {
            if (!(mode == 3 && sector <= 82)) return abnormal(rdram, ctx, k, 23);
        } else {
            // The sector counter is raised further down, so the sector this interrupt is about is
            // sector + 1. The count of corrected sectors goes up even where the list has no room
            // left.
            store_u32(rdram, k + kCorrectedList + 4 * static_cast<std::uint32_t>(corrected), static_cast<std::uint32_t>(sector + 1));
        }
        store_u32(rdram, k + kCorrected, static_cast<std::uint32_t>(corrected + 1));
    }
    if ((s & 0x10000000u) != 0) {
        if (sector != 87) {
            store_u32(rdram, k + kError, 24);
            call_func(func_80013DAC, rdram, ctx);
        }
        // The mode and the block number are read together as one word: 0x00020000 is mode 2 at
        // block 0, the case in which a second block follows.
        if (load_u32(rdram, t + kMode) == 0x00020000u) {
            const std::uint32_t b1 = block(t, 1);
            store_u16(rdram, t + kBlockNo, 1);
            // The counter starts at -1 and the address one sector early, because both are raised
            // before the first sector of the new block is read.
            store_u32(rdram, t + kSector, 0xFFFFFFFFu);
            store_u32(rdram, b1 + kAddress, load_u32(rdram, b1 + kAddress) - load_u32(rdram, b1 + kSectorSize));
            store_u32(rdram, k + kError, 22);
        } else {
            clear_interrupt(rdram);
            store_u32(rdram, t + kType, 2);
            store_u32(rdram, k + kError, 0);
        }
        // Fetches the correction data, four sectors long, into the area named by the current
        // block.
        start_dma(rdram, ctx, 0, 0x05000000u, load_u32(rdram, k + kCorrection), 4 * load_u32(rdram, k + kSectorSize));
        return set_ret(ctx, 1);
    }
    // The first interrupt of block 1 in mode 2: the correction data of block 0 has arrived. If any
    // of its first four words is set although no sector was listed as faulty, block 0 fails with
    // error 24; otherwise it is marked done and its thread is woken while block 1 goes on.
    if (sector == -1 && load_u32(rdram, t + kMode) == 0x00020001u) {
        const std::uint32_t b0 = block(t, 0);
        const std::uint32_t words = load_u32(rdram, b0 + kCorrection);
        bool any = false;
        for (std::uint32_t i = 0; i < 4; ++i) any = any || load_u32(rdram, words + 4 * i) != 0;
        if (load_u32(rdram, b0 + kCorrected) == 0 && any) return abnormal(rdram, ctx, b0, 24);
        store_u32(rdram, b0 + kError, 0);
        call_func(func_80013E7C, rdram, ctx);
    }
    sector += 1;
    store_u32(rdram, t + kSector, static_cast<std::uint32_t>(sector));
    if ((s & kDataRequest) != 0) {
        // The data sectors are 0 to 84. A data request beyond them is an error, and so, below, is
        // a missing request within them.
        if (sector > 84) return abnormal(rdram, ctx, k, 24);
        start_dma(rdram, ctx, 0, 0x05000400u, load_u32(rdram, k + kAddress), load_u32(rdram, k + kSectorSize));
        return set_ret(ctx, 1);
    }
    if (sector <= 84) return abnormal(rdram, ctx, k, 24);
    set_ret(ctx, 1);
}

// __osLeoAbnormalResume: resets the buffer manager, wakes the waiting thread, clears the interrupt.
TARVO_FUNC(func_80013DAC) {
    using namespace leo;
    StackFrame frame(ctx, 0x18);
    const std::uint32_t shadow = load_u32(rdram, transfer(rdram) + kShadow);
    wait(rdram);
    // The reset bit is set and then taken away by writing the stored value again, with a wait for
    // the bus before each write.
    store_u32(rdram, kBufferManager, shadow | 0x10000000u);
    wait(rdram);
    store_u32(rdram, kBufferManager, shadow);
    call_func(func_80013E7C, rdram, ctx);
    clear_interrupt(rdram);
}

// Posts the PI event message and moves a waiting receiver to the run queue.
TARVO_FUNC(func_80013E7C) {
    using namespace leo;
    StackFrame frame(ctx, 0x18);
    const std::uint32_t q = load_u32(rdram, kEventQueue);
    if (q == 0) return;
    const std::int32_t valid = load_s32(rdram, q + 0x08), capacity = load_s32(rdram, q + 0x10);
    // When the queue is full the message is dropped and no thread is moved.
    if (!(valid < capacity)) return;
    const std::int32_t first = load_s32(rdram, q + 0x0C);
    if (capacity == 0) break_at(0x80013EB8u);
    // The free place follows the stored messages around the ring: with the first at 3, 2 stored
    // and a capacity of 4, the message goes to place 1.
    const std::int32_t index = static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(valid));
    if (capacity == -1 && index == INT32_MIN) break_at(0x80013ED0u);
    const std::uint32_t slot = static_cast<std::uint32_t>(index % capacity);
    store_u32(rdram, load_u32(rdram, q + 0x14) + 4 * slot, load_u32(rdram, kEventMesg));
    store_u32(rdram, q + 0x08, static_cast<std::uint32_t>(valid + 1));
    if (load_u32(rdram, q + 0x00) == 0) return;
    set_reg(ctx, a0, q);
    // The function is declared weak, so its address is null when the program does not define it;
    // then 0 stands in for the thread.
    if (unexpected_os_call_osPopThread != nullptr)
        call_func(unexpected_os_call_osPopThread, rdram, ctx);
    else
        set_ret(ctx, 0);
    const std::uint32_t thread = ret_u32(ctx);
    set_reg(ctx, a0, kRunQueue);
    set_reg(ctx, a1, thread);
    if (unexpected_os_call_osEnqueueThread != nullptr) call_func(unexpected_os_call_osEnqueueThread, rdram, ctx);
}

// One word to the cartridge bus once the PI is idle.
TARVO_FUNC(func_80013F30) {
    const std::uint32_t word = arg_u32(ctx, 0);
    leo::wait(rdram);
    store_u32(rdram, leo::kCartBus, word);
    // Waits a second time so that the write has left the PI before the caller goes on.
    leo::wait(rdram);
    set_ret(ctx, 0);
}
