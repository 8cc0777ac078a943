/* The benchmark's MIPS program: two loops built for the console's CPU, for the host, and for
   qemu's MIPS user mode. No library calls, so the same source builds freestanding everywhere. */

/* Multiplies (a linear congruential step), remainders by a changing divisor, and stores. */
unsigned kernel_mulrem(unsigned* out, unsigned n, unsigned seed) {
    unsigned x = seed, acc = 0;
    for (unsigned i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        unsigned r = x % (i + 3u);
        out[i & 255u] = r * 7u + acc;
        acc += r;
    }
    return acc;
}

/* The same with remainders by constants, which the compilers turn into multiplies. */
unsigned kernel_mulmod(unsigned* out, unsigned n, unsigned seed) {
    unsigned x = seed, acc = 0;
    for (unsigned i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        unsigned r = x % 1000u + (x >> 7) % 7u;
        out[i & 255u] = r * 7u + acc;
        acc += r;
    }
    return acc;
}

/* Adds and data-dependent branches over a table. */
int kernel_addbranch(const int* a, unsigned n) {
    int s = 0, c = 0;
    for (unsigned i = 0; i < n; i++) {
        int v = a[i & 255u];
        if (v > 0) s += v;
        else c += 3;
        if ((v & 12) == 4) s -= c;
        else if (v & 1) c ^= s;
    }
    return s + c;
}

/* The add/branch table, filled the same way by all three builds. */
void fill_table(int* t) {
    unsigned x = 12345u;
    for (unsigned i = 0; i < 256u; i++) {
        x = x * 69069u + 1u;
        t[i] = (int)(x >> 8) - (1 << 23);
    }
}
