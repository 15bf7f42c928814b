// The rounds of the two-halves Huffman bulk loop (DecodeBulk in
// HuffmanDecoder.cpp), every register chosen by hand, for x86-64 with BMI2
// and LZCNT. Compiled, the loop needs about 16 live values and keeps four or
// five of the streams in memory, so their rounds wait on store forwarding.
//
//   void codec_huffman_bulk_rounds(HuffmanBulkLanes* lanes, const uint16_t* table,
//                                  uint64_t notMask, uint64_t rounds);
//
// (named after the macro `codec`, as the C++ side names it).
//
// lanes: six bit addresses (first half's A, C, B, then the second's; A and B
// forward, C backward, as the C++ lanes keep them), then the two halves'
// output pointers. The bit addresses are written back after `rounds` (at
// least 1) rounds of 15 symbols per half. notMask is ~(index mask << 1).
//
// Bounds: the caller proves the rounds, as for its own loop (each stream's
// UncheckedRefills() reads of eight bytes at its bit address, each at most
// 7 bytes on from the last, and 15 output bytes per half and round). This
// loop reads exactly those eight bytes per stream and round (none after the
// last round), table entries below the mask, and writes exactly those 15
// bytes per half and round.
//
// Between rounds a stream is the byte address p of its eight bytes (in the
// frame) and a drop d (bits of the first byte, or for C of the last, already
// consumed). A window is those bytes as an LSB-first number, shifted left by
// one, with a marker in the top bit, then shifted right by d: the next code
// is in bits 1 to 11, so the table's index needs no scaling (a scaled index
// costs a cycle on each lookup's chain), and after a round the marker's
// distance from the top, x, is d plus the bits consumed. A window holds
// 62 - d >= 55 bits below the marker; five codes take at most 55, the fifth
// lookup reads bits 45 to 55 of the window at most and the marker is then at
// bit 12 or above, so no lookup sees it. Then forward: p += x >> 3, backward: p -= x >> 3, and d = x & 7;
// the eight bytes are read at the old p plus x >> 3 (a base and an index,
// no wait for the add).
#if defined(__x86_64__) && defined(__ELF__)

#define TW_HUFFMAN_CAT2(a, b) a##b
#define TW_HUFFMAN_CAT(a, b) TW_HUFFMAN_CAT2(a, b)
#define TW_HUFFMAN_ROUNDS TW_HUFFMAN_CAT(codec, _huffman_bulk_rounds)

#define WA0 %r8
#define WC0 %r9
#define WB0 %r10
#define WA1 %r11
#define WC1 %r12
#define WB1 %r13
#define OUT0 %rsi
#define OUT1 %rdi
#define TABLE %r14
#define NOTMASK %r15
#define MARK %rbp

// The frame: six byte addresses, the first half's output end, the lanes.
#define P_A0 0
#define P_C0 8
#define P_B0 16
#define P_A1 24
#define P_C1 32
#define P_B1 40
#define OUT_END 48
#define LANES 56
#define FRAME 64

    .text

// One symbol: the entry at the window's next code; its length (bits 0-5)
// shifts the window on. Its symbol (bits 8-15) is stored by the caller.
.macro SYMBOL w, t64, t32
    andn    \w, NOTMASK, \t64
    movzwl  (TABLE,\t64,1), \t32
    shrx    \t64, \w, \w
.endm

// out[k], out[k + 1], out[k + 2] from A, C, B: A's symbol joins C's in one
// two-byte store (stores, at about one a cycle, are what this loop runs
// out of first; a third would cost more than the store it saves).
.macro THREE k, wa, wc, wb, out
    SYMBOL  \wa, %rax, %eax
    SYMBOL  \wc, %rcx, %ecx
    SYMBOL  \wb, %rbx, %ebx
    mov     %ah, %cl
    mov     %cx, \k(\out)
    mov     %bh, \k+2(\out)
.endm

// A half's 15 symbols. The halves run one after the other in program order:
// the chains of both overlap all the same, and the stores of one go out
// together.
.macro HALF wa, wc, wb, out
    THREE   0, \wa, \wc, \wb, \out
    THREE   3, \wa, \wc, \wb, \out
    THREE   6, \wa, \wc, \wb, \out
    THREE   9, \wa, \wc, \wb, \out
    THREE   12, \wa, \wc, \wb, \out
.endm

// The window from eight bytes v and the drop in w.
.macro WINDOW w, v, backward
.if \backward
    bswap   \v
.endif
    add     \v, \v
    or      MARK, \v
    shrx    \w, \v, \w
.endm

