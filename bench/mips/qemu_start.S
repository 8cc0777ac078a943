# Process entry of the qemu-mips build: argc and argv from the initial stack, exit with the
# result of qemu_main.
    .text
    .globl __start
    .set noreorder
__start:
    lw $4, 0($sp)
    addiu $5, $sp, 4
    addiu $sp, $sp, -32
    jal qemu_main
    nop
    move $4, $2
    li $2, 4001
    syscall
    nop
