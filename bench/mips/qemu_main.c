/* Entry of the qemu-mips build: runs one kernel a given number of times and writes the last
   result in hexadecimal. Arguments: kernel (0 multiply/remainder, 1 add/branch, 2 multiply/
   constant remainder), repetitions. */

unsigned kernel_mulrem(unsigned* out, unsigned n, unsigned seed);
int kernel_addbranch(const int* a, unsigned n);
unsigned kernel_mulmod(unsigned* out, unsigned n, unsigned seed);
void fill_table(int* t);

#define COUNT 4096u

static unsigned out_words[256];
static int table[256];

static long sys_write(int fd, const void* buf, unsigned long len) {
    /* The kernel takes the call number in $2 and the arguments in $4 to $6, so each value is
       pinned to its register. $2 also brings back the result. */
    register long v0 __asm__("$2") = 4004;
    register long a0 __asm__("$4") = fd;
    register long a1 __asm__("$5") = (long)buf;
    register long a2 __asm__("$6") = (long)len;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall" : "+r"(v0), "=r"(a3) : "r"(a0), "r"(a1), "r"(a2) : "memory", "$8", "$9", "$10", "$11", "$12",
                     "$13", "$14", "$15", "$24", "$25", "hi", "lo");
    return v0;
}

static unsigned parse(const char* s) {
    unsigned v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + (unsigned)(*s++ - '0');
    return v;
}

int qemu_main(int argc, char** argv) {
    if (argc < 3) return 2;
    const unsigned kernel = parse(argv[1]), reps = parse(argv[2]);
    fill_table(table);
    unsigned result = 0;
    /* The repetition number is the seed, so only the call with seed reps - 1 decides the printed
       value. Zero repetitions print 00000000, and add/branch ignores the seed. */
    for (unsigned r = 0; r < reps; r++)
        result = kernel == 0   ? kernel_mulrem(out_words, COUNT, r)
                 : kernel == 1 ? (unsigned)kernel_addbranch(table, COUNT)
                               : kernel_mulmod(out_words, COUNT, r);
    char text[9];
    /* Takes the top four bits first: the shift runs from 28 down to 0, so 0x1a gives "0000001a".
       The length goes to sys_write explicitly, so text needs no terminating zero. */
    for (int i = 0; i < 8; i++) text[i] = "0123456789abcdef"[(result >> (28 - 4 * i)) & 15u];
    text[8] = '\n';
    sys_write(1, text, 9);
    return 0;
}