// After a round: the stream's next address and drop, and its next window.
.macro NEXT_FORWARD w, slot
    lzcnt   \w, \w
    mov     \slot(%rsp), %rax
    mov     \w, %rcx
    shr     $3, %rcx
    mov     (%rax,%rcx), %rdx
    add     %rcx, \slot(%rsp)
    and     $7, \w
    WINDOW  \w, %rdx, 0
.endm
.macro NEXT_BACKWARD w, slot
    lzcnt   \w, \w
    mov     \slot(%rsp), %rax
    mov     \w, %rcx
    shr     $3, %rcx
    sub     %rcx, %rax
    mov     (%rax), %rdx
    mov     %rax, \slot(%rsp)
    and     $7, \w
    WINDOW  \w, %rdx, 1
.endm

// From a bit address (lanes slot i) to address and drop, and the first window.
.macro ENTER w, i, slot, backward
    mov     8*\i(%rdi), %rax
    mov     %rax, %rcx
    shr     $3, %rcx
    mov     %rcx, \slot(%rsp)
.if \backward
    not     %eax
.endif
    and     $7, %eax
    mov     %rax, \w
    mov     (%rcx), %rdx
    WINDOW  \w, %rdx, \backward
.endm

// Back to a bit address: forward 8p + x, backward 8p + 7 - x.
.macro LEAVE w, i, slot, backward
    lzcnt   \w, \w
    mov     \slot(%rsp), %rax
    shl     $3, %rax
.if \backward
    add     $7, %rax
    sub     \w, %rax
.else
    add     \w, %rax
.endif
    mov     %rax, 8*\i(%rcx)
.endm

// The six streams in the lanes' order: index, frame slot, direction.
.macro EACH_LANE op
    \op    WA0, 0, P_A0, 0
    \op    WC0, 1, P_C0, 1
    \op    WB0, 2, P_B0, 0
    \op    WA1, 3, P_A1, 0
    \op    WC1, 4, P_C1, 1
    \op    WB1, 5, P_B1, 0
.endm

    .globl  TW_HUFFMAN_ROUNDS
    .hidden TW_HUFFMAN_ROUNDS
    .type   TW_HUFFMAN_ROUNDS, @function
    .p2align 5
TW_HUFFMAN_ROUNDS:
    .cfi_startproc
    push    %rbx
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbx, 0
    push    %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbp, 0
    push    %r12
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r12, 0
    push    %r13
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r13, 0
    push    %r14
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r14, 0
    push    %r15
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r15, 0
    sub     $FRAME, %rsp
    .cfi_adjust_cfa_offset FRAME

    mov     %rsi, TABLE
    mov     %rdx, NOTMASK
    mov     %rdi, LANES(%rsp)
    // The first half's output end: 15 bytes per round.
    mov     48(%rdi), %rax
    imul    $15, %rcx, %rcx
    add     %rax, %rcx
    mov     %rcx, OUT_END(%rsp)
    mov     $1, MARK
    shl     $63, MARK

    EACH_LANE ENTER
    mov     48(%rdi), OUT0
    mov     56(%rdi), OUT1

    .p2align 5
1:
    HALF    WA0, WC0, WB0, OUT0
    HALF    WA1, WC1, WB1, OUT1
    add     $15, OUT0
    add     $15, OUT1
    cmp     OUT_END(%rsp), OUT0
    je      2f
    NEXT_FORWARD  WA0, P_A0
    NEXT_BACKWARD WC0, P_C0
    NEXT_FORWARD  WB0, P_B0
    NEXT_FORWARD  WA1, P_A1
    NEXT_BACKWARD WC1, P_C1
    NEXT_FORWARD  WB1, P_B1
    jmp     1b

2:
    mov     LANES(%rsp), %rcx
    EACH_LANE LEAVE

    add     $FRAME, %rsp
    .cfi_adjust_cfa_offset -FRAME
    pop     %r15
    .cfi_adjust_cfa_offset -8
    .cfi_restore %r15
    pop     %r14
    .cfi_adjust_cfa_offset -8
    .cfi_restore %r14
    pop     %r13
    .cfi_adjust_cfa_offset -8
    .cfi_restore %r13
    pop     %r12
    .cfi_adjust_cfa_offset -8
    .cfi_restore %r12
    pop     %rbp
    .cfi_adjust_cfa_offset -8
    .cfi_restore %rbp
    pop     %rbx
    .cfi_adjust_cfa_offset -8
    .cfi_restore %rbx
    ret
    .cfi_endproc
    .size   TW_HUFFMAN_ROUNDS, .-TW_HUFFMAN_ROUNDS

#endif

    .section .note.GNU-stack,"",@progbits
